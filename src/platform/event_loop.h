// SPDX-License-Identifier: MIT
#pragma once
// The program's event loop as the platform layer needs it: watching a socket or descriptor
// for readiness, and timers. Every handler runs on the loop's one thread, between other
// events. The Qt front end puts Qt's event loop behind it (src/qt/qt_event_loop.h), the
// Win32 front end its window messages (win32_event_loop.h).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// A socket or descriptor as the system names it: an int on POSIX, a SOCKET on Windows.
using NativeSocket = std::intptr_t;

// Kinds of readiness, combined as bits.
enum Readiness : unsigned {
    Readable = 1,  // data, a client to accept, the end of the stream or an error
    Writable = 2,  // room to send
};

class SocketWatch {
public:
    // Stops watching. A watch ends before its socket is closed.
    virtual ~SocketWatch() = default;
    // The kinds of readiness reported from now on: Readable, Writable, both or none.
    virtual void setInterest(unsigned readiness) = 0;
};

class Timer {
public:
    virtual ~Timer() = default;
    // The timeout comes once, interval from now; a timer that runs starts over.
    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class EventLoop {
public:
    // The ways the socket is ready, and the error the system reported with the notification
    // (a reset by the client, say): 0 for none, and always 0 from a loop that cannot tell.
    using ReadyHandler = std::function<void(unsigned readiness, int error)>;

    virtual ~EventLoop() = default;
    // ready runs whenever the socket is ready in one of the ways asked for, as long as it
    // stays so and until the watch is destroyed.
    virtual std::unique_ptr<SocketWatch> watchSocket(NativeSocket socket, unsigned interest, ReadyHandler ready) = 0;
    virtual std::unique_ptr<Timer> createTimer(std::function<void()> timeout) = 0;
};

}  // namespace platform
