// SPDX-License-Identifier: MIT
#include "test_loop.h"

#include "platform/win32/win32_event_loop.h"

namespace {

platform::Win32EventLoop& win32TestLoop()
{
    // Built at the first call, so both functions below share one loop, whichever is called first.
    static platform::Win32EventLoop loop;
    return loop;
}

}  // namespace

platform::EventLoop& TestLoop() { return win32TestLoop(); }

void RunTestLoopOnce(std::chrono::milliseconds wait) { win32TestLoop().runOnce(wait); }
