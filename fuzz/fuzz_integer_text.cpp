// SPDX-License-Identifier: MIT
// Arbitrary server-port texts: integerFromText gives the number that the C library reads
// from the same digits, or none where the digits make no such number, and nothing else.
#include "server/integer_text.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

bool AllOf(std::string_view text, std::string_view allowed)
{
    return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

// The value of the text by the conversion's rules, read with strtoll and strtoull.
std::optional<std::int64_t> ExpectedValue(std::string_view text)
{
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (!text.starts_with(prefix))
            continue;
        std::string digits(text.substr(prefix.size()));
        if (!AllOf(digits, "0123456789abcdefABCDEF"))
            return std::nullopt;
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        if (digits.size() > 8)
            return std::nullopt;
        return static_cast<std::int32_t>(std::strtoull(digits.c_str(), nullptr, 16));
    }
    std::string_view digits = text;
    if (digits.starts_with('+') || digits.starts_with('-'))
        digits.remove_prefix(1);
    if (!AllOf(digits, "0123456789"))
        return std::nullopt;
    const long long value = std::strtoll(std::string(text).c_str(), nullptr, 10);  // saturates
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto expected = ExpectedValue(text);
    const auto value = integerFromText(text);
    Check(value == expected);
    Check(integerFromText(" " + text) == value);
    return 0;
}
