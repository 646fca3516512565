// SPDX-License-Identifier: MIT
#pragma once
// Tells the TCP server which of its sockets are ready. On Linux one epoll set, which the
// event loop watches as a single descriptor (epoll_poller.cpp), so that thousands of idle
// clients cost the loop nothing; on Windows the event loop watches every socket itself
// (event_loop_poller.cpp).
#include "event_loop.h"
#include "failure.h"
#include "sockets.h"

#include <memory>
#include <optional>

namespace platform {

class Poller {
public:
    // The one the poller tells.
    class Client {
    public:
        // The socket added with this tag is ready in these ways (Readiness bits), with the
        // error the system reported for it then (a reset by the client, say), or 0.
        virtual void socketReady(void* tag, unsigned readiness, int error) = 0;
        // A full batch of ready sockets has been handled and more wait: a turn for the
        // listener between them.
        virtual void batchHandled() = 0;

    protected:
        ~Client() = default;
    };

    virtual ~Poller() = default;
    // Watches a socket for the interest (Readiness bits; none keeps it without reports).
    virtual std::optional<Failure> add(sockets::Socket socket, void* tag, unsigned interest) = 0;
    // Changes what a socket already added is watched for. Asked again for what it is
    // watched for already, the system looks afresh whether the socket is ready.
    virtual std::optional<Failure> change(sockets::Socket socket, unsigned interest) = 0;
    // Stops watching a socket; comes before the socket is closed.
    virtual void remove(sockets::Socket socket) = 0;
    // The descriptors the poller holds itself.
    virtual int descriptorsHeld() const = 0;
};

// The poller of this platform; none, with the reason, when the system refuses one.
std::unique_ptr<Poller> openPoller(EventLoop& loop, Poller::Client& client, Failure& failure);

}  // namespace platform
