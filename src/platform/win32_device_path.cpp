#include "win32_device_path.h"

#include "port_path.h"

#include <string_view>

namespace platform {

namespace {

// The Win32 device namespace: COM10 and above can be opened only through it.
constexpr std::string_view DeviceNamespace = R"(\\.\)";

} // namespace

std::optional<std::string> Win32DevicePathFor(const std::string& portName)
{
    if (portName.size() > MaxPortNameLength)
        return std::nullopt;
    return std::string(DeviceNamespace) + portName;
}

} // namespace platform
