// SPDX-License-Identifier: MIT
#include "message_boxes.h"

#include "app/box_texts.h"
#include "app/exception_box_gate.h"
#include "app/exception_box_text.h"
#include "base/text_encoding.h"

#include <windows.h>

namespace {

std::string programFileName()
{
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, length);
}

// The window that was active before a box is active again once the box has closed. The
// system activates another window itself as the box goes, but only one that is enabled
// then: after the task-modal exception box, whose windows are enabled again only after it
// has gone, none (nor, under Wine without a window manager, after an error box).
class ActiveAgainAfterBox {
public:
    ActiveAgainAfterBox() : before_(GetActiveWindow()) {}
    ~ActiveAgainAfterBox()
    {
        if (GetActiveWindow() == nullptr && IsWindow(before_) && IsWindowVisible(before_) && IsWindowEnabled(before_))
            SetActiveWindow(before_);
    }
    ActiveAgainAfterBox(const ActiveAgainAfterBox&) = delete;
    ActiveAgainAfterBox& operator=(const ActiveAgainAfterBox&) = delete;

private:
    HWND before_;
};

}  // namespace

// Through the wide function: the Russian message reads right whatever the code page.
void showErrorBox(const std::string& message)
{
    const ActiveAgainAfterBox activeAgain;
    MessageBoxW(nullptr, toWide(message, CP_UTF8).c_str(), toWide(ErrorBoxCaption, CP_UTF8).c_str(), MB_OK);
}

void showExceptionBox(const std::string& message)
{
    // The program's one exception box, like the one application object that shows it.
    static ExceptionBoxGate gate;
    gate.show(message, [](const std::string& text) {
        const ActiveAgainAfterBox activeAgain;
        const std::string caption = applicationTitleFor(programFileName());
        // Task-modal without an owner: every window of the program is disabled meanwhile.
        MessageBoxA(nullptr, withFullStop(text).c_str(), caption.c_str(), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    });
}

void showCurrentException() { showExceptionBox(exceptionBoxTextOfCurrentException()); }
