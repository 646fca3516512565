/*
 * Turns a port name into a Unix device path, or into nothing when the name exceeds
 * MaxPortNameLength.
 */
#include "port_path.h"

#include <charconv>

namespace {

// "COM1" .. "COM256" without leading zeros; the number of the ttyS device, or -1.
int ComPortNumber(const std::string& name)
{
    if (name.size() < 4 || name.compare(0, 3, "COM") != 0 || name[3] == '0')
        return -1;
    int number = 0;
    const char* first = name.data() + 3;
    const char* last = name.data() + name.size();
    auto [end, error] = std::from_chars(first, last, number);
    // The number must reach the end of the name: COM1x is refused here and becomes /dev/COM1x.
    if (error != std::errc() || end != last || number < 1 || number > 256)
        return -1;
    return number;
}

} // namespace

std::optional<std::string> DevicePathFor(const std::string& portName)
{
    if (portName.size() > MaxPortNameLength)
        return std::nullopt;
    if (portName.find('/') != std::string::npos)
        return portName;
    // COM counts from 1 and ttyS from 0: COM3 gives /dev/ttyS2, while COM257 falls through to
    // /dev/COM257.
    if (int number = ComPortNumber(portName); number > 0)
        return "/dev/ttyS" + std::to_string(number - 1);
    return "/dev/" + portName;
}
