// SPDX-License-Identifier: MIT
#include "status_server.h"

#include "http_answer.h"
#include "platform/tcp_server.h"

#include <string_view>

namespace {

// As many pending connections as the system allows (SOMAXCONN on Linux and Windows alike
// is at most this, and the system cuts a larger number to its own). With a queue of only
// a few, a burst of browsers overflows it: the system then turns clients away for a second
// or more, and now and then drops a connection whose client already believes it is
// established.
constexpr int ListenBacklog = 4096;

// A failed socket step, with the subject (the port or the client) and the call beneath
// in its cause.
ServerFailure stepFailure(const platform::SocketError& error, const std::string& subject)
{
    return {error.step, error.cause.code, subject + ": " + platform::describe(error.cause)};
}

// A connection that failed before its first data could be had: the error the system
// reported with its notification, or the read that failed.
ServerFailure connectionFailure(const platform::ConnectionFailure& failure)
{
    const std::string subject = "client " + failure.peerName;
    if (failure.where == platform::ConnectionFailure::Where::Receive)
        return stepFailure({platform::SocketCall::Receive, {"recv", failure.code, {}}}, subject);
    return {failure.code, subject + ": " + platform::systemErrorText(failure.code)};
}

// Closes the connection when the answer is done, also when sending failed.
class ClosesInEveryCase {
public:
    explicit ClosesInEveryCase(platform::TcpConnection& connection) : connection_(connection) {}
    ~ClosesInEveryCase() { connection_.close(clientMaySendMore_); }
    // A client that has sent a whole request and nothing more is not waited for.
    void requestComplete() { clientMaySendMore_ = false; }

private:
    platform::TcpConnection& connection_;
    bool clientMaySendMore_ = true;
};

}  // namespace

StatusServer::StatusServer(platform::EventLoop& loop, ReadingSource currentReading, FailureReport reportFailure)
    : currentReading_(std::move(currentReading)),
      reportFailure_(std::move(reportFailure)),
      server_(platform::createTcpServer(
          loop,
          [this](platform::TcpConnection& connection, std::string_view data) {
              // The server's failures end here, at its own boundary: none travels on
              // through the event loop that reported the data.
              try {
                  answerAndClose(connection, data);
              } catch (const ServerFailure& failure) {
                  reportFailure_(failure);
              }
              if (requestHandled_)
                  requestHandled_();
          },
          [this](const platform::ConnectionFailure& failure) { reportFailure_(connectionFailure(failure)); }))
{
}

StatusServer::~StatusServer() = default;

void StatusServer::start(std::int32_t port)
{
    if (isListening())
        return;
    const auto low16Bits = static_cast<std::uint16_t>(port);
    if (const auto error = server_->listen(low16Bits, ListenBacklog))
        throw stepFailure(*error, "port " + std::to_string(low16Bits));
}

void StatusServer::stop() { server_->stop(); }

bool StatusServer::isListening() const { return server_->isListening(); }

std::uint16_t StatusServer::localPort() const { return server_->localPort(); }

int StatusServer::connectionCount() const { return server_->connectionCount(); }

// The answer to the first data, in at most one send, then the close.
void StatusServer::answerAndClose(platform::TcpConnection& connection, std::string_view received)
{
    ClosesInEveryCase closer(connection);
    if (const auto reply = answerRequest(received, currentReading_()))
        if (const auto error = connection.send(*reply))
            throw stepFailure(*error, "client " + connection.peerName());
    if (requestHeadComplete(received))
        closer.requestComplete();
}
