// SPDX-License-Identifier: MIT
#include "scripted_gateway.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Replays a byte script as the far end of a serial line and logs the link's traffic. Each write
// consumes one script step, which either fails the write or queues bytes with a due time on a
// clock counted in pauses. Asking how many bytes wait moves the due ones into the receive queue,
// and a read takes them from there. Until that question is asked, bytes already due cannot be
// read.
constexpr std::uint8_t WriteFails = 0xFF;
constexpr std::uint8_t LateReply = 0xFE;
constexpr std::uint8_t LongReply = 0xFD;

}  // namespace

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// The script is not copied, so its memory must outlive this object.
ScriptedGateway::ScriptedGateway(const std::uint8_t* script, std::size_t size, platform::PortHandle port)
    : next(script), end(script + size), openPort(port)
{
}

// Gives 0 past the end, so a length byte cut off there counts as no data.
std::uint8_t ScriptedGateway::NextByte() { return next == end ? 0 : *next++; }

Bytes ScriptedGateway::NextBytes(std::size_t count)
{
    // Limiting the count first keeps the pointers below within the script.
    const auto taken = std::min<std::size_t>(count, static_cast<std::size_t>(end - next));
    Bytes bytes(next, next + taken);
    next += taken;
    return bytes;
}

bool ScriptedGateway::PlayStep()
{
    if (next == end)
        return true;
    const std::uint8_t step = NextByte();
    switch (step) {
    case WriteFails:
        return false;
    case LateReply: {
        const std::uint8_t delay = NextByte();
        Send(delay, NextBytes(NextByte()));
        return true;
    }
    case LongReply: {
        // The high byte is read in its own statement because the operands of + have no fixed
        // evaluation order; 0xFD 1 2 asks for 258 bytes.
        const std::size_t high = NextByte();
        Send(0, NextBytes(high * 256 + NextByte()));
        return true;
    }
    default:
        Send(0, NextBytes(step));
        return true;
    }
}

// Due times never decrease: if a reply sent at clock 10 with delay 5 is due at 15, an undelayed
// one sent at 12 is also due at 15. bytesWaiting can therefore stop at the first arrival not yet
// due.
void ScriptedGateway::Send(std::uint64_t delay, Bytes bytes)
{
    if (bytes.empty())
        return;
    // Bytes on one line arrive in the order they were sent.
    const std::uint64_t due = std::max(clock + delay, onTheLine.empty() ? 0 : onTheLine.back().due);
    onTheLine.push_back({due, std::move(bytes)});
}

void ScriptedGateway::CheckPort(platform::PortHandle port) const { Check(port == openPort); }

bool ScriptedGateway::writeAndWait(platform::PortHandle port, const std::uint8_t* data, std::uint32_t count, int)
{
    CheckPort(port);
    const bool succeeded = PlayStep();
    // A failed write is logged too, with the bytes it was given.
    events.push_back({LinkEvent::Kind::Write, Bytes(data, data + count), succeeded, 0});
    return succeeded;
}

std::uint32_t ScriptedGateway::bytesWaiting(platform::PortHandle port)
{
    CheckPort(port);
    while (!onTheLine.empty() && onTheLine.front().due <= clock) {
        received.insert(received.end(), onTheLine.front().bytes.begin(), onTheLine.front().bytes.end());
        onTheLine.pop_front();
    }
    const auto count = static_cast<std::uint32_t>(received.size());
    events.push_back({LinkEvent::Kind::Waiting, {}, true, count});
    return count;
}

void ScriptedGateway::readWaiting(platform::PortHandle port, std::uint8_t* buffer, std::uint32_t count)
{
    CheckPort(port);
    // Only bytes that are already waiting may be read: anything else would block.
    Check(count > 0 && count <= received.size());
    Bytes bytes(received.begin(), received.begin() + count);
    received.erase(received.begin(), received.begin() + count);
    std::copy(bytes.begin(), bytes.end(), buffer);
    events.push_back({LinkEvent::Kind::Read, std::move(bytes), true, 0});
}

void ScriptedGateway::pauseOneMillisecond()
{
    ++clock;
    events.push_back({LinkEvent::Kind::Pause, {}, true, 0});
}

platform::PortHandle ScriptedGateway::open(const std::string&) { return openPort; }

platform::ConfigureOutcome ScriptedGateway::configure(platform::PortHandle port, const platform::SerialLine&,
                                                      platform::QueueSizes)
{
    CheckPort(port);
    return platform::ConfigureOutcome::Configured;
}

void ScriptedGateway::purgeBuffers(platform::PortHandle port) { CheckPort(port); }

void ScriptedGateway::close(platform::PortHandle port) { CheckPort(port); }
