// SPDX-License-Identifier: MIT
#pragma once
// Running a server on the test's own event loop while clients work on other threads. The
// loop is the test program's: TestLoop() (test_loop.h) unless the program's main
// chooses another (Qt's, in qt_test_main.cpp).
#include "app/box_texts.h"
#include "server/server_failure.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

class TestClient;

inline constexpr std::chrono::seconds GenerousTimeout{30};

// Handles the events that are due, waiting at most `wait` for one.
using EventPump = void (*)(std::chrono::milliseconds wait);
void UseEventPump(EventPump pump);

// Serves until condition holds or the timeout has passed; whether it holds.
bool ServeUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = GenerousTimeout);

// Runs work on another thread while the event loop serves, and returns its result.
template <class Work>
auto ServeWhile(Work work)
{
    auto result = std::async(std::launch::async, std::move(work));
    ServeUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
               2 * GenerousTimeout);
    return result.get();
}

// Clients that have connected and sent nothing, held by the server on return. They
// connect a few at a time, each batch taken by the server before the next comes. The
// server: a StatusServer or a platform::TcpServer.
template <class Server>
std::vector<std::unique_ptr<TestClient>> HoldIdleClients(Server& server, int count)
{
    return HoldIdleClients([&server] { return server.connectionCount(); }, server.localPort(), count);
}
std::vector<std::unique_ptr<TestClient>> HoldIdleClients(const std::function<int()>& connectionCount,
                                                         std::uint16_t port, int count);

// What a status server reports while serving, as the exception box would show it.
struct FailureRecorder {
    std::vector<std::string> messages;
    std::vector<std::string> causes;
    auto report()
    {
        return [this](const ServerFailure& failure) {
            messages.push_back(exceptionBoxText(failure));
            causes.push_back(failure.cause());
        };
    }
};
