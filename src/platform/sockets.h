// SPDX-License-Identifier: MIT
#pragma once
// The system's socket calls as the TCP server uses them, with the same names on every
// platform: BSD sockets (posix_sockets.cpp) or Windows sockets (winsock_sockets.cpp).
// Every socket is non-blocking, so no call ever waits.
#include "event_loop.h"
#include "socket_error.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::sockets {

using Socket = NativeSocket;
inline constexpr Socket NoSocket = -1;

// A client's IPv4 address and port, as accept found them.
struct Peer {
    std::uint32_t address = 0;  // host byte order
    std::uint16_t port = 0;
};
// "127.0.0.1:50312"
inline std::string nameOf(const Peer& peer)
{
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8)
        name += std::to_string((peer.address >> shift) & 0xFF) + (shift > 0 ? "." : ":");
    return name + std::to_string(peer.port);
}

// The error number of the last call that failed on this thread.
int lastError();
bool wouldBlock(int error);        // nothing to take, or no room, right now
bool outOfDescriptors(int error);  // the process or the system has no descriptor left
bool outOfMemory(int error);       // the system has no buffers left

// Makes the sockets usable; false when the system has none to offer.
bool startUp(Failure& failure);

// A socket listening on every local IPv4 address; NoSocket, with nothing left open, on
// failure.
Socket listenOn(std::uint16_t port, int backlog, SocketError& failure);
std::uint16_t localPort(Socket listener);
// A waiting client's socket, or NoSocket (see lastError) when there is none or it failed.
Socket acceptClient(Socket listener, Peer& peer);
// Whether a client waits to be accepted; accept cannot tell without a free descriptor.
bool clientWaiting(Socket listener);

// -1 on failure (see lastError), 0 at the end of the stream.
std::ptrdiff_t receive(Socket socket, char* buffer, std::size_t size);
// -1 on failure (see lastError); never raises a signal for a connection the client closed.
std::ptrdiff_t send(Socket socket, const char* bytes, std::size_t size);
bool shutdownSending(Socket socket);
void closeSocket(Socket socket);
// The error the system has noted for the socket, such as a reset by the client; 0 for none.
int pendingError(Socket socket);
// Bytes received and not read yet; none when that cannot be told.
std::optional<std::size_t> unreadBytes(Socket socket);

}  // namespace platform::sockets
