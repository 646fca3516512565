// SPDX-License-Identifier: MIT
// The COM ports that Windows lists as present: every driver of a serial port enters its
// port's name under HARDWARE\DEVICEMAP\SERIALCOMM while the port exists.
#include "platform/serial_ports_present.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <windows.h>

namespace platform {

namespace {

// "COM12" -> 12; names of another form sort after every COM port.
unsigned comNumber(const std::string& name)
{
    unsigned number = UINT_MAX;
    if (name.size() > 3)
        std::from_chars(name.data() + 3, name.data() + name.size(), number);
    return number;
}

}  // namespace

std::vector<std::string> serialPortsPresent()
{
    std::vector<std::string> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return ports;
    for (DWORD index = 0;; ++index) {
        char valueName[256];
        DWORD valueNameLength = sizeof valueName;
        char data[256];
        DWORD dataLength = sizeof data - 1;
        DWORD type = 0;
        const LONG result = RegEnumValueA(key, index, valueName, &valueNameLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataLength);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        data[dataLength] = '\0';
        ports.emplace_back(data);
    }
    RegCloseKey(key);
    std::ranges::sort(ports, [](const std::string& a, const std::string& b) {
        return std::pair(comNumber(a), a) < std::pair(comNumber(b), b);
    });
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

}  // namespace platform
