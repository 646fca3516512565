// SPDX-License-Identifier: MIT
#pragma once
// The two kinds of message box the program shows. Whoever shows one takes it as a
// ShowMessage, so that tests can put a recorder in its place.
#include <functional>
#include <string>

using ShowMessage = std::function<void(const std::string& message)>;

// The program's own error box: caption "Error", no icon, no owner window. The caller
// waits in a nested event loop until it is dismissed, while every window stays usable.
void showErrorBox(const std::string& message);

// The application exception box: the message with the full-stop rule applied,
// the application title as caption, the stop icon (app/exception_box_text.h). The caller
// waits until it is dismissed; meanwhile the windows that existed when it opened are
// disabled, while an error box that opens later comes on top and can be dismissed.
void showExceptionBox(const std::string& message);
