// SPDX-License-Identifier: MIT
// The Win32 front end's texts in Windows-1251: each of the program's Russian texts comes
// out byte for byte as the code page has it, the English ones unchanged.
#include "app/about_box_text.h"
#include "gateway/gateway_link.h"
#include "gateway/measurement.h"
#include "win32/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(toWindows1251, LettersTakeTheirPlacesInTheCodePage)
{
    const std::pair<const char*, unsigned char> letters[] = {
        {"А", 0xC0}, {"О", 0xCE}, {"Я", 0xDF}, {"а", 0xE0}, {"я", 0xFF}, {"Ё", 0xA8}, {"ё", 0xB8},
    };
    for (const auto& [letter, byte] : letters)
        EXPECT_EQ(toWindows1251(letter), std::string(1, static_cast<char>(byte))) << letter;
}

TEST(toWindows1251, TheProgramsTextsComeOutAsTheirBytes)
{
    const std::pair<const char*, const char*> texts[] = {
        {OpenFailedText, "\xCE\xF8\xE8\xE1\xEA\xE0 \xEE\xF2\xEA\xF0\xFB\xF2\xE8\xFF \xEF\xEE\xF0\xF2\xE0"},
        {GetSettingsFailedText, "\xCE\xF8\xE8\xE1\xEA\xE0 \xEF\xEE\xEB\xF3\xF7\xE5\xED\xE8\xFF "
                                "\xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xEE\xE2 \xEF\xEE\xF0\xF2\xE0"},
        {SetSettingsFailedText, "\xCE\xF8\xE8\xE1\xEA\xE0 \xF3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE8 "
                                "\xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xEE\xE2 \xEF\xEE\xF0\xF2\xE0"},
        {GatewaySetupFailedText, "\xCE\xF8\xE8\xE1\xEA\xE0 \xED\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8 \xF8\xEB\xFE\xE7\xE0"},
        {TransmissionFailedText, "\xCE\xF8\xE8\xE1\xEA\xE0 \xEF\xE5\xF0\xE5\xE4\xE0\xF7\xE8 \xE4\xE0\xED\xED\xFB\xF5"},
        {ReceptionFailedText, "\xCE\xF8\xE8\xE1\xEA\xE0 \xEF\xF0\xE8\xB8\xEC\xE0 \xE4\xE0\xED\xED\xFB\xF5"},
        {AboutDescriptionLine1, "\xC1\xE5\xF1\xEF\xEB\xE0\xF2\xED\xE0\xFF \xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0 "
                                "\xE4\xEB\xFF \xF0\xE0\xE1\xEE\xF2\xFB \xF1 \xF6\xE8\xF4\xF0\xEE\xE2\xFB\xEC\xE8"},
        {AboutDescriptionLine2, "\xF2\xE5\xF0\xEC\xEE\xEC\xE5\xF2\xF0\xE0\xEC\xE8 DS18B20 \xEF\xF0\xE8 "
                                "\xEF\xEE\xEC\xEE\xF9\xE8"},
        {AboutGatewayLinkText, "\xF8\xEB\xFE\xE7\xE0 Brindax"},
        {AboutVersionText, "\xC2\xE5\xF0\xF1\xE8\xFF: 1.0"},
        {AboutCaption, "About Kelvomat"},
        {"", ""},
    };
    for (const auto& [utf8, windows1251] : texts)
        EXPECT_EQ(toWindows1251(utf8), windows1251) << utf8;
}

}  // namespace
