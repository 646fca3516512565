// SPDX-License-Identifier: MIT
#pragma once
// A failed step of the TCP server, as the sockets beneath it and the server above them
// report it.
#include "failure.h"

namespace platform {

// The steps of the server that can fail before the user, named as the socket interface
// names them.
enum class SocketCall { Socket, Bind, Listen, Receive, Send };

// "socket", "bind", "listen", "recv", "send".
const char* nameOf(SocketCall call);

// A step that failed, and beneath it the system call that did and the system's reason
// (a failed "socket" step may be the poller's epoll_create1, say).
struct SocketError {
    SocketCall step;
    Failure cause;
};

}  // namespace platform
