// SPDX-License-Identifier: MIT
#pragma once
// Why a call to the operating system failed, kept so that the user can be told: the call,
// the system's own reason, and what the reason alone cannot say.
#include <string>

namespace platform {

struct Failure {
    std::string call;    // as the system names it: "open", "tcsetattr", "CreateFileA", "epoll_ctl"
    int code = 0;        // errno, GetLastError or WSAGetLastError; 0 when detail says it all
    std::string detail;  // e.g. "not sent within 100 ms", "held by pid 4242 (picocom), lock ..."
};

// The parts of a failure that are there, joined by ": ":
//   "open: Permission denied", "write: not sent within 100 ms",
//   "held by pid 4242 (picocom), lock /run/lock/LCK..ttyUSB0"
std::string describe(const Failure& failure);

// The system's own description of an error number, in its own words.
std::string systemErrorText(int code);

}  // namespace platform
