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
// the application title as caption, the stop icon (app/exception_box_text.h).
// Application-modal.
void showExceptionBox(const std::string& message);
