// SPDX-License-Identifier: MIT
#pragma once
// The server-port box's text as a number.
#include <cstdint>
#include <optional>
#include <string_view>

// Leading spaces, then a decimal number with an optional sign within the signed 32-bit
// range, or a hexadecimal one of at most 8 significant digits after "$", "x", "X", "0x" or
// "0X" (80000000 and above are the negative numbers of the same bits). None for anything
// else.
std::optional<std::int32_t> integerFromText(std::string_view text);
