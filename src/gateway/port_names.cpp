// SPDX-License-Identifier: MIT
#include "port_names.h"

#include <charconv>

namespace {

bool isComPrefix(const std::string& name)
{
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return upper(name[0]) == 'C' && upper(name[1]) == 'O' && upper(name[2]) == 'M';
}

// "COM1" .. "COM256" without leading zeros, in any case, as Windows takes device names;
// the number of the ttyS device, or -1.
int comPortNumber(const std::string& name)
{
    if (name.size() < 4 || !isComPrefix(name) || name[3] == '0')
        return -1;
    int number = 0;
    const char* first = name.data() + 3;
    const char* last = name.data() + name.size();
    auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last || number < 1 || number > 256)
        return -1;
    return number;
}

}  // namespace

std::optional<std::string> devicePathFor(const std::string& portName)
{
    if (portName.size() > MaxPortNameLength)
        return std::nullopt;
    if (portName.find('/') != std::string::npos)
        return portName;
    if (int number = comPortNumber(portName); number > 0)
        return "/dev/ttyS" + std::to_string(number - 1);
    return "/dev/" + portName;
}
