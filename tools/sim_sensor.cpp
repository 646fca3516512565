// SPDX-License-Identifier: MIT
#include "sim_sensor.h"

#include <cmath>
#include <numbers>

namespace sim {

namespace {

// Models the thermometer as a small state machine driven by bus resets, writes and reads, with the
// caller supplying the time. A reset opens a command sequence, Write moves phase_ through it, and
// Read hands out the scratchpad once it has been requested. No timer runs: a conversion stores its
// result and end time, and later calls make the result visible when that time has passed.
constexpr std::uint8_t SkipRom = 0xCC;
constexpr std::uint8_t ConvertT = 0x44;
constexpr std::uint8_t ReadScratchpad = 0xBE;
constexpr std::uint8_t IdleBus = 0xFF;

// The alarm thresholds and configuration a sensor leaves the factory with
// (TH 75 °C, TL 70 °C, 12-bit resolution), and its fixed bytes 5 to 7.
constexpr std::uint8_t AlarmHigh = 0x4B;
constexpr std::uint8_t AlarmLow = 0x46;
constexpr std::uint8_t Configuration = 0x7F;
constexpr std::uint8_t Reserved5 = 0xFF;
constexpr std::uint8_t Reserved6 = 0x0C;
constexpr std::uint8_t Reserved7 = 0x10;

constexpr double CurveMiddle = 21.0;
constexpr double CurveAmplitude = 4.0;
constexpr double CurvePeriodSeconds = 180.0;

}  // namespace

// Works from the lowest bit up, so 0x8C is the polynomial's 0x31 with its bits reversed. The
// single byte 0x01 gives 0x5E, and no bytes give 0.
std::uint8_t DallasCrc8(const std::uint8_t* data, std::size_t size)
{
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        std::uint8_t byte = data[i];
        for (int bit = 0; bit < 8; ++bit) {
            bool mix = ((crc ^ byte) & 1) != 0;
            crc = static_cast<std::uint8_t>(crc >> 1);
            if (mix)
                crc ^= 0x8C;
            byte = static_cast<std::uint8_t>(byte >> 1);
        }
    }
    return crc;
}

// 23.5 gives 376 (0x0178) and -10.125 gives -162 (0xFF5E in two's complement).
std::int16_t TemperatureRegister(double celsius) { return static_cast<std::int16_t>(std::lround(celsius * 16.0)); }

// Dropping the curve start is what makes the fixed value count, since CelsiusAt looks at the curve
// first.
void Surroundings::SetFixed(double celsius)
{
    fixedCelsius_ = celsius;
    curveStart_.reset();
}

void Surroundings::StartCurve(Clock::time_point start) { curveStart_ = start; }

double Surroundings::CelsiusAt(Clock::time_point time) const
{
    if (!curveStart_)
        return fixedCelsius_;
    double seconds = std::chrono::duration<double>(time - *curveStart_).count();
    // Starts at 21, reaches 25 after 45 s and 17 after 135 s.
    return CurveMiddle + CurveAmplitude * std::sin(2.0 * std::numbers::pi * seconds / CurvePeriodSeconds);
}

void Ds18b20::Reset() { phase_ = Phase::AwaitingRomCommand; }

void Ds18b20::Write(std::uint8_t byte, Clock::time_point now)
{
    switch (phase_) {
    case Phase::AwaitingRomCommand:
        // The bus carries this one sensor, so SKIP ROM is the only ROM command it needs.
        phase_ = byte == SkipRom ? Phase::AwaitingFunctionCommand : Phase::Idle;
        break;
    case Phase::AwaitingFunctionCommand:
        WriteFunctionCommand(byte, now);
        break;
    case Phase::Idle:
    case Phase::SendingScratchpad:
        phase_ = Phase::Idle;
        break;
    }
}

void Ds18b20::WriteFunctionCommand(std::uint8_t command, Clock::time_point now)
{
    // Set first so that CONVERT T and unknown commands both end the sequence; another command
    // needs a new reset and SKIP ROM.
    phase_ = Phase::Idle;
    if (command == ConvertT) {
        // The sensor measures when the conversion starts and shows the result at its end.
        conversion_ = Conversion{TemperatureRegister(surroundings_.CelsiusAt(now)), now + conversionTime_};
    } else if (command == ReadScratchpad) {
        FinishDueConversion(now);
        // A copy is sent, so a conversion ending between two reads cannot mix old and new bytes or
        // spoil the CRC. A due result must be taken over before copying.
        scratchpad_ = CurrentScratchpad();
        scratchpadSent_ = 0;
        phase_ = Phase::SendingScratchpad;
    }
}

std::uint8_t Ds18b20::Read(Clock::time_point now)
{
    FinishDueConversion(now);
    if (phase_ != Phase::SendingScratchpad || scratchpadSent_ == scratchpad_.size())
        return IdleBus;
    return scratchpad_[scratchpadSent_++];
}

bool Ds18b20::Converting(Clock::time_point now)
{
    FinishDueConversion(now);
    return conversion_.has_value();
}

void Ds18b20::FinishDueConversion(Clock::time_point now)
{
    // A conversion time of zero is over at once, because the end itself counts as finished.
    if (conversion_ && now >= conversion_->end) {
        temperature_ = conversion_->result;
        conversion_.reset();
    }
}

Ds18b20::Scratchpad Ds18b20::CurrentScratchpad() const
{
    // Made unsigned before it is split: -162 becomes 0xFF5E, sent as 5E then FF.
    auto bits = static_cast<std::uint16_t>(temperature_);
    Scratchpad pad{static_cast<std::uint8_t>(bits & 0xFF),
                   static_cast<std::uint8_t>(bits >> 8),
                   AlarmHigh,
                   AlarmLow,
                   Configuration,
                   Reserved5,
                   Reserved6,
                   Reserved7,
                   0};
    // Must come last, as it covers the eight bytes before it.
    pad[8] = DallasCrc8(pad.data(), 8);
    return pad;
}

}  // namespace sim
