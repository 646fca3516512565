// SPDX-License-Identifier: MIT
#include "serving.h"

#include "test_client.h"
#include "test_loop.h"

#include <gtest/gtest.h>

namespace {

// Short, so that the loop looks at the condition again now and then.
constexpr std::chrono::milliseconds LookAgain{5};

// Keeps a server on the calling thread responsive while a test waits for something. ServeUntil
// alternates between checking a condition and running the active pump, which is the test loop
// unless UseEventPump has set another, and HoldIdleClients builds on it.
EventPump activePump = RunTestLoopOnce;

}  // namespace

void UseEventPump(EventPump pump) { activePump = pump; }

bool ServeUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Checked before the deadline, so a condition that already holds succeeds without handling an
    // event, even with a zero timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        activePump(LookAgain);
    }
    return true;
}

std::vector<std::unique_ptr<TestClient>> HoldIdleClients(const std::function<int()>& connectionCount,
                                                         std::uint16_t port, int count)
{
    constexpr int AtATime = 5;
    const int before = connectionCount();
    std::vector<std::unique_ptr<TestClient>> clients;
    while (static_cast<int>(clients.size()) < count) {
        for (int i = 0; i < AtATime && static_cast<int>(clients.size()) < count; ++i)
            clients.push_back(std::make_unique<TestClient>(port));
        // With 3 connections before and a count of 12, the batches are 5, 5 and 2, and the server
        // must reach 8, 13 and 15. If it doesn't in time, the test is marked failed and the
        // clients made so far are returned.
        const int held = before + static_cast<int>(clients.size());
        if (!ServeUntil([&] { return connectionCount() == held; })) {
            ADD_FAILURE() << "the server holds " << connectionCount() << " of " << held << " clients";
            break;
        }
    }
    return clients;
}
