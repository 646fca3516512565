// SPDX-License-Identifier: MIT
// BSD sockets for the TCP server (sockets.h).
#include "platform/sockets.h"

#include "base/cause_line.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::sockets {

namespace {

int fd(Socket socket) { return static_cast<int>(socket); }

// Closes the listener on the way out, so a caller that gets NoSocket has nothing left to release.
Socket failed(int listener, SocketCall step, const char* call, SocketError& failure)
{
    // errno is saved before close, which may overwrite it.
    failure = {step, {call, errno, {}}};
    close(listener);
    return NoSocket;
}

}  // namespace

// Meaningful only straight after a failed call, since a later call may change errno.
int lastError() { return errno; }
bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
// EMFILE is this process's own limit, ENFILE the whole system's.
bool outOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }
bool outOfMemory(int error) { return error == ENOBUFS || error == ENOMEM; }

bool startUp(Failure&) { return true; }

Socket listenOn(std::uint16_t port, int backlog, SocketError& failure)
{
    // Both flags are set at creation, so no program started from another thread can inherit the
    // listener in between.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        failure = {SocketCall::Socket, {"socket", errno, {}}};
        return NoSocket;
    }
    // The port is free again at once after a Stop, although the connections that it
    // served linger in TIME_WAIT; a port another socket listens on is still refused.
    // Without it only a quick restart on the same port would fail, so listening goes on.
    const int on = 1;
    if (setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        writeCauseLine("port " + std::to_string(port) + ": " + describe({"setsockopt(SO_REUSEADDR)", errno, {}}));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    // Port 0 lets the system choose a free port, which localPort then reports.
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return failed(listener, SocketCall::Bind, "bind", failure);
    if (::listen(listener, backlog) != 0)
        return failed(listener, SocketCall::Listen, "listen", failure);
    return listener;
}

std::uint16_t localPort(Socket listener)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd(listener), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

Socket acceptClient(Socket listener, Peer& peer)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // On Linux an accepted socket doesn't inherit the listener's non-blocking mode, so the flags
    // are given again.
    const int client =
        accept4(fd(listener), reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0)
        return NoSocket;
    peer = {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
    return client;
}

bool clientWaiting(Socket listener)
{
    pollfd waiting{fd(listener), POLLIN, 0};
    // The zero timeout makes poll return at once; it also returns 1 for an error alone, hence the
    // POLLIN test.
    return poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN) != 0;
}

// For a nonzero size, 0 means the peer has finished sending; -1 leaves the reason in errno.
std::ptrdiff_t receive(Socket socket, char* buffer, std::size_t size) { return recv(fd(socket), buffer, size, 0); }

std::ptrdiff_t send(Socket socket, const char* bytes, std::size_t size)
{
    // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which by default
    // ends the process. Fewer than size bytes may be taken.
    return ::send(fd(socket), bytes, size, MSG_NOSIGNAL);
}

// Receiving still works afterwards.
bool shutdownSending(Socket socket) { return shutdown(fd(socket), SHUT_WR) == 0; }

void closeSocket(Socket socket) { close(fd(socket)); }

int pendingError(Socket socket)
{
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so a second call reports 0 unless a new error has come up.
    if (getsockopt(fd(socket), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

std::optional<std::size_t> unreadBytes(Socket socket)
{
    int unread = 0;
    if (ioctl(fd(socket), FIONREAD, &unread) != 0 || unread < 0)
        return std::nullopt;
    return static_cast<std::size_t>(unread);
}

}  // namespace platform::sockets
