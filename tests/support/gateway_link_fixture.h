// SPDX-License-Identifier: MIT
#pragma once
// A gateway link over a fake serial backend.
#include "fake_serial_port.h"
#include "gateway/gateway_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Gives a test its own link and fake port; Open() takes the link through set-up and then empties
// the port's records, so that Writes() shows later traffic only.
class GatewayLinkFixture : public ::testing::Test {
protected:
    FakeSerialPort port;
    GatewayLink link{port};

    // A failed ASSERT leaves only this function; the calling test goes on.
    void Open(const char* portName = "COM3")
    {
        ASSERT_EQ(link.open(portName), OpenOutcome::Opened);
        ASSERT_TRUE(link.setUpGateway());
        port.calls.clear();
        port.writes.clear();
    }

    std::vector<std::string> Writes() const
    {
        std::vector<std::string> writes;
        for (const auto& w : port.writes)
            writes.push_back(Hex(w));
        return writes;
    }
};
