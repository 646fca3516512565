// SPDX-License-Identifier: MIT
#pragma once
// The two kinds of message box the program shows on Windows.
#include <string>

// The program's own error box: MessageBoxA without owner window, caption "Error", one OK
// button, no icon. The caller waits until it is dismissed while every window stays usable:
// the box runs the thread's messages meanwhile. The message is one of the program's own
// texts (UTF-8), shown through the wide function whatever the system's code page. The
// window that was active before the box is active again after it.
void showErrorBox(const std::string& message);

// The application's exception box: the message (already in the ANSI code page) with the
// full-stop rule applied, the program file's name as caption, the stop icon. All of the
// program's windows are disabled while it is shown; timer ticks and socket events go on.
// At most one is shown at a time (exception_box_gate.h). The window that was active before
// the box is active again after it.
void showExceptionBox(const std::string& message);

// Shows the exception being handled in the exception box: its message for an Exception,
// an empty text for another kind. For the end of every window procedure: no exception
// may unwind through the system's code that called it.
void showCurrentException();
