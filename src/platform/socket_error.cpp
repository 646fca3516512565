// SPDX-License-Identifier: MIT
#include "socket_error.h"

namespace platform {

// Turns a step into a string literal, which callers may keep and must not free.
const char* nameOf(SocketCall call)
{
    switch (call) {
    case SocketCall::Socket:
        return "socket";
    case SocketCall::Bind:
        return "bind";
    case SocketCall::Listen:
        return "listen";
    case SocketCall::Receive:
        return "recv";
    case SocketCall::Send:
        return "send";
    }
    // Reached only by a value outside the enumerators, such as a cast 7.
    return "socket";
}

}  // namespace platform
