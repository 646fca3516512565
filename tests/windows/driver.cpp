// SPDX-License-Identifier: MIT
// kelvomat-test-driver: reads, for the end-to-end tests under Wine, what a user of the
// running kelvomat.exe sees, and clicks and types as a user would. It runs in the same
// Wine prefix as the program, one command a line on standard input, one answer a line on
// standard output: "ok" with "key=value" words, or "error <reason>". Texts travel as hex
// of their UTF-8 bytes, read through the wide functions, so that they read the same
// whatever the system's code page. It says "ready" first, once it has noted the main windows
// of programs that were there before it.
//
//   attach MS                      waits up to MS ms for the main window of a program
//                                  started after the driver to be shown
//   window main|about              the window: caption, place, client size, state, whether
//                                  it is the foreground and the program's active window
//   control main|about ID          one control: class, text, state, place, font and the
//                                  size of its text in that font, and how far its letters
//                                  reach when drawn
//   focus                          the window and control that have the keyboard focus
//   boxes                          how many message boxes of the program are open
//   box N                          the N-th open message box: caption, text, icon, the ids
//                                  of its buttons, owner
//   click main|about ID            presses a button (posted: the click may open a box)
//   type main|about ID HEX         replaces the text of an edit or combo box, one
//                                  WM_CHAR per byte (in the ANSI code page), as typing does
//   pixels main|about ID           a digest of what the screen shows in the control's place
//   repaint main|about             paints the window and its controls afresh
//   codepage                       the program's ANSI code page
//   hold-exit                      holds the program, once it ends, until release-exit
//   exit-held                      whether the program is being held at its end
//   release-exit                   lets the held program end
//   decimal-separator C            sets the user's decimal separator and tells every
//                                  window, as a change of the regional settings does
//   quit
#include "hex_text.h"
#include "probe.h"
#include "base/text_encoding.h"
#include "win32/control_ids.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr UINT MessageTimeoutMs = 5000;

struct Program {
    HWND mainWindow = nullptr;
    DWORD processId = 0;
    DWORD threadId = 0;
};

// The probe inside the program (probe.h): what only the program's own process can read.
class Probe {
public:
    Probe()
        : mapping_(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(ProbeMemory),
                                      ProbeMemoryName)),
          memory_(static_cast<ProbeMemory*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(ProbeMemory)))),
          message_(RegisterWindowMessageA(ProbeMessageName))
    {
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Hooks the program's thread; the system loads the probe into the program for it.
    bool attach(DWORD threadId)
    {
        HMODULE module = LoadLibraryA("kelvomat-test-probe.dll");
        FARPROC procedure = module != nullptr ? GetProcAddress(module, ProbeHookName) : nullptr;
        // Through void (*)(), the cast that says the type is known.
        auto hook = reinterpret_cast<HOOKPROC>(reinterpret_cast<void (*)()>(procedure));
        hook_ = hook != nullptr ? SetWindowsHookExA(WH_CALLWNDPROC, hook, module, threadId) : nullptr;
        return memory_ != nullptr && hook_ != nullptr;
    }

    // The probe's answer about the window, or nullptr when it had none.
    const ProbeMemory* ask(HWND window, ProbeRequest request, LPARAM argument = 0)
    {
        memory_->answered = FALSE;
        SendMessageTimeoutA(window, message_, request, argument, SMTO_ABORTIFHUNG, MessageTimeoutMs, nullptr);
        return memory_->answered ? memory_ : nullptr;
    }

    // The memory itself, for what the probe tells without being asked: a held end.
    ProbeMemory& memory() { return *memory_; }

private:
    HANDLE mapping_;
    ProbeMemory* memory_;
    UINT message_;
    HHOOK hook_ = nullptr;
};

std::string className(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// WM_GETTEXT, which GetWindowText does not send to another process's controls; the wide
// one, which gives the letters the window shows whatever the code page.
std::string windowText(HWND window)
{
    DWORD_PTR length = 0;
    SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, MessageTimeoutMs, &length);
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                        MessageTimeoutMs, &copied);
    text.resize(copied);
    return toUtf8(text);
}

// The window's frame in the coordinates of its parent's client area, or of the screen.
RECT placeIn(HWND window, HWND parent)
{
    RECT frame{};
    GetWindowRect(window, &frame);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&frame), 2);
    return frame;
}

std::string placeWords(const char* prefix, RECT frame)
{
    std::ostringstream words;
    words << prefix << "left=" << frame.left << ' ' << prefix << "top=" << frame.top << ' ' << prefix
          << "width=" << frame.right - frame.left << ' ' << prefix << "height=" << frame.bottom - frame.top;
    return words.str();
}

// A font belongs to the process that made it: the probe reads it inside the program.
std::string fontWords(Probe& probe, HWND control)
{
    const ProbeMemory* answer = probe.ask(control, DescribeFont);
    if (answer == nullptr)
        return "font= fontheight=0 charset=0 underline=0 textwidth=0 textheight=0 drawnwidth=0";
    std::ostringstream words;
    words << "font=" << hexOf(answer->font.lfFaceName) << " fontheight=" << answer->font.lfHeight
          << " charset=" << int(answer->font.lfCharSet) << " underline=" << (answer->font.lfUnderline ? 1 : 0)
          << " textwidth=" << answer->textExtent.cx << " textheight=" << answer->textExtent.cy
          << " drawnwidth=" << answer->drawnWidth;
    return words.str();
}

// The active window of the program's thread: the one whose caption is drawn active.
bool isActiveIn(DWORD threadId, HWND window)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(threadId, &info) && info.hwndActive == window;
}

std::vector<HWND> mainWindows()
{
    std::vector<HWND> windows;
    for (HWND window = FindWindowExA(nullptr, nullptr, MainWindowClassName, nullptr); window != nullptr;
         window = FindWindowExA(nullptr, window, MainWindowClassName, nullptr))
        windows.push_back(window);
    return windows;
}

class Driver {
public:
    std::string execute(const std::string& line);

private:
    std::string attach(std::istream& arguments);
    std::string describeWindow(std::istream& arguments);
    std::string describeControl(std::istream& arguments);
    std::string describeFocus();
    std::string countBoxes();
    std::string describeBox(std::istream& arguments);
    std::string click(std::istream& arguments);
    std::string type(std::istream& arguments);
    std::string setDecimalSeparator(std::istream& arguments);
    std::string pixels(std::istream& arguments);
    std::string repaint(std::istream& arguments);
    std::string codePage();
    std::string holdExit();
    std::string exitHeld();
    std::string releaseExit();

    HWND aboutBox() const;
    bool isActive(HWND window) const { return isActiveIn(program_.threadId, window); }
    HWND windowNamed(const std::string& name) const;
    HWND controlOf(const std::string& windowName, int id) const;
    std::string nameOf(HWND topLevel) const;
    std::vector<HWND> openBoxes() const;

    const std::vector<HWND> before_ = mainWindows();
    Program program_;
    Probe probe_;
};

std::string Driver::execute(const std::string& line)
{
    std::istringstream arguments(line);
    std::string command;
    arguments >> command;
    if (command == "attach")
        return attach(arguments);
    if (program_.mainWindow == nullptr)
        return "error not attached";
    if (command == "window")
        return describeWindow(arguments);
    if (command == "control")
        return describeControl(arguments);
    if (command == "focus")
        return describeFocus();
    if (command == "boxes")
        return countBoxes();
    if (command == "box")
        return describeBox(arguments);
    if (command == "click")
        return click(arguments);
    if (command == "type")
        return type(arguments);
    if (command == "decimal-separator")
        return setDecimalSeparator(arguments);
    if (command == "pixels")
        return pixels(arguments);
    if (command == "repaint")
        return repaint(arguments);
    if (command == "codepage")
        return codePage();
    if (command == "hold-exit")
        return holdExit();
    if (command == "exit-held")
        return exitHeld();
    if (command == "release-exit")
        return releaseExit();
    return "error unknown command: " + command;
}

// The program is started after the driver: a main window that was there before belongs to
// a program that is ending. FindWindow sees a window while it is being created: only a
// shown one counts.
std::string Driver::attach(std::istream& arguments)
{
    DWORD patienceMs = 0;
    arguments >> patienceMs;
    const DWORD start = GetTickCount();
    for (;;) {
        for (HWND window : mainWindows()) {
            if (std::find(before_.begin(), before_.end(), window) != before_.end() || !IsWindowVisible(window))
                continue;
            program_.mainWindow = window;
            program_.threadId = GetWindowThreadProcessId(window, &program_.processId);
            if (!probe_.attach(program_.threadId))
                return "error cannot hook the program: " + std::to_string(GetLastError());
            return "ok pid=" + std::to_string(program_.processId);
        }
        if (GetTickCount() - start > patienceMs)
            return "error no main window";
        Sleep(10);
    }
}

HWND Driver::aboutBox() const
{
    for (HWND window = FindWindowExA(nullptr, nullptr, AboutBoxClassName, nullptr); window != nullptr;
         window = FindWindowExA(nullptr, window, AboutBoxClassName, nullptr)) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        if (processId == program_.processId)
            return window;
    }
    return nullptr;
}

HWND Driver::windowNamed(const std::string& name) const
{
    if (name == "main")
        return program_.mainWindow;
    if (name == "about")
        return aboutBox();
    return nullptr;
}

// The control with the id in the window of that name, or nullptr.
HWND Driver::controlOf(const std::string& windowName, int id) const
{
    HWND window = windowNamed(windowName);
    return window != nullptr ? GetDlgItem(window, id) : nullptr;
}

std::string Driver::nameOf(HWND topLevel) const
{
    if (topLevel == program_.mainWindow)
        return "main";
    if (topLevel == aboutBox())
        return "about";
    if (className(topLevel) == "#32770")
        return "box";
    return "other";
}

std::string Driver::describeWindow(std::istream& arguments)
{
    std::string name;
    arguments >> name;
    HWND window = windowNamed(name);
    if (window == nullptr)
        return "error no window " + name;
    RECT client{};
    GetClientRect(window, &client);
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    std::ostringstream words;
    words << "ok caption=" << hexOf(windowText(window)) << " visible=" << (IsWindowVisible(window) ? 1 : 0)
          << " enabled=" << (IsWindowEnabled(window) ? 1 : 0) << ' ' << placeWords("", placeIn(window, nullptr))
          << " clientwidth=" << client.right << " clientheight=" << client.bottom
          << " sysmenu=" << ((style & WS_SYSMENU) ? 1 : 0) << " sizable=" << ((style & WS_THICKFRAME) ? 1 : 0)
          << " foreground=" << (GetForegroundWindow() == window ? 1 : 0) << " active=" << (isActive(window) ? 1 : 0);
    return words.str();
}

std::string Driver::describeControl(std::istream& arguments)
{
    std::string name;
    int id = 0;
    arguments >> name >> id;
    HWND control = controlOf(name, id);
    if (control == nullptr)
        return "error no control " + std::to_string(id) + " in " + name;
    const LONG style = GetWindowLongA(control, GWL_STYLE);
    std::ostringstream words;
    words << "ok class=" << className(control) << " text=" << hexOf(windowText(control))
          << " enabled=" << (IsWindowEnabled(control) ? 1 : 0) << " visible=" << (IsWindowVisible(control) ? 1 : 0)
          << " readonly=" << ((style & ES_READONLY) ? 1 : 0) << ' '
          << placeWords("", placeIn(control, GetParent(control))) << ' '
          << placeWords("screen", placeIn(control, nullptr)) << ' ' << fontWords(probe_, control);
    return words.str();
}

// The focus of the program's one thread: a control's id, or the window itself (id 0).
std::string Driver::describeFocus()
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(program_.threadId, &info) || info.hwndFocus == nullptr)
        return "ok window=none id=0";
    HWND topLevel = GetAncestor(info.hwndFocus, GA_ROOT);
    // The edit field inside the port name's combo box stands for the box.
    HWND control = info.hwndFocus;
    while (control != topLevel && GetParent(control) != topLevel)
        control = GetParent(control);
    const int id = control == topLevel ? 0 : GetDlgCtrlID(control);
    return "ok window=" + nameOf(topLevel) + " id=" + std::to_string(id);
}

struct BoxSearch {
    DWORD processId;
    std::vector<HWND> boxes;
};

BOOL CALLBACK collectBox(HWND window, LPARAM lParam)
{
    auto& search = *reinterpret_cast<BoxSearch*>(lParam);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == search.processId && IsWindowVisible(window) && className(window) == "#32770")
        search.boxes.push_back(window);
    return TRUE;
}

std::vector<HWND> Driver::openBoxes() const
{
    BoxSearch search{program_.processId, {}};
    EnumWindows(collectBox, reinterpret_cast<LPARAM>(&search));
    return search.boxes;
}

std::string Driver::countBoxes() { return "ok count=" + std::to_string(openBoxes().size()); }

// A message box holds its text in one static control and its icon, when it has one, in
// another, which the probe names; its buttons are listed by their ids (IDOK is 1): their
// texts are in the user's language.
std::string Driver::describeBox(std::istream& arguments)
{
    std::size_t index = 0;
    arguments >> index;
    const auto boxes = openBoxes();
    if (index >= boxes.size())
        return "error no box " + std::to_string(index);
    HWND box = boxes[index];
    std::string text;
    std::string icon = "none";
    std::string buttons;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::string kind = className(child);
        if (!IsWindowVisible(child))
            continue;
        if (kind == "Static" && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            const ProbeMemory* answer = probe_.ask(child, DescribeIcon);
            icon = answer != nullptr ? answer->iconName : "unknown";
        } else if (kind == "Static") {
            text += windowText(child);
        } else if (kind == "Button") {
            buttons += (buttons.empty() ? "" : ",") + std::to_string(GetDlgCtrlID(child));
        }
    }
    std::ostringstream words;
    words << "ok caption=" << hexOf(windowText(box)) << " text=" << hexOf(text) << " icon=" << icon
          << " buttons=" << buttons << " owned=" << (GetWindow(box, GW_OWNER) != nullptr ? 1 : 0)
          << " mainenabled=" << (IsWindowEnabled(program_.mainWindow) ? 1 : 0);
    return words.str();
}

std::string Driver::click(std::istream& arguments)
{
    std::string name;
    int id = 0;
    arguments >> name >> id;
    HWND button = controlOf(name, id);
    if (button == nullptr)
        return "error no button " + std::to_string(id) + " in " + name;
    PostMessageA(button, BM_CLICK, 0, 0);
    return "ok";
}

// Sent, not posted: typing opens no box, and the text is complete when the answer comes.
std::string Driver::type(std::istream& arguments)
{
    std::string name;
    int id = 0;
    std::string text;
    arguments >> name >> id >> text;
    const auto bytes = bytesOfHex(text);
    if (!bytes)
        return "error not hex: " + text;
    HWND control = controlOf(name, id);
    if (control == nullptr)
        return "error no control " + std::to_string(id) + " in " + name;
    // A combo box takes the keys in its edit field.
    if (HWND field = FindWindowExA(control, nullptr, "Edit", nullptr); field != nullptr)
        control = field;
    SendMessageTimeoutA(control, EM_SETSEL, 0, -1, SMTO_ABORTIFHUNG, MessageTimeoutMs, nullptr);
    for (unsigned char byte : *bytes)
        SendMessageTimeoutA(control, WM_CHAR, byte, 1, SMTO_ABORTIFHUNG, MessageTimeoutMs, nullptr);
    return "ok";
}

// Windows hands a change of the regional settings to every process at once; Wine keeps a
// copy in each process, read at its start, so the probe makes the change inside the program.
std::string Driver::setDecimalSeparator(std::istream& arguments)
{
    std::string separator;
    arguments >> separator;
    if (separator.size() != 1 || probe_.ask(program_.mainWindow, SetDecimalSeparator, separator[0]) == nullptr)
        return "error cannot set the decimal separator";
    SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("intl"), SMTO_ABORTIFHUNG,
                        MessageTimeoutMs, nullptr);
    return "ok";
}

// The screen's pixels where the control is, as a digest and a count of the dark ones.
std::string Driver::pixels(std::istream& arguments)
{
    std::string name;
    int id = 0;
    arguments >> name >> id;
    HWND control = controlOf(name, id);
    if (control == nullptr)
        return "error no control " + std::to_string(id) + " in " + name;
    const RECT place = placeIn(control, nullptr);
    const LONG width = place.right - place.left;
    const LONG height = place.bottom - place.top;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC copy = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(copy, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(copy, bitmap);
    const BOOL copied = BitBlt(copy, 0, 0, width, height, screen, place.left, place.top, SRCCOPY);
    GdiFlush();
    std::uint64_t digest = 14695981039346656037ull;
    long dark = 0;
    for (LONG at = 0; copied && at < width * height; ++at) {
        const DWORD pixel = static_cast<const DWORD*>(bits)[at] & 0xFFFFFF;
        digest = (digest ^ pixel) * 1099511628211ull;
        dark += (GetRValue(pixel) + GetGValue(pixel) + GetBValue(pixel)) < 3 * 128 ? 1 : 0;
    }
    DeleteDC(copy);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    if (!copied)
        return "error cannot read the screen";
    std::ostringstream words;
    words << "ok digest=" << std::hex << digest << std::dec << " dark=" << dark;
    return words.str();
}

std::string Driver::repaint(std::istream& arguments)
{
    std::string name;
    arguments >> name;
    HWND window = windowNamed(name);
    if (window == nullptr || probe_.ask(window, Repaint) == nullptr)
        return "error cannot repaint " + name;
    return "ok";
}

std::string Driver::codePage()
{
    const ProbeMemory* answer = probe_.ask(program_.mainWindow, DescribeCodePage);
    if (answer == nullptr)
        return "error the probe did not answer";
    return "ok codepage=" + std::to_string(answer->codePage);
}

std::string Driver::holdExit()
{
    if (probe_.ask(program_.mainWindow, HoldAtExit) == nullptr)
        return "error the probe did not answer";
    return "ok";
}

std::string Driver::exitHeld() { return std::string("ok held=") + (probe_.memory().held ? "1" : "0"); }

std::string Driver::releaseExit()
{
    probe_.memory().released = TRUE;
    return "ok";
}

}  // namespace

int main()
{
    // Lines end in LF alone, as the test on the Linux side reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    Driver driver;
    // The main windows there are now belong to programs started before the driver.
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "quit")
            break;
        std::cout << driver.execute(line) << std::endl;
    }
    return 0;
}
