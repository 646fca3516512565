#pragma once
// The TCP server component of the main window and its client connections. Failures are
// thrown as Exception; thrown from a notification they end up in the application's
// exception box, and the server goes on.
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class TcpConnection;
class TcpServer;
} // namespace platform

// A client connection, as OnClientRead hands it to its handler.
class TCustomWinSocket {
public:
    explicit TCustomWinSocket(platform::TcpConnection& connection) : connection_(connection) {}

    // One read of what is queued on the connection, up to 16 KB; never waits.
    std::string ReceiveText();
    // One send; whatever the system does not take at once still goes out before the
    // close takes effect.
    void SendText(const std::string& text);
    // Graceful close; never waits. A client that has sent a whole request and nothing
    // more is not waited for.
    void Close(bool clientMaySendMore = true);

private:
    platform::TcpConnection& connection_;
};

class TServerSocket : public QObject {
public:
    explicit TServerSocket(QObject* owner = nullptr);
    ~TServerSocket() override;

    // The server listens at the port's low 16 bits; 0 lets the system choose.
    void SetPort(std::int32_t port) { port_ = port; }
    std::int32_t Port() const { return port_; }

    // Listens on every local IPv4 address with the system's largest backlog; nothing
    // happens while listening already.
    void Open();
    // Closes every client connection at once, then stops listening. Does nothing when
    // not listening.
    void Close();
    bool Active() const;
    // The port actually listened on (the chosen one after port 0), 0 when not active.
    std::uint16_t LocalPort() const;
    // Client connections still open, those being closed included.
    int ActiveConnections() const;

    // Raised when data has arrived on a client connection for the first time.
    std::function<void(TCustomWinSocket& Socket)> OnClientRead;

private:
    std::int32_t port_ = 80;
    std::unique_ptr<platform::TcpServer> server_;
};

// Answers the first data of a connection: one read, at most one send, then the close,
// which happens also when reading or sending fails.
void AnswerClient(TCustomWinSocket& Socket, const std::string& readingText);
