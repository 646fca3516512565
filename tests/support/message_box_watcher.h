// SPDX-License-Identifier: MIT
#pragma once
// For the Win32 window tests: a message box that the code under test shows blocks its
// caller until the box is dismissed. A watcher, made before the box opens, waits on a thread
// of its own for the first message box of this process, notes what it shows and presses
// its OK button.
//
//   MessageBoxWatcher watcher;
//   SendMessageA(window, WM_COMMAND, AboutCommandId, 0);   // shows a box and returns
//   const auto box = watcher.Seen();                       // what it showed
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <winsock2.h>  // before windows.h, which it includes

struct SeenMessageBox {
    std::string caption;  // UTF-8, as the box shows it
    std::string text;     // UTF-8
    // The system icon the box shows: "stop", "exclamation", "information", "question",
    // "other" or "none".
    std::string icon;
    std::vector<int> buttonIds;  // IDOK is 1
    bool owned = false;
};

class MessageBoxWatcher {
public:
    MessageBoxWatcher();
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    // The box, once it has been dismissed; nothing when none opened within ten seconds.
    std::optional<SeenMessageBox> Seen();

private:
    std::optional<SeenMessageBox> seen_;
    std::thread thread_;
};

// A window's text as UTF-8, read through the wide functions.
std::string WindowTextUtf8(HWND window);
