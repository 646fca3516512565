// SPDX-License-Identifier: MIT
#include "poll_event_loop.h"

#include "test_loop.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

using Clock = std::chrono::steady_clock;

// Waits for sockets and timers with a single poll call and then runs their handlers on the calling
// thread. Watches and timers belong to whoever asked for them; the loop keeps plain pointers,
// which each object adds when constructed and erases when destroyed, so the loop must outlive
// them. Each runOnce gathers the current interests and the nearest due time, polls, serves the
// sockets and then the timers. Nothing is locked, so the loop and its objects are for one thread.
struct PollEventLoop::Watch final : platform::SocketWatch {
    Watch(PollEventLoop& owner, platform::NativeSocket watched, unsigned wanted, ReadyHandler handler)
        : loop(owner), socket(watched), interest(wanted), ready(std::move(handler))
    {
        loop.watches_.push_back(this);
    }
    ~Watch() override { std::erase(loop.watches_, this); }
    void setInterest(unsigned readiness) override { interest = readiness; }

    PollEventLoop& loop;
    platform::NativeSocket socket;
    unsigned interest;
    ReadyHandler ready;
};

// A one-shot timer: runOnce clears active before calling timeout, and only another start arms it
// again. Starting an active timer moves its due time, which is read only while active is set.
struct PollEventLoop::TimerEntry final : platform::Timer {
    TimerEntry(PollEventLoop& owner, std::function<void()> handler) : loop(owner), timeout(std::move(handler))
    {
        loop.timers_.push_back(this);
    }
    ~TimerEntry() override { std::erase(loop.timers_, this); }
    void start(std::chrono::milliseconds interval) override
    {
        due = Clock::now() + interval;
        active = true;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }

    PollEventLoop& loop;
    std::function<void()> timeout;
    Clock::time_point due;
    bool active = false;
};

namespace {

// The error that came with POLLERR: the socket keeps it until it is asked.
int pendingError(platform::NativeSocket socket)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

}  // namespace

PollEventLoop::PollEventLoop() = default;
PollEventLoop::~PollEventLoop() = default;

std::unique_ptr<platform::SocketWatch> PollEventLoop::watchSocket(platform::NativeSocket socket, unsigned interest,
                                                                  ReadyHandler ready)
{
    return std::make_unique<Watch>(*this, socket, interest, std::move(ready));
}

std::unique_ptr<platform::Timer> PollEventLoop::createTimer(std::function<void()> timeout)
{
    return std::make_unique<TimerEntry>(*this, std::move(timeout));
}

void PollEventLoop::runOnce(std::chrono::milliseconds wait)
{
    auto deadline = Clock::now() + wait;
    // The wait ends early for the nearest timer: with a wait of 50 ms and a timer due in 20 ms,
    // poll gets 20 ms.
    for (const TimerEntry* timer : timers_)
        if (timer->active)
            deadline = std::min(deadline, timer->due);
    std::vector<pollfd> descriptors;
    std::vector<Watch*> polled;
    for (Watch* watch : watches_) {
        const short events = static_cast<short>(((watch->interest & platform::Readable) ? POLLIN : 0) |
                                                ((watch->interest & platform::Writable) ? POLLOUT : 0));
        // poll reports errors and hang-ups even when no events are asked for, so a watch without
        // interest is left out or it could keep waking the loop. Both lists grow together, which
        // keeps index i the same socket in each.
        if (events != 0) {
            descriptors.push_back({static_cast<int>(watch->socket), events, 0});
            polled.push_back(watch);
        }
    }
    // Rounded up, since waking at 2 ms for a timer due in 2.3 ms would find it not yet due. The
    // clamp to 0 below matters too: poll takes a negative timeout as no limit.
    const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    poll(descriptors.data(), descriptors.size(), static_cast<int>(std::max<long>(timeout.count(), 0)));
    // A handler may end other watches and timers: each is looked up again before it runs.
    for (std::size_t i = 0; i < polled.size(); ++i) {
        const short revents = descriptors[i].revents;
        if (revents == 0 || std::ranges::find(watches_, polled[i]) == watches_.end())
            continue;
        unsigned ready = 0;
        // A hang-up or an error counts as readable, so that a reading handler gets to see the end
        // of the stream.
        if (revents & (POLLIN | POLLHUP | POLLERR))
            ready |= platform::Readable;
        if (revents & POLLOUT)
            ready |= platform::Writable;
        // The interest is read afresh, as an earlier handler in this round may have changed it.
        // With interest Writable, POLLOUT and POLLHUP together give only Writable.
        const unsigned wanted = ready & polled[i]->interest;
        if (wanted != 0)
            polled[i]->ready(wanted, (revents & POLLERR) ? pendingError(polled[i]->socket) : 0);
    }
    const auto now = Clock::now();
    // A copy, because handlers may create or destroy timers and so change timers_ during the loop.
    // A timer created here waits for the next runOnce.
    const std::vector<TimerEntry*> timers = timers_;
    for (TimerEntry* timer : timers) {
        if (std::ranges::find(timers_, timer) != timers_.end() && timer->active && timer->due <= now) {
            // Cleared before the call, so that a handler can start its own timer again; clearing
            // it afterwards would undo that.
            timer->active = false;
            timer->timeout();
        }
    }
}

namespace {

PollEventLoop& pollTestLoop()
{
    // Made on first use and shared by TestLoop and RunTestLoopOnce, so what is registered through
    // the one is served by the other.
    static PollEventLoop loop;
    return loop;
}

}  // namespace

platform::EventLoop& TestLoop() { return pollTestLoop(); }

void RunTestLoopOnce(std::chrono::milliseconds wait) { pollTestLoop().runOnce(wait); }
