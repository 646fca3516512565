#include "tcp_server.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// All sockets are non-blocking and sit in one epoll set; the event loop watches only the
// epoll descriptor, so thousands of idle clients cost the loop nothing.
//
// The server counts the descriptors it holds and keeps within a budget, so that clients
// can never take the ones the rest of the program needs: under X11 a new window, box or
// menu needs one for the image it shares with the display server, and without it waits
// forever for the display's reply; the serial port needs one, a new text a font file.

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long a closed connection may go on sending before its socket is released anyway.
constexpr auto DrainTime = std::chrono::seconds(2);
// When the server is at its budget, or accept finds no descriptor, and no idle connection
// can make room, the listener rests this long instead of being reported ready again and
// again.
constexpr auto AcceptRetryDelay = std::chrono::milliseconds(100);
// Work per wake-up, so that other events get their turn while clients keep coming.
constexpr int AcceptsPerWakeUp = 64;
constexpr int RoundsPerWakeUp = 8;
// The listener queues only 5 clients and turns further ones away for a while; so it is
// looked at again after this many other events.
constexpr int EventsBetweenAccepts = 8;
constexpr int DrainReadsPerWakeUp = 16;
// How many of the longest idle connections are looked at for one that has sent nothing.
constexpr int IdleCandidates = 8;
constexpr std::size_t ReadBufferSize = 16384;

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// The process's soft limit of open descriptors; INT_MAX when there is none to know.
int DescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT_MAX)
        return INT_MAX;
    return static_cast<int>(limit.rlim_cur);
}

// The descriptors the server may hold, its listener and poller included: the limit less a
// reserve for the rest of the program of a quarter of the limit, at least 64 and at most
// 256 (limit 256: 192; 1024: 768; 20 000: 19 744). Never so few that no client fits.
int DescriptorBudget(int limit)
{
    constexpr int MinReserve = 64;
    constexpr int MaxReserve = 256;
    constexpr int ListenerAndPollerAndOneClient = 3;
    const int reserve = std::min(MaxReserve, std::max(MinReserve, limit / 4));
    return std::max(ListenerAndPollerAndOneClient, limit - reserve);
}

template <class Action>
struct AtScopeExit {
    Action action;
    ~AtScopeExit() { action(); }
};
template <class Action>
AtScopeExit(Action) -> AtScopeExit<Action>;  // clang 14 deduces aggregates only with a guide

// The error the system has noted for a socket, such as a reset by the client.
int PendingError(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

int UnreadInput(int fd)
{
    int unread = 0;
    return ioctl(fd, FIONREAD, &unread) == 0 ? unread : 1;
}

SocketError CloseAfterFailure(int fd, const char* call)
{
    const int code = errno;
    close(fd);
    return {code, call};
}

enum class Phase : std::uint8_t {
    Free,       // slot ready for the next accepted connection
    Waiting,    // accepted, nothing received yet
    Answering,  // the first data has arrived; the data-arrived event has the connection
    Closing,    // sending the rest and the end of the stream; the client's input is drained
};

class PosixTcpServer;

// One client connection. Slots are reused, never freed while the server exists, so that
// a reference held by an event handler or an event still queued in the poller for a
// released connection never points to freed memory.
struct Connection final : TcpConnection {
    explicit Connection(PosixTcpServer& owner) : server(owner) {}
    std::optional<SocketError> Receive(std::string& text) override;
    std::optional<SocketError> Send(std::string_view bytes) override;
    void Close(bool clientMaySendMore) override;

    PosixTcpServer& server;
    int fd = -1;
    Phase phase = Phase::Free;
    std::optional<std::uint32_t> watchedEvents;  // none while not in the poller
    std::string arrived;                         // the first data, until the handler takes it
    std::string unsent;                          // what a send did not take...
    std::size_t unsentStart = 0;                 // ...and how much of it went out since
    bool inputEnded = false;
    Clock::time_point releaseDeadline;
    Connection* older = nullptr;
    Connection* newer = nullptr;
};

// Connections in the order they entered: the longest idle, or the first due, comes first.
class ConnectionQueue {
public:
    Connection* Oldest() const { return oldest_; }

    void Append(Connection& connection)
    {
        connection.older = newest_;
        connection.newer = nullptr;
        (newest_ ? newest_->newer : oldest_) = &connection;
        newest_ = &connection;
    }

    void Remove(Connection& connection)
    {
        (connection.older ? connection.older->newer : oldest_) = connection.newer;
        (connection.newer ? connection.newer->older : newest_) = connection.older;
        connection.older = connection.newer = nullptr;
    }

private:
    Connection* oldest_ = nullptr;
    Connection* newest_ = nullptr;
};

class PosixTcpServer final : public TcpServer {
public:
    PosixTcpServer(DataArrived dataArrived, ConnectionFailed connectionFailed);
    ~PosixTcpServer() override;

    std::optional<SocketError> Listen(std::uint16_t port, int backlog) override;
    void Stop() override;
    bool Listening() const override { return listener_ >= 0; }
    std::uint16_t LocalPort() const override;
    int ConnectionCount() const override { return connectionCount_; }

    std::optional<SocketError> Receive(Connection& connection, std::string& text);
    std::optional<SocketError> Send(Connection& connection, std::string_view bytes);
    void Close(Connection& connection, bool clientMaySendMore);

private:
    bool OpenPoller();
    void HandleReadyEvents();
    void AcceptWaitingClients();
    int DescriptorsHeld() const;
    bool MakeRoom();
    bool ClientWaiting() const;
    Connection& Admit(int fd);
    void CheckFirstData(Connection& connection, std::uint32_t events);
    void ContinueClosing(Connection& connection);
    bool DrainInput(Connection& connection);
    void SendRest(Connection& connection);
    void ShutDownSending(Connection& connection);
    bool Watch(Connection& connection, std::uint32_t events);
    void Release(Connection& connection);
    bool ReleaseLongestIdle();
    void WatchListener(std::uint32_t events);
    void PauseAccepting();
    void ReleaseOverdue();
    void ScheduleReleaseCheck();

    DataArrived dataArrived_;
    ConnectionFailed connectionFailed_;
    int listener_ = -1;
    int poller_ = -1;
    int descriptorBudget_ = INT_MAX;  // set when listening starts
    std::unique_ptr<QSocketNotifier> pollerNotifier_;
    QTimer acceptRetryTimer_;
    QTimer releaseTimer_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<Connection*> freeConnections_;
    ConnectionQueue idle_;     // waiting for their first data
    ConnectionQueue closing_;  // by release deadline
    int connectionCount_ = 0;
    std::array<char, ReadBufferSize> readBuffer_{};
};

bool HasUnsent(const Connection& connection) { return connection.unsentStart < connection.unsent.size(); }

std::optional<SocketError> Connection::Receive(std::string& text) { return server.Receive(*this, text); }
std::optional<SocketError> Connection::Send(std::string_view bytes) { return server.Send(*this, bytes); }
void Connection::Close(bool clientMaySendMore) { server.Close(*this, clientMaySendMore); }

PosixTcpServer::PosixTcpServer(DataArrived dataArrived, ConnectionFailed connectionFailed)
    : dataArrived_(std::move(dataArrived)), connectionFailed_(std::move(connectionFailed))
{
    acceptRetryTimer_.setSingleShot(true);
    acceptRetryTimer_.callOnTimeout([this] { WatchListener(EPOLLIN); });
    releaseTimer_.setSingleShot(true);
    releaseTimer_.callOnTimeout([this] { ReleaseOverdue(); });
}

PosixTcpServer::~PosixTcpServer()
{
    Stop();
    pollerNotifier_.reset();
    if (poller_ >= 0)
        close(poller_);
}

bool PosixTcpServer::OpenPoller()
{
    if (poller_ >= 0)
        return true;
    poller_ = epoll_create1(EPOLL_CLOEXEC);
    if (poller_ < 0)
        return false;
    pollerNotifier_ = std::make_unique<QSocketNotifier>(poller_, QSocketNotifier::Read);
    QObject::connect(pollerNotifier_.get(), &QSocketNotifier::activated, [this] { HandleReadyEvents(); });
    return true;
}

std::optional<SocketError> PosixTcpServer::Listen(std::uint16_t port, int backlog)
{
    if (!OpenPoller())
        return SocketError{errno, "socket"};
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return SocketError{errno, "socket"};
    // The port is free again at once after a Stop, although the connections that it
    // served linger in TIME_WAIT; a port another socket listens on is still refused.
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return CloseAfterFailure(fd, "bind");
    if (listen(fd, backlog) != 0)
        return CloseAfterFailure(fd, "listen");
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = nullptr;  // marks the listener
    if (epoll_ctl(poller_, EPOLL_CTL_ADD, fd, &event) != 0)
        return CloseAfterFailure(fd, "listen");
    listener_ = fd;
    descriptorBudget_ = DescriptorBudget(DescriptorLimit());
    return std::nullopt;
}

void PosixTcpServer::Stop()
{
    for (const auto& connection : connections_)
        if (connection->phase != Phase::Free)
            Release(*connection);
    acceptRetryTimer_.stop();
    releaseTimer_.stop();
    if (listener_ >= 0) {
        close(listener_);
        listener_ = -1;
    }
}

std::uint16_t PosixTcpServer::LocalPort() const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (listener_ < 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

void PosixTcpServer::HandleReadyEvents()
{
    std::array<epoll_event, EventsBetweenAccepts> events;
    for (int round = 0; round < RoundsPerWakeUp; ++round) {
        const int count = epoll_wait(poller_, events.data(), EventsBetweenAccepts, 0);
        for (int i = 0; i < count; ++i) {
            auto* connection = static_cast<Connection*>(events[i].data.ptr);
            if (connection == nullptr)
                AcceptWaitingClients();
            else if (connection->phase == Phase::Waiting)
                CheckFirstData(*connection, events[i].events);
            else if (connection->phase == Phase::Closing)
                ContinueClosing(*connection);
            // Free: released earlier in this round. Answering: input after the first
            // data is never read.
        }
        // A full batch means more are waiting: they are taken now, without a round
        // through the event loop. Fewer, and the poller has nothing more for now.
        if (count < EventsBetweenAccepts)
            return;
        AcceptWaitingClients();
    }
}

void PosixTcpServer::AcceptWaitingClients()
{
    for (int i = 0; i < AcceptsPerWakeUp && listener_ >= 0; ++i) {
        if (DescriptorsHeld() >= descriptorBudget_ && !MakeRoom())
            return;
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            Connection& connection = Admit(fd);
            if (!Watch(connection, EPOLLIN))
                Release(connection);
            continue;
        }
        if (WouldBlock(errno))
            return;
        // The last resort, when the rest of the program has used up its reserve.
        if (errno == EMFILE || errno == ENFILE) {
            if (MakeRoom())
                continue;
            return;
        }
        if (errno == ENOBUFS || errno == ENOMEM) {
            PauseAccepting();
            return;
        }
        // Anything else (ECONNABORTED, EPROTO, ...) concerns only the connection lost.
    }
}

int PosixTcpServer::DescriptorsHeld() const
{
    return connectionCount_ + (listener_ >= 0 ? 1 : 0) + (poller_ >= 0 ? 1 : 0);
}

// No descriptor to spare for a client that waits: the connection that has been open the
// longest without sending anything gives up its place, or, with none idle, accepting
// rests until descriptors are free. Whether the client can be accepted now.
bool PosixTcpServer::MakeRoom()
{
    if (!ClientWaiting())
        return false;
    if (ReleaseLongestIdle())
        return true;
    PauseAccepting();
    return false;
}

// Whether a client waits in the listener's queue; accept cannot tell without a free
// descriptor.
bool PosixTcpServer::ClientWaiting() const
{
    pollfd listener{listener_, POLLIN, 0};
    return poll(&listener, 1, 0) == 1 && (listener.revents & POLLIN) != 0;
}

Connection& PosixTcpServer::Admit(int fd)
{
    if (freeConnections_.empty()) {
        connections_.push_back(std::make_unique<Connection>(*this));
        freeConnections_.push_back(connections_.back().get());
    }
    Connection& connection = *freeConnections_.back();
    freeConnections_.pop_back();
    connection.fd = fd;
    connection.phase = Phase::Waiting;
    connection.watchedEvents.reset();
    connection.inputEnded = false;
    idle_.Append(connection);
    ++connectionCount_;
    return connection;
}

void PosixTcpServer::CheckFirstData(Connection& connection, std::uint32_t events)
{
    const ssize_t received = recv(connection.fd, readBuffer_.data(), readBuffer_.size(), 0);
    if (received < 0 && WouldBlock(errno))
        return;
    if (received == 0) {
        // The client closed before sending anything.
        Release(connection);
        return;
    }
    // A reset by the client, say, before or right after its data came: the connection
    // failed before it could be handled.
    const int error = received < 0 ? errno : (events & EPOLLERR) ? PendingError(connection.fd) : 0;
    if (error != 0) {
        Release(connection);
        connectionFailed_(error);
        return;
    }
    idle_.Remove(connection);
    connection.phase = Phase::Answering;
    // A connection that the handler leaves open must leave the poller: its later input
    // would be reported again and again although it is never read.
    const AtScopeExit stopWatching{[this, &connection] {
        if (connection.phase == Phase::Answering)
            Watch(connection, 0);
    }};
    connection.arrived.assign(readBuffer_.data(), static_cast<std::size_t>(received));
    dataArrived_(connection);
}

std::optional<SocketError> PosixTcpServer::Receive(Connection& connection, std::string& text)
{
    if (!connection.arrived.empty()) {
        text = std::move(connection.arrived);
        connection.arrived.clear();
        return std::nullopt;
    }
    const ssize_t received = recv(connection.fd, readBuffer_.data(), readBuffer_.size(), 0);
    if (received < 0 && !WouldBlock(errno))
        return SocketError{errno, "recv"};
    text.assign(readBuffer_.data(), received > 0 ? static_cast<std::size_t>(received) : 0);
    return std::nullopt;
}

std::optional<SocketError> PosixTcpServer::Send(Connection& connection, std::string_view bytes)
{
    if (HasUnsent(connection)) {
        connection.unsent.append(bytes);  // behind the rest of the earlier send
        return std::nullopt;
    }
    const ssize_t sent = send(connection.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && !WouldBlock(errno))
        return SocketError{errno, "send"};
    const std::size_t taken = sent > 0 ? static_cast<std::size_t>(sent) : 0;
    connection.unsent.assign(bytes.substr(taken));
    connection.unsentStart = 0;
    return std::nullopt;
}

void PosixTcpServer::Close(Connection& connection, bool clientMaySendMore)
{
    if (connection.phase == Phase::Free || connection.phase == Phase::Closing)
        return;
    if (!clientMaySendMore && !HasUnsent(connection) && UnreadInput(connection.fd) == 0) {
        Release(connection);
        return;
    }
    if (connection.phase == Phase::Waiting)
        idle_.Remove(connection);
    connection.phase = Phase::Closing;
    connection.releaseDeadline = Clock::now() + DrainTime;
    closing_.Append(connection);
    ScheduleReleaseCheck();
    if (!HasUnsent(connection))
        ShutDownSending(connection);
    else if (!Watch(connection, EPOLLIN | EPOLLOUT))
        Release(connection);
}

// Everything handed over has gone to the system: the client gets the end of the stream
// after it. The socket is kept until the client's input has ended, because closing it
// with unread input would reset the connection and could destroy the answer.
void PosixTcpServer::ShutDownSending(Connection& connection)
{
    if (shutdown(connection.fd, SHUT_WR) != 0 || !Watch(connection, EPOLLIN))
        Release(connection);
}

void PosixTcpServer::ContinueClosing(Connection& connection)
{
    if (!connection.inputEnded && !DrainInput(connection))
        return;
    if (HasUnsent(connection))
        SendRest(connection);
    else if (connection.inputEnded)
        Release(connection);
}

// Reads and discards what the client still sends. False when the connection failed and
// has been released.
bool PosixTcpServer::DrainInput(Connection& connection)
{
    for (int i = 0; i < DrainReadsPerWakeUp; ++i) {
        const ssize_t received = recv(connection.fd, readBuffer_.data(), readBuffer_.size(), 0);
        if (received > 0)
            continue;
        if (received == 0)
            connection.inputEnded = true;
        else if (!WouldBlock(errno)) {
            Release(connection);
            return false;
        }
        return true;
    }
    return true;
}

void PosixTcpServer::SendRest(Connection& connection)
{
    const std::string_view rest = std::string_view(connection.unsent).substr(connection.unsentStart);
    const ssize_t sent = send(connection.fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent < 0 && !WouldBlock(errno)) {
        Release(connection);
        return;
    }
    connection.unsentStart += sent > 0 ? static_cast<std::size_t>(sent) : 0;
    if (HasUnsent(connection)) {
        // An ended input stays readable; only the room to send matters now.
        if (connection.inputEnded && !Watch(connection, EPOLLOUT))
            Release(connection);
        return;
    }
    connection.unsent = std::string();
    connection.unsentStart = 0;
    if (connection.inputEnded)
        Release(connection);  // nothing unread: the close ends the stream after the data
    else
        ShutDownSending(connection);
}

bool PosixTcpServer::Watch(Connection& connection, std::uint32_t events)
{
    if (connection.watchedEvents.value_or(0) == events)
        return true;
    epoll_event event{};
    event.events = events;
    event.data.ptr = &connection;
    const int operation = connection.watchedEvents ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    if (epoll_ctl(poller_, operation, connection.fd, &event) != 0)
        return false;
    connection.watchedEvents = events;
    return true;
}

void PosixTcpServer::Release(Connection& connection)
{
    if (connection.phase == Phase::Waiting)
        idle_.Remove(connection);
    else if (connection.phase == Phase::Closing)
        closing_.Remove(connection);
    close(connection.fd);  // also takes it out of the poller
    connection.fd = -1;
    connection.phase = Phase::Free;
    connection.arrived.clear();
    connection.unsent = std::string();
    connection.unsentStart = 0;
    freeConnections_.push_back(&connection);
    --connectionCount_;
}

// Of the connections that have sent nothing, the one open longest gives up its place. One
// whose first data has arrived but not been handled yet is not idle: it is answered soon.
// When the few oldest all have data waiting, none is released.
bool PosixTcpServer::ReleaseLongestIdle()
{
    Connection* candidate = idle_.Oldest();
    for (int i = 0; i < IdleCandidates && candidate != nullptr; ++i, candidate = candidate->newer) {
        if (UnreadInput(candidate->fd) == 0) {
            Release(*candidate);
            return true;
        }
    }
    return false;
}

void PosixTcpServer::WatchListener(std::uint32_t events)
{
    if (listener_ < 0)
        return;
    epoll_event event{};
    event.events = events;
    event.data.ptr = nullptr;
    epoll_ctl(poller_, EPOLL_CTL_MOD, listener_, &event);
}

// The listener stays open and the system keeps queueing clients; they are accepted
// once the retry finds room.
void PosixTcpServer::PauseAccepting()
{
    WatchListener(0);
    acceptRetryTimer_.start(AcceptRetryDelay);
}

void PosixTcpServer::ReleaseOverdue()
{
    const auto now = Clock::now();
    for (Connection* first = closing_.Oldest(); first && first->releaseDeadline <= now; first = closing_.Oldest())
        Release(*first);
    ScheduleReleaseCheck();
}

void PosixTcpServer::ScheduleReleaseCheck()
{
    const Connection* first = closing_.Oldest();
    if (first == nullptr || releaseTimer_.isActive())
        return;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(first->releaseDeadline - Clock::now());
    releaseTimer_.start(std::max(wait, std::chrono::milliseconds(0)));
}

}  // namespace

std::unique_ptr<TcpServer> CreateTcpServer(TcpServer::DataArrived dataArrived,
                                           TcpServer::ConnectionFailed connectionFailed)
{
    return std::make_unique<PosixTcpServer>(std::move(dataArrived), std::move(connectionFailed));
}

void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace platform
