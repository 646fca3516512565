/*
 * Puts an interface that throws on failure over the platform's TCP server, whose calls return
 * their errors. When a connection has data, the server's callback wraps it in a short-lived socket
 * object and passes that to OnClientRead. AnswerClient handles such a socket from start to end:
 * one receive, at most one answer, then the close. Opening, receiving and sending all turn a
 * returned error into an Exception through SocketException.
 */
#include "server_socket.h"

#include "exception.h"
#include "http.h"
#include "platform/tcp_server.h"

#include <cstring>
#include <sys/socket.h>
#include <string_view>

namespace {

// As many pending connections as the system allows. With a queue of only a few, a burst
// of browsers overflows it: the system then turns clients away for a second or more, and
// now and then drops a connection whose client already believes it is established.
constexpr int ListenBacklog = SOMAXCONN;

Exception SocketException(const platform::SocketError& error)
{
    // The string_view makes this compare the characters of the call's name, not pointers.
    if (std::string_view(error.call) == "socket")
        return Exception("Can't create new socket");
    // On Linux, a bind to an occupied port gives "Windows socket error: Address already in use
    // (98), on API 'bind'".
    return Exception(std::string("Windows socket error: ") + std::strerror(error.code) + " (" +
                     std::to_string(error.code) + "), on API '" + error.call + "'");
}

} // namespace

std::string TCustomWinSocket::ReceiveText()
{
    std::string text;
    if (const auto error = connection_.Receive(text))
        throw SocketException(*error);
    return text;
}

void TCustomWinSocket::SendText(const std::string& text)
{
    if (const auto error = connection_.Send(text))
        throw SocketException(*error);
}

void TCustomWinSocket::Close(bool clientMaySendMore) { connection_.Close(clientMaySendMore); }

TServerSocket::TServerSocket(QObject* owner)
    : QObject(owner),
      server_(platform::CreateTcpServer(
          [this](platform::TcpConnection& connection) {
              // Lives on the stack for this one notification, so a handler must not keep the
              // reference after it returns.
              TCustomWinSocket socket(connection);
              if (OnClientRead)
                  OnClientRead(socket);
          },
          [](int code) { throw Exception("Asynchronous socket error " + std::to_string(code)); }))
{
}

TServerSocket::~TServerSocket() = default;

void TServerSocket::Open()
{
    // An open server stays as it is; a changed port takes effect only after Close and another
    // Open.
    if (Active())
        return;
    // The cast keeps the low 16 bits of a larger number: 65616 would listen at port 80.
    if (const auto error = server_->Listen(static_cast<std::uint16_t>(port_), ListenBacklog))
        throw SocketException(*error);
}

void TServerSocket::Close() { server_->Stop(); }

bool TServerSocket::Active() const { return server_->Listening(); }

std::uint16_t TServerSocket::LocalPort() const { return server_->LocalPort(); }

int TServerSocket::ActiveConnections() const { return server_->ConnectionCount(); }

void AnswerClient(TCustomWinSocket& Socket, const std::string& readingText)
{
    // The destructor closes the connection on every way out, including an exception from receiving
    // or sending. Until the end is reached, the flag stays true and the close allows for more data
    // from the client.
    struct ClosesInEveryCase {
        TCustomWinSocket& socket;
        bool clientMaySendMore = true;
        ~ClosesInEveryCase() { socket.Close(clientMaySendMore); }
    } closer{Socket};
    // Whatever this single receive returns is judged as the request; later data is not waited for.
    const std::string received = Socket.ReceiveText();
    // With no answer to give, nothing is sent and the connection is just closed.
    if (const auto answer = AnswerRequest(received, readingText))
        Socket.SendText(*answer);
    // Must be set before closer goes out of scope, since its destructor passes the flag to Close.
    closer.clientMaySendMore = !RequestHeadComplete(received);
}
