// SPDX-License-Identifier: MIT
// The system's words for an error number on Windows.
#include "platform/failure.h"

#include <windows.h>

namespace platform {

// Windows words its errors in the user's language, in the ANSI code page, ending in a line
// break that a message built around them does not want.
std::string systemErrorText(int code)
{
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace platform
