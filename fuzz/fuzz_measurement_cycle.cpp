// One measurement cycle against a gateway that answers each write with bytes from the
// fuzzer's input (see scripted_gateway.h). Whatever arrives, the line carries the
// documented exchange up to the first failed write or read and nothing after it; the
// outcome is the one that exchange ends in; every read takes exactly what is waiting (at
// most the receive buffer); a completed cycle holds the first bytes of the two reads
// after 0x62; and the number of writes is bounded by what the gateway sent.
#include "gateway.h"
#include "reading.h"
#include "scripted_gateway.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

constexpr platform::PortHandleType OpenPort = 5;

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
        for (int poll = 0; poll < PortReadPolls; ++poll) {
            const std::uint32_t waiting = Take(LinkEvent::Kind::Waiting).count;
            if (waiting != 0) {
                const Bytes& taken = Take(LinkEvent::Kind::Read).bytes;
                Check(taken.size() == std::min<std::size_t>(waiting, LinkBufferSize));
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
    CycleOutcome outcome;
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
            return {CycleOutcome::ReceptionFailed, true};
        if (!walk.Write({0x64}))
            return {CycleOutcome::TransmissionFailed};
        const Bytes reply = walk.Read();
        if (reply.empty())
            return {CycleOutcome::ReceptionFailed};
        if (reply.front() == 0x8F)
            return {CycleOutcome::Completed};
    }
}

// The exchange of one cycle: 0x60; 0x61 0xCC; 0x61 0x44; 0x64 one or more times;
// 0x60; 0x61 0xCC; 0x61 0xBE; 0x62; 0x62.
Expected WalkCycle(ExchangeWalk& walk)
{
    if (!AddressSensor(walk, 0x44))
        return {CycleOutcome::TransmissionFailed};
    if (const Expected wait = WaitForConversion(walk); wait.outcome != CycleOutcome::Completed)
        return wait;
    if (!AddressSensor(walk, 0xBE))
        return {CycleOutcome::TransmissionFailed};
    Expected completed{CycleOutcome::Completed};
    for (std::uint8_t* scratchpadByte : {&completed.lsb, &completed.msb}) {
        if (!walk.Write({0x62}))
            return {CycleOutcome::TransmissionFailed};
        const Bytes reply = walk.Read();
        if (reply.empty())
            return {CycleOutcome::ReceptionFailed};
        *scratchpadByte = reply.front();
    }
    Check(walk.AtEnd());
    return completed;
}

bool IsOneOfTheOutcomes(CycleOutcome outcome)
{
    return outcome == CycleOutcome::Completed || outcome == CycleOutcome::TransmissionFailed ||
           outcome == CycleOutcome::ReceptionFailed;
}

// The receive buffer and its count after the cycle: what the last read handed over, and
// 0 after a read that gave up.
void CheckReceiveBuffer(const std::vector<LinkEvent>& events, const Expected& expected)
{
    if (expected.outcome == CycleOutcome::ReceptionFailed && !expected.byWaitLimit) {
        Check(RxCount == 0);
        return;
    }
    const auto lastRead = std::find_if(events.rbegin(), events.rend(),
                                       [](const LinkEvent& e) { return e.kind == LinkEvent::Kind::Read; });
    if (lastRead == events.rend())
        return;
    Check(RxCount == lastRead->bytes.size());
    Check(std::equal(lastRead->bytes.begin(), lastRead->bytes.end(), RxBuffer));
}

std::size_t WriteCount(const std::vector<LinkEvent>& events)
{
    return static_cast<std::size_t>(std::count_if(
        events.begin(), events.end(), [](const LinkEvent& e) { return e.kind == LinkEvent::Kind::Write; }));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ScriptedGateway gateway(data, size, OpenPort);
    SetSerialBackend(&gateway);
    PortHandle = OpenPort;
    // A 0x8F left over from an earlier read must not end the conversion wait.
    std::fill(std::begin(RxBuffer), std::end(RxBuffer), std::uint8_t{0x8F});

    const auto start = std::chrono::steady_clock::now();
    const CycleOutcome outcome = MeasureTemperature();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    SetSerialBackend(nullptr);
    PortHandle = platform::InvalidPortHandle;

    Check(IsOneOfTheOutcomes(outcome));
    ExchangeWalk walk(gateway.Events());
    const Expected expected = WalkCycle(walk);
    Check(outcome == expected.outcome);
    if (expected.byWaitLimit)
        Check(elapsed >= ConversionWaitLimit);
    if (outcome == CycleOutcome::Completed)
        Check(TempLsb == expected.lsb && TempMsb == expected.msb);
    CheckReceiveBuffer(gateway.Events(), expected);
    // Each poll needs a reply, and each reply at least one byte of the input.
    Check(WriteCount(gateway.Events()) <= 8 + size);
    return 0;
}
