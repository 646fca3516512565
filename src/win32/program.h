// SPDX-License-Identifier: MIT
#pragma once
// Kelvomat on Windows from start to end: the event loop's window, both windows and the
// message loop.
#include <winsock2.h>  // before windows.h, which it includes

// Runs the program and returns its exit code, 0. A failure on the way is shown in the
// exception box.
int runProgram(HINSTANCE instance);
