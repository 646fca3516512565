// SPDX-License-Identifier: MIT
// Windows sockets for the TCP server (sockets.h). The event loop's WSAAsyncSelect makes
// every socket it watches non-blocking; the calls here do so too, so that none ever waits.
#include "platform/sockets.h"

#include <algorithm>
#include <climits>
#include <winsock2.h>

namespace platform::sockets {

namespace {

SOCKET handleOf(Socket socket) { return static_cast<SOCKET>(socket); }

bool makeNonBlocking(SOCKET socket)
{
    u_long on = 1;
    return ioctlsocket(socket, FIONBIO, &on) == 0;
}

Socket failed(SOCKET listener, SocketCall step, const char* call, SocketError& failure)
{
    failure = {step, {call, WSAGetLastError(), {}}};
    closesocket(listener);
    return NoSocket;
}

// Whether the client has reset the connection, asked with a send of no bytes, which sends
// nothing on a stream socket. Wine reports a reset as the end of the stream, in recv and
// in FD_CLOSE alike, and leaves SO_ERROR at 0: only a send still fails.
int resetError(SOCKET socket)
{
    if (::send(socket, "", 0, 0) == 0)
        return 0;
    const int error = WSAGetLastError();
    return error == WSAECONNRESET || error == WSAECONNABORTED ? error : 0;
}

}  // namespace

int lastError() { return WSAGetLastError(); }
bool wouldBlock(int error) { return error == WSAEWOULDBLOCK; }
bool outOfDescriptors(int error) { return error == WSAEMFILE; }
bool outOfMemory(int error) { return error == WSAENOBUFS; }

bool startUp(Failure& failure)
{
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0)
        failure = {"WSAStartup", started, {}};
    return started == 0;
}

// No SO_REUSEADDR: on Windows it would let the server take a port another program listens
// on. A port is free again at once after a Stop all the same.
Socket listenOn(std::uint16_t port, int backlog, SocketError& failure)
{
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        failure = {SocketCall::Socket, {"socket", WSAGetLastError(), {}}};
        return NoSocket;
    }
    if (!makeNonBlocking(listener))
        return failed(listener, SocketCall::Socket, "ioctlsocket(FIONBIO)", failure);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return failed(listener, SocketCall::Bind, "bind", failure);
    if (::listen(listener, backlog) != 0)
        return failed(listener, SocketCall::Listen, "listen", failure);
    return static_cast<Socket>(listener);
}

std::uint16_t localPort(Socket listener)
{
    sockaddr_in address{};
    int length = sizeof address;
    if (getsockname(handleOf(listener), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// The address is asked for apart: Wine's accept, asked for it, closes a connection that
// the client has reset before it was accepted and reports nothing, where the server would
// report the reset. The peer of such a connection stays unknown, 0.0.0.0:0.
Socket acceptClient(Socket listener, Peer& peer)
{
    const SOCKET client = accept(handleOf(listener), nullptr, nullptr);
    if (client == INVALID_SOCKET)
        return NoSocket;
    makeNonBlocking(client);
    sockaddr_in address{};
    int length = sizeof address;
    if (getpeername(client, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        peer = {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
    else
        peer = {};
    return static_cast<Socket>(client);
}

bool clientWaiting(Socket listener)
{
    fd_set waiting;
    FD_ZERO(&waiting);
    FD_SET(handleOf(listener), &waiting);
    timeval now{0, 0};
    return select(0, &waiting, nullptr, nullptr, &now) == 1;
}

// The end of the stream may be a reset in disguise (resetError).
std::ptrdiff_t receive(Socket socket, char* buffer, std::size_t size)
{
    const int received = recv(handleOf(socket), buffer, static_cast<int>(size), 0);
    if (received == SOCKET_ERROR)
        return -1;
    if (received == 0) {
        if (const int error = resetError(handleOf(socket))) {
            WSASetLastError(error);
            return -1;
        }
    }
    return received;
}

// Sends until the system takes no more: FD_WRITE, the sign that the rest may follow, comes
// only after a send that failed with WSAEWOULDBLOCK, not after one that took a part. A
// failure after a part has gone is the next send's to report.
std::ptrdiff_t send(Socket socket, const char* bytes, std::size_t size)
{
    std::size_t taken = 0;
    while (taken < size) {
        const int sent =
            ::send(handleOf(socket), bytes + taken, static_cast<int>(std::min<std::size_t>(size - taken, INT_MAX)), 0);
        if (sent == SOCKET_ERROR)
            return taken > 0 ? static_cast<std::ptrdiff_t>(taken) : -1;
        taken += static_cast<std::size_t>(sent);
    }
    return static_cast<std::ptrdiff_t>(taken);
}

bool shutdownSending(Socket socket) { return shutdown(handleOf(socket), SD_SEND) == 0; }

void closeSocket(Socket socket) { closesocket(handleOf(socket)); }

int pendingError(Socket socket)
{
    int error = 0;
    int length = sizeof error;
    if (getsockopt(handleOf(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return WSAGetLastError();
    return error != 0 ? error : resetError(handleOf(socket));
}

std::optional<std::size_t> unreadBytes(Socket socket)
{
    u_long unread = 0;
    if (ioctlsocket(handleOf(socket), FIONREAD, &unread) != 0)
        return std::nullopt;
    return static_cast<std::size_t>(unread);
}

}  // namespace platform::sockets
