// SPDX-License-Identifier: MIT
#pragma once
// The event loop of a test program that runs no toolkit: poll() on POSIX
// (poll_event_loop.h), the platform's own message-only window on Windows
// (platform/win32/win32_event_loop.h), whose messages the tests run themselves.
#include "platform/event_loop.h"

#include <chrono>

platform::EventLoop& TestLoop();

// Runs the handlers of what is ready, waiting at most `wait` for something to be.
void RunTestLoopOnce(std::chrono::milliseconds wait);
