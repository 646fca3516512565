// SPDX-License-Identifier: MIT
// The socket notifications of the Win32 event loop on real sockets on 127.0.0.1: which
// error a notification brings to its handler. A message's error counts only while the
// socket still has one, as a message queued for a closed socket reaches a new socket that
// Windows gave the same handle; and Wine's FD_CLOSE after a reset, which has no error, gets
// the reset's from the socket. A message that Windows would post is posted here as it
// would be, to the loop's window, where Wine posts none such.
#include "platform/win32_event_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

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

}  // namespace
