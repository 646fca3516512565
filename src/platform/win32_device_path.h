#pragma once
#include <optional>
#include <string>

namespace platform {

// Maps the port name the user typed to the device path that Windows opens: "\\.\"
// followed by the name, as it stands (COM1, COM10, an empty name gives the prefix
// alone). The path is built in a 100-byte buffer, so a name longer than
// MaxPortNameLength gives no path at all: it cannot be opened.
std::optional<std::string> Win32DevicePathFor(const std::string& portName);

} // namespace platform
