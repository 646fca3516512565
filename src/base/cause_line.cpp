// SPDX-License-Identifier: MIT
#include "cause_line.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// On Windows the parts of a line (names the user typed, the system's words) are in the
// ANSI code page; standard error gets UTF-8, as a terminal or a log file reads it.
std::string forStandardError(const std::string& ansi)
{
    const int size = static_cast<int>(ansi.size());
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, wide.data(), static_cast<int>(wide.size()));
    const int wideSize = static_cast<int>(wide.size());
    std::string utf8(
        static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, utf8.data(), static_cast<int>(utf8.size()), nullptr,
                        nullptr);
    return utf8;
}
#else
const std::string& forStandardError(const std::string& text) { return text; }
#endif

}  // namespace

void writeCauseLine(std::string_view cause)
{
    // One write, so that lines of concurrent writers never interleave.
    const std::string line = forStandardError("kelvomat: " + std::string(cause) + "\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
