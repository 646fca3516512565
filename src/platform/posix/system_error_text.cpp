// SPDX-License-Identifier: MIT
// The system's words for an error number on POSIX systems.
#include "platform/failure.h"

#include <cstring>

namespace platform {

std::string systemErrorText(int code) { return std::strerror(code); }

}  // namespace platform
