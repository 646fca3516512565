// SPDX-License-Identifier: MIT
#include "qt_event_loop.h"

#include <QSocketNotifier>
#include <QTimer>

namespace {

// One QSocketNotifier reports a single kind of event, so a socket needs two, and both feed the
// same handler. The lambdas capture this, so the object must keep its address while it lives;
// watchSocket creates it on the heap.
class NotifierWatch final : public platform::SocketWatch {
public:
    NotifierWatch(platform::NativeSocket socket, unsigned interest, platform::EventLoop::ReadyHandler ready)
        : readable_(socket, QSocketNotifier::Read), writable_(socket, QSocketNotifier::Write), ready_(std::move(ready))
    {
        // A socket notifier tells no error.
        QObject::connect(&readable_, &QSocketNotifier::activated, [this] { ready_(platform::Readable, 0); });
        QObject::connect(&writable_, &QSocketNotifier::activated, [this] { ready_(platform::Writable, 0); });
        // Notifiers start out enabled; this switches off the direction that was not asked for
        // before the event loop can deliver anything.
        setInterest(interest);
    }

    void setInterest(unsigned readiness) override
    {
        // Replaces the earlier interest instead of adding to it: passing Writable alone stops the
        // read notifications. Writable should stay on only while data waits to be sent, because a
        // socket with room in its send buffer keeps reporting itself writable.
        readable_.setEnabled((readiness & platform::Readable) != 0);
        writable_.setEnabled((readiness & platform::Writable) != 0);
    }

private:
    QSocketNotifier readable_;
    QSocketNotifier writable_;
    platform::EventLoop::ReadyHandler ready_;
};

class SingleShotTimer final : public platform::Timer {
public:
    explicit SingleShotTimer(std::function<void()> timeout)
    {
        // A coarse timer may fire up to 5 % early; a timeout must never come before its interval.
        timer_.setTimerType(Qt::PreciseTimer);
        // A QTimer repeats by default. In single-shot mode it is already inactive when the timeout
        // handler runs, so the handler may start it again.
        timer_.setSingleShot(true);
        timer_.callOnTimeout(std::move(timeout));
    }

    // Starting a running timer drops the remaining time and begins the full interval anew.
    void start(std::chrono::milliseconds interval) override { timer_.start(interval); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

}  // namespace

std::unique_ptr<platform::SocketWatch> QtEventLoop::watchSocket(platform::NativeSocket socket, unsigned interest,
                                                                ReadyHandler ready)
{
    return std::make_unique<NotifierWatch>(socket, interest, std::move(ready));
}

std::unique_ptr<platform::Timer> QtEventLoop::createTimer(std::function<void()> timeout)
{
    return std::make_unique<SingleShotTimer>(std::move(timeout));
}
