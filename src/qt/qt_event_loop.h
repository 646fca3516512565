// SPDX-License-Identifier: MIT
#pragma once
// The platform layer's event loop on Qt's: sockets watched by socket notifiers, timers as
// precise single-shot QTimers. Its handlers run between the window's other events.
#include "platform/event_loop.h"

class QtEventLoop final : public platform::EventLoop {
public:
    std::unique_ptr<platform::SocketWatch> watchSocket(platform::NativeSocket socket, unsigned interest,
                                                       ReadyHandler ready) override;
    std::unique_ptr<platform::Timer> createTimer(std::function<void()> timeout) override;
};
