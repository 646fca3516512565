#pragma once
// The HTTP status server: listens on every local IPv4 address and answers the first data
// of each connection (http_answer.h) with the current reading, which it asks for at that
// moment, then closes the connection. Failures are thrown as Exception, from the request
// handler too: the event loop's handler shows them, and the server goes on.
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class TcpConnection;
class TcpServer;
}  // namespace platform

class StatusServer : public QObject {
    Q_OBJECT

public:
    using ReadingSource = std::function<std::string()>;

    explicit StatusServer(ReadingSource currentReading, QObject* parent = nullptr);
    ~StatusServer() override;

    // The server listens at the port's low 16 bits; 0 lets the system choose.
    void setPort(std::int32_t port) { port_ = port; }
    std::int32_t port() const { return port_; }

    // Listens with the system's largest backlog; nothing happens while listening already.
    void start();
    // Closes every client connection at once, then stops listening. Does nothing when
    // not listening.
    void stop();
    bool isListening() const;
    // The port actually listened on (the chosen one after port 0), 0 when not listening.
    std::uint16_t localPort() const;
    // Client connections still open, those being closed included.
    int connectionCount() const;

signals:
    // The first data of a connection has been answered (or left unanswered), and the
    // connection closed.
    void requestHandled();

private:
    void answer(platform::TcpConnection& connection);
    void answerAndClose(platform::TcpConnection& connection);

    ReadingSource currentReading_;
    std::int32_t port_ = 80;
    std::unique_ptr<platform::TcpServer> server_;
};
