// SPDX-License-Identifier: MIT
#pragma once
// The operating system's TCP sockets, reduced to what the HTTP status server needs: one
// IPv4 listener whose client connections each deliver one piece of data, get at most one
// answer and are closed. Readiness comes through the program's event loop, on its one
// thread; nothing ever blocks.
#include "event_loop.h"
#include "socket_error.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// One accepted client connection whose first data has arrived. It stays valid while the
// data-arrived event runs for it; the server releases it after it has been closed.
class TcpConnection {
public:
    // One send. Whatever the system does not take at once still goes out before the
    // close takes effect.
    virtual std::optional<SocketError> send(std::string_view bytes) = 0;
    // Graceful: the bytes handed over are delivered, then the client sees the end of the
    // stream; its remaining input is drained for DrainTime at most before the socket is
    // released. A connection that is already closing is left alone.
    // When the client has said all it will say and nothing of it is left unread, there
    // is nothing to drain: the socket is released at once and the system still delivers
    // the answer before the end of the stream.
    virtual void close(bool clientMaySendMore) = 0;
    // The client's address and port, "127.0.0.1:50312".
    virtual std::string peerName() const = 0;

protected:
    ~TcpConnection() = default;
};

// How long a closed connection may go on sending before its socket is released anyway.
inline constexpr std::chrono::seconds DrainTime{2};

// A client connection that failed before its first data could be handed over.
struct ConnectionFailure {
    enum class Where {
        Notification,  // the system reported the error with the socket's readiness: a reset by
                       // the client, say
        Receive,       // the readiness came without an error, and then the read failed
    };
    Where where;
    int code;  // the system's error number
    std::string peerName;
};

class TcpServer {
public:
    // Data has arrived on a connection for the first time: what one read took, valid while
    // the event runs. Later data is never reported, nor read but to be drained.
    using DataArrived = std::function<void(TcpConnection&, std::string_view data)>;
    // The connection failed before its first data could be had; it has already been
    // released.
    using ConnectionFailed = std::function<void(const ConnectionFailure&)>;

    virtual ~TcpServer() = default;

    // Listens on every local IPv4 address; port 0 lets the system choose. On failure
    // nothing is left open.
    // The server's sockets stay within a budget that leaves the rest of the program what
    // it needs (descriptor_budget.h). At that budget a new client takes the place of a
    // connection whose answer has gone out already, else of the one idle longest; with
    // neither, it waits until a connection being closed has been released.
    virtual std::optional<SocketError> listen(std::uint16_t port, int backlog) = 0;
    // Releases every client connection at once, then stops listening. Harmless when
    // not listening.
    virtual void stop() = 0;
    virtual bool isListening() const = 0;
    // The port actually listened on, 0 when not listening.
    virtual std::uint16_t localPort() const = 0;
    // Client connections still held, those being closed included.
    virtual int connectionCount() const = 0;
};

// The backend of this platform, reporting through the event loop. Its budget holds as many
// client connections at once as the platform's socket budget leaves, as the process's
// limits stand at each listen; or connectionLimit, where a caller gives one.
std::unique_ptr<TcpServer> createTcpServer(EventLoop& loop, TcpServer::DataArrived dataArrived,
                                           TcpServer::ConnectionFailed connectionFailed,
                                           std::optional<int> connectionLimit = std::nullopt);

}  // namespace platform
