// SPDX-License-Identifier: MIT
// Texts between code pages on Windows: each of the program's Russian texts comes out for the
// wide functions as its Unicode letters, the English ones unchanged; the system's 8-bit
// words reach standard error as UTF-8.
#include "app/about_box_text.h"
#include "app/box_texts.h"
#include "base/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <windows.h>

namespace {

// Checks the two text conversions against fixed tables. toWide turns 8-bit text of a given code
// page into UTF-16, and toUtf8 turns that into UTF-8. The first two tests pin toWide for UTF-8
// input alone, first letter by letter and then with whole program texts. The last one chains both
// functions, so 8-bit text reaches UTF-8 by way of the wide form.
TEST(toWide, LettersTakeTheirUnicodeCodePoints)
{
    // Ё and ё have rows of their own because they lie outside the unbroken run from А (0x0410) to
    // я (0x044F). In UTF-8, А is the two bytes D0 90, which must join into the single unit 0x0410.
    const std::pair<const char*, wchar_t> letters[] = {
        {"А", 0x0410}, {"О", 0x041E}, {"Я", 0x042F}, {"а", 0x0430}, {"я", 0x044F}, {"Ё", 0x0401}, {"ё", 0x0451},
    };
    for (const auto& [letter, codePoint] : letters)
        EXPECT_EQ(toWide(letter, CP_UTF8), std::wstring(1, codePoint)) << letter;
}

TEST(toWide, TheProgramsTextsComeOutAsTheirLetters)
{
    const std::pair<const char*, const wchar_t*> texts[] = {
        {OpenFailedText, L"\u041E\u0448\u0438\u0431\u043A\u0430 \u043E\u0442\u043A\u0440\u044B\u0442\u0438\u044F "
                         L"\u043F\u043E\u0440\u0442\u0430"},
        {GetSettingsFailedText, L"\u041E\u0448\u0438\u0431\u043A\u0430 \u043F\u043E\u043B\u0443\u0447\u0435\u043D"
                                L"\u0438\u044F \u043F\u0430\u0440\u0430\u043C\u0435\u0442\u0440\u043E\u0432 "
                                L"\u043F\u043E\u0440\u0442\u0430"},
        {SetSettingsFailedText, L"\u041E\u0448\u0438\u0431\u043A\u0430 \u0443\u0441\u0442\u0430\u043D\u043E\u0432"
                                L"\u043A\u0438 \u043F\u0430\u0440\u0430\u043C\u0435\u0442\u0440\u043E\u0432 "
                                L"\u043F\u043E\u0440\u0442\u0430"},
        {GatewaySetupFailedText, L"\u041E\u0448\u0438\u0431\u043A\u0430 \u043D\u0430\u0441\u0442\u0440\u043E\u0439"
                                 L"\u043A\u0438 \u0448\u043B\u044E\u0437\u0430"},
        {TransmissionFailedText, L"\u041E\u0448\u0438\u0431\u043A\u0430 \u043F\u0435\u0440\u0435\u0434\u0430\u0447"
                                 L"\u0438 \u0434\u0430\u043D\u043D\u044B\u0445"},
        {ReceptionFailedText, L"\u041E\u0448\u0438\u0431\u043A\u0430 \u043F\u0440\u0438\u0451\u043C\u0430 "
                              L"\u0434\u0430\u043D\u043D\u044B\u0445"},
        {AboutDescriptionLine1, L"\u0411\u0435\u0441\u043F\u043B\u0430\u0442\u043D\u0430\u044F \u043F\u0440\u043E"
                                L"\u0433\u0440\u0430\u043C\u043C\u0430 \u0434\u043B\u044F \u0440\u0430\u0431"
                                L"\u043E\u0442\u044B \u0441 \u0446\u0438\u0444\u0440\u043E\u0432\u044B\u043C\u0438"},
        {AboutDescriptionLine2, L"\u0442\u0435\u0440\u043C\u043E\u043C\u0435\u0442\u0440\u0430\u043C\u0438 DS18B20 "
                                L"\u043F\u0440\u0438 \u043F\u043E\u043C\u043E\u0449\u0438"},
        {AboutGatewayLinkText, L"\u0448\u043B\u044E\u0437\u0430 Brindax"},
        {AboutVersionText, L"\u0412\u0435\u0440\u0441\u0438\u044F: 1.0"},
        {AboutCaption, L"About Kelvomat"},
        {"", L""},
    };
    for (const auto& [utf8, wide] : texts)
        EXPECT_EQ(toWide(utf8, CP_UTF8), wide) << utf8;
}

TEST(toUtf8, EightBitTextOfACodePageComesOutAsUtf8)
{
    // The same byte range means different letters in each page: 0xFC is ü in 1252, while ё is 0xB8
    // in 1251. A \x escape takes in every hex digit after it, so "\xFCrich" works only because r
    // is not one.
    const struct {
        unsigned codePage;
        const char* eightBit;
        const char* utf8;
    } cases[] = {
        {1251, "\xCE\xF8\xE8\xE1\xEA\xE0 \xEF\xF0\xE8\xB8\xEC\xE0", "Ошибка приёма"},
        {1252, "Z\xFCrich \x80", "Zürich €"},
        {1251, "COM5", "COM5"},
        {1252, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toUtf8(toWide(c.eightBit, c.codePage)), c.utf8) << c.codePage << ' ' << c.utf8;
}

}  // namespace
