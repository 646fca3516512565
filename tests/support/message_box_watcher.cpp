// SPDX-License-Identifier: MIT
#include "message_box_watcher.h"

#include "base/text_encoding.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Finds a message box of this process from a second thread, records what it shows and dismisses
// it. The thread started by the constructor enumerates the top-level windows again and again until
// FindBox accepts one or ten seconds have passed, then Describe walks the box's child windows and
// sorts them by class and style. The result passes to the caller through seen_, which has no lock:
// Seen joins the thread before it reads it.
std::string ClassName(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

BOOL CALLBACK FindBox(HWND window, LPARAM found)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) || ClassName(window) != "#32770")
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    // FALSE ends the enumeration, so the first match is kept.
    return FALSE;
}

// The box shows one of the shared system icons, which this process loads as the box did.
std::string IconName(HICON icon)
{
    const std::pair<LPCSTR, const char*> icons[] = {{IDI_HAND, "stop"},
                                                    {IDI_EXCLAMATION, "exclamation"},
                                                    {IDI_ASTERISK, "information"},
                                                    {IDI_QUESTION, "question"}};
    for (const auto& [id, name] : icons)
        if (icon == LoadIconA(nullptr, id))
            return name;
    return icon == nullptr ? "none" : "other";
}

SeenMessageBox Describe(HWND box)
{
    SeenMessageBox seen;
    seen.caption = WindowTextUtf8(box);
    seen.icon = "none";
    seen.owned = GetWindow(box, GW_OWNER) != nullptr;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        const std::string kind = ClassName(child);
        // The type is a number in the low style bits, not a set of flags: SS_ICON is 3 and
        // SS_RIGHT is 2, so a plain bit test would also take right-aligned text for an icon.
        if (kind == "Static" && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            seen.icon = IconName(reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0)));
        else if (kind == "Static")
            seen.text += WindowTextUtf8(child);
        else if (kind == "Button")
            seen.buttonIds.push_back(GetDlgCtrlID(child));
    }
    return seen;
}

}  // namespace

std::string WindowTextUtf8(HWND window)
{
    // One more than the length, for the terminator GetWindowTextW writes. For "OK" the buffer
    // holds 3 characters and is then cut to the 2 copied.
    std::wstring wide(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    wide.resize(static_cast<std::size_t>(GetWindowTextW(window, wide.data(), static_cast<int>(wide.size()))));
    return toUtf8(wide);
}

// The thread starts while the members are still being initialised, so seen_ must stay declared
// before thread_: the thread writes to it.
MessageBoxWatcher::MessageBoxWatcher()
    : thread_([this] {
          const auto deadline = Clock::now() + std::chrono::seconds(10);
          HWND box = nullptr;
          while (box == nullptr && Clock::now() < deadline) {
              EnumWindows(FindBox, reinterpret_cast<LPARAM>(&box));
              if (box == nullptr)
                  Sleep(10);
          }
          if (box == nullptr)
              return;
          seen_ = Describe(box);
          // Posted only after Describe, since the box and its children go away once OK is handled.
          PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      })
{
}

MessageBoxWatcher::~MessageBoxWatcher()
{
    // Destroying a joinable thread would end the program. If no box opens, this waits for what is
    // left of the ten seconds.
    if (thread_.joinable())
        thread_.join();
}

std::optional<SeenMessageBox> MessageBoxWatcher::Seen()
{
    if (thread_.joinable())
        thread_.join();
    return seen_;
}
