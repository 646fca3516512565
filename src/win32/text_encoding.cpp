// SPDX-License-Identifier: MIT
#include "text_encoding.h"

#include <windows.h>

namespace {

constexpr UINT Windows1251 = 1251;

}  // namespace

std::string toWindows1251(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()));
    const int wideSize = static_cast<int>(wide.size());
    std::string narrow(static_cast<std::size_t>(
                           WideCharToMultiByte(Windows1251, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr)),
                       '\0');
    WideCharToMultiByte(Windows1251, 0, wide.data(), wideSize, narrow.data(), static_cast<int>(narrow.size()), nullptr,
                        nullptr);
    return narrow;
}
