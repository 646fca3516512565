// SPDX-License-Identifier: MIT
#pragma once
// A gateway link over a fake serial backend; the failures it reports are recorded.
#include "fake_serial_port.h"
#include "gateway/gateway_link.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

class GatewayLinkFixture : public ::testing::Test {
protected:
    FakeSerialPort port;
    std::vector<std::string> reports;
    // Runs while a reported failure is shown, as a user acting in the window meanwhile.
    std::function<void()> whileReported;
    GatewayLink link{port, [this](const char* message) {
                         reports.push_back(message);
                         if (auto act = std::exchange(whileReported, nullptr))
                             act();
                     }};

    void Open(const char* portName = "COM3")
    {
        ASSERT_TRUE(link.open(portName));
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
