// SPDX-License-Identifier: MIT
// The Win32 event loop under Wine, on real sockets on 127.0.0.1: which error a socket's
// notification brings to its handler, and where a failure that escapes a handler stops.
// A message's error counts only while the socket still has one, as a message queued for a
// closed socket reaches a new socket that Windows gave the same handle; and Wine's FD_CLOSE
// after a reset, which has no error, gets the reset's from the socket. A message that
// Windows would post is posted here as it would be, to the loop's window, where Wine posts
// none such. A failure that escapes a timer's or a socket's handler stops at the window
// procedure's boundary and goes to the loop's failure handler, inside its catch block; the
// loop goes on serving afterwards.
#include "platform/win32/win32_event_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>
#include <ws2tcpip.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the loop asks WSAAsyncSelect to post to its message-only window.
constexpr UINT SocketMessage = WM_APP + 1;
constexpr char LoopWindowClass[] = "KelvomatEventLoop";

struct Notification {
    unsigned readiness;
    int error;
};

// A listener, a client connected to it and the server's end of the connection.
class ConnectedPair {
public:
    ConnectedPair()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        listen(listener_, 1);
        int length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        server = accept(listener_, nullptr, nullptr);
    }

    ~ConnectedPair()
    {
        if (client != INVALID_SOCKET)
            closesocket(client);
        closesocket(server);
        closesocket(listener_);
        WSACleanup();
    }

    void ResetClient()
    {
        const linger abortive{1, 0};
        setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive);
        closesocket(client);
        client = INVALID_SOCKET;
    }

    void CloseClient()
    {
        closesocket(client);
        client = INVALID_SOCKET;
    }

    SOCKET client = INVALID_SOCKET;
    SOCKET server = INVALID_SOCKET;

private:
    SOCKET listener_ = INVALID_SOCKET;
};

TEST(Win32EventLoopTest, ANotificationBringsTheErrorTheSocketHas)
{
    struct Case {
        const char* name;
        void (*clientDoes)(ConnectedPair&);
        LPARAM posted;  // a message posted as Windows would, 0 for none
        int expected;
    };
    const Case cases[] = {
        {"a reset by the client", [](ConnectedPair& pair) { pair.ResetClient(); }, 0, WSAECONNRESET},
        {"a graceful close by the client", [](ConnectedPair& pair) { pair.CloseClient(); }, 0, 0},
        {"a reset's message for a socket that is well", [](ConnectedPair&) {},
         WSAMAKESELECTREPLY(FD_CLOSE, WSAECONNRESET), 0},
    };
    platform::Win32EventLoop loop;
    const HWND window = FindWindowExA(HWND_MESSAGE, nullptr, LoopWindowClass, nullptr);
    ASSERT_NE(window, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectedPair pair;
        std::vector<Notification> notifications;
        const auto watch = loop.watchSocket(static_cast<platform::NativeSocket>(pair.server), platform::Readable,
                                            [&](unsigned readiness, int error) {
                                                notifications.push_back({readiness, error});
                                            });
        c.clientDoes(pair);
        if (c.posted != 0)
            PostMessageA(window, SocketMessage, static_cast<WPARAM>(pair.server), c.posted);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (notifications.empty() && std::chrono::steady_clock::now() < deadline)
            loop.runOnce(50ms);
        ASSERT_FALSE(notifications.empty()) << "no notification";
        for (const Notification& notification : notifications) {
            EXPECT_EQ(notification.readiness, unsigned{platform::Readable});
            EXPECT_EQ(notification.error, c.expected);
        }
    }
}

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
                                  [](unsigned, int) { throw std::out_of_range("no such connection"); });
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
