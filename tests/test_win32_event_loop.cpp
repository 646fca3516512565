// SPDX-License-Identifier: MIT
// The Win32 event loop's window procedure under Wine: a failure that escapes a timer's or a
// socket's handler stops at the procedure's boundary and goes to the loop's failure handler,
// inside its catch block; the loop goes on serving afterwards.
#include "platform/win32_event_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <vector>
#include <ws2tcpip.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Win32EventLoopFailureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }

    // Runs the loop until the condition holds, for at most ten seconds.
    bool RunUntil(const std::function<bool()>& condition)
    {
        const auto deadline = Clock::now() + 10s;
        while (!condition() && Clock::now() < deadline)
            loop.runOnce(20ms);
        return condition();
    }

    // The failure the handler was given, rethrown.
    void RethrowHandled() const { std::rethrow_exception(handled.at(0)); }

    std::vector<std::exception_ptr> handled;
    platform::Win32EventLoop loop{[this] { handled.push_back(std::current_exception()); }};
};

TEST_F(Win32EventLoopFailureTest, AFailureOfATimersHandlerGoesToTheFailureHandler)
{
    const auto timer = loop.createTimer([] { throw std::bad_alloc(); });
    timer->start(1ms);
    ASSERT_TRUE(RunUntil([this] { return !handled.empty(); }));
    EXPECT_THROW(RethrowHandled(), std::bad_alloc);

    // The loop serves on.
    bool ticked = false;
    const auto next = loop.createTimer([&ticked] { ticked = true; });
    next->start(1ms);
    EXPECT_TRUE(RunUntil([&ticked] { return ticked; }));
    EXPECT_EQ(handled.size(), 1u);
}

TEST_F(Win32EventLoopFailureTest, AFailureOfASocketsHandlerGoesToTheFailureHandler)
{
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(listener, INVALID_SOCKET);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), size), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);

    auto watch = loop.watchSocket(static_cast<platform::NativeSocket>(listener), platform::Readable,
                                  [](unsigned) { throw std::out_of_range("no such connection"); });
    const SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), size), 0);
    ASSERT_TRUE(RunUntil([this] { return !handled.empty(); }));
    EXPECT_THROW(RethrowHandled(), std::out_of_range);

    bool ticked = false;
    const auto timer = loop.createTimer([&ticked] { ticked = true; });
    timer->start(1ms);
    EXPECT_TRUE(RunUntil([&ticked] { return ticked; }));

    watch.reset();
    closesocket(client);
    closesocket(listener);
}

}  // namespace
