// SPDX-License-Identifier: MIT
#include "platform/serial_ports_present.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace platform {

namespace {

// The names of the directory's entries, unsorted; none when it cannot be read.
std::vector<std::string> entryNames(const fs::path& directory)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(directory, error), end; !error && entry != end; entry.increment(error))
        names.push_back(entry->path().filename().string());
    return names;
}

// The number that follows the family's prefix ("ttyUSB10" -> 10), or none for a name
// of another family or with anything but digits after the prefix.
std::optional<unsigned> portNumber(std::string_view name, std::string_view family)
{
    if (!name.starts_with(family))
        return std::nullopt;
    const char* last = name.data() + name.size();
    unsigned number = 0;
    auto [end, error] = std::from_chars(name.data() + family.size(), last, number);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return number;
}

// The names of the family's devices among the names, in numeric order.
std::vector<std::string> familyDevices(const std::vector<std::string>& names, std::string_view family)
{
    std::vector<std::pair<unsigned, std::string>> devices;
    for (const auto& name : names)
        if (const auto number = portNumber(name, family))
            devices.emplace_back(*number, name);
    std::ranges::sort(devices);
    std::vector<std::string> ordered;
    for (auto& device : devices)
        ordered.push_back(std::move(device.second));
    return ordered;
}

// The kernel makes every ttyS<n> node; only a UART with a driver whose type is not
// 0 (PORT_UNKNOWN) is a port.
bool uartPresent(const fs::path& sysTtyDirectory, const std::string& name)
{
    const fs::path entry = sysTtyDirectory / name;
    std::error_code error;
    if (!fs::exists(entry / "device" / "driver", error))
        return false;
    std::ifstream typeFile(entry / "type");
    int type = 0;
    return !(typeFile >> type) || type != 0;
}

void appendPaths(std::vector<std::string>& ports, const fs::path& directory, const std::vector<std::string>& names)
{
    for (const auto& name : names)
        ports.push_back((directory / name).string());
}

}  // namespace

std::vector<std::string> serialPortsPresent(const fs::path& devDirectory, const fs::path& sysTtyDirectory)
{
    std::vector<std::string> ports;
    const fs::path byIdDirectory = devDirectory / "serial" / "by-id";
    auto links = entryNames(byIdDirectory);
    std::ranges::sort(links);
    appendPaths(ports, byIdDirectory, links);

    const auto devNames = entryNames(devDirectory);
    appendPaths(ports, devDirectory, familyDevices(devNames, "ttyUSB"));
    appendPaths(ports, devDirectory, familyDevices(devNames, "ttyACM"));
    auto uarts = familyDevices(devNames, "ttyS");
    std::erase_if(uarts, [&](const std::string& name) { return !uartPresent(sysTtyDirectory, name); });
    appendPaths(ports, devDirectory, uarts);
    return ports;
}

std::vector<std::string> serialPortsPresent() { return serialPortsPresent("/dev", "/sys/class/tty"); }

}  // namespace platform
