// SPDX-License-Identifier: MIT
#pragma once
// A serial backend that records every call and plays a scripted gateway.
#include "platform/serial_port.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

class FakeSerialPort final : public platform::SerialPort {
public:
    static constexpr platform::PortHandle FirstHandle = 7;

    // Every call in order: "open <path>",
    // "configure <baud> <data bits><parity N, O or E><stop bits>, queues <receive> <transmit>",
    // "purge", "write <hex bytes>", "waiting", "read <count>", "pause", "close <handle>".
    std::vector<std::string> calls;
    std::vector<Bytes> writes;
    std::deque<std::uint8_t> input;  // bytes waiting in the receive queue
    std::deque<Bytes> pollAnswers;   // what arrives after each 0x64
    Bytes everyPollAnswer;           // what arrives after a 0x64 once pollAnswers is empty
    std::deque<Bytes> readAnswers;   // what arrives after each 0x62
    Bytes afterReset;                // what arrives after each 0x60

    bool openFails = false;
    // Configure fails at the port's settings or at the line, as the outcome says.
    platform::ConfigureOutcome configureOutcome = platform::ConfigureOutcome::Configured;
    int failingWrite = -1;  // index of the write that fails, -1 for none
    platform::PortHandle nextHandle = FirstHandle;
    std::function<void(const std::string& call)> onCall;  // runs after each call is recorded

    platform::PortHandle open(const std::string& devicePath) override;
    platform::ConfigureOutcome configure(platform::PortHandle port, const platform::SerialLine& line,
                                         platform::QueueSizes queues) override;
    void purgeBuffers(platform::PortHandle port) override;
    bool writeAndWait(platform::PortHandle port, const std::uint8_t* data, std::uint32_t count, int timeoutMs) override;
    std::uint32_t bytesWaiting(platform::PortHandle port) override;
    void readWaiting(platform::PortHandle port, std::uint8_t* buffer, std::uint32_t count) override;
    void pauseOneMillisecond() override;
    void close(platform::PortHandle port) override;
    // The failure that each failing call reports: the call the test made fail.
    platform::Failure lastFailure() const override { return lastFailure_; }

    std::size_t Count(const std::string& call) const;

private:
    void Record(std::string call);
    bool Fail(const char* call, int code);
    void Arrive(std::deque<Bytes>& answers);

    platform::Failure lastFailure_;
};

std::string Hex(const Bytes& bytes);
