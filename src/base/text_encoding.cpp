// SPDX-License-Identifier: MIT
#include "text_encoding.h"

#include <windows.h>

// The length goes in explicitly, so the text needs no terminator and none ends up in the result.
// The first call only measures and the second fills: ten UTF-8 bytes of five Cyrillic letters give
// five wide characters.
std::wstring toWide(std::string_view text, unsigned codePage)
{
    const int size = static_cast<int>(text.size());
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

std::string toUtf8(std::wstring_view wide)
{
    // Same two steps as toWide: measure, then fill a string of exactly that size. Empty text
    // measures as 0 and gives an empty string.
    const int size = static_cast<int>(wide.size());
    std::string utf8(
        static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
    return utf8;
}
