// SPDX-License-Identifier: MIT
#include "integer_text.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Up to 8 significant digits; 80000000 and above are the negative numbers of the same bits.
std::optional<std::int32_t> hexNumber(std::string_view digits)
{
    constexpr int MaxSignificantDigits = 8;
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    int significantDigits = 0;
    for (char c : digits) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        // Leading zeros do not count towards the limit, so "$000000001F" is still 31.
        if (value == 0 && digit == 0)
            continue;
        // Eight digits of four bits fill the 32-bit value; a ninth would shift the top digit out
        // unnoticed.
        if (++significantDigits > MaxSignificantDigits)
            return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    // The same bits read as signed: FFFFFFFF becomes -1 and 7FFFFFFF stays 2147483647.
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> decimalNumber(std::string_view digits, bool negative)
{
    constexpr std::int64_t Magnitude = std::int64_t{1} << 31;  // beyond it no sign helps
    if (digits.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        // Exactly 2147483648 must pass here, because with a minus sign it is still in range.
        if (value > Magnitude)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // Rejects 2147483648 without a minus sign; the negated value -2147483648 passes and fits.
    if (value >= Magnitude)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<std::int32_t> integerFromText(std::string_view text)
{
    // For empty or all-blank text the search returns npos, which min cuts to the text's size. The
    // rest is then empty and decimalNumber returns none.
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    // Tested before the sign, so a signed hexadecimal such as "-$10" ends up in decimalNumber and
    // fails at the "$". A prefix with no digits after it gives none.
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"})
        if (text.starts_with(prefix))
            return hexNumber(text.substr(prefix.size()));
    const bool negative = text.starts_with('-');
    // Only one sign is removed; in "--5" the second one is rejected as a non-digit.
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    return decimalNumber(text, negative);
}
