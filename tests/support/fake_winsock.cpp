// SPDX-License-Identifier: MIT
// Windows sockets under WSAAsyncSelect as Microsoft documents them, in memory
// (fake_winsock.h), and the functions of platform/sockets.h over them.
#include "fake_winsock.h"

#include "platform/sockets.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Keeps each simulated connection as one Socket record that both sides work on: the test plays the
// client through Connect, Send, Reset and Close, and the server reaches the same record through
// the functions of platform::sockets. What either side changes is announced through Post, which
// queues a message only if the event is registered and not disabled. Messages wait until Run or
// Advance hands them to the socket's Watch. The free functions take no object, so they find the
// fake through this pointer, and a FakeWinsock must exist before a socket is opened.
FakeWinsock* current = nullptr;

constexpr std::uint32_t Loopback = 0x7F000001;
constexpr std::uint16_t FirstClientPort = 50000;

// What a watch's interest registers, as the Win32 event loop asks for it.
long eventsFor(unsigned interest)
{
    // Accept and close count as readable too; Run maps them back the same way, reporting all but
    // FdWrite as Readable.
    return ((interest & platform::Readable) ? FdAccept | FdRead | FdClose : 0) |
           ((interest & platform::Writable) ? FdWrite : 0);
}

}  // namespace

// Serves as listener or as connection. The record outlives closeSocket, so a test can still ask
// what the server sent; Vanish removes it.
struct FakeWinsock::Socket {
    explicit Socket(platform::NativeSocket socket) : handle(socket) {}

    platform::NativeSocket handle;
    bool listening = false;
    std::uint16_t port = 0;
    std::deque<platform::NativeSocket> waiting;  // a listener's clients, not accepted yet

    int client = 0;
    bool accepted = false;
    std::string unread;  // what the client sent and the server has not read
    std::string sent;    // what the server sent
    bool closedByClient = false;
    bool reset = false;
    int networkError = 0;
    bool sendingShutDown = false;
    bool closed = false;
    int receiveCalls = 0;
    int sendCalls = 0;

    long registered = 0;  // the events of the registration
    // After one FdRead message, more bytes from the client queue no second one until Receive or a
    // new registration clears the mark.
    long disabled = 0;    // posted, and not re-enabled since
    // Kept apart from disabled because Register clears that one, and a close must not be announced
    // again after a change of interest.
    bool closePosted = false;
};

// Ties a handler to a socket for the watch's lifetime. There is one entry per socket in watches_,
// so a second watch on the same socket would take the first one's place.
class FakeWinsock::Watch final : public platform::SocketWatch {
public:
    Watch(FakeWinsock& winsock, platform::NativeSocket socket, unsigned interest, ReadyHandler ready)
        : winsock_(winsock), socket_(socket), ready_(std::move(ready))
    {
        winsock_.watches_[socket_] = this;
        setInterest(interest);
    }

    ~Watch() override
    {
        // Register ignores an unknown handle, so a watch may outlive a socket removed by Vanish.
        winsock_.Register(socket_, 0);
        winsock_.watches_.erase(socket_);
    }

    // Even an unchanged interest is a new registration: it clears the disabled marks and posts
    // again whatever still holds.
    void setInterest(unsigned readiness) override { winsock_.Register(socket_, eventsFor(readiness)); }

    void Notify(unsigned readiness, int error) { ready_(readiness, error); }

private:
    FakeWinsock& winsock_;
    platform::NativeSocket socket_;
    ReadyHandler ready_;
};

// A timer on the fake's own clock, which moves only in Advance. The fake holds plain pointers to
// its timers, so each enters itself when made and takes itself out when destroyed.
class FakeWinsock::FakeTimer final : public platform::Timer {
public:
    FakeTimer(FakeWinsock& winsock, std::function<void()> timeout) : winsock_(winsock), timeout_(std::move(timeout))
    {
        winsock_.timers_.push_back(this);
    }
    ~FakeTimer() override { std::erase(winsock_.timers_, this); }

    void start(std::chrono::milliseconds interval) override
    {
        due = winsock_.now_ + interval;
        active = true;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }

    void Fire()
    {
        // Cleared before the handler runs, so that a handler that starts the timer again leaves it
        // active.
        active = false;
        timeout_();
    }

    std::chrono::milliseconds due{0};
    bool active = false;

private:
    FakeWinsock& winsock_;
    std::function<void()> timeout_;
};

FakeWinsock::FakeWinsock(Flavour flavour) : flavour_(flavour) { current = this; }

FakeWinsock::~FakeWinsock()
{
    // A newer fake may have taken over meanwhile; destroying the older one must not disconnect it.
    if (current == this)
        current = nullptr;
}

FakeWinsock& FakeWinsock::Current()
{
    if (current == nullptr)
        throw std::logic_error("a socket function called without a FakeWinsock");
    return *current;
}

FakeWinsock::Socket* FakeWinsock::Find(platform::NativeSocket socket)
{
    const auto found = sockets_.find(socket);
    return found == sockets_.end() ? nullptr : found->second.get();
}

// Throws std::out_of_range for a number never given out, and for a client that has vanished.
FakeWinsock::Socket& FakeWinsock::ClientSocket(int client) { return *sockets_.at(clients_.at(client)); }

int FakeWinsock::Connect()
{
    const auto listener =
        std::find_if(sockets_.begin(), sockets_.end(), [](const auto& entry) { return entry.second->listening; });
    if (listener == sockets_.end())
        throw std::logic_error("no socket listens");
    // Vanish leaves the client's entry in clients_, so its number is not given out again.
    const int client = static_cast<int>(clients_.size()) + 1;
    const platform::NativeSocket socket = ++lastSocket_;
    sockets_[socket] = std::make_unique<Socket>(socket);
    sockets_[socket]->client = client;
    clients_[client] = socket;
    listener->second->waiting.push_back(socket);
    Post(*listener->second, FdAccept);
    return client;
}

void FakeWinsock::Send(int client, const std::string& bytes)
{
    Socket& socket = ClientSocket(client);
    socket.unread += bytes;
    // Bytes sent before the accept only gather in unread; Accept announces them.
    if (socket.accepted)
        Post(socket, FdRead);
}

void FakeWinsock::Reset(int client)
{
    Socket& socket = ClientSocket(client);
    socket.reset = true;
    // A reset discards what the server has not read, so its next Receive fails instead of
    // returning those bytes.
    socket.unread.clear();
    if (socket.accepted)
        Post(socket, FdClose, WsaConnectionReset);
}

void FakeWinsock::Close(int client)
{
    Socket& socket = ClientSocket(client);
    socket.closedByClient = true;
    // While bytes are unread the close is held back; Receive announces it after taking the last of
    // them.
    if (socket.accepted && socket.unread.empty())
        Post(socket, FdClose);
}

void FakeWinsock::Vanish(int client)
{
    const platform::NativeSocket gone = clients_.at(client);
    // The handle must leave the listener's queue too, else Accept would look up a socket that is
    // gone. An FdAccept already queued stays, so the server may be told of a client it no longer
    // finds.
    for (auto& [handle, socket] : sockets_)
        std::erase(socket->waiting, gone);
    sockets_.erase(gone);
}

void FakeWinsock::FailNetwork(int client, int error)
{
    Socket& socket = ClientSocket(client);
    socket.networkError = error;
    Post(socket, FdRead, error);
}

std::string FakeWinsock::Received(int client) const { return sockets_.at(clients_.at(client))->sent; }

bool FakeWinsock::EndedByServer(int client) const
{
    const Socket& socket = *sockets_.at(clients_.at(client));
    return socket.sendingShutDown || socket.closed;
}

int FakeWinsock::ReceiveCalls(int client) const { return sockets_.at(clients_.at(client))->receiveCalls; }

int FakeWinsock::SendCalls(int client) const { return sockets_.at(clients_.at(client))->sendCalls; }

// The one gate to the message queue. An event that is refused here is not lost if its condition
// lasts: PostWhatHolds finds it again at the next registration.
void FakeWinsock::Post(Socket& socket, long event, int error)
{
    if ((socket.registered & event) == 0 || (socket.disabled & event) != 0 || socket.closed)
        return;
    if (event == FdClose) {
        // Posted once: it has no re-enabling function.
        if (socket.closePosted)
            return;
        socket.closePosted = true;
    } else {
        socket.disabled |= event;
    }
    messages_.push_back({socket.handle, event, error});
}

void FakeWinsock::PostWhatHolds(Socket& socket, long events)
{
    if ((events & FdAccept) && !socket.waiting.empty())
        Post(socket, FdAccept);
    if ((events & FdRead) && !socket.unread.empty())
        Post(socket, FdRead);
    // A reset goes before an orderly close, since only its message carries an error.
    if ((events & FdClose) && socket.reset)
        Post(socket, FdClose, WsaConnectionReset);
    else if ((events & FdClose) && socket.closedByClient && socket.unread.empty())
        Post(socket, FdClose);
    // Sending never fills a buffer here, so an accepted connection is writable until it is reset
    // or its sending is shut down.
    if ((events & FdWrite) && socket.accepted && !socket.sendingShutDown && !socket.reset)
        Post(socket, FdWrite);
}

void FakeWinsock::Register(platform::NativeSocket handle, long events)
{
    Socket* socket = Find(handle);
    if (socket == nullptr)
        return;
    // The new set replaces the old one; events left out of it are no longer posted.
    socket->registered = events;
    socket->disabled = 0;
    PostWhatHolds(*socket, events);
}

int FakeWinsock::Run()
{
    int delivered = 0;
    // The limit ends a run whose handlers keep causing new messages; a result equal to RunLimit
    // shows the test that this happened. Dropped messages do not count.
    while (!messages_.empty() && delivered < RunLimit) {
        const Message message = messages_.front();
        messages_.pop_front();
        // As the event loop does: a message whose watch has ended is dropped.
        const auto watch = watches_.find(message.socket);
        if (watch == watches_.end())
            continue;
        ++delivered;
        if (message.event == FdAccept)
            ++acceptNotifications_;
        watch->second->Notify(message.event == FdWrite ? platform::Writable : platform::Readable, message.error);
    }
    return delivered;
}

// Moves the clock from one due timer to the next. With timers due at 10 and 30 ms, Advance(20 ms)
// from 0 fires the first at 10, leaves the second active and ends at 20.
void FakeWinsock::Advance(std::chrono::milliseconds time)
{
    const auto until = now_ + time;
    for (;;) {
        // The search starts afresh each round, because a handler may have started, stopped or
        // destroyed timers. Of two due at the same time, the one made first fires.
        FakeTimer* next = nullptr;
        for (FakeTimer* timer : timers_)
            if (timer->active && timer->due <= until && (next == nullptr || timer->due < next->due))
                next = timer;
        if (next == nullptr)
            break;
        now_ = std::max(now_, next->due);
        next->Fire();
        // Lets the server handle what the timer caused before a later timer fires.
        Run();
    }
    now_ = until;
}

std::unique_ptr<platform::SocketWatch> FakeWinsock::watchSocket(platform::NativeSocket socket, unsigned interest,
                                                                ReadyHandler ready)
{
    return std::make_unique<Watch>(*this, socket, interest, std::move(ready));
}

std::unique_ptr<platform::Timer> FakeWinsock::createTimer(std::function<void()> timeout)
{
    return std::make_unique<FakeTimer>(*this, std::move(timeout));
}

platform::NativeSocket FakeWinsock::NewListener(std::uint16_t port)
{
    const platform::NativeSocket handle = ++lastSocket_;
    sockets_[handle] = std::make_unique<Socket>(handle);
    sockets_[handle]->listening = true;
    // Port 0 asks for a free port; the fake settles on 8080, which localPort then reports.
    sockets_[handle]->port = port != 0 ? port : 8080;
    return handle;
}

// accept re-enables FD_ACCEPT, and posts it again while clients wait; an accepted socket
// takes over the listener's registration. Under Wine the accept that empties the queue is
// followed by a late FD_ACCEPT, and one that finds no client re-enables nothing.
platform::NativeSocket FakeWinsock::Accept(platform::NativeSocket handle)
{
    Socket& listener = *Find(handle);
    if (listener.waiting.empty()) {
        lastError = WsaWouldBlock;
        // Under Wine the mark stays, so a later Connect queues no message until a successful
        // accept or a new registration clears it.
        if (flavour_ == Flavour::Documented)
            listener.disabled &= ~FdAccept;
        return platform::sockets::NoSocket;
    }
    const platform::NativeSocket accepted = listener.waiting.front();
    listener.waiting.pop_front();
    Socket& socket = *sockets_.at(accepted);
    socket.accepted = true;
    socket.registered = listener.registered;
    // Bytes that came before the accept are announced here, and again when a watch registers the
    // new socket. The server may thus get a read notification with nothing left to read.
    PostWhatHolds(socket, socket.registered);
    // Has to come before the Post below, which refuses a disabled event.
    listener.disabled &= ~FdAccept;
    if (!listener.waiting.empty() || flavour_ == Flavour::Wine)
        Post(listener, FdAccept);
    return accepted;
}

bool FakeWinsock::ClientWaiting(platform::NativeSocket listener) { return !Find(listener)->waiting.empty(); }

// recv re-enables FD_READ, even when it fails, and posts it again while data is left.
std::ptrdiff_t FakeWinsock::Receive(platform::NativeSocket handle, char* buffer, std::size_t size)
{
    Socket& socket = *Find(handle);
    ++socket.receiveCalls;
    socket.disabled &= ~FdRead;
    if (socket.reset || socket.networkError != 0) {
        lastError = socket.reset ? WsaConnectionReset : socket.networkError;
        return -1;
    }
    if (socket.unread.empty()) {
        // End of stream is reported only once the unread bytes are gone.
        if (socket.closedByClient)
            return 0;
        lastError = WsaWouldBlock;
        return -1;
    }
    // With 10 bytes unread and a buffer of 4, the calls take 4, 4 and 2. The first two post FdRead
    // again, and the last posts FdClose if the client has closed.
    const std::size_t taken = std::min(size, socket.unread.size());
    std::memcpy(buffer, socket.unread.data(), taken);
    socket.unread.erase(0, taken);
    if (!socket.unread.empty())
        Post(socket, FdRead);
    else if (socket.closedByClient)
        Post(socket, FdClose);
    return static_cast<std::ptrdiff_t>(taken);
}

std::ptrdiff_t FakeWinsock::SendFromServer(platform::NativeSocket handle, const char* bytes, std::size_t size)
{
    Socket& socket = *Find(handle);
    ++socket.sendCalls;
    if (socket.reset || socket.networkError != 0 || socket.sendingShutDown) {
        lastError = socket.reset ? WsaConnectionReset : socket.networkError != 0 ? socket.networkError : WsaShutDown;
        return -1;
    }
    // Takes all the bytes at once: the fake has no partial send and no send that would block.
    socket.sent.append(bytes, size);
    return static_cast<std::ptrdiff_t>(size);
}

namespace platform::sockets {

// A successful call does not reset the value, so it means something only right after a failure.
int lastError() { return FakeWinsock::Current().lastError; }
bool wouldBlock(int error) { return error == WsaWouldBlock; }
// Both shortages are denied whatever the error, so the server's handling of them is not reached
// through this fake.
bool outOfDescriptors(int) { return false; }
bool outOfMemory(int) { return false; }

bool startUp(Failure&) { return true; }

Socket listenOn(std::uint16_t port, int, SocketError&) { return FakeWinsock::Current().NewListener(port); }

std::uint16_t localPort(Socket listener) { return FakeWinsock::Current().Find(listener)->port; }

Socket acceptClient(Socket listener, Peer& peer)
{
    FakeWinsock& winsock = FakeWinsock::Current();
    const Socket client = winsock.Accept(listener);
    // The peer's port tells clients apart: client 1 comes from port 50001. Without a client, peer
    // is left untouched.
    if (client != NoSocket)
        peer = {Loopback, static_cast<std::uint16_t>(FirstClientPort + winsock.Find(client)->client)};
    return client;
}

bool clientWaiting(Socket listener) { return FakeWinsock::Current().ClientWaiting(listener); }

std::ptrdiff_t receive(Socket socket, char* buffer, std::size_t size)
{
    return FakeWinsock::Current().Receive(socket, buffer, size);
}

std::ptrdiff_t send(Socket socket, const char* bytes, std::size_t size)
{
    return FakeWinsock::Current().SendFromServer(socket, bytes, size);
}

bool shutdownSending(Socket socket)
{
    // From here on sends fail with WsaShutDown and EndedByServer is true, while receiving goes on.
    FakeWinsock::Current().Find(socket)->sendingShutDown = true;
    return true;
}

void closeSocket(Socket socket)
{
    FakeWinsock::Socket& closed = *FakeWinsock::Current().Find(socket);
    // This flag makes Post refuse the socket even if a watch still alive registers it again.
    closed.closed = true;
    closed.registered = 0;
}

int pendingError(Socket socket)
{
    const FakeWinsock::Socket& asked = *FakeWinsock::Current().Find(socket);
    // Asking does not clear the error, so repeated calls give the same answer.
    return asked.reset ? WsaConnectionReset : asked.networkError;
}

std::optional<std::size_t> unreadBytes(Socket socket) { return FakeWinsock::Current().Find(socket)->unread.size(); }

}  // namespace platform::sockets
