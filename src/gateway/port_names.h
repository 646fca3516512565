// SPDX-License-Identifier: MIT
#pragma once
// Port names as the user types them, and the device each one opens on this platform.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Windows builds the device path, "\\.\" and the name, in a 100-byte buffer, so a port
// name holds at most this many characters on every platform.
inline constexpr std::size_t MaxPortNameLength = 95;

// Maps the port name the user typed to the device path this platform opens. A name that
// is too long gives no path at all: it cannot be opened.
//   Linux (port_names.cpp): a name with "/" is a path already; COM1..COM256, in any case
//     -> /dev/ttyS0..ttyS255; anything else -> /dev/<name> (ttyUSB0, ttyACM0, ...).
//   Windows (port_names_win32.cpp): the device namespace \\.\ followed by the name as
//     typed, so that COM10 and above open like COM1.
std::optional<std::string> devicePathFor(const std::string& portName);

// The names among these that can open a port: those not longer than MaxPortNameLength.
inline std::vector<std::string> openablePortNames(std::vector<std::string> names)
{
    std::erase_if(names, [](const std::string& name) { return name.size() > MaxPortNameLength; });
    return names;
}
