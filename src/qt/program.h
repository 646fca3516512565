// SPDX-License-Identifier: MIT
#pragma once
// The program from start to end: the application object, both windows and the message
// loop.
#include <functional>

// Runs Kelvomat and returns its exit code, 0. A failure on the way, the message loop's
// included, is shown in the exception box while the application object still exists.
// Tests pass afterMainWindowBuilt to make start-up fail at that point.
int runProgram(int& argc, char** argv, const std::function<void()>& afterMainWindowBuilt = {});
