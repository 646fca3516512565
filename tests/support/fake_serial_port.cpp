// SPDX-License-Identifier: MIT
#include "fake_serial_port.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

// Plays the gateway's end of a serial line from memory. Most of the work starts with Record, which
// logs the call as text and runs the test's hook before the call takes effect. A write is what
// makes the gateway answer: its bytes select a script, whose answer joins the receive queue that
// bytesWaiting measures and readWaiting drains. Failures the test asks for pass through Fail,
// which keeps what lastFailure() reports.
std::string Hex(const Bytes& bytes)
{
    std::string text;
    for (auto byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        // The blank goes before each pair but the first: {0x64, 0x0A} gives "64 0A", and no bytes
        // give an empty text.
        text += (text.empty() ? "" : " ") + std::string(digits);
    }
    return text;
}

platform::PortHandle FakeSerialPort::open(const std::string& devicePath)
{
    Record("open " + devicePath);
    if (openFails) {
        Fail("open", ENOENT);
        return platform::InvalidPortHandle;
    }
    // Handles count up from FirstHandle, so the first successful open gives 7 and the next 8; a
    // failed one uses up no number.
    return nextHandle++;
}

platform::ConfigureOutcome FakeSerialPort::configure(platform::PortHandle, const platform::SerialLine& line,
                                                     platform::QueueSizes queues)
{
    constexpr char ParityLetters[] = {'N', 'O', 'E'};
    // The parity's numeric value is the index into ParityLetters, so the letters must keep the
    // order of the enumerators.
    Record("configure " + std::to_string(line.baudRate) + " " + std::to_string(line.dataBits) +
           ParityLetters[static_cast<int>(line.parity)] + (line.stopBits == platform::StopBits::Two ? "2" : "1") +
           ", queues " + std::to_string(queues.receive) + " " + std::to_string(queues.transmit));
    if (configureOutcome == platform::ConfigureOutcome::SettingsUnreadable)
        Fail("tcgetattr", ENOTTY);
    if (configureOutcome == platform::ConfigureOutcome::LineRefused)
        Fail("tcsetattr", EINVAL);
    return configureOutcome;
}

void FakeSerialPort::purgeBuffers(platform::PortHandle)
{
    Record("purge");
    input.clear();
}

bool FakeSerialPort::writeAndWait(platform::PortHandle, const std::uint8_t* data, std::uint32_t count, int)
{
    Bytes bytes(data, data + count);
    Record("write " + Hex(bytes));
    // Taken before the push, the size is this write's own index: failingWrite 0 fails the first
    // write. A failed write is still kept in writes, but brings no answer.
    const bool fails = static_cast<int>(writes.size()) == failingWrite;
    writes.push_back(bytes);
    if (fails)
        return Fail("write", EIO);
    // Only a write of exactly this one byte counts as a poll. The scripted answers are used up
    // first, then everyPollAnswer serves each further poll.
    if (bytes == Bytes{0x64} && pollAnswers.empty())
        input.insert(input.end(), everyPollAnswer.begin(), everyPollAnswer.end());
    else if (bytes == Bytes{0x64})
        Arrive(pollAnswers);
    else if (bytes == Bytes{0x62})
        Arrive(readAnswers);
    else if (bytes == Bytes{0x60})
        input.insert(input.end(), afterReset.begin(), afterReset.end());
    return true;
}

void FakeSerialPort::Arrive(std::deque<Bytes>& answers)
{
    // With its script used up the gateway stays silent, as one that does not answer.
    if (answers.empty())
        return;
    input.insert(input.end(), answers.front().begin(), answers.front().end());
    answers.pop_front();
}

std::uint32_t FakeSerialPort::bytesWaiting(platform::PortHandle)
{
    Record("waiting");
    return static_cast<std::uint32_t>(input.size());
}

void FakeSerialPort::readWaiting(platform::PortHandle, std::uint8_t* buffer, std::uint32_t count)
{
    Record("read " + std::to_string(count));
    // Stops when the queue is empty, leaving the rest of the buffer as it was.
    for (std::uint32_t i = 0; i < count && !input.empty(); ++i) {
        buffer[i] = input.front();
        input.pop_front();
    }
}

void FakeSerialPort::pauseOneMillisecond() { Record("pause"); }

void FakeSerialPort::close(platform::PortHandle port) { Record("close " + std::to_string(port)); }

void FakeSerialPort::Record(std::string call)
{
    calls.push_back(std::move(call));
    // The hook can still change what the call finds: bytes it adds to input on "waiting" are
    // counted by that same call.
    if (onCall)
        onCall(calls.back());
}

std::size_t FakeSerialPort::Count(const std::string& call) const
{
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

bool FakeSerialPort::Fail(const char* call, int code)
{
    // The false result lets writeAndWait fail in one statement; open and configure ignore it.
    lastFailure_ = {call, code, {}};
    return false;
}
