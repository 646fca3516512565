#pragma once
#include <cstdint>
#include <string>

// The reading as text: the sensor's 16-bit two's-complement value in sixteenths of a
// degree, in fixed point with four decimals ("%3.4f"), the given decimal separator,
// ASCII digits and a minus sign only below zero.
std::string FormatReading(std::uint8_t tempLsb, std::uint8_t tempMsb, char decimalSeparator);
