// SPDX-License-Identifier: MIT
#include "gateway/reading_text.h"

#include <gtest/gtest.h>

namespace {

// Checks how the two bytes of a reading become text with four decimals, and how a regional
// separator is cut down to one character. A table of known readings runs once for each separator,
// which pins exact strings. A sweep over all 65536 raw values then compares the point form with
// snprintf.
struct ReadingCase {
    std::uint8_t msb;
    std::uint8_t lsb;
    const char* text;
};

// The bytes form a signed count of sixteenths: 0xFF5E is -162, and -162 / 16 gives -10.1250.
const ReadingCase Readings[] = {
    {0x07, 0xD0, "125.0000"},  {0x05, 0x50, "85.0000"},    {0x01, 0x91, "25.0625"},  {0x00, 0xA2, "10.1250"},
    {0x00, 0x08, "0.5000"},    {0x00, 0x01, "0.0625"},     {0x00, 0x00, "0.0000"},   {0xFF, 0xF8, "-0.5000"},
    {0xFF, 0x5E, "-10.1250"},  {0xFE, 0x6F, "-25.0625"},   {0xFC, 0x90, "-55.0000"}, {0xFF, 0xFF, "-0.0625"},
    {0x7F, 0xFF, "2047.9375"}, {0x80, 0x00, "-2048.0000"}, {0x01, 0x78, "23.5000"},  {0x00, 0x0F, "0.9375"},
};

class FormatReadingTest : public ::testing::TestWithParam<char> {};

TEST_P(FormatReadingTest, FormatsEveryReadingWithTheSeparator)
{
    const char separator = GetParam();
    for (const auto& reading : Readings) {
        std::string expected = reading.text;
        // Each text in the table needs a point, or find returns npos and the index is out of
        // range.
        expected[expected.find('.')] = separator;
        EXPECT_EQ(formatReading(reading.lsb, reading.msb, separator), expected)
            << std::hex << "msb 0x" << int(reading.msb) << " lsb 0x" << int(reading.lsb);
    }
}

INSTANTIATE_TEST_SUITE_P(Separators, FormatReadingTest, ::testing::Values('.', ','));

// Every possible pair of bytes gives the same text as printf's "%3.4f" of value/16.
TEST(formatReading, AgreesWithPrintfForEveryPair)
{
    // An int counter can pass 0xFFFF and end the loop; a 16-bit one would wrap to 0.
    for (int raw = 0; raw <= 0xFFFF; ++raw) {
        const auto lsb = static_cast<std::uint8_t>(raw & 0xFF);
        const auto msb = static_cast<std::uint8_t>(raw >> 8);
        // Sixteenths of a 16-bit value are exact in a float and need at most four decimals, so
        // printf rounds nothing.
        const float value = static_cast<float>(static_cast<std::int16_t>(raw)) / 16.0f;
        char expected[32];
        std::snprintf(expected, sizeof expected, "%3.4f", static_cast<double>(value));
        ASSERT_EQ(formatReading(lsb, msb, '.'), expected) << "raw " << raw;
    }
}

TEST(readingSeparatorFrom, TakesOneAsciiCharacterAndElseThePoint)
{
    const struct {
        std::string_view regional;
        char expected;
    } cases[] = {
        {",", ','},    {".", '.'}, {"'", '\''}, {"\xd9\xab", '.'},  // the Arabic decimal separator in UTF-8
        {"\xa0", '.'},                                              // an 8-bit character of a code page
        {",,", '.'},   {"", '.'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readingSeparatorFrom(c.regional), c.expected) << testing::PrintToString(c.regional);
}

}  // namespace
