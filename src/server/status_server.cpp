#include "status_server.h"

#include "exception.h"
#include "http_answer.h"
#include "platform/tcp_server.h"

#include <cstring>
#include <string_view>
#include <sys/socket.h>

namespace {

// As many pending connections as the system allows. With a queue of only a few, a burst
// of browsers overflows it: the system then turns clients away for a second or more, and
// now and then drops a connection whose client already believes it is established.
constexpr int ListenBacklog = SOMAXCONN;

Exception SocketException(const platform::SocketError& error)
{
    if (std::string_view(error.call) == "socket")
        return Exception("Can't create new socket");
    return Exception(std::string("Windows socket error: ") + std::strerror(error.code) + " (" +
                     std::to_string(error.code) + "), on API '" + error.call + "'");
}

// Closes the connection when the answer is done, also when reading or sending failed.
class ClosesInEveryCase {
public:
    explicit ClosesInEveryCase(platform::TcpConnection& connection) : connection_(connection) {}
    ~ClosesInEveryCase() { connection_.Close(clientMaySendMore_); }
    // A client that has sent a whole request and nothing more is not waited for.
    void requestComplete() { clientMaySendMore_ = false; }

private:
    platform::TcpConnection& connection_;
    bool clientMaySendMore_ = true;
};

}  // namespace

StatusServer::StatusServer(ReadingSource currentReading, QObject* parent)
    : QObject(parent),
      currentReading_(std::move(currentReading)),
      server_(platform::CreateTcpServer(
          [this](platform::TcpConnection& connection) { answer(connection); },
          [](int code) { throw Exception("Asynchronous socket error " + std::to_string(code)); }))
{
}

StatusServer::~StatusServer() = default;

void StatusServer::start()
{
    if (isListening())
        return;
    if (const auto error = server_->Listen(static_cast<std::uint16_t>(port_), ListenBacklog))
        throw SocketException(*error);
}

void StatusServer::stop() { server_->Stop(); }

bool StatusServer::isListening() const { return server_->Listening(); }

std::uint16_t StatusServer::localPort() const { return server_->LocalPort(); }

int StatusServer::connectionCount() const { return server_->ConnectionCount(); }

// A failure of the read or the send leaves by exception, without the signal.
void StatusServer::answer(platform::TcpConnection& connection)
{
    answerAndClose(connection);
    emit requestHandled();
}

// One read of what has arrived, at most one send, then the close.
void StatusServer::answerAndClose(platform::TcpConnection& connection)
{
    ClosesInEveryCase closer(connection);
    std::string received;
    if (const auto error = connection.Receive(received))
        throw SocketException(*error);
    if (const auto reply = AnswerRequest(received, currentReading_()))
        if (const auto error = connection.Send(*reply))
            throw SocketException(*error);
    if (RequestHeadComplete(received))
        closer.requestComplete();
}
