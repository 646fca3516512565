// SPDX-License-Identifier: MIT
#include "program.h"

#include "about_box.h"
#include "com_apartment.h"
#include "main_window.h"
#include "message_boxes.h"
#include "platform/serial_port.h"
#include "platform/win32/win32_event_loop.h"

namespace {

// Every message goes through the keyboard handling of the window it is for: Tab, the
// arrows, Space and Enter on buttons, as in a dialog.
void runMessageLoop(HWND mainWindow, HWND aboutBox)
{
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageA(mainWindow, &message) || IsDialogMessageA(aboutBox, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

int runProgram(HINSTANCE instance)
{
    // Before the About box's links can call the shell.
    const ComApartment com;
    try {
        // A failure that escapes a timer's or a socket's handler goes to the exception box too.
        platform::Win32EventLoop eventLoop(showCurrentException);
        MainWindow mainWindow(instance, platform::systemSerialPort(), eventLoop);
        AboutBox aboutBox(instance, mainWindow.handle());
        mainWindow.setAboutRequested([&aboutBox] { aboutBox.showAndRaise(); });
        mainWindow.show();
        runMessageLoop(mainWindow.handle(), aboutBox.handle());
    } catch (...) {
        showCurrentException();
    }
    return 0;
}
