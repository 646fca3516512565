// SPDX-License-Identifier: MIT
// The TCP server's poller where the event loop can watch every socket itself at no cost
// per idle socket, as window messages do on Windows.
#include "poller.h"

#include <unordered_map>

namespace platform {

namespace {

class EventLoopPoller final : public Poller {
public:
    EventLoopPoller(EventLoop& loop, Client& client) : loop_(loop), client_(client) {}

    std::optional<Failure> add(sockets::Socket socket, void* tag, unsigned interest) override
    {
        watches_[socket] = loop_.watchSocket(socket, interest, [this, tag](unsigned readiness, int error) {
            client_.socketReady(tag, readiness, error);
        });
        return std::nullopt;
    }

    std::optional<Failure> change(sockets::Socket socket, unsigned interest) override
    {
        watches_.at(socket)->setInterest(interest);
        return std::nullopt;
    }

    void remove(sockets::Socket socket) override { watches_.erase(socket); }

    int descriptorsHeld() const override { return 0; }

private:
    EventLoop& loop_;
    Client& client_;
    std::unordered_map<sockets::Socket, std::unique_ptr<SocketWatch>> watches_;
};

}  // namespace

std::unique_ptr<Poller> openPoller(EventLoop& loop, Poller::Client& client, Failure&)
{
    return std::make_unique<EventLoopPoller>(loop, client);
}

}  // namespace platform
