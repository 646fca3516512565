// SPDX-License-Identifier: MIT
// Port names to Windows device paths.
#include "gateway/port_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(devicePathFor, PrefixesTheNameWithTheDeviceNamespace)
{
    const std::string longest(MaxPortNameLength, 'P');
    const struct {
        std::string name;
        std::optional<std::string> path;
    } cases[] = {
        {"COM1", R"(\\.\COM1)"},
        {"COM10", R"(\\.\COM10)"},  // reachable only through the device namespace
        {"com3", R"(\\.\com3)"},    // as typed: Windows itself ignores the case
        {"CNCA0", R"(\\.\CNCA0)"},  // any device name, not only COMn
        {"", R"(\\.\)"},            // opens nothing, but is not refused here
        {longest, R"(\\.\)" + longest},
        {longest + "P", std::nullopt},  // would not fit the 100-byte path
    };
    for (const auto& [name, path] : cases)
        EXPECT_EQ(devicePathFor(name), path) << '"' << name << '"';
}

}  // namespace
