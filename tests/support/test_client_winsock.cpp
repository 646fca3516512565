// SPDX-License-Identifier: MIT
// The test client over Windows sockets.
#include "test_client.h"

#include <winsock2.h>

namespace {

// Windows takes the socket timeouts as a DWORD of milliseconds, not as a timeval; the constructor
// passes this constant's address and size, so its type matters.
constexpr DWORD SocketTimeoutMs = 10'000;

// INVALID_SOCKET survives the trip through intptr_t and back, so the destructor can compare after
// the cast.
SOCKET handleOf(std::intptr_t socket) { return static_cast<SOCKET>(socket); }

// Windows sockets are usable once per process; the server's own start-up comes later or
// not at all.
void startWindowsSockets()
{
    // The static's initialiser runs at the first call only, so each client may call this.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

// Whether something waits to be read (data, the end of the stream or a reset), looking
// without waiting.
bool readable(SOCKET socket)
{
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(socket, &ready);
    timeval now{0, 0};
    // Windows ignores the first argument. The set holds one socket, so 1 means ready; 0 (nothing
    // yet) and SOCKET_ERROR both give false.
    return select(0, &ready, nullptr, nullptr, &now) == 1;
}

bool resetByServer(int error) { return error == WSAECONNRESET || error == WSAECONNABORTED; }

}  // namespace

TestClient::TestClient()
{
    startWindowsSockets();
    // socket() fails before WSAStartup, hence the order.
    socket_ = static_cast<std::intptr_t>(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    setsockopt(handleOf(socket_), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&SocketTimeoutMs),
               sizeof SocketTimeoutMs);
    setsockopt(handleOf(socket_), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&SocketTimeoutMs),
               sizeof SocketTimeoutMs);
}

TestClient::~TestClient()
{
    if (handleOf(socket_) != INVALID_SOCKET)
        closesocket(handleOf(socket_));
}

bool TestClient::Connect(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return connect(handleOf(socket_), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

void TestClient::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        // send may take only a part: of 10 bytes with 4 sent, the next round offers 6. An error
        // ends the loop without telling the caller.
        const int sent = send(handleOf(socket_), bytes.data(), static_cast<int>(bytes.size()), 0);
        if (sent <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

std::optional<TestClient::End> TestClient::ReadOnce(Reply& reply, bool wait)
{
    // nullopt stands both for nothing to read and for bytes appended; an End comes only when the
    // stream is over or recv fails.
    if (!wait && !readable(handleOf(socket_)))
        return std::nullopt;
    char buffer[65536];
    const int received = recv(handleOf(socket_), buffer, sizeof buffer, 0);
    if (received > 0) {
        reply.bytes.append(buffer, static_cast<std::size_t>(received));
        return std::nullopt;
    }
    if (received == 0)
        return End::Closed;
    return resetByServer(WSAGetLastError()) ? End::Reset : End::TimedOut;
}

bool TestClient::ClosedByServer()
{
    if (!readable(handleOf(socket_)))
        return false;
    char first = 0;
    // MSG_PEEK leaves the byte for ReadOnce. While data waits, the answer is false.
    const int received = recv(handleOf(socket_), &first, 1, MSG_PEEK);
    return received == 0 || (received < 0 && resetByServer(WSAGetLastError()));
}

void TestClient::Reset()
{
    // Lingering for zero seconds makes closesocket send a reset instead of an orderly end.
    const linger abortive{1, 0};
    setsockopt(handleOf(socket_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive);
    closesocket(handleOf(socket_));
    // Keeps the destructor from closing the handle a second time.
    socket_ = static_cast<std::intptr_t>(INVALID_SOCKET);
}
