// SPDX-License-Identifier: MIT
#pragma once
// What travels on the serial line between the program and the gateway: its commands,
// which are their bytes alone without any framing, and the DS18B20 commands that go to
// the sensor through it as operands of WriteByte.
#include <cstdint>

namespace GatewayCommand {
inline constexpr std::uint8_t Setup[] = {0x0A, 0x08, 0x03};  // once, right after the port opens
inline constexpr std::uint8_t BusReset = 0x60;
inline constexpr std::uint8_t WriteByte = 0x61;   // followed by the byte for the 1-Wire bus
inline constexpr std::uint8_t ReadByte = 0x62;    // answered by the byte read from the bus
inline constexpr std::uint8_t PollStatus = 0x64;  // answered by ConversionDone once the sensor is done
}  // namespace GatewayCommand

inline constexpr std::uint8_t ConversionDone = 0x8F;

namespace Ds18b20Command {
inline constexpr std::uint8_t SkipRom = 0xCC;         // the bus carries this one sensor
inline constexpr std::uint8_t ConvertT = 0x44;        // start a temperature conversion
inline constexpr std::uint8_t ReadScratchpad = 0xBE;  // the sensor then sends byte 0 first
}  // namespace Ds18b20Command
