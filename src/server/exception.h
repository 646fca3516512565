#pragma once
// The status server's failures: a server-port text that is no number, a port that cannot
// be listened on, a client connection that fails. Whoever handles the event that raised
// one shows its message in the application's exception box, and the program goes on.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};
