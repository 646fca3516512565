// SPDX-License-Identifier: MIT
#include "win32_event_loop.h"

#include "base/cause_line.h"
#include "platform/failure.h"
#include "platform/sockets.h"

#include <exception>
#include <string>

namespace platform {

namespace {

// Messages from WM_APP up are left to applications, so this number cannot collide with WM_TIMER or
// another system message.
constexpr UINT SocketMessage = WM_APP + 1;
constexpr char WindowClassName[] = "KelvomatEventLoop";

using Clock = std::chrono::steady_clock;

// Closing is reported with Readable only: a watch for Writable alone gets FD_WRITE and no
// FD_CLOSE. No interest gives 0, which ends the notifications.
long asyncSelectEvents(unsigned interest)
{
    return ((interest & Readable) ? FD_ACCEPT | FD_READ | FD_CLOSE : 0) | ((interest & Writable) ? FD_WRITE : 0);
}

ATOM registerWindowClass(WNDPROC procedure)
{
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = WindowClassName;
    return RegisterClassExA(&windowClass);
}

}  // namespace

class Win32EventLoop::Watch final : public SocketWatch {
public:
    Watch(Win32EventLoop& loop, NativeSocket socket, unsigned interest, ReadyHandler ready)
        : loop_(loop), socket_(socket), ready_(std::move(ready))
    {
        // The map holds one watch per socket, so an earlier watch must be gone before a new one is
        // made for the same socket: its destructor would erase the newer entry.
        loop_.watches_[socket_] = this;
        setInterest(interest);
    }

    // Notifications already queued for the socket find no watch and are dropped.
    ~Watch() override
    {
        WSAAsyncSelect(static_cast<SOCKET>(socket_), loop_.window_, 0, 0);
        loop_.watches_.erase(socket_);
    }

    void setInterest(unsigned readiness) override
    {
        const long events = asyncSelectEvents(readiness);
        // Each call replaces the socket's previous selection, so the whole interest is passed
        // every time. A failure is written out and the watch stays registered.
        if (WSAAsyncSelect(static_cast<SOCKET>(socket_), loop_.window_, events != 0 ? SocketMessage : 0, events) != 0)
            writeCauseLine("socket " + std::to_string(socket_) + ": " +
                           describe({"WSAAsyncSelect", WSAGetLastError(), {}}));
    }

    void notify(unsigned readiness, int error) { ready_(readiness, error); }

private:
    Win32EventLoop& loop_;
    NativeSocket socket_;
    ReadyHandler ready_;
};

// SetTimer may tick a few milliseconds before its time; an early tick sets the timer again
// for the rest, so that a timeout never comes before its interval.
class Win32EventLoop::WindowTimer final : public Timer {
public:
    // Ids count up from 1 and are not reused, so a WM_TIMER still queued for a destroyed timer
    // finds no entry instead of reaching a newer timer.
    WindowTimer(Win32EventLoop& loop, std::function<void()> timeout)
        : loop_(loop), id_(++loop.lastTimerId_), timeout_(std::move(timeout))
    {
        loop_.timers_[id_] = this;
    }

    ~WindowTimer() override
    {
        stop();
        loop_.timers_.erase(id_);
    }

    void start(std::chrono::milliseconds interval) override
    {
        due_ = Clock::now() + interval;
        active_ = true;
        arm(interval);
    }

    void stop() override
    {
        if (active_)
            KillTimer(loop_.window_, id_);
        active_ = false;
    }

    bool isActive() const override { return active_; }

    void ticked()
    {
        // KillTimer leaves a WM_TIMER that is already queued, so a tick can arrive after stop().
        // If the timer was started again meanwhile, the new due_ makes that tick count as early.
        if (!active_)
            return;
        // Rounding up keeps a fraction from passing as due: 0.4 ms left becomes 1 and arms again,
        // while 0.4 ms overdue becomes 0 and fires.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due_ - Clock::now());
        if (left.count() > 0) {
            arm(left);
            return;
        }
        // SetTimer repeats until killed, so this makes the timer fire once. Stopping comes before
        // the handler, which may then call start() again without having it undone.
        stop();
        timeout_();
    }

private:
    void arm(std::chrono::milliseconds interval)
    {
        // Raises short, zero and negative intervals to the system's minimum of 10 ms: a remainder
        // of 3 ms waits 10, so a timeout may come late but not early.
        const auto ms = static_cast<UINT>(std::max<long long>(interval.count(), USER_TIMER_MINIMUM));
        if (SetTimer(loop_.window_, id_, ms, nullptr) == 0)
            writeCauseLine(describe({"SetTimer", static_cast<int>(GetLastError()), {}}));
    }

    Win32EventLoop& loop_;
    UINT_PTR id_;
    std::function<void()> timeout_;
    Clock::time_point due_;
    bool active_ = false;
};

Win32EventLoop::Win32EventLoop(FailureHandler handleFailure) : handleFailure_(std::move(handleFailure))
{
    // A window class name can be registered only once per process; the static lets every later
    // loop reuse the first registration.
    static const ATOM windowClass = registerWindowClass(windowProcedure);
    (void)windowClass;
    window_ = CreateWindowExA(0, WindowClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr),
                              nullptr);
    if (window_ == nullptr) {
        writeCauseLine(describe({"CreateWindowExA", static_cast<int>(GetLastError()), "the event loop's window"}));
        return;
    }
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// Watches and timers keep a reference to the loop and use its window and maps in their
// destructors, so they must be destroyed before it. The loop must end on the thread that created
// it, since no other thread can destroy the window.
Win32EventLoop::~Win32EventLoop()
{
    if (window_ != nullptr)
        DestroyWindow(window_);
}

std::unique_ptr<SocketWatch> Win32EventLoop::watchSocket(NativeSocket socket, unsigned interest, ReadyHandler ready)
{
    return std::make_unique<Watch>(*this, socket, interest, std::move(ready));
}

std::unique_ptr<Timer> Win32EventLoop::createTimer(std::function<void()> timeout)
{
    return std::make_unique<WindowTimer>(*this, std::move(timeout));
}

void Win32EventLoop::runOnce(std::chrono::milliseconds wait)
{
    // With no handles to wait for, only a message or the timeout ends the wait. The result is not
    // needed: after a timeout the queue is simply empty.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(wait.count()), QS_ALLINPUT);
    MSG message;
    // The null window takes the messages of every window on this thread, and the loop goes on
    // until the queue is empty, including messages that handlers post meanwhile.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

LRESULT CALLBACK Win32EventLoop::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* loop = reinterpret_cast<Win32EventLoop*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Messages sent while CreateWindowExA is still running arrive before the constructor has
    // stored the loop's address, and get the default treatment.
    if (loop == nullptr)
        return DefWindowProcA(window, message, wParam, lParam);
    try {
        return loop->handleMessage(message, wParam, lParam);
    } catch (...) {
        // Nothing catches an exception thrown from here, so the failure handler must not let one
        // escape.
        loop->handleFailure_();
        return 0;
    }
}

LRESULT Win32EventLoop::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == SocketMessage) {
        socketMessage(static_cast<NativeSocket>(wParam), lParam);
        return 0;
    }
    if (message == WM_TIMER) {
        timerMessage(wParam);
        return 0;
    }
    return DefWindowProcA(window_, message, wParam, lParam);
}

// The bare throw needs an exception in flight: called outside a catch block, this would terminate
// the program.
void Win32EventLoop::writeFailure()
{
    try {
        throw;
    } catch (const std::exception& failure) {
        writeCauseLine(std::string("an event's handler failed: ") + failure.what());
    } catch (...) {
        writeCauseLine("an event's handler failed");
    }
}

// A socket's message may still come after its watch has ended: it is dropped. The error it
// brings counts only while the socket itself still has one (sockets::pendingError): a
// message queued for a closed socket reaches the watch of a new socket that Windows has
// given the same handle, and the old connection's reset would fail the new one. The socket
// also tells the error that Wine leaves out, posting FD_CLOSE without one after a reset by
// the client.
void Win32EventLoop::socketMessage(NativeSocket socket, LPARAM eventAndError)
{
    const auto found = watches_.find(socket);
    if (found == watches_.end())
        return;
    const auto event = WSAGETSELECTEVENT(eventAndError);
    int error = WSAGETSELECTERROR(eventAndError);
    if (error != 0 || event == FD_CLOSE) {
        const int socketError = sockets::pendingError(socket);
        // A message error of 10054 with nothing pending on the socket becomes 0; FD_CLOSE without
        // an error takes the pending one, if any; when both are set, the message's own is kept.
        error = socketError == 0 ? 0 : error != 0 ? error : socketError;
    }
    // Accept, read and close all arrive as Readable, so the handler learns which by acting on the
    // socket. The call comes last because the handler may end the watch, which invalidates found.
    found->second->notify((event & FD_WRITE) ? Writable : Readable, error);
}

void Win32EventLoop::timerMessage(UINT_PTR id)
{
    if (const auto found = timers_.find(id); found != timers_.end())
        found->second->ticked();
}

}  // namespace platform
