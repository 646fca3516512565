// SPDX-License-Identifier: MIT
#pragma once
// What both windows are made of: the font of a form, a window of its own class whose
// procedure hands each message to the window's object, and its controls and panels made
// from its layout (app/window_layout.h).
#include "app/window_layout.h"
#include "message_boxes.h"

#include <string>
#include <winsock2.h>  // before windows.h, which it includes

// "MS Sans Serif" with the given character height in pixels. A font for Russian texts asks
// for the Cyrillic character set: the font mapper then takes a face with Cyrillic letters
// whatever the system's code page.
HFONT createSansSerifFont(int pixelHeight, bool underlined = false, BYTE charSet = DEFAULT_CHARSET);

// The window that CreateWindowExA made, or, when it made none, the program's exception with
// the system's reason; `what` names the window: "the main window".
HWND requireWindow(HWND created, const char* what);

// Registers the class on first use; the windows share the button face as background and
// the program's icon.
void registerWindowClass(HINSTANCE instance, const char* className, WNDPROC procedure);

// The outer size of a window of this style whose client area is width x height.
SIZE windowSizeFor(int width, int height, DWORD style, DWORD extendedStyle, bool hasMenu);

// Places the window in the middle of the screen's work area.
void centreOnScreen(HWND window);

// The width and height of the text in the font.
SIZE textExtent(HWND control, HFONT font, const std::string& text);

// The size of a label that shows the whole text in the font: its extent, or wider where a
// letter is drawn past its advance (a smoothed letter may reach one pixel further).
SIZE labelSize(HWND label, HFONT font, const std::wstring& text);

// The height of each item in the port-name box's list.
inline constexpr int PortListItemHeight = 13;

// The fonts a window's controls are drawn with: its text's, and its links'.
struct ControlFonts {
    HFONT text = nullptr;
    HFONT link = nullptr;
};

// A control of the kind on the window, with its text (UTF-8) in its font, at its place on
// the window's client area. A label is as large as its text; the kinds that take the focus
// are the tab stops, in the order they are made.
HWND createControl(HWND window, ControlKind kind, const char* text, Place place, int id, ControlFonts fonts);

// Draws the panels that the controls lie on, each with its bevel.
void drawPanel(HDC context, ControlKind kind, Place place);

// Makes the controls of a window's layout, each with the id that `idOf` gives its part, by
// which GetDlgItem finds it; the panels are no windows, paintPanels draws them. A control
// centred on what it lies on is placed once its text has given it its width.
template <class Part, std::size_t Count>
void createControls(HWND window, const ControlLayout<Part> (&layout)[Count], int (*idOf)(Part), ControlFonts fonts)
{
    for (const auto& control : layout) {
        if (control.kind == ControlKind::RaisedPanel || control.kind == ControlKind::EtchedPanel)
            continue;
        Place place = placeOnClientArea(layout, control.part);
        HWND created = createControl(window, control.kind, control.text, place, idOf(control.part), fonts);
        if (control.alignment == Alignment::Centred) {
            const Place area = placeOnClientArea(layout, control.liesOn);
            RECT bounds{};
            GetWindowRect(created, &bounds);
            place.left = area.left + (area.width - (bounds.right - bounds.left)) / 2;
            SetWindowPos(created, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // Each control is made beneath those before it, so a group frame, made before the
    // control it holds, is moved beneath them all: else it would paint over that control.
    for (const auto& control : layout)
        if (control.kind == ControlKind::GroupBox)
            SetWindowPos(GetDlgItem(window, idOf(control.part)), HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The window's WM_PAINT: its panels.
template <class Part, std::size_t Count>
void paintPanels(HWND window, const ControlLayout<Part> (&layout)[Count])
{
    PAINTSTRUCT paint;
    HDC context = BeginPaint(window, &paint);
    for (const auto& control : layout)
        drawPanel(context, control.kind, placeOnClientArea(layout, control.part));
    EndPaint(window, &paint);
}

// Keeps a window of fixed size from being resized or maximised to another size.
void holdWindowSize(MINMAXINFO& limits, SIZE size);

// Stores the object a window's procedure works on as the window is created, and finds it
// for every later message; nullptr for the few messages before WM_NCCREATE.
template <class Window>
Window* windowObject(HWND window, UINT message, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* object = static_cast<Window*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
        return object;
    }
    return reinterpret_cast<Window*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

template <class Window>
LRESULT CALLBACK objectWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The window of a Window object (MainWindow, AboutBox), of its own class, with a client
// area of the given size; objectWindowProcedure hands its messages to the object. `what`
// names it when it cannot be made: "the main window".
template <class Window>
HWND createObjectWindow(Window* object, HINSTANCE instance, const char* className, const char* caption, DWORD style,
                        DWORD extendedStyle, SIZE clientArea, HWND owner, HMENU menu, const char* what)
{
    registerWindowClass(instance, className, objectWindowProcedure<Window>);
    const SIZE size = windowSizeFor(clientArea.cx, clientArea.cy, style, extendedStyle, menu != nullptr);
    return requireWindow(CreateWindowExA(extendedStyle, className, caption, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                         size.cx, size.cy, owner, menu, instance, object),
                         what);
}

// The window procedure of a Window object (MainWindow, AboutBox): its handleMessage gets
// every message once CreateWindowExA has returned its handle(). No exception may unwind
// through the system's code that called it: one that escapes is shown in the exception box,
// and the message loop goes on.
template <class Window>
LRESULT CALLBACK objectWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* object = windowObject<Window>(window, message, lParam);
    if (object == nullptr || object->handle() != window)
        return DefWindowProcA(window, message, wParam, lParam);
    try {
        return object->handleMessage(message, wParam, lParam);
    } catch (...) {
        showCurrentException();
        return 0;
    }
}
