// SPDX-License-Identifier: MIT
#pragma once
// The platform layer's event loop on Windows: one message-only window receives the socket
// notifications of WSAAsyncSelect and the ticks of SetTimer. Its messages come through
// the thread's message loop like every other window's, so the front end's GetMessage loop
// runs them; tests run them with runOnce.
#include "platform/event_loop.h"

#include <chrono>
#include <functional>
#include <unordered_map>
#include <winsock2.h>  // before windows.h, which it includes

namespace platform {

class Win32EventLoop final : public EventLoop {
public:
    // Handles a failure that escaped a socket's or a timer's handler: it runs inside the
    // catch block, so that `throw;` rethrows the failure. No exception may unwind through
    // the system's code that called the window procedure.
    using FailureHandler = std::function<void()>;

    // Without a handler of its own, the loop writes such a failure to standard error.
    explicit Win32EventLoop(FailureHandler handleFailure = writeFailure);
    ~Win32EventLoop() override;
    Win32EventLoop(const Win32EventLoop&) = delete;
    Win32EventLoop& operator=(const Win32EventLoop&) = delete;

    std::unique_ptr<SocketWatch> watchSocket(NativeSocket socket, unsigned interest, ReadyHandler ready) override;
    std::unique_ptr<Timer> createTimer(std::function<void()> timeout) override;

    // Handles the messages that are due, waiting at most `wait` for one: for a program
    // without a message loop of its own.
    void runOnce(std::chrono::milliseconds wait);

    class Watch;
    class WindowTimer;

private:
    static void writeFailure();
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void socketMessage(NativeSocket socket, LPARAM eventAndError);
    void timerMessage(UINT_PTR id);

    FailureHandler handleFailure_;
    HWND window_ = nullptr;
    std::unordered_map<NativeSocket, Watch*> watches_;
    std::unordered_map<UINT_PTR, WindowTimer*> timers_;
    UINT_PTR lastTimerId_ = 0;
    friend class Watch;
    friend class WindowTimer;
};

}  // namespace platform
