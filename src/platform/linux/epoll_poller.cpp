// SPDX-License-Identifier: MIT
// The TCP server's poller on Linux: all of its sockets in one epoll set, of which the event
// loop watches only the epoll descriptor itself.
#include "platform/poller.h"

#include <array>
#include <cerrno>
#include <sys/epoll.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Ready sockets taken per batch: the listener queues only a few clients and turns further
// ones away for a while, so it gets a turn after every batch...
constexpr int EventsPerBatch = 8;
// ...and other events of the program get theirs after this many batches.
constexpr int BatchesPerWakeUp = 8;

std::uint32_t epollEvents(unsigned interest)
{
    return ((interest & Readable) ? EPOLLIN : 0u) | ((interest & Writable) ? EPOLLOUT : 0u);
}

unsigned readiness(std::uint32_t events)
{
    unsigned ready = 0;
    // A hang-up shows as the end of the stream when the socket is read.
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR))
        ready |= Readable;
    if (events & EPOLLOUT)
        ready |= Writable;
    return ready;
}

// The error that came with the events: a reset by the client, say, which the socket keeps
// until it is asked. A hang-up with an error always has EPOLLERR too.
int reportedError(int socket, std::uint32_t events) { return (events & EPOLLERR) ? sockets::pendingError(socket) : 0; }

class EpollPoller final : public Poller {
public:
    EpollPoller(int epoll, EventLoop& loop, Client& client)
        : epoll_(epoll),
          client_(client),
          watch_(loop.watchSocket(epoll, Readable, [this](unsigned, int) { dispatchReadyEvents(); }))
    {
    }

    ~EpollPoller() override
    {
        watch_.reset();
        close(epoll_);
    }

    std::optional<Failure> add(sockets::Socket socket, void* tag, unsigned interest) override
    {
        const auto failure = control(EPOLL_CTL_ADD, socket, interest);
        if (!failure) {
            const auto index = static_cast<std::size_t>(socket);
            if (index >= watched_.size())
                watched_.resize(index + 1);
            watched_[index] = {tag, true};
        }
        return failure;
    }

    std::optional<Failure> change(sockets::Socket socket, unsigned interest) override
    {
        return control(EPOLL_CTL_MOD, socket, interest);
    }

    // Closing the socket takes it out of the set; its events already taken in this batch
    // are dropped.
    void remove(sockets::Socket socket) override { watched_[static_cast<std::size_t>(socket)].present = false; }

    int descriptorsHeld() const override { return 1; }

private:
    // What a descriptor in the set stands for; its events name the descriptor, so that the
    // error they bring can be asked of it.
    struct Watched {
        void* tag = nullptr;
        bool present = false;
    };

    std::optional<Failure> control(int operation, sockets::Socket socket, unsigned interest)
    {
        epoll_event event{};
        event.events = epollEvents(interest);
        event.data.fd = static_cast<int>(socket);
        if (epoll_ctl(epoll_, operation, static_cast<int>(socket), &event) != 0)
            return Failure{"epoll_ctl", errno, {}};
        return std::nullopt;
    }

    void dispatchReadyEvents()
    {
        std::array<epoll_event, EventsPerBatch> events;
        for (int batch = 0; batch < BatchesPerWakeUp; ++batch) {
            const int count = epoll_wait(epoll_, events.data(), EventsPerBatch, 0);
            for (int i = 0; i < count; ++i) {
                const int socket = events[i].data.fd;
                const Watched watched = watched_[static_cast<std::size_t>(socket)];
                if (watched.present)
                    client_.socketReady(watched.tag, readiness(events[i].events),
                                        reportedError(socket, events[i].events));
            }
            // Fewer than a full batch: the set has nothing more for now.
            if (count < EventsPerBatch)
                return;
            client_.batchHandled();
        }
    }

    int epoll_;
    Client& client_;
    std::unique_ptr<SocketWatch> watch_;
    std::vector<Watched> watched_;  // by descriptor
};

}  // namespace

std::unique_ptr<Poller> openPoller(EventLoop& loop, Poller::Client& client, Failure& failure)
{
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0) {
        failure = {"epoll_create1", errno, {}};
        return nullptr;
    }
    return std::make_unique<EpollPoller>(epoll, loop, client);
}

}  // namespace platform
