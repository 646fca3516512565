// SPDX-License-Identifier: MIT
// Kelvomat for Windows: reads a DS18B20 thermometer through the gateway, shows the
// temperature and publishes it over HTTP.
#include "program.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return runProgram(instance); }
