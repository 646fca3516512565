#pragma once
// Port names as the user types them, and the device each one opens on this platform.
#include <cstddef>
#include <optional>
#include <string>

// The device path is built in a 100-byte buffer on the gateway's original platform,
// so a port name may hold at most this many characters.
inline constexpr std::size_t MaxPortNameLength = 95;

// Maps the port name the user typed to the device path this platform opens. A name that
// is too long gives no path at all: it cannot be opened.
//   Linux (port_names.cpp): a name with "/" is a path already; COM1..COM256, in any case
//     -> /dev/ttyS0..ttyS255; anything else -> /dev/<name> (ttyUSB0, ttyACM0, ...).
//   Windows (port_names_win32.cpp): the device namespace \\.\ followed by the name as
//     typed, so that COM10 and above open like COM1.
std::optional<std::string> DevicePathFor(const std::string& portName);
