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

constexpr timeval SocketTimeout{10, 0};

}  // namespace

TestClient::TestClient()
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &SocketTimeout, sizeof SocketTimeout);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &SocketTimeout, sizeof SocketTimeout);
}

TestClient::TestClient(std::uint16_t port) : TestClient() { Connect(port); }

TestClient::~TestClient()
{
    if (fd_ >= 0)
        close(fd_);
}

bool TestClient::Connect(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

void TestClient::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

std::optional<TestClient::End> TestClient::ReadOnce(Reply& reply, int flags)
{
    char buffer[65536];
    const ssize_t received = recv(fd_, buffer, sizeof buffer, flags);
    if (received > 0) {
        reply.bytes.append(buffer, static_cast<std::size_t>(received));
        return std::nullopt;
    }
    if (received == 0)
        return End::Closed;
    if (errno == ECONNRESET)
        return End::Reset;
    const bool nothingYet = (flags & MSG_DONTWAIT) && (errno == EAGAIN || errno == EWOULDBLOCK);
    return nothingYet ? std::nullopt : std::optional(End::TimedOut);
}

TestClient::Reply TestClient::ReadToEnd()
{
    Reply reply{{}, End::Closed};
    for (;;) {
        if (const auto end = ReadOnce(reply, 0)) {
            reply.end = *end;
            return reply;
        }
    }
}

bool TestClient::ReadSoFar(Reply& reply)
{
    for (;;) {
        const std::size_t before = reply.bytes.size();
        if (const auto end = ReadOnce(reply, MSG_DONTWAIT)) {
            reply.end = *end;
            return true;
        }
        if (reply.bytes.size() == before)
            return false;
    }
}

bool TestClient::ClosedByServer()
{
    char byte = 0;
    const ssize_t received = recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return received == 0 || (received < 0 && errno == ECONNRESET);
}

void TestClient::Reset()
{
    const linger abortive{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    close(fd_);
    fd_ = -1;
}

bool TestClient::WaitUntilAcknowledged(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int unacknowledged = 0;
    while (ioctl(fd_, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return unacknowledged == 0;
}

TestClient::Reply Exchange(std::uint16_t port, std::string_view request)
{
    TestClient client(port);
    client.Send(request);
    return client.ReadToEnd();
}
