// SPDX-License-Identifier: MIT
#include "main_window.h"

#include "base/cause_line.h"
#include "base/text_encoding.h"
#include "control_ids.h"
#include "gateway/reading_text.h"
#include "message_boxes.h"
#include "window_parts.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Without WS_CLIPCHILDREN: a group frame leaves its inside to the window beneath it.
constexpr DWORD WindowStyle = WS_OVERLAPPEDWINDOW;
constexpr SIZE ClientArea = {MainWindowClientWidth, MainWindowClientHeight};

// The port and the sockets go with the process and nothing is saved, so there is nothing to
// tear down; a handler still waiting behind a box must not run its clean-up. Standard error
// still gets the count of the lines it was not shown.
[[noreturn]] void endProgramNow()
{
    flushCauseLines();
    std::fflush(nullptr);
    ExitProcess(0);
}

char userDecimalSeparator()
{
    char separator[8] = {};
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator);
    return readingSeparatorFrom(separator);
}

std::string windowText(HWND control)
{
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(control)) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

HMENU createMenuBar()
{
    HMENU fileMenu = CreatePopupMenu();
    AppendMenuA(fileMenu, MF_STRING, ExitCommandId, "E&xit");
    HMENU helpMenu = CreatePopupMenu();
    AppendMenuA(helpMenu, MF_STRING, AboutCommandId, "&About");
    HMENU menuBar = CreateMenu();
    AppendMenuA(menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(fileMenu), "&File");
    AppendMenuA(menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(helpMenu), "&Help");
    return menuBar;
}

int windowHeight(HWND window)
{
    RECT frame{};
    GetWindowRect(window, &frame);
    return frame.bottom - frame.top;
}

// The closed combo box as high as asked: its own field grows or shrinks by what the box's
// border leaves over. Wine makes the field two pixels higher than asked, so the height is
// measured again and what is left over is taken off once more.
void holdClosedHeight(HWND comboBox, int height)
{
    const auto field =
        SendMessageA(comboBox, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0) + height - windowHeight(comboBox);
    SendMessageA(comboBox, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
    if (const int excess = windowHeight(comboBox) - height; excess != 0)
        SendMessageA(comboBox, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field - excess);
}

bool isPushButton(HWND control)
{
    char className[16] = {};
    GetClassNameA(control, className, sizeof className);
    return lstrcmpiA(className, "Button") == 0 &&
           (GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK) <= BS_DEFPUSHBUTTON;
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance, platform::SerialPort& serialPort, platform::EventLoop& eventLoop)
    : instance_(instance), decimalSeparator_(userDecimalSeparator()), presenter_(*this, serialPort, eventLoop)
{
    window_ = createObjectWindow(this, instance_, MainWindowClassName, MainWindowCaption, WindowStyle, 0, ClientArea,
                                 nullptr, createMenuBar(), "the main window");
    font_ = createSansSerifFont(WindowFontPixelHeight);
    readingFont_ = createSansSerifFont(ReadingFontPixelHeight);
    createControls();
    focusOnActivation_ = connectButton_;
    showControlStates(presenter_.controlStates());
    showReading(presenter_.readingText());
}

MainWindow::~MainWindow()
{
    if (window_ != nullptr) {
        SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    DeleteObject(font_);
    DeleteObject(readingFont_);
}

void MainWindow::show()
{
    centreOnScreen(window_);
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
}

void MainWindow::createControls()
{
    ::createControls(window_, MainWindowLayout, controlIdOf, {font_, nullptr});
    connectButton_ = GetDlgItem(window_, ConnectButtonId);
    disconnectButton_ = GetDlgItem(window_, DisconnectButtonId);
    portNameBox_ = GetDlgItem(window_, PortNameBoxId);
    serverPortEdit_ = GetDlgItem(window_, ServerPortEditId);
    startButton_ = GetDlgItem(window_, StartButtonId);
    stopButton_ = GetDlgItem(window_, StopButtonId);
    readingLabel_ = GetDlgItem(window_, ReadingLabelId);
    SendMessageA(readingLabel_, WM_SETFONT, reinterpret_cast<WPARAM>(readingFont_), FALSE);

    SendMessageA(serverPortEdit_, EM_LIMITTEXT, ServerPortMaxLength, 0);
    for (const auto& item : MainWindowPresenter::comPortItems())
        SendMessageA(portNameBox_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    SendMessageA(portNameBox_, CB_SETITEMHEIGHT, 0, PortListItemHeight);
    holdClosedHeight(portNameBox_, layoutOf(MainWindowLayout, MainWindowPart::PortNameBox).place.height);
    SetWindowTextA(portNameBox_, MainWindowPresenter::comPortItems().front().c_str());
}

LRESULT MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case DM_GETDEFID:
        // Enter presses the push button that has the focus, as the keyboard of a form has it.
        if (HWND focus = GetFocus(); focus != nullptr && GetParent(focus) == window_ && isPushButton(focus))
            return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
        return 0;
    case WM_ACTIVATE:
        onActivate(LOWORD(wParam) != WA_INACTIVE);
        return 0;
    case WM_GETDLGCODE:
        // The focus is on the window itself: Tab comes here, to go on from the button
        // that disabled itself, instead of to the first control.
        return focusLeftFrom_ != nullptr ? DLGC_WANTTAB : 0;
    case WM_KEYDOWN:
        if (wParam == VK_TAB && focusLeftFrom_ != nullptr) {
            const bool backwards = GetKeyState(VK_SHIFT) < 0;
            SetFocus(GetNextDlgTabItem(window_, std::exchange(focusLeftFrom_, nullptr), backwards));
            return 0;
        }
        break;
    case WM_KILLFOCUS:
        focusLeftFrom_ = nullptr;
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return onControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_GETMINMAXINFO:
        holdWindowSize(*reinterpret_cast<MINMAXINFO*>(lParam),
                       windowSizeFor(ClientArea.cx, ClientArea.cy, WindowStyle, 0, true));
        return 0;
    case WM_PAINT:
        paintPanels(window_, MainWindowLayout);
        return 0;
    case WM_SETTINGCHANGE:
        // The decimal separator follows the user's regional settings from the next reading on.
        decimalSeparator_ = userDecimalSeparator();
        return 0;
    case WM_CLOSE:
        // Closing the window by its frame ends the program at once: no disconnect, no stop.
        presenter_.endingNow();
        endProgramNow();
    }
    return DefWindowProcA(window_, message, wParam, lParam);
}

void MainWindow::onCommand(int id, int notification)
{
    switch (id) {
    case ConnectButtonId:
        presenter_.connectClicked();
        break;
    case DisconnectButtonId:
        presenter_.disconnectClicked();
        break;
    case StartButtonId:
        presenter_.startClicked();
        break;
    case StopButtonId:
        presenter_.stopClicked();
        break;
    case ExitCommandId:
        presenter_.exitChosen();
        break;
    case AboutCommandId:
        if (showAbout_)
            showAbout_();
        break;
    case PortNameBoxId:
        if (notification == CBN_DROPDOWN)
            onPortListDropDown();
        // A keystroke, or a choice from the list, whichever item it chooses.
        else if (notification == CBN_EDITCHANGE || notification == CBN_SELCHANGE || notification == CBN_SELENDOK)
            presenter_.portNameChanged();
        break;
    }
}

// Replaces the items after COM1 to COM10 with the ports present now; the list drops down
// wide enough for its longest item. The name being edited stays as it is.
void MainWindow::onPortListDropDown()
{
    const std::string text = windowText(portNameBox_);
    const auto fixedItems = static_cast<LRESULT>(MainWindowPresenter::comPortItems().size());
    while (SendMessageA(portNameBox_, CB_GETCOUNT, 0, 0) > fixedItems)
        SendMessageA(portNameBox_, CB_DELETESTRING, static_cast<WPARAM>(fixedItems), 0);
    LONG widest = 0;
    for (const auto& port : MainWindowPresenter::portsPresent()) {
        SendMessageA(portNameBox_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(port.c_str()));
        widest = std::max(widest, textExtent(portNameBox_, font_, port).cx);
    }
    const int scrollBar = GetSystemMetrics(SM_CXVSCROLL);
    SendMessageA(portNameBox_, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest + scrollBar + 8), 0);
    SetWindowTextA(portNameBox_, text.c_str());
}

// The window activated first gives the focus to Connect; activated again, it gives it back to
// the control that had it when the window lost it, and to no control when none had it: keys
// then reach no control by accident.
void MainWindow::onActivate(bool active)
{
    if (!active) {
        HWND focus = GetFocus();
        focusOnActivation_ = focus != nullptr && IsChild(window_, focus) ? focus : nullptr;
        return;
    }
    HWND restore = focusOnActivation_;
    SetFocus(restore != nullptr && IsWindowEnabled(restore) ? restore : window_);
}

// Every control on the button face; the server port keeps the white of a field also while
// it is read-only.
LRESULT MainWindow::onControlColour(HDC context, HWND control)
{
    const int colour = control == serverPortEdit_ ? COLOR_WINDOW : COLOR_BTNFACE;
    SetBkColor(context, GetSysColor(colour));
    SetTextColor(context, GetSysColor(COLOR_WINDOWTEXT));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(colour));
}

std::string MainWindow::portName() const { return windowText(portNameBox_); }

std::string MainWindow::serverPortText() const { return windowText(serverPortEdit_); }

void MainWindow::showControlStates(const ControlStates& states)
{
    enable(connectButton_, states.connectEnabled);
    enable(disconnectButton_, states.disconnectEnabled);
    enable(startButton_, states.startEnabled);
    enable(stopButton_, states.stopEnabled);
    SendMessageA(serverPortEdit_, EM_SETREADONLY, states.serverPortReadOnly, 0);
}

// A button that disables itself (Connect, Start, ...) leaves the focus with the window, not
// with the next control, which would take the user's next keys; Tab then goes on from the
// button's place in the tab order. (The system would leave the focus with no window at
// all, where Tab reaches nothing.)
void MainWindow::enable(HWND control, bool enabled)
{
    if (!enabled && GetFocus() == control) {
        SetFocus(window_);
        focusLeftFrom_ = control;
    }
    EnableWindow(control, enabled);
}

// The label keeps its left edge while its width follows the text. It takes its new size
// before its new text, so that the text is painted at the size the label keeps: painted
// first, as the system paints a label's new text at once under Wine, letters of it were lost
// when the label then grew.
void MainWindow::showReading(const std::string& text)
{
    const SIZE size = labelSize(readingLabel_, readingFont_, toWide(text, CP_UTF8));
    SetWindowPos(readingLabel_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowTextA(readingLabel_, text.c_str());
}

void MainWindow::showErrorBox(const std::string& message) { ::showErrorBox(message); }

void MainWindow::showExceptionBox(const std::string& message) { ::showExceptionBox(message); }

void MainWindow::closeWindow() { endProgramNow(); }
