// SPDX-License-Identifier: MIT
// How kelvomat.exe's main window ends the program: while the error box of a write that
// failed is open, by Exit or by its frame, the port is purged before it is closed, so that
// the system's close does not wait for the bytes still queued; standard error is told the
// count of the lines it was not shown. The window runs on a desktop under Wine, over a fake
// serial port that writes each call to standard error, in a process of its own, which its
// end ends.
#include "base/cause_line.h"
#include "fake_serial_port.h"
#include "platform/win32/win32_event_loop.h"
#include "win32/control_ids.h"
#include "win32/main_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(Win32ProgramEndTest, EndingWhileAFailedWritesBoxIsOpenPurgesThePortBeforeItIsClosed)
{
    const struct {
        const char* how;
        UINT message;
        WPARAM wParam;
    } ends[] = {
        {"Exit", WM_COMMAND, ExitCommandId},
        {"the frame", WM_CLOSE, 0},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.how);
        EXPECT_EXIT(
            {
                FakeSerialPort port;
                port.failingWrite = 0;  // the setup command's
                std::string calls;
                port.onCall = [&calls](const std::string& call) {
                    calls += (calls.empty() ? "" : ", ") + call;
                    std::fprintf(stderr, "serial port: %s\n", calls.c_str());
                };
                platform::Win32EventLoop loop;
                MainWindow window(GetModuleHandleA(nullptr), port, loop);
                // Handled by the message loop of the error box, while the box is open.
                PostMessageA(window.handle(), end.message, end.wParam, 0);
                SendMessageA(window.handle(), WM_COMMAND, ConnectButtonId, 0);
                std::_Exit(3);  // the end did not come
            },
            ::testing::ExitedWithCode(0), "write 0A 08 03, purge, close 7\n$");
    }
}

// Lines that standard error was not shown in a burst are counted; the program's end tells
// the count that no later line will.
TEST(Win32ProgramEndTest, TheEndOfTheProgramTellsHowManyLinesStandardErrorWasNotShown)
{
    EXPECT_EXIT(
        {
            FakeSerialPort port;
            platform::Win32EventLoop loop;
            MainWindow window(GetModuleHandleA(nullptr), port, loop);
            for (int failure = 1; failure <= CauseLineBound::BurstLines + 2; ++failure)
                writeCauseLine("failure " + std::to_string(failure));
            SendMessageA(window.handle(), WM_CLOSE, 0, 0);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "kelvomat: failure 10\nkelvomat: 2 more lines not shown\n$");
}

}  // namespace
