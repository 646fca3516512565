// SPDX-License-Identifier: MIT
#pragma once
// A failure of the status server that the user is told of: which step failed and the
// system's error number, from which the window's behaviour makes the exception box's text,
// and the cause for standard error, which is also what() says.
#include "platform/socket_error.h"

#include <optional>
#include <stdexcept>
#include <string>

class ServerFailure : public std::runtime_error {
public:
    // A step of the server that failed: creating, binding or listening on its socket, or
    // reading or sending on a client connection.
    ServerFailure(platform::SocketCall step, int code, const std::string& cause)
        : std::runtime_error(cause), step_(step), code_(code)
    {
    }
    // An error that the system reported together with a client connection's notification:
    // a reset by the client before its data was read, say.
    ServerFailure(int code, const std::string& cause) : std::runtime_error(cause), code_(code) {}

    // The step that failed; none for an error reported with a notification.
    std::optional<platform::SocketCall> step() const { return step_; }
    // The system's error number.
    int code() const { return code_; }
    // For standard error: the port or the client, the call beneath and the system's reason.
    std::string cause() const { return what(); }

private:
    std::optional<platform::SocketCall> step_;
    int code_;
};
