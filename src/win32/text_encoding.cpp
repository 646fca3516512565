// SPDX-License-Identifier: MIT
#include "text_encoding.h"

#include <windows.h>

std::wstring toWide(std::string_view utf8)
{
    const int size = static_cast<int>(utf8.size());
    // The first call only measures. An explicit length adds no terminating null, and empty text
    // comes out as an empty string.
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}
