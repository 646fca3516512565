#pragma once
// The operating system's TCP sockets, reduced to what the HTTP status server needs: one
// IPv4 listener whose client connections each deliver one piece of data, get at most one
// answer and are closed. Readiness is reported on the program's one thread through the
// Qt event loop; nothing ever blocks.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A socket call that failed: the system's error number and the name of the call
// ("socket", "bind", "listen", "recv" or "send").
struct SocketError {
    int code;
    const char* call;
};

// One accepted client connection. It stays valid while the data-arrived event runs for
// it; the server releases it after it has been closed.
class TcpConnection {
public:
    // What has arrived, taken with one read (nothing when nothing waits); never waits.
    // The first call hands over the data whose arrival raised the event: it was read
    // then, to tell data from the end of the stream.
    virtual std::optional<SocketError> Receive(std::string& text) = 0;
    // One send. Whatever the system does not take at once still goes out before the
    // close takes effect.
    virtual std::optional<SocketError> Send(std::string_view bytes) = 0;
    // Graceful: the bytes handed over are delivered, then the client sees the end of the
    // stream; its remaining input is drained for a short time before the socket is
    // released. A connection that is already closing is left alone.
    // When the client has said all it will say and nothing of it is left unread, there
    // is nothing to drain: the socket is released at once and the system still delivers
    // the answer before the end of the stream.
    virtual void Close(bool clientMaySendMore) = 0;

protected:
    ~TcpConnection() = default;
};

class TcpServer {
public:
    // Data has arrived on a connection for the first time. Later data is never reported.
    using DataArrived = std::function<void(TcpConnection&)>;
    // The first data came with an error (a reset by the client, say); the connection has
    // already been released.
    using ConnectionFailed = std::function<void(int code)>;

    virtual ~TcpServer() = default;

    // Listens on every local IPv4 address; port 0 lets the system choose. On failure
    // nothing is left open.
    // The server's descriptors stay within the process's descriptor limit, as it stands
    // now, less a reserve for the rest of the program. At that budget a new client takes the
    // place of the connection that has been idle longest; with none idle, it waits until
    // a connection being closed has been released.
    virtual std::optional<SocketError> Listen(std::uint16_t port, int backlog) = 0;
    // Releases every client connection at once, then stops listening. Harmless when
    // not listening.
    virtual void Stop() = 0;
    virtual bool Listening() const = 0;
    // The port actually listened on, 0 when not listening.
    virtual std::uint16_t LocalPort() const = 0;
    // Client connections still held, those being closed included.
    virtual int ConnectionCount() const = 0;
};

// The backend of this platform.
std::unique_ptr<TcpServer> CreateTcpServer(TcpServer::DataArrived dataArrived,
                                           TcpServer::ConnectionFailed connectionFailed);

// Lifts the process's soft limit of open descriptors to its hard limit, so that the
// server has room for many clients at once.
void RaiseDescriptorLimit();

}  // namespace platform
