// SPDX-License-Identifier: MIT
#pragma once
// The one line on standard error that goes with every failure the user sees, so that the
// reason behind a box can be found afterwards (a desktop session keeps a program's
// standard error in its journal):
//   kelvomat: /dev/ttyUSB0: open: Permission denied
#include <string_view>

void writeCauseLine(std::string_view cause);
