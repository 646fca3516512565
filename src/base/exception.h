// SPDX-License-Identifier: MIT
#pragma once
// A failure that the user is told about in the application's exception box, its message
// already in the user's words: a server-port text that is no number, a window that cannot
// be made. Whoever handles the event that raised one shows its message, and the program
// goes on.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    // message: what the box shows. cause: the same failure for standard error, with the
    // port, the call and the system's reason; the message itself when none is given.
    explicit Exception(const std::string& message, std::string cause = {})
        : std::runtime_error(message), cause_(cause.empty() ? message : std::move(cause))
    {
    }

    const std::string& cause() const { return cause_; }

private:
    std::string cause_;
};
