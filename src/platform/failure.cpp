// SPDX-License-Identifier: MIT
#include "failure.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstring>
#endif

namespace platform {

std::string describe(const Failure& failure)
{
    std::string text;
    const auto add = [&text](const std::string& part) {
        if (!part.empty())
            text += (text.empty() ? "" : ": ") + part;
    };
    add(failure.call);
    add(failure.detail);
    if (failure.code != 0)
        add(systemErrorText(failure.code));
    return text;
}

#ifdef _WIN32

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

#else

std::string systemErrorText(int code) { return std::strerror(code); }

#endif

}  // namespace platform
