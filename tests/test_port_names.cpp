// SPDX-License-Identifier: MIT
#include "gateway/port_names.h"

#include <gtest/gtest.h>

namespace {

// Checks devicePathFor against a table of names, each with its path, or with no value where the
// name is refused.
struct PortPathCase {
    std::string name;
    std::optional<std::string> path;
};

// COM1 to COM256, in any letter case and without leading zeros, become ttyS with the number less
// one; other names get "/dev/" in front unless they begin with '/'.
TEST(devicePathFor, MapsPortNamesToDevices)
{
    // The limit is on the name, so "/" + longest is refused for one character too many.
    const std::string longest(MaxPortNameLength, 'x');
    const std::vector<PortPathCase> cases = {
        {"COM1", "/dev/ttyS0"},
        {"COM10", "/dev/ttyS9"},
        {"COM256", "/dev/ttyS255"},
        {"COM257", "/dev/COM257"},
        {"COM0", "/dev/COM0"},
        {"COM01", "/dev/COM01"},
        {"COM", "/dev/COM"},
        {"COM1x", "/dev/COM1x"},
        {"com1", "/dev/ttyS0"},
        {"Com3", "/dev/ttyS2"},
        {"cOM1", "/dev/ttyS0"},
        {"coM256", "/dev/ttyS255"},
        {"com257", "/dev/com257"},
        {"com01", "/dev/com01"},
        {"cm1", "/dev/cm1"},
        {"ttyUSB0", "/dev/ttyUSB0"},
        {"ttyACM0", "/dev/ttyACM0"},
        {"/dev/pts/3", "/dev/pts/3"},
        {"/tmp/kelvomat-gateway", "/tmp/kelvomat-gateway"},
        {"", "/dev/"},
        {longest, "/dev/" + longest},
        {longest + "x", std::nullopt},
        {"/" + longest, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(devicePathFor(c.name), c.path) << "name \"" << c.name << '"';
}

}  // namespace
