// SPDX-License-Identifier: MIT
#pragma once
// The reading as the window shows it and the status server serves it.
#include <cstdint>
#include <string>
#include <string_view>

// The reading while there is none: before the first measurement and after a disconnect.
inline constexpr const char* NoDataText = "No Data";

// The reading as text: the sensor's 16-bit two's-complement value in sixteenths of a
// degree, in fixed point with four decimals ("%3.4f"), the given decimal separator,
// ASCII digits and a minus sign only below zero.
std::string formatReading(std::uint8_t tempLsb, std::uint8_t tempMsb, char decimalSeparator);

// The separator of the user's regional settings as the reading can use it: their one
// character when it is 7-bit ASCII, else the point ("٫" or a two-character separator cannot
// go into the 8-bit reading text).
char readingSeparatorFrom(std::string_view regionalSeparator);
