// SPDX-License-Identifier: MIT
#pragma once
// The system's serial backend, recording the commands the program sends, with a hook
// that runs after each command has gone out.
#include "fake_serial_port.h"
#include "platform/posix/posix_serial_port.h"

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

class RecordingSerialPort final : public platform::PosixSerialPort {
public:
    using PosixSerialPort::PosixSerialPort;

    std::vector<Bytes> commands;
    std::function<void(const Bytes& command)> afterCommand;
    platform::PortHandle opened = platform::InvalidPortHandle;  // the last port opened

    platform::PortHandle open(const std::string& devicePath) override
    {
        opened = PosixSerialPort::open(devicePath);
        return opened;
    }

    bool writeAndWait(platform::PortHandle port, const std::uint8_t* data, std::uint32_t count, int timeoutMs) override
    {
        const Bytes command(data, data + count);
        commands.push_back(command);
        const bool written = PosixSerialPort::writeAndWait(port, data, count, timeoutMs);
        if (written && afterCommand)
            afterCommand(command);
        return written;
    }

    // Runs action once, right after the first time command has gone out.
    void AfterFirst(const Bytes& command, std::function<void()> action)
    {
        afterCommand = [command, action = std::move(action), done = false](const Bytes& sent) mutable {
            if (!done && sent == command) {
                done = true;
                action();
            }
        };
    }

    // Whether at least count bytes came into the open port's input queue within limit.
    bool AwaitWaiting(std::uint32_t count, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (bytesWaiting(opened) < count) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};
