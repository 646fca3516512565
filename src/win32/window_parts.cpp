// SPDX-License-Identifier: MIT
#include "window_parts.h"

#include "resource_ids.h"

namespace {

// The program's icon at the size the system shows in the given place.
HICON programIcon(HINSTANCE instance, int widthMetric, int heightMetric)
{
    return static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_KELVOMAT), IMAGE_ICON,
                                         GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric), LR_SHARED));
}

}  // namespace

HFONT createSansSerifFont(int pixelHeight, bool underlined)
{
    return CreateFontA(-pixelHeight, 0, 0, 0, FW_NORMAL, FALSE, underlined ? TRUE : FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                       "MS Sans Serif");
}

void registerWindowClass(HINSTANCE instance, const char* className, WNDPROC procedure)
{
    WNDCLASSEXA windowClass{};
    if (GetClassInfoExA(instance, className, &windowClass))
        return;
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    // The title bar shows the small icon; the taskbar and Alt+Tab the large one.
    windowClass.hIcon = programIcon(instance, SM_CXICON, SM_CYICON);
    windowClass.hIconSm = programIcon(instance, SM_CXSMICON, SM_CYSMICON);
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = className;
    RegisterClassExA(&windowClass);
}

SIZE windowSizeFor(int width, int height, DWORD style, DWORD extendedStyle, bool hasMenu)
{
    RECT bounds{0, 0, width, height};
    AdjustWindowRectEx(&bounds, style, hasMenu ? TRUE : FALSE, extendedStyle);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

void centreOnScreen(HWND window)
{
    RECT workArea{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
    RECT frame{};
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(window, nullptr, workArea.left + (workArea.right - workArea.left - width) / 2,
                 workArea.top + (workArea.bottom - workArea.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE textExtent(HWND control, HFONT font, const std::string& text)
{
    SIZE extent{};
    HDC context = GetDC(control);
    const HGDIOBJ previous = SelectObject(context, font);
    GetTextExtentPoint32A(context, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(context, previous);
    ReleaseDC(control, context);
    return extent;
}

void holdWindowSize(MINMAXINFO& limits, SIZE size)
{
    limits.ptMinTrackSize = {size.cx, size.cy};
    limits.ptMaxTrackSize = {size.cx, size.cy};
    limits.ptMaxSize = {size.cx, size.cy};
}
