// SPDX-License-Identifier: MIT
#pragma once
// A main window without a toolkit for MainWindowPresenter: it records what it is told to
// show, and answers its boxes at once. An event loop whose timers the test fires by hand.
#include "app/main_window_presenter.h"
#include "platform/event_loop.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class FakeMainWindow final : public MainWindowView {
public:
    std::string typedPortName = "COM3";
    std::string typedServerPort = "80";
    char separator = '.';

    std::vector<ControlStates> statesShown;
    std::vector<std::string> readingsShown;
    std::vector<std::string> errorBoxes;
    std::vector<std::string> exceptionBoxes;
    bool closed = false;
    // Runs while the next error box is open, as a user clicking in the window meanwhile.
    std::function<void()> whileErrorBoxOpen;

    std::string portName() const override { return typedPortName; }
    std::string serverPortText() const override { return typedServerPort; }
    char decimalSeparator() const override { return separator; }
    void showControlStates(const ControlStates& states) override { statesShown.push_back(states); }
    void showReading(const std::string& text) override { readingsShown.push_back(text); }
    void showErrorBox(const std::string& message) override
    {
        errorBoxes.push_back(message);
        if (auto act = std::exchange(whileErrorBoxOpen, nullptr))
            act();
    }
    void showExceptionBox(const std::string& message) override { exceptionBoxes.push_back(message); }
    void closeWindow() override { closed = true; }
};

// Sockets are watched by nobody; timers run only when the test fires them.
class ManualEventLoop final : public platform::EventLoop {
public:
    struct ManualTimer final : platform::Timer {
        explicit ManualTimer(std::function<void()> handler) : timeout(std::move(handler)) {}
        void start(std::chrono::milliseconds interval) override
        {
            active = true;
            lastInterval = interval;
        }
        void stop() override { active = false; }
        bool isActive() const override { return active; }

        std::function<void()> timeout;
        bool active = false;
        std::chrono::milliseconds lastInterval{};
    };

    std::unique_ptr<platform::SocketWatch> watchSocket(platform::NativeSocket, unsigned, ReadyHandler) override
    {
        return std::make_unique<IdleWatch>();
    }

    std::unique_ptr<platform::Timer> createTimer(std::function<void()> timeout) override
    {
        auto timer = std::make_unique<ManualTimer>(std::move(timeout));
        timers.push_back(timer.get());
        return timer;
    }

    std::vector<ManualTimer*> timers;  // in the order they were made

private:
    struct IdleWatch final : platform::SocketWatch {
        void setInterest(unsigned) override {}
    };
};
