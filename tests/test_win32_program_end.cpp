// SPDX-License-Identifier: MIT
// How kelvomat.exe's main window ends the program: standard error is told the count of
// the lines it was not shown. The window runs on a desktop under Wine, over a fake serial
// port, in a process of its own, which its end ends.
#include "base/cause_line.h"
#include "fake_serial_port.h"
#include "platform/win32_event_loop.h"
#include "win32/control_ids.h"
#include "win32/main_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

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
