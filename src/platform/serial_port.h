#pragma once
// The operating system's serial port, reduced to what the gateway link needs.
// One backend per platform (POSIX termios now, Win32 comm API later); tests put a
// fake in its place that records every call.
#include <cstdint>
#include <string>

namespace platform {

using PortHandleType = std::intptr_t;
inline constexpr PortHandleType InvalidPortHandle = -1;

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
    virtual PortHandleType Open(const std::string& devicePath) = 0;
    virtual bool GetSettings(PortHandleType port, LineSettings& settings) = 0;
    virtual bool SetSettings(PortHandleType port, const LineSettings& settings) = 0;
    // A recommendation to the driver; may be ignored.
    virtual void SetQueueSizes(PortHandleType port, std::uint32_t input, std::uint32_t output) = 0;
    // Empties both the output and the input buffer.
    virtual void PurgeBuffers(PortHandleType port) = 0;
    // Writes the bytes and waits until they have left, at most timeoutMs.
    virtual bool WriteAndWait(PortHandleType port, const std::uint8_t* data, std::uint32_t count, int timeoutMs) = 0;
    // How many received bytes wait in the input queue (0 when that cannot be told).
    virtual std::uint32_t BytesWaiting(PortHandleType port) = 0;
    // Reads bytes that are already waiting, so it never blocks.
    virtual void ReadWaiting(PortHandleType port, std::uint8_t* buffer, std::uint32_t count) = 0;
    virtual void PauseOneMillisecond() = 0;
    virtual void Close(PortHandleType port) = 0;
};

// The backend of this platform.
SerialPort& SystemSerialPort();

}  // namespace platform
