// SPDX-License-Identifier: MIT
#pragma once
// Windows sockets under WSAAsyncSelect as Microsoft documents them, in memory: the
// functions of platform/sockets.h and an event loop whose socket watches stand for
// WSAAsyncSelect's registrations and its messages. The TCP server's own code
// (tcp_server.cpp, with the poller of event_loop_poller.cpp, as on Windows) runs on it
// unchanged, so that Windows' behaviour is tested where Wine shows another:
// - each network event is posted once, then not again until its re-enabling function
//   is called: accept for FD_ACCEPT, recv for FD_READ; any call re-enables, even one that
//   fails, and one that leaves the condition true posts again at once;
// - a registration (a new watch, a changed interest) re-enables every event and posts at
//   once those whose condition holds;
// - a reset by the client posts FD_CLOSE with WSAECONNRESET, discards what the client
//   sent, and recv fails with WSAECONNRESET from then on; after a graceful close FD_CLOSE
//   comes once the data received has been read.
// The Wine flavour differs in accept, as a trace of Wine's server showed: an accept that
// takes the last waiting client is followed by a late FD_ACCEPT, and an accept that takes
// none re-enables nothing.
//
//   FakeWinsock winsock;                  // the one the socket functions use while it lives
//   auto server = platform::createTcpServer(winsock, ...);
//   server->listen(80, 5);
//   const int client = winsock.Connect(); // queued at the listener, FD_ACCEPT posted
//   winsock.Send(client, "GET / HTTP/1.0\r\n\r\n");
//   winsock.Run();                        // delivers the messages to the watches
//   winsock.Received(client);             // what the server sent
#include "platform/event_loop.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Windows' error numbers.
inline constexpr int WsaWouldBlock = 10035;       // WSAEWOULDBLOCK
inline constexpr int WsaShutDown = 10058;         // WSAESHUTDOWN
inline constexpr int WsaNetworkDown = 10050;      // WSAENETDOWN
inline constexpr int WsaConnectionReset = 10054;  // WSAECONNRESET

// The network events of WSAAsyncSelect.
inline constexpr long FdRead = 0x01;
inline constexpr long FdWrite = 0x02;
inline constexpr long FdAccept = 0x08;
inline constexpr long FdClose = 0x20;

class FakeWinsock final : public platform::EventLoop {
public:
    enum class Flavour { Documented, Wine };

    explicit FakeWinsock(Flavour flavour = Flavour::Documented);
    ~FakeWinsock() override;
    FakeWinsock(const FakeWinsock&) = delete;
    FakeWinsock& operator=(const FakeWinsock&) = delete;

    // The one the socket functions of platform/sockets.h use.
    static FakeWinsock& Current();

    // A client connects to the listener: queued there until accepted. Its number.
    int Connect();
    // The client's bytes arrive at the server's socket.
    void Send(int client, const std::string& bytes);
    // The client closes abortively.
    void Reset(int client);
    // The client closes gracefully: the server reads the end of the stream after the data.
    void Close(int client);
    // A client still queued at the listener resets: it leaves the queue, unseen.
    void Vanish(int client);
    // The network fails under an accepted connection: FD_READ comes with the error, and
    // recv fails with it.
    void FailNetwork(int client, int error);

    // What the server sent the client.
    std::string Received(int client) const;
    // Whether the server has ended its stream to the client: shut down sending or closed.
    bool EndedByServer(int client) const;
    // How often the server called recv on the client's connection.
    int ReceiveCalls(int client) const;
    int SendCalls(int client) const;
    // How many FD_ACCEPT messages have reached the listener's watch.
    int AcceptNotifications() const { return acceptNotifications_; }

    // Delivers the queued messages, and those they cause, to the watches, and returns how
    // many; at most RunLimit, so that a server that keeps making messages for itself is
    // caught rather than run for ever.
    static constexpr int RunLimit = 1000;
    int Run();
    // Whether no message waits.
    bool Idle() const { return messages_.empty(); }
    // The clock moves on: the timers that fall due run, then Run().
    void Advance(std::chrono::milliseconds time);

    std::unique_ptr<platform::SocketWatch> watchSocket(platform::NativeSocket socket, unsigned interest,
                                                       ReadyHandler ready) override;
    std::unique_ptr<platform::Timer> createTimer(std::function<void()> timeout) override;

    // Behind the socket functions.
    struct Socket;
    class Watch;
    class FakeTimer;
    Socket* Find(platform::NativeSocket socket);
    platform::NativeSocket NewListener(std::uint16_t port);
    platform::NativeSocket Accept(platform::NativeSocket listener);
    bool ClientWaiting(platform::NativeSocket listener);
    std::ptrdiff_t Receive(platform::NativeSocket socket, char* buffer, std::size_t size);
    std::ptrdiff_t SendFromServer(platform::NativeSocket socket, const char* bytes, std::size_t size);
    int lastError = 0;

private:
    struct Message {
        platform::NativeSocket socket;
        long event;
        int error;
    };

    Socket& ClientSocket(int client);
    // Posts the event when the socket's registration asks for it and it is enabled; it
    // is then disabled until re-enabled.
    void Post(Socket& socket, long event, int error = 0);
    // What a registration or a re-enabling function finds: the events whose condition
    // holds are posted.
    void PostWhatHolds(Socket& socket, long events);
    void Register(platform::NativeSocket socket, long events);

    Flavour flavour_;
    std::map<platform::NativeSocket, std::unique_ptr<Socket>> sockets_;
    std::map<int, platform::NativeSocket> clients_;  // client number: the server's socket
    std::map<platform::NativeSocket, Watch*> watches_;
    std::vector<FakeTimer*> timers_;
    std::deque<Message> messages_;
    std::chrono::milliseconds now_{0};
    platform::NativeSocket lastSocket_ = 100;
    int acceptNotifications_ = 0;
    friend class Watch;
    friend class FakeTimer;
};
