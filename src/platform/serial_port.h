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

enum class Parity : std::uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class StopBits : std::uint8_t { One = 0, OneAndHalf = 1, Two = 2 };
enum class LineControl : std::uint8_t { Disable = 0, Enable = 1, Handshake = 2 };

// The line settings of an open port, as the link reads them, changes and writes back.
struct LineSettings {
    std::uint32_t baudRate = 0;
    std::uint8_t byteSize = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool binary = true;
    bool outxCtsFlow = false;  // output held back by CTS
    bool outxDsrFlow = false;  // output held back by DSR
    LineControl dtrControl = LineControl::Enable;
    bool dsrSensitivity = false;  // input ignored while DSR is off
    bool discardNulls = false;
    LineControl rtsControl = LineControl::Enable;
    bool abortOnError = false;
};

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens the device for exclusive reading and writing; InvalidPortHandle on failure,
    // also when another program holds the port.
    virtual PortHandle open(const std::string& devicePath) = 0;
    virtual bool getSettings(PortHandle port, LineSettings& settings) = 0;
    virtual bool setSettings(PortHandle port, const LineSettings& settings) = 0;
    // A recommendation to the driver; may be ignored.
    virtual void setQueueSizes(PortHandle port, std::uint32_t input, std::uint32_t output) = 0;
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
    // Why the last open, getSettings, setSettings or writeAndWait that failed did.
    virtual Failure lastFailure() const = 0;
};

// The backend of this platform.
SerialPort& systemSerialPort();

}  // namespace platform
