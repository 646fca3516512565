// SPDX-License-Identifier: MIT
#pragma once
// What both windows are made of: the font of a form, a window class registered once, the
// window size that holds a given client area, and the window procedure that hands each
// message to the window's object.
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
