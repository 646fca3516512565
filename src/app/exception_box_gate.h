// SPDX-License-Identifier: MIT
#pragma once
// At most one exception box at a time. A client that resets connection after connection
// could otherwise stack boxes without end; a message that comes while a box is open is
// written to standard error instead of being shown.
#include <functional>
#include <string>

class ExceptionBoxGate {
public:
    using ShowBox = std::function<void(const std::string& message)>;

    // Shows the message with box, which returns once the box is dismissed; a failure of
    // the box itself goes no further.
    void show(const std::string& message, const ShowBox& box);
    bool isOpen() const { return open_; }

private:
    bool open_ = false;
};
