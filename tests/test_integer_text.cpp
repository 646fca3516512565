// SPDX-License-Identifier: MIT
// The server-port box's text as a number, or none.
#include "server/integer_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

// Each row pairs an input text with the number expected from integerFromText, or with none for a
// refusal, and one loop runs the whole table through it.
struct ConversionCase {
    std::string text;
    std::optional<std::int32_t> value;  // none: the conversion fails
};

TEST(integerFromText, ConvertsOrRefuses)
{
    constexpr auto Min = std::numeric_limits<std::int32_t>::min();
    constexpr auto Max = std::numeric_limits<std::int32_t>::max();
    // Leading spaces are skipped, but a trailing space or a leading tab refuses the text. Hex
    // digits fill 32 bits as two's complement, so $FFFFFFFF gives -1, while decimal 2147483648 is
    // refused as above Max. Leading zeros do not count towards the hex width: $000000050 is 80,
    // $123456789 is none.
    const ConversionCase cases[] = {
        {"80", 80},
        {"   80", 80},
        {"80 ", std::nullopt},
        {"8 0", std::nullopt},
        {"\t80", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+80", 80},
        {"-1", -1},
        {"00080", 80},
        {"65616", 65616},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"$50", 80},
        {"0x50", 80},
        {"0X50", 80},
        {"x50", 80},
        {"X50", 80},
        {"$aBcDeF", 0xABCDEF},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"-$50", std::nullopt},
        {"+0x50", std::nullopt},
        {"$123456789", std::nullopt},
        {"$000000050", 80},
        {"$7FFFFFFF", Max},
        {"$80000000", Min},
        {"$FFFFFFFF", -1},
        {"$5G", std::nullopt},
        {"2147483647", Max},
        {"2147483648", std::nullopt},
        {"-2147483648", Min},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"80abc", std::nullopt},
    };
    // EXPECT_EQ does not stop the loop, so one run reports every failing row; the quotes make
    // spaces in its text visible.
    for (const auto& c : cases)
        EXPECT_EQ(integerFromText(c.text), c.value) << "text '" << c.text << "'";
}

}  // namespace
