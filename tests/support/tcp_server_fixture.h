// SPDX-License-Identifier: MIT
#pragma once
// The platform's TCP server listening on a port of the system's choice on the test's event
// loop, with a handler the test may replace.
#include "platform/tcp_server.h"
#include "serving.h"
#include "test_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline const std::string Request = "GET / HTTP/1.0\r\n\r\n";
inline const std::string Answer = "answer";
inline constexpr int Backlog = 16;

// By default the handler answers and closes, waiting for the client's end of the stream.
class TcpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(server->listen(0, Backlog));
        port = server->localPort();
    }

    std::unique_ptr<platform::TcpServer> CreateServer(std::optional<int> connectionLimit = std::nullopt)
    {
        return platform::createTcpServer(
            TestLoop(),
            [this](platform::TcpConnection& connection, std::string_view data) { handle(connection, data); },
            [this](const platform::ConnectionFailure& failure) { failures.push_back(failure); }, connectionLimit);
    }

    std::function<void(platform::TcpConnection&, std::string_view)> handle = [](platform::TcpConnection& connection,
                                                                                std::string_view) {
        connection.send(Answer);
        connection.close(true);
    };
    std::vector<platform::ConnectionFailure> failures;
    std::unique_ptr<platform::TcpServer> server = CreateServer();
    std::uint16_t port = 0;
};
