#pragma once
// Running a server on the test's own event loop while clients work on other threads.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

class StatusServer;
class TestClient;

// Records what the application's exception box would show, for as long as it lives.
class ExceptionRecorder {
public:
    ExceptionRecorder();
    ~ExceptionRecorder();
    std::vector<std::string> messages;
};

inline constexpr std::chrono::seconds GenerousTimeout{30};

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
// connect a few at a time, each batch taken by the server before the next comes.
std::vector<std::unique_ptr<TestClient>> HoldIdleClients(StatusServer& server, int count);
