#pragma once
// The one exception type of the program. Handlers let it escape; the application
// object catches it where the event was dispatched and shows its message.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};
