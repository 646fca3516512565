// SPDX-License-Identifier: MIT
#pragma once
// The gateway's end of the serial line: splits the received bytes into commands,
// drives the sensor on its 1-Wire bus, and decides what goes back, faults included.
#include "sim_options.h"
#include "sim_sensor.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The command bytes as the gateway's firmware knows them. The simulator keeps a copy of
// its own rather than including the program's: it plays the device at the other end of
// the line, and a mistake in the program's bytes must show up as a misunderstanding on the
// line, not vanish because both sides changed together.
inline constexpr std::uint8_t SetupCommand = 0x0A;
inline constexpr std::uint8_t BusResetCommand = 0x60;
inline constexpr std::uint8_t WriteByteCommand = 0x61;
inline constexpr std::uint8_t ReadByteCommand = 0x62;
inline constexpr std::uint8_t PollStatusCommand = 0x64;

inline constexpr std::uint8_t ConversionFinished = 0x8F;
inline constexpr std::uint8_t ConversionRunning = 0x0F;
// The byte of the extra-bytes and stray-after-reset faults. It is the poll answer
// "finished", so a program that looks at the wrong byte ends its conversion wait early.
inline constexpr std::uint8_t MisleadingByte = ConversionFinished;

// What the gateway does about one received byte.
struct Response {
    std::vector<std::uint8_t> bytes;  // to send back on the line
    bool hangUp = false;              // hang up instead of handling the byte
};

using Log = std::function<void(const std::string&)>;

class Gateway {
public:
    // The faults are read at every byte, so changes to them take effect at once.
    Gateway(Ds18b20& sensor, const Faults& faults, Log log) : sensor_(sensor), faults_(faults), log_(std::move(log)) {}

    Response Receive(std::uint8_t byte, Clock::time_point now);

private:
    enum class Awaiting { Command, SetupOperand, SecondSetupOperand, WriteOperand };

    Response BeginCommand(std::uint8_t command, Clock::time_point now);
    Response Answer(std::uint8_t byte) const;
    Response Unasked(std::uint8_t byte) const;

    Ds18b20& sensor_;
    const Faults& faults_;
    Log log_;
    Awaiting awaiting_ = Awaiting::Command;
    std::uint8_t firstSetupOperand_ = 0;
    std::uint64_t commandsBegun_ = 0;
};

// "0A 08 03": bytes as two-digit upper-case hex, separated by spaces.
std::string HexBytes(const std::vector<std::uint8_t>& bytes);
// The reverse of HexBytes; nullopt unless every word is one or two hex digits.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text);

}  // namespace sim
