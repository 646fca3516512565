// SPDX-License-Identifier: MIT
#pragma once
// A serial backend that plays a gateway from a script of bytes and records every call.
// Each write takes the next step of the script:
//   0xFF               the write fails
//   0xFE d n b1..bn    the n bytes arrive after d pauses of the link
//   0xFD h l b1..bm    m = 256*h + l bytes arrive at once: more than one read takes
//   n b1..bn           (n below 0xFD) the n bytes arrive at once; n = 0: no reply
// A step cut short by the end of the script delivers the bytes that are there. Once the
// script is used up, writes succeed and nothing more arrives, so every exchange ends.
// Pauses cost no time: they only move the gateway's clock on. Opening and configuring the
// port always succeed, and are not recorded.
#include "platform/serial_port.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct LinkEvent {
    enum class Kind { Write, Waiting, Read, Pause };
    Kind kind;
    Bytes bytes;              // Write: the bytes written; Read: the bytes handed over
    bool succeeded = true;    // Write only
    std::uint32_t count = 0;  // Waiting: the number of bytes reported waiting
};

class ScriptedGateway final : public platform::SerialPort {
public:
    ScriptedGateway(const std::uint8_t* script, std::size_t size, platform::PortHandle port);

    const std::vector<LinkEvent>& Events() const { return events; }
    void ForgetEvents() { events.clear(); }
    // Bytes that wait in the receive queue at once, before the script begins.
    void Preload(const Bytes& bytes) { received.insert(received.end(), bytes.begin(), bytes.end()); }

    bool writeAndWait(platform::PortHandle port, const std::uint8_t* data, std::uint32_t count, int timeoutMs) override;
    std::uint32_t bytesWaiting(platform::PortHandle port) override;
    void readWaiting(platform::PortHandle port, std::uint8_t* buffer, std::uint32_t count) override;
    void pauseOneMillisecond() override;

    platform::PortHandle open(const std::string& devicePath) override;
    platform::ConfigureOutcome configure(platform::PortHandle port, const platform::SerialLine& line,
                                         platform::QueueSizes queues) override;
    void purgeBuffers(platform::PortHandle port) override;
    void close(platform::PortHandle port) override;
    platform::Failure lastFailure() const override { return {}; }

private:
    struct Arrival {
        std::uint64_t due;
        Bytes bytes;
    };

    std::uint8_t NextByte();
    Bytes NextBytes(std::size_t count);
    // Plays the next step of the script; false when the write fails.
    bool PlayStep();
    void Send(std::uint64_t delay, Bytes bytes);
    void CheckPort(platform::PortHandle port) const;

    const std::uint8_t* next;
    const std::uint8_t* end;
    platform::PortHandle openPort;
    std::uint64_t clock = 0;
    std::deque<Arrival> onTheLine;      // in order of arrival
    std::deque<std::uint8_t> received;  // the receive queue
    std::vector<LinkEvent> events;
};

// Ends the run as a crash the fuzzer reports.
void Check(bool holds);
