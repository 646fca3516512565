// SPDX-License-Identifier: MIT
#pragma once
// The serial link to the gateway: opens the port with the gateway's line settings, sends
// commands, collects replies and runs one measurement (measurement_cycle.cpp). Plain C++
// over the platform's serial port: it shows nothing and knows no window; each step returns
// what became of it, and the caller tells the user.
#include "measurement.h"
#include "platform/serial_port.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

// What became of opening the port: opened and configured, or the step that failed.
enum class OpenOutcome { Opened, OpenFailed, GetSettingsFailed, SetSettingsFailed };

class GatewayLink {
public:
    static constexpr std::size_t BufferSize = 1024;
    // The room asked of the driver's queues: a recommendation that it may ignore.
    static constexpr platform::QueueSizes RecommendedQueues{1124, 1124};
    static constexpr int ReceivePolls = 100;
    // A command of at most three bytes leaves the port in 0.3 ms at 115200 baud, so a write
    // still pending after 100 ms meets a device that takes no data (a stalled adapter).
    // The program waits for each write, so the bound is also how long each can hold it.
    static constexpr int SendTimeoutMs = 100;
    static constexpr std::uint32_t BaudRate = 115200;
    // The line the gateway works with: 8 data bits, no parity, two stop bits.
    static constexpr platform::SerialLine Line{BaudRate, 8, platform::Parity::None, platform::StopBits::Two};

    explicit GatewayLink(platform::SerialPort& port);

    // Opens the named port, gives it the gateway's line settings and empties its buffers.
    // A port whose settings cannot be read or set stays open: its caller tells the user
    // first, then closes it.
    OpenOutcome open(const std::string& portName);
    // Sends the gateway its setup command; no reply is read.
    bool setUpGateway();
    // Closes the open port; does nothing when none is open. After a send that failed, what
    // is still queued for the port is discarded first.
    void close();
    // For a program that ends at once and leaves its port to the system: closes the port only
    // when a send failed, discarding what is still queued first, so that the system's close
    // does not wait for bytes that will never leave.
    void closeIfSendFailed();
    bool isOpen() const { return handle_ != platform::InvalidPortHandle; }
    // Counts the ports opened so far: a caller that waited behind a message box tells by
    // it whether the port it was using is still the open one.
    std::uint64_t session() const { return session_; }
    // Why the last open, send, receive or measurement that failed did, for standard error:
    // the device, the call and the system's reason ("/dev/ttyUSB0: open: Permission denied").
    const std::string& failureCause() const { return failureCause_; }

    // Sends one command; true once its bytes have left within SendTimeoutMs.
    bool send(std::initializer_list<std::uint8_t> command);
    // Waits for reply bytes: polls the input queue ReceivePolls times, 1 ms apart, and
    // takes every byte waiting at the first poll that finds any (at most BufferSize).
    bool receive();
    // The bytes the last successful receive took; callers look at the first one only.
    const std::uint8_t* received() const { return rxBuffer_.data(); }
    std::uint32_t receivedCount() const { return rxCount_; }

    // One measurement: reset, SKIP ROM, CONVERT T, wait for the end of the conversion,
    // reset, SKIP ROM, READ SCRATCHPAD, read the two temperature bytes. Stops at the first
    // write or read that fails.
    Measurement measure();

private:
    platform::PortHandle openNamed(const std::string& portName);
    bool noteFailure(std::string cause);
    bool sendBytes(const std::uint8_t* bytes, std::size_t count);
    bool resetBus();
    bool addressSensor(std::uint8_t functionCommand);
    MeasurementOutcome waitForConversion();
    MeasurementOutcome readBusByte(std::uint8_t& byte);

    platform::SerialPort& port_;
    platform::PortHandle handle_ = platform::InvalidPortHandle;
    std::uint64_t session_ = 0;
    std::string device_;  // the path of the port opened last
    // A send that ran out its time leaves its bytes queued, and closing a real serial port
    // waits for them to leave, up to its closing_wait (30 s by default).
    bool outputMayBeQueued_ = false;
    std::string failureCause_;
    std::array<std::uint8_t, BufferSize> txBuffer_{};
    std::uint32_t txCount_ = 0;
    std::array<std::uint8_t, BufferSize> rxBuffer_{};
    std::uint32_t rxCount_ = 0;
};
