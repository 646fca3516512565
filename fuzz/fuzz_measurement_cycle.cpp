// SPDX-License-Identifier: MIT
// One measurement cycle against a gateway that answers each write with bytes from the
// fuzzer's input (see scripted_gateway.h). Whatever arrives, the line carries the cycle's
// exchange (reset, SKIP ROM, CONVERT T, the polls, ...) up to the first failed write or
// read and nothing after it; the outcome is the one that exchange ends in; every read takes
// exactly what is waiting (at most the receive buffer); a completed cycle holds the first
// bytes of the two reads after 0x62; and the number of writes is bounded by what the
// gateway sent.
#include "gateway/gateway_link.h"
#include "scripted_gateway.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

constexpr platform::PortHandle OpenPort = 5;

// Walks the recorded calls along the exchange the cycle must carry.
class ExchangeWalk {
public:
    explicit ExchangeWalk(const std::vector<LinkEvent>& recorded) : events(recorded) {}

    bool AtEnd() const { return next == events.size(); }

    // True when the write went out; a failed write must be the last call.
    bool Write(const Bytes& command)
    {
        const LinkEvent& write = Take(LinkEvent::Kind::Write);
        Check(write.bytes == command);
        Check(write.succeeded || AtEnd());
        return write.succeeded;
    }

    void Pause() { Take(LinkEvent::Kind::Pause); }

    // The bytes one read handed over: it asks how many wait, up to 100 times with a
    // pause after each empty answer, and takes them all, at most a buffer full. Empty
    // when it gave up, which must be the last call.
    Bytes Read()
    {
        for (int poll = 0; poll < GatewayLink::ReceivePolls; ++poll) {
            const std::uint32_t waiting = Take(LinkEvent::Kind::Waiting).count;
            if (waiting != 0) {
                const Bytes& taken = Take(LinkEvent::Kind::Read).bytes;
                Check(taken.size() == std::min<std::size_t>(waiting, GatewayLink::BufferSize));
                return taken;
            }
            Pause();
        }
        Check(AtEnd());
        return {};
    }

private:
    const LinkEvent& Take(LinkEvent::Kind kind)
    {
        Check(!AtEnd() && events[next].kind == kind);
        return events[next++];
    }

    const std::vector<LinkEvent>& events;
    std::size_t next = 0;
};

struct Expected {
    MeasurementOutcome outcome;
    bool byWaitLimit = false;  // the log ended where only the conversion wait limit ends it
    std::uint8_t lsb = 0;
    std::uint8_t msb = 0;
};

// Reset (and its pause of 1 ms), SKIP ROM, then the function command.
bool AddressSensor(ExchangeWalk& walk, std::uint8_t functionCommand)
{
    if (!walk.Write({0x60}))
        return false;
    walk.Pause();
    return walk.Write({0x61, 0xCC}) && walk.Write({0x61, functionCommand});
}

// Polls with 0x64 until a reply starts with 0x8F; at least once.
Expected WaitForConversion(ExchangeWalk& walk)
{
    for (;;) {
        if (walk.AtEnd())
            return {MeasurementOutcome::ReceptionFailed, true};
        if (!walk.Write({0x64}))
            return {MeasurementOutcome::TransmissionFailed};
        const Bytes reply = walk.Read();
        if (reply.empty())
            return {MeasurementOutcome::ReceptionFailed};
        if (reply.front() == 0x8F)
            return {MeasurementOutcome::Completed};
    }
}

// The exchange of one cycle: 0x60; 0x61 0xCC; 0x61 0x44; 0x64 one or more times;
// 0x60; 0x61 0xCC; 0x61 0xBE; 0x62; 0x62.
Expected WalkCycle(ExchangeWalk& walk)
{
    if (!AddressSensor(walk, 0x44))
        return {MeasurementOutcome::TransmissionFailed};
    if (const Expected wait = WaitForConversion(walk); wait.outcome != MeasurementOutcome::Completed)
        return wait;
    if (!AddressSensor(walk, 0xBE))
        return {MeasurementOutcome::TransmissionFailed};
    Expected completed{MeasurementOutcome::Completed};
    for (std::uint8_t* scratchpadByte : {&completed.lsb, &completed.msb}) {
        if (!walk.Write({0x62}))
            return {MeasurementOutcome::TransmissionFailed};
        const Bytes reply = walk.Read();
        if (reply.empty())
            return {MeasurementOutcome::ReceptionFailed};
        *scratchpadByte = reply.front();
    }
    Check(walk.AtEnd());
    return completed;
}

// The receive buffer and its count after the cycle: what the last read handed over, and
// 0 after a read that gave up.
void CheckReceiveBuffer(const GatewayLink& link, const std::vector<LinkEvent>& events, const Expected& expected)
{
    if (expected.outcome == MeasurementOutcome::ReceptionFailed && !expected.byWaitLimit) {
        Check(link.receivedCount() == 0);
        return;
    }
    const auto lastRead = std::find_if(events.rbegin(), events.rend(),
                                       [](const LinkEvent& e) { return e.kind == LinkEvent::Kind::Read; });
    if (lastRead == events.rend())
        return;
    Check(link.receivedCount() == lastRead->bytes.size());
    Check(std::equal(lastRead->bytes.begin(), lastRead->bytes.end(), link.received()));
}

std::size_t WriteCount(const std::vector<LinkEvent>& events)
{
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(),
                                                  [](const LinkEvent& e) { return e.kind == LinkEvent::Kind::Write; }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ScriptedGateway gateway(data, size, OpenPort);
    GatewayLink link(gateway);
    Check(link.open("COM1") == OpenOutcome::Opened);
    // A 0x8F left over from an earlier read must not end the conversion wait.
    gateway.Preload({0x8F});
    Check(link.receive() && link.received()[0] == 0x8F);
    gateway.ForgetEvents();

    const auto start = std::chrono::steady_clock::now();
    const Measurement measurement = link.measure();
    const auto elapsed = std::chrono::steady_clock::now() - start;

    ExchangeWalk walk(gateway.Events());
    const Expected expected = WalkCycle(walk);
    Check(measurement.outcome == expected.outcome);
    if (expected.byWaitLimit)
        Check(elapsed >= ConversionWaitLimit);
    if (measurement.outcome == MeasurementOutcome::Completed)
        Check(measurement.tempLsb == expected.lsb && measurement.tempMsb == expected.msb);
    CheckReceiveBuffer(link, gateway.Events(), expected);
    // Each poll needs a reply, and each reply at least one byte of the input.
    Check(WriteCount(gateway.Events()) <= 8 + size);
    return 0;
}
