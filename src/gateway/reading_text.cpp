// SPDX-License-Identifier: MIT
#include "reading_text.h"

#include <cstdlib>

std::string formatReading(std::uint8_t tempLsb, std::uint8_t tempMsb, char decimalSeparator)
{
    const auto sixteenths = static_cast<std::int16_t>(static_cast<std::uint16_t>(tempMsb << 8 | tempLsb));
    // Every value is a multiple of 1/16 = 0.0625, so four decimals are exact and the
    // text can be built from integers without any rounding.
    const int magnitude = std::abs(static_cast<int>(sixteenths));
    const int fraction = (magnitude % 16) * 625;
    std::string text = sixteenths < 0 ? "-" : "";
    text += std::to_string(magnitude / 16);
    text += decimalSeparator;
    const std::string decimals = std::to_string(fraction);
    text += std::string(4 - decimals.size(), '0') + decimals;
    return text;
}

char readingSeparatorFrom(std::string_view regionalSeparator)
{
    if (regionalSeparator.size() == 1 && static_cast<unsigned char>(regionalSeparator.front()) < 0x80)
        return regionalSeparator.front();
    return '.';
}
