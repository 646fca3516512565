// SPDX-License-Identifier: MIT
// The TCP server over the platform's sockets and poller: accepts clients within the
// socket budget, reads each connection's first data and hands it to the data-arrived
// event, and closes connections gracefully.
#include "tcp_server.h"

#include "base/cause_line.h"
#include "connection_queue.h"
#include "descriptor_budget.h"
#include "poller.h"
#include "sockets.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using sockets::NoSocket;
using sockets::Socket;

// When the server is at its budget, or accept finds no descriptor, and no connection can
// make room, the listener rests this long instead of being reported ready again and again.
constexpr auto AcceptRetryDelay = std::chrono::milliseconds(100);
// Work per turn, so that other events get theirs while clients keep coming.
constexpr int AcceptsPerTurn = 64;
constexpr int DrainReadsPerTurn = 16;
// How many of the longest idle connections are looked at for one that has sent nothing.
constexpr int IdleCandidates = 8;
constexpr std::size_t ReadBufferSize = 16384;

enum class Phase : std::uint8_t {
    Free,       // slot ready for the next accepted connection
    Waiting,    // accepted, nothing received yet
    Answering,  // the first data has been read; the data-arrived event has the connection
    Closing,    // sending the rest and the end of the stream; the client's input is drained
};

class SocketTcpServer;

// One client connection. Slots are reused, never freed while the server exists, so that
// a reference held by an event handler or an event still queued in the poller for a
// released connection never points to freed memory.
struct Connection final : TcpConnection {
    explicit Connection(SocketTcpServer& owner) : server(owner) {}
    std::optional<SocketError> send(std::string_view bytes) override;
    void close(bool clientMaySendMore) override;
    std::string peerName() const override { return sockets::nameOf(peer); }

    bool hasUnsent() const { return unsentStart < unsent.size(); }
    // The answer and the end of the stream have gone out: only the courtesy of draining
    // what the client still sends keeps the socket.
    bool answered() const { return phase == Phase::Closing && endSent; }

    SocketTcpServer& server;
    Socket socket = NoSocket;
    sockets::Peer peer;
    Phase phase = Phase::Free;
    std::optional<unsigned> watched;  // none while not in the poller
    std::string unsent;               // what a send did not take...
    std::size_t unsentStart = 0;      // ...and how much of it went out since
    bool inputEnded = false;
    bool endSent = false;
    Clock::time_point releaseDeadline;
    Connection* older = nullptr;
    Connection* newer = nullptr;
};

class SocketTcpServer final : public TcpServer, private Poller::Client {
public:
    SocketTcpServer(EventLoop& loop, DataArrived dataArrived, ConnectionFailed connectionFailed,
                    std::optional<int> connectionLimit);
    ~SocketTcpServer() override;

    std::optional<SocketError> listen(std::uint16_t port, int backlog) override;
    void stop() override;
    bool isListening() const override { return listener_ != NoSocket; }
    std::uint16_t localPort() const override;
    int connectionCount() const override { return connectionCount_; }

    std::optional<SocketError> send(Connection& connection, std::string_view bytes);
    void close(Connection& connection, bool clientMaySendMore);

private:
    void socketReady(void* tag, unsigned readiness, int error) override;
    void batchHandled() override { acceptWaitingClients(); }

    std::optional<SocketError> openPoller();
    void listenerReady();
    int acceptWaitingClients();
    int socketsHeld() const;
    int socketsBesideClients() const;
    bool makeRoom();
    Connection& admit(Socket socket, const sockets::Peer& peer);
    void checkFirstData(Connection& connection, int notifiedError);
    void fail(Connection& connection, ConnectionFailure::Where where, int code);
    void continueClosing(Connection& connection);
    bool drainInput(Connection& connection);
    void sendRest(Connection& connection);
    void shutDownSending(Connection& connection);
    bool watch(Connection& connection, unsigned interest);
    void release(Connection& connection);
    bool releaseAnswered();
    bool releaseLongestIdle();
    void watchListener(unsigned interest);
    void pauseAccepting();
    void releaseOverdue();
    void scheduleReleaseCheck();

    EventLoop& loop_;
    DataArrived dataArrived_;
    ConnectionFailed connectionFailed_;
    std::optional<int> connectionLimit_;
    Socket listener_ = NoSocket;
    std::uint16_t port_ = 0;
    std::unique_ptr<Poller> poller_;
    int budget_ = INT_MAX;  // set when listening starts
    std::unique_ptr<Timer> acceptRetryTimer_;
    std::unique_ptr<Timer> releaseTimer_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<Connection*> freeConnections_;
    ConnectionQueue<Connection> idle_;     // waiting for their first data
    ConnectionQueue<Connection> closing_;  // by release deadline
    int connectionCount_ = 0;
    std::array<char, ReadBufferSize> readBuffer_{};
};

std::optional<SocketError> Connection::send(std::string_view bytes) { return server.send(*this, bytes); }
void Connection::close(bool clientMaySendMore) { server.close(*this, clientMaySendMore); }

SocketTcpServer::SocketTcpServer(EventLoop& loop, DataArrived dataArrived, ConnectionFailed connectionFailed,
                                 std::optional<int> connectionLimit)
    : loop_(loop),
      dataArrived_(std::move(dataArrived)),
      connectionFailed_(std::move(connectionFailed)),
      connectionLimit_(connectionLimit),
      acceptRetryTimer_(loop.createTimer([this] { watchListener(Readable); })),
      releaseTimer_(loop.createTimer([this] { releaseOverdue(); }))
{
}

SocketTcpServer::~SocketTcpServer() { stop(); }

std::optional<SocketError> SocketTcpServer::openPoller()
{
    if (poller_)
        return std::nullopt;
    Failure failure;
    if (!sockets::startUp(failure))
        return SocketError{SocketCall::Socket, failure};
    poller_ = platform::openPoller(loop_, *this, failure);
    if (!poller_)
        return SocketError{SocketCall::Socket, failure};
    return std::nullopt;
}

std::optional<SocketError> SocketTcpServer::listen(std::uint16_t port, int backlog)
{
    if (auto failure = openPoller())
        return failure;
    SocketError failure{};
    const Socket listener = sockets::listenOn(port, backlog, failure);
    if (listener == NoSocket)
        return failure;
    if (auto cause = poller_->add(listener, nullptr, Readable)) {
        sockets::closeSocket(listener);
        return SocketError{SocketCall::Listen, *cause};
    }
    listener_ = listener;
    port_ = port;
    budget_ = connectionLimit_ ? *connectionLimit_ + socketsBesideClients() : socketBudget();
    return std::nullopt;
}

void SocketTcpServer::stop()
{
    for (const auto& connection : connections_)
        if (connection->phase != Phase::Free)
            release(*connection);
    acceptRetryTimer_->stop();
    releaseTimer_->stop();
    if (listener_ != NoSocket) {
        poller_->remove(listener_);
        sockets::closeSocket(listener_);
        listener_ = NoSocket;
    }
}

std::uint16_t SocketTcpServer::localPort() const { return listener_ == NoSocket ? 0 : sockets::localPort(listener_); }

void SocketTcpServer::socketReady(void* tag, unsigned, int error)
{
    auto* connection = static_cast<Connection*>(tag);
    if (connection == nullptr)
        listenerReady();
    else if (connection->phase == Phase::Waiting)
        checkFirstData(*connection, error);
    else if (connection->phase == Phase::Closing)
        continueClosing(*connection);
    // Free: released earlier in this turn. Answering: input after the first data is never
    // read.
}

// Windows posts the listener's next notification only after a call of accept, and Wine
// only after an accept that took a client; Wine also posts one now and then for a client
// already taken. A notification that accepts nothing, at the budget with no client
// waiting or after such a late one, would leave the server deaf: watching the listener
// again makes the system look afresh, and tell at once when a client waits. While
// accepting rests, the retry does that.
void SocketTcpServer::listenerReady()
{
    if (acceptWaitingClients() == 0 && !acceptRetryTimer_->isActive())
        watchListener(Readable);
}

// How many clients were accepted.
int SocketTcpServer::acceptWaitingClients()
{
    int accepted = 0;
    for (int i = 0; i < AcceptsPerTurn && listener_ != NoSocket; ++i) {
        if (socketsHeld() >= budget_ && !makeRoom())
            break;
        sockets::Peer peer;
        const Socket client = sockets::acceptClient(listener_, peer);
        if (client != NoSocket) {
            Connection& connection = admit(client, peer);
            if (!watch(connection, Readable))
                release(connection);
            ++accepted;
            continue;
        }
        const int error = sockets::lastError();
        if (sockets::wouldBlock(error))
            break;
        // The last resort, when the rest of the program has used up its reserve.
        if (sockets::outOfDescriptors(error)) {
            if (makeRoom())
                continue;
            break;
        }
        if (sockets::outOfMemory(error)) {
            pauseAccepting();
            break;
        }
        // Anything else (a connection aborted while it waited, say) concerns only the
        // connection lost.
    }
    return accepted;
}

int SocketTcpServer::socketsHeld() const { return connectionCount_ + socketsBesideClients(); }

// The listener and the poller's own.
int SocketTcpServer::socketsBesideClients() const
{
    return (listener_ != NoSocket ? 1 : 0) + (poller_ ? poller_->descriptorsHeld() : 0);
}

// No socket to spare for a client that waits: a connection whose answer has gone out gives
// up its place, else the one that has been open the longest without sending anything, or,
// with neither, accepting rests until sockets are free. Whether the client can be accepted
// now.
bool SocketTcpServer::makeRoom()
{
    if (!sockets::clientWaiting(listener_))
        return false;
    if (releaseAnswered() || releaseLongestIdle())
        return true;
    pauseAccepting();
    return false;
}

Connection& SocketTcpServer::admit(Socket socket, const sockets::Peer& peer)
{
    if (freeConnections_.empty()) {
        connections_.push_back(std::make_unique<Connection>(*this));
        freeConnections_.push_back(connections_.back().get());
    }
    Connection& connection = *freeConnections_.back();
    freeConnections_.pop_back();
    connection.socket = socket;
    connection.peer = peer;
    connection.phase = Phase::Waiting;
    connection.watched.reset();
    connection.inputEnded = false;
    connection.endSent = false;
    idle_.append(connection);
    ++connectionCount_;
    return connection;
}

// The first data, the end of the stream or a failure: an error that came with the
// notification fails the connection as it stands (a reset by the client, say, before its
// data was handled); else one read tells.
void SocketTcpServer::checkFirstData(Connection& connection, int notifiedError)
{
    if (notifiedError != 0) {
        fail(connection, ConnectionFailure::Where::Notification, notifiedError);
        return;
    }
    const auto received = sockets::receive(connection.socket, readBuffer_.data(), readBuffer_.size());
    if (received < 0) {
        if (const int error = sockets::lastError(); !sockets::wouldBlock(error))
            fail(connection, ConnectionFailure::Where::Receive, error);
        return;
    }
    if (received == 0) {
        // The client closed before sending anything.
        release(connection);
        return;
    }
    idle_.remove(connection);
    connection.phase = Phase::Answering;
    dataArrived_(connection, std::string_view(readBuffer_.data(), static_cast<std::size_t>(received)));
    // A connection that the handler leaves open must leave the poller's reports: its later
    // input would be reported again and again although it is never read.
    if (connection.phase == Phase::Answering)
        watch(connection, 0);
}

void SocketTcpServer::fail(Connection& connection, ConnectionFailure::Where where, int code)
{
    ConnectionFailure failure{where, code, connection.peerName()};
    release(connection);
    connectionFailed_(failure);
}

std::optional<SocketError> SocketTcpServer::send(Connection& connection, std::string_view bytes)
{
    if (connection.hasUnsent()) {
        connection.unsent.append(bytes);  // behind the rest of the earlier send
        return std::nullopt;
    }
    const auto sent = sockets::send(connection.socket, bytes.data(), bytes.size());
    if (sent < 0 && !sockets::wouldBlock(sockets::lastError()))
        return SocketError{SocketCall::Send, {"send", sockets::lastError(), {}}};
    const std::size_t taken = sent > 0 ? static_cast<std::size_t>(sent) : 0;
    connection.unsent.assign(bytes.substr(taken));
    connection.unsentStart = 0;
    return std::nullopt;
}

void SocketTcpServer::close(Connection& connection, bool clientMaySendMore)
{
    if (connection.phase == Phase::Free || connection.phase == Phase::Closing)
        return;
    if (!clientMaySendMore && !connection.hasUnsent() && sockets::unreadBytes(connection.socket) == 0u) {
        release(connection);
        return;
    }
    if (connection.phase == Phase::Waiting)
        idle_.remove(connection);
    connection.phase = Phase::Closing;
    connection.releaseDeadline = Clock::now() + DrainTime;
    closing_.append(connection);
    scheduleReleaseCheck();
    if (!connection.hasUnsent())
        shutDownSending(connection);
    else if (!watch(connection, Readable | Writable))
        release(connection);
}

// Everything handed over has gone to the system: the client gets the end of the stream
// after it. The socket is kept until the client's input has ended, because closing it
// with unread input would reset the connection and could destroy the answer.
void SocketTcpServer::shutDownSending(Connection& connection)
{
    if (!sockets::shutdownSending(connection.socket) || !watch(connection, Readable)) {
        release(connection);
        return;
    }
    connection.endSent = true;
}

void SocketTcpServer::continueClosing(Connection& connection)
{
    if (!connection.inputEnded && !drainInput(connection))
        return;
    if (connection.hasUnsent())
        sendRest(connection);
    else if (connection.inputEnded)
        release(connection);
}

// Reads and discards what the client still sends. False when the connection failed and
// has been released.
bool SocketTcpServer::drainInput(Connection& connection)
{
    for (int i = 0; i < DrainReadsPerTurn; ++i) {
        const auto received = sockets::receive(connection.socket, readBuffer_.data(), readBuffer_.size());
        if (received > 0)
            continue;
        if (received == 0)
            connection.inputEnded = true;
        else if (!sockets::wouldBlock(sockets::lastError())) {
            release(connection);
            return false;
        }
        return true;
    }
    return true;
}

void SocketTcpServer::sendRest(Connection& connection)
{
    const std::string_view rest = std::string_view(connection.unsent).substr(connection.unsentStart);
    const auto sent = sockets::send(connection.socket, rest.data(), rest.size());
    if (sent < 0 && !sockets::wouldBlock(sockets::lastError())) {
        release(connection);
        return;
    }
    connection.unsentStart += sent > 0 ? static_cast<std::size_t>(sent) : 0;
    if (connection.hasUnsent()) {
        // An ended input stays readable; only the room to send matters now.
        if (connection.inputEnded && !watch(connection, Writable))
            release(connection);
        return;
    }
    connection.unsent = std::string();
    connection.unsentStart = 0;
    if (connection.inputEnded)
        release(connection);  // nothing unread: the close ends the stream after the data
    else
        shutDownSending(connection);
}

bool SocketTcpServer::watch(Connection& connection, unsigned interest)
{
    if (connection.watched.value_or(0) == interest)
        return true;
    const auto failure = connection.watched ? poller_->change(connection.socket, interest)
                                            : poller_->add(connection.socket, &connection, interest);
    if (failure)
        return false;
    connection.watched = interest;
    return true;
}

void SocketTcpServer::release(Connection& connection)
{
    if (connection.phase == Phase::Waiting)
        idle_.remove(connection);
    else if (connection.phase == Phase::Closing)
        closing_.remove(connection);
    if (connection.watched)
        poller_->remove(connection.socket);
    sockets::closeSocket(connection.socket);
    connection.socket = NoSocket;
    connection.phase = Phase::Free;
    connection.unsent = std::string();
    connection.unsentStart = 0;
    freeConnections_.push_back(&connection);
    --connectionCount_;
}

// Of the connections being closed, the first one whose answer and end of stream have gone
// out gives up its place: what the client still sends would only be drained. What it has
// sent so far is read first, as closing a socket with unread input would reset the
// connection and could destroy the answer on its way.
bool SocketTcpServer::releaseAnswered()
{
    for (Connection* candidate = closing_.oldest(); candidate != nullptr; candidate = candidate->newer) {
        if (candidate->answered()) {
            if (drainInput(*candidate))
                release(*candidate);
            return true;
        }
    }
    return false;
}

// Of the connections that have sent nothing, the one open longest gives up its place. One
// whose first data has arrived but not been handled yet is not idle: it is answered soon.
// When the few oldest all have data waiting, none is released.
bool SocketTcpServer::releaseLongestIdle()
{
    Connection* candidate = idle_.oldest();
    for (int i = 0; i < IdleCandidates && candidate != nullptr; ++i, candidate = candidate->newer) {
        if (sockets::unreadBytes(candidate->socket) == 0u) {
            release(*candidate);
            return true;
        }
    }
    return false;
}

// A listener that cannot be watched again would leave the server deaf: it is told, and
// tried again after the retry delay.
void SocketTcpServer::watchListener(unsigned interest)
{
    if (listener_ == NoSocket)
        return;
    if (const auto failure = poller_->change(listener_, interest)) {
        writeCauseLine("port " + std::to_string(port_) + ": " + describe(*failure) + "; trying again");
        acceptRetryTimer_->start(AcceptRetryDelay);
    }
}

// The listener stays open and the system keeps queueing clients; they are accepted once
// the retry finds room.
void SocketTcpServer::pauseAccepting()
{
    watchListener(0);
    acceptRetryTimer_->start(AcceptRetryDelay);
}

void SocketTcpServer::releaseOverdue()
{
    const auto now = Clock::now();
    for (Connection* first = closing_.oldest(); first && first->releaseDeadline <= now; first = closing_.oldest())
        release(*first);
    scheduleReleaseCheck();
}

void SocketTcpServer::scheduleReleaseCheck()
{
    const Connection* first = closing_.oldest();
    if (first == nullptr || releaseTimer_->isActive())
        return;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(first->releaseDeadline - Clock::now());
    releaseTimer_->start(std::max(wait, std::chrono::milliseconds(0)));
}

}  // namespace

std::unique_ptr<TcpServer> createTcpServer(EventLoop& loop, TcpServer::DataArrived dataArrived,
                                           TcpServer::ConnectionFailed connectionFailed,
                                           std::optional<int> connectionLimit)
{
    return std::make_unique<SocketTcpServer>(loop, std::move(dataArrived), std::move(connectionFailed),
                                             connectionLimit);
}

}  // namespace platform
