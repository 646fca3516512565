// SPDX-License-Identifier: MIT
#pragma once
// The HTTP status server: listens on every local IPv4 address and answers the first data
// of each connection (http_answer.h) with the current reading, which it asks for at that
// moment, then closes the connection. Plain C++ over the platform's sockets and event loop.
#include "server_failure.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {
class EventLoop;
class TcpConnection;
class TcpServer;
}  // namespace platform

class StatusServer {
public:
    using ReadingSource = std::function<std::string()>;
    // A failure while serving (a client connection that failed). The server goes on
    // listening.
    using FailureReport = std::function<void(const ServerFailure& failure)>;

    StatusServer(platform::EventLoop& loop, ReadingSource currentReading, FailureReport reportFailure);
    ~StatusServer();
    // Its sockets' handlers point to it.
    StatusServer(const StatusServer&) = delete;
    StatusServer& operator=(const StatusServer&) = delete;

    // Listens at the port's low 16 bits (0 lets the system choose), with the system's
    // largest backlog; nothing happens while listening already. Throws ServerFailure when
    // the port cannot be listened on.
    void start(std::int32_t port);
    // Closes every client connection at once, then stops listening. Does nothing when
    // not listening.
    void stop();
    bool isListening() const;
    // The port actually listened on (the chosen one after port 0), 0 when not listening.
    std::uint16_t localPort() const;
    // Client connections still open, those being closed included.
    int connectionCount() const;

    // Called once the first data of a connection has been answered (or left unanswered),
    // and the connection closed, also when sending failed.
    void setRequestHandled(std::function<void()> handled) { requestHandled_ = std::move(handled); }

private:
    void answerAndClose(platform::TcpConnection& connection, std::string_view received);

    ReadingSource currentReading_;
    FailureReport reportFailure_;
    std::function<void()> requestHandled_;
    std::unique_ptr<platform::TcpServer> server_;
};
