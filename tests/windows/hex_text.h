// SPDX-License-Identifier: MIT
#pragma once
// How the test driver and the end-to-end tests pass texts on its line protocol: each byte
// as two hexadecimal digits, so that the exact ANSI bytes of a control's text come through
// whatever they hold. Both ends include this, one built for Windows, the other for Linux.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

inline std::string hexOf(std::string_view bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char byte : bytes) {
        text += Digits[byte >> 4];
        text += Digits[byte & 0x0F];
    }
    return text;
}

// None for a text that is not pairs of hexadecimal digits.
inline std::optional<std::string> bytesOfHex(std::string_view text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); at += 2) {
        const std::string pair(text.substr(at, 2));
        char* end = nullptr;
        const unsigned long byte = std::strtoul(pair.c_str(), &end, 16);
        if (*end != '\0')
            return std::nullopt;
        bytes += static_cast<char>(byte);
    }
    return bytes;
}
