// SPDX-License-Identifier: MIT
#include "message_boxes.h"

#include "app/exception_box_gate.h"
#include "app/exception_box_text.h"
#include "text_encoding.h"

#include <windows.h>

namespace {

std::string programFileName()
{
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, length);
}

}  // namespace

void showErrorBox(const std::string& message) { MessageBoxA(nullptr, toWindows1251(message).c_str(), "Error", MB_OK); }

void showExceptionBox(const std::string& message)
{
    // The program's one exception box, like the one application object that shows it.
    static ExceptionBoxGate gate;
    gate.show(message, [](const std::string& text) {
        const std::string caption = applicationTitleFor(programFileName());
        // Task-modal without an owner: every window of the program is disabled meanwhile.
        MessageBoxA(nullptr, withFullStop(text).c_str(), caption.c_str(), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    });
}

void showCurrentException() { showExceptionBox(exceptionBoxTextOfCurrentException()); }
