// SPDX-License-Identifier: MIT
#pragma once
// The operating system's serial port, reduced to what the gateway link needs.
// One backend per platform (POSIX termios, the Win32 communications API); tests put a
// fake in its place that records every call.
#include "failure.h"

#include <cstdint>
#include <string>

namespace platform {

using PortHandle = std::intptr_t;
inline constexpr PortHandle InvalidPortHandle = -1;

enum class Parity : std::uint8_t { None, Odd, Even };
enum class StopBits : std::uint8_t { One, Two };

// The speed and framing of the line to the device at the other end.
struct SerialLine {
    std::uint32_t baudRate = 0;
    std::uint8_t dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
};

// The room the link would like in the driver's receive and transmit queues.
struct QueueSizes {
    std::uint32_t receive = 0;
    std::uint32_t transmit = 0;
};

// How far configure came: it reads the port's current settings first, then applies the
// line, and either step can fail on its own.
enum class ConfigureOutcome : std::uint8_t { Configured, SettingsUnreadable, LineRefused };

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens the device for exclusive reading and writing; InvalidPortHandle on failure,
    // also when another program holds the port.
    virtual PortHandle open(const std::string& devicePath) = 0;
    // Gives the port the line in binary mode, null bytes kept, without hardware handshake
    // (CTS and DSR not watched, DTR and RTS off), and with reads and writes that go on after
    // a line error. What that leaves open (software flow control, the special characters)
    // stays as each system has it: as the Win32 driver reported it, as termios' raw mode
    // makes it.
    // Once the line is applied, the queue sizes are recommended to the driver, which may
    // ignore them.
    virtual ConfigureOutcome configure(PortHandle port, const SerialLine& line, QueueSizes queues) = 0;
    // Empties both the output and the input buffer: what was written and has not left yet
    // is dropped.
    virtual void purgeBuffers(PortHandle port) = 0;
    // Writes the bytes and waits until they have left, at most timeoutMs.
    virtual bool writeAndWait(PortHandle port, const std::uint8_t* data, std::uint32_t count, int timeoutMs) = 0;
    // How many received bytes wait in the input queue (0 when that cannot be told).
    virtual std::uint32_t bytesWaiting(PortHandle port) = 0;
    // Reads bytes that are already waiting, so it never blocks.
    virtual void readWaiting(PortHandle port, std::uint8_t* buffer, std::uint32_t count) = 0;
    virtual void pauseOneMillisecond() = 0;
    virtual void close(PortHandle port) = 0;
    // Why the last open, configure or writeAndWait that failed did.
    virtual Failure lastFailure() const = 0;
};

// The backend of this platform.
SerialPort& systemSerialPort();

}  // namespace platform
