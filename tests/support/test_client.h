// SPDX-License-Identifier: MIT
#pragma once
// A plain blocking TCP client on 127.0.0.1, for use on a thread of its own while the
// server runs on the test's event loop. Every wait is bounded by socket timeouts. Over BSD
// sockets (test_client_posix.cpp) or Windows sockets (test_client_winsock.cpp).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TestClient {
public:
    enum class End { Closed, Reset, TimedOut };
    struct Reply {
        std::string bytes;
        End end;
    };

    // A socket that is not connected yet: Connect may come later.
    TestClient();
    explicit TestClient(std::uint16_t port);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool Connect(std::uint16_t port);
    void Send(std::string_view bytes);
    // Reads until the server ends the stream, resets it or stays silent too long.
    Reply ReadToEnd();
    // Adds what has arrived to reply without waiting; true once the stream has ended.
    bool ReadSoFar(Reply& reply);
    // Whether the server has ended or reset the stream, looking without waiting.
    bool ClosedByServer();
    // Closes abortively: the server's side gets a reset.
    void Reset();
#ifndef _WIN32
    // The Linux load tests':
    // Waits, at most limit, until the server's system has acknowledged all that was
    // sent, that is, until the bytes have arrived at the server's socket.
    bool WaitUntilAcknowledged(std::chrono::milliseconds limit);
    // For waiting on several clients at once with poll().
    int Descriptor() const { return static_cast<int>(socket_); }
#endif

private:
    // One read into reply, waiting for data or not; the end of the stream when it has come.
    std::optional<End> ReadOnce(Reply& reply, bool wait);

    std::intptr_t socket_ = -1;  // a descriptor or a Windows SOCKET; -1 (INVALID_SOCKET) for none
};

// Sends the request on a fresh connection and reads the answer; runs on the calling thread.
TestClient::Reply Exchange(std::uint16_t port, std::string_view request);
