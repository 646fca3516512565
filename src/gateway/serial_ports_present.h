#pragma once
// The serial ports this machine has right now, for the port-name list.
#include <filesystem>
#include <string>
#include <vector>

// The serial ports this machine has right now, each by the name that opens it, in the
// order the port-name list offers them:
//   1. every entry of <devDirectory>/serial/by-id/ (udev's stable links that name the
//      adapter; a broken link too), sorted by name;
//   2. <devDirectory>/ttyUSB<n>, then ttyACM<n>, then ttyS<n>, each family in numeric
//      order (ttyUSB2 before ttyUSB10). The kernel makes ttyS0..ttyS31 whether or not a
//      UART exists, so ttyS<n> is listed only when <sysTtyDirectory>/ttyS<n>/device/driver
//      exists and <sysTtyDirectory>/ttyS<n>/type does not read 0 (no type file: present).
// Names longer than MaxPortNameLength are left out, as they cannot be opened. Whether
// the user may open a port is not looked at. A directory that is missing or cannot be
// read contributes nothing: a machine without USB adapters has no serial/by-id.
// The real machine: SerialPortsPresent("/dev", "/sys/class/tty").
std::vector<std::string> SerialPortsPresent(const std::filesystem::path& devDirectory,
                                            const std::filesystem::path& sysTtyDirectory);
