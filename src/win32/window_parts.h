// SPDX-License-Identifier: MIT
#pragma once
// What both windows are made of: the font of a form, a window class registered once, and
// the window size that holds a given client area.
#include <string>
#include <winsock2.h>  // before windows.h, which it includes

// "MS Sans Serif" with the given character height in pixels.
HFONT createSansSerifFont(int pixelHeight, bool underlined = false);

// Registers the class on first use; the windows share the button face as background and
// the program's icon.
void registerWindowClass(HINSTANCE instance, const char* className, WNDPROC procedure);

// The outer size of a window of this style whose client area is width x height.
SIZE windowSizeFor(int width, int height, DWORD style, DWORD extendedStyle, bool hasMenu);

// Places the window in the middle of the screen's work area.
void centreOnScreen(HWND window);

// The width and height of the text in the font, as a label shows it.
SIZE textExtent(HWND control, HFONT font, const std::string& text);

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
