// SPDX-License-Identifier: MIT
#pragma once
// An event loop for tests without a toolkit on POSIX: the sockets watched with poll(), the
// timers kept in a list. Handlers run inside runOnce, on the calling thread. It is the
// test loop there (test_loop.h).
#include "platform/event_loop.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class PollEventLoop final : public platform::EventLoop {
public:
    PollEventLoop();
    ~PollEventLoop() override;

    std::unique_ptr<platform::SocketWatch> watchSocket(platform::NativeSocket socket, unsigned interest,
                                                       ReadyHandler ready) override;
    std::unique_ptr<platform::Timer> createTimer(std::function<void()> timeout) override;

    // Runs the handlers of what is ready, waiting at most `wait` for something to be.
    void runOnce(std::chrono::milliseconds wait);

    struct Watch;
    struct TimerEntry;

private:
    std::vector<Watch*> watches_;
    std::vector<TimerEntry*> timers_;
    friend struct Watch;
    friend struct TimerEntry;
};
