// SPDX-License-Identifier: MIT
// The test client over BSD sockets.
#include "test_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace {

// Implements the client's socket calls for POSIX. The constructor makes the socket and gives it
// ten-second limits for receiving and sending, which turn a silent server into End::TimedOut
// instead of a hanging test. After Reset the socket is gone and socket_ is -1.
constexpr timeval SocketTimeout{10, 0};

int fd(std::intptr_t socket) { return static_cast<int>(socket); }

}  // namespace

TestClient::TestClient()
{
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    setsockopt(fd(socket_), SOL_SOCKET, SO_RCVTIMEO, &SocketTimeout, sizeof SocketTimeout);
    setsockopt(fd(socket_), SOL_SOCKET, SO_SNDTIMEO, &SocketTimeout, sizeof SocketTimeout);
}

TestClient::~TestClient()
{
    if (socket_ >= 0)
        close(fd(socket_));
}

bool TestClient::Connect(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return connect(fd(socket_), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

void TestClient::Send(std::string_view bytes)
{
    // send may take only part of the bytes, so the rest is offered again. MSG_NOSIGNAL makes a
    // closed connection an error return here instead of a SIGPIPE that would end the test program.
    while (!bytes.empty()) {
        const ssize_t sent = send(fd(socket_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

std::optional<TestClient::End> TestClient::ReadOnce(Reply& reply, bool wait)
{
    char buffer[65536];
    const ssize_t received = recv(fd(socket_), buffer, sizeof buffer, wait ? 0 : MSG_DONTWAIT);
    if (received > 0) {
        reply.bytes.append(buffer, static_cast<std::size_t>(received));
        return std::nullopt;
    }
    if (received == 0)
        return End::Closed;
    if (errno == ECONNRESET)
        return End::Reset;
    // The same errno has two meanings: without waiting, EAGAIN says no data has come yet; with
    // waiting, it says the receive timeout has run out. Errors other than a reset are also
    // reported as TimedOut.
    const bool nothingYet = !wait && (errno == EAGAIN || errno == EWOULDBLOCK);
    return nothingYet ? std::nullopt : std::optional(End::TimedOut);
}

bool TestClient::ClosedByServer()
{
    char byte = 0;
    // Peeking leaves the byte for a later read. Unread data hides the end of the stream behind it,
    // so the answer is false until that data has been read.
    const ssize_t received = recv(fd(socket_), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return received == 0 || (received < 0 && errno == ECONNRESET);
}

void TestClient::Reset()
{
    // Lingering switched on with zero seconds makes close drop unsent data and send a reset
    // instead of the usual orderly end.
    const linger abortive{1, 0};
    setsockopt(fd(socket_), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    close(fd(socket_));
    // Keeps the destructor from closing the descriptor again, when its number may already belong
    // to another file.
    socket_ = -1;
}

bool TestClient::WaitUntilAcknowledged(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int unacknowledged = 0;
    // SIOCOUTQ gives the bytes in the send queue that the peer has not acknowledged; 0 means that
    // all have arrived, whether or not the server has read them.
    while (ioctl(fd(socket_), SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return unacknowledged == 0;
}
