// SPDX-License-Identifier: MIT
#pragma once
// The DS18B20 thermometer behind the simulated gateway, as the 1-Wire bus sees it:
// resets, written bytes and read bytes, with the scratchpad that a real sensor sends.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace sim {

using Clock = std::chrono::steady_clock;

// The CRC-8 of 1-Wire devices (x^8 + x^5 + x^4 + 1), as the sensor appends to its scratchpad.
std::uint8_t DallasCrc8(const std::uint8_t* data, std::size_t size);

// What the sensor's 16-bit temperature register can carry, in degrees Celsius.
inline constexpr double LowestCelsius = -2048.0;
inline constexpr double HighestCelsius = 2047.9375;

// Degrees Celsius -> the register value in sixteenths of a degree, rounded to the
// nearest sixteenth. The value must lie within LowestCelsius..HighestCelsius.
std::int16_t TemperatureRegister(double celsius);

// The temperature around the sensor: fixed, or a slow sine around 21 °C for demos.
class Surroundings {
public:
    explicit Surroundings(double celsius) : fixedCelsius_(celsius) {}
    void SetFixed(double celsius);
    void StartCurve(Clock::time_point start);
    double CelsiusAt(Clock::time_point time) const;

private:
    double fixedCelsius_;
    std::optional<Clock::time_point> curveStart_;
};

class Ds18b20 {
public:
    Ds18b20(const Surroundings& surroundings, Clock::duration conversionTime)
        : surroundings_(surroundings), conversionTime_(conversionTime)
    {
    }

    // A reset pulse: the sensor waits for a ROM command. A running conversion goes on.
    void Reset();
    void Write(std::uint8_t byte, Clock::time_point now);
    // The next byte the sensor sends; 0xFF, an idle bus, when it has nothing to send.
    std::uint8_t Read(Clock::time_point now);
    bool Converting(Clock::time_point now);

private:
    enum class Phase { Idle, AwaitingRomCommand, AwaitingFunctionCommand, SendingScratchpad };
    using Scratchpad = std::array<std::uint8_t, 9>;

    struct Conversion {
        std::int16_t result;
        Clock::time_point end;
    };

    void WriteFunctionCommand(std::uint8_t command, Clock::time_point now);
    void FinishDueConversion(Clock::time_point now);
    Scratchpad CurrentScratchpad() const;

    const Surroundings& surroundings_;
    Clock::duration conversionTime_;
    Phase phase_ = Phase::Idle;
    // 85 °C is the value a sensor holds from power-up until its first conversion.
    std::int16_t temperature_ = 85 * 16;
    std::optional<Conversion> conversion_;
    Scratchpad scratchpad_{};
    std::size_t scratchpadSent_ = 0;
};

}  // namespace sim
