// SPDX-License-Identifier: MIT
#pragma once
// The serial ports this machine has right now, for the port-name list.
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The serial ports this machine has right now, each by the name that opens it, in the
// order the port-name list offers them. Whether the user may open a port is not looked at.
//   Linux (linux/serial_ports_present.cpp): serialPortsPresent("/dev", "/sys/class/tty").
//   Windows (win32/serial_ports_present.cpp): the COM ports the system lists under
//     HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM, in numeric order.
std::vector<std::string> serialPortsPresent();

// The serial ports of a Linux machine whose /dev and /sys/class/tty are the directories given:
//   1. every entry of <devDirectory>/serial/by-id/ (udev's stable links that name the
//      adapter; a broken link too), sorted by name;
//   2. <devDirectory>/ttyUSB<n>, then ttyACM<n>, then ttyS<n>, each family in numeric
//      order (ttyUSB2 before ttyUSB10). The kernel makes ttyS0..ttyS31 whether or not a
//      UART exists, so ttyS<n> is listed only when <sysTtyDirectory>/ttyS<n>/device/driver
//      exists and <sysTtyDirectory>/ttyS<n>/type does not read 0 (no type file: present).
// A directory that is missing or cannot be read contributes nothing: a machine without USB
// adapters has no serial/by-id.
std::vector<std::string> serialPortsPresent(const std::filesystem::path& devDirectory,
                                            const std::filesystem::path& sysTtyDirectory);

}  // namespace platform
