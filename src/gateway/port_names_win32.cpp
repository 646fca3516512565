// SPDX-License-Identifier: MIT
#include "port_names.h"

#include <string_view>

namespace {

// Win32's device namespace: COM10 and above can be opened only through it.
constexpr std::string_view DeviceNamespace = R"(\\.\)";

}  // namespace

std::optional<std::string> devicePathFor(const std::string& portName)
{
    if (portName.size() > MaxPortNameLength)
        return std::nullopt;
    return std::string(DeviceNamespace) + portName;
}
