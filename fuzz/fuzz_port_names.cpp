// SPDX-License-Identifier: MIT
// Arbitrary port names: devicePathFor gives no path for a name too long to open, the
// name itself when it holds a "/", /dev/ttyS<n-1> for COM1..COM256 in any case and
// /dev/<name> for any other name; COMn opens the same device as ttyS<n-1>, and a path maps
// to itself.
#include "gateway/port_names.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

std::string UpperCase(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The n of "COM1" .. "COM256" in any case, written the one way each number is written.
std::optional<int> ComNumber(const std::string& name)
{
    if (name.size() > 6)
        return std::nullopt;
    const std::string upper = UpperCase(name);
    for (int number = 1; number <= 256; ++number)
        if (upper == "COM" + std::to_string(number))
            return number;
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string name(reinterpret_cast<const char*>(data), size);
    const auto path = devicePathFor(name);
    if (name.size() > MaxPortNameLength) {
        Check(!path);
        return 0;
    }
    Check(path.has_value());
    if (name.find('/') != std::string::npos) {
        Check(*path == name);
    } else if (const auto number = ComNumber(name)) {
        Check(*path == "/dev/ttyS" + std::to_string(*number - 1));
        Check(path == devicePathFor("ttyS" + std::to_string(*number - 1)));
    } else {
        Check(*path == "/dev/" + name);
    }
    if (path->size() <= MaxPortNameLength)
        Check(devicePathFor(*path) == path);
    return 0;
}
