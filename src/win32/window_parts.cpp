// SPDX-License-Identifier: MIT
#include "window_parts.h"

#include "app/box_texts.h"
#include "base/exception.h"
#include "platform/failure.h"
#include "resource_ids.h"

#include <algorithm>

namespace {

// The program's icon at the size the system shows in the given place.
HICON programIcon(HINSTANCE instance, int widthMetric, int heightMetric)
{
    return static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_KELVOMAT), IMAGE_ICON,
                                         GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric), LR_SHARED));
}

}  // namespace

HFONT createSansSerifFont(int pixelHeight, bool underlined, BYTE charSet)
{
    return CreateFontA(-pixelHeight, 0, 0, 0, FW_NORMAL, FALSE, underlined ? TRUE : FALSE, FALSE, charSet,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                       "MS Sans Serif");
}

HWND requireWindow(HWND created, const char* what)
{
    if (created != nullptr)
        return created;
    const int code = static_cast<int>(GetLastError());
    throw Exception(windowNotCreatedText(what, code != 0 ? platform::systemErrorText(code) : std::string()),
                    platform::describe({"CreateWindowExA", code, what}));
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

namespace {

// The columns that the text's letters cover when drawn at the left edge: how far the last
// letter reaches. Drawn black on white into a bitmap of its own, with room to the right.
LONG drawnWidth(HDC compatible, HFONT font, const std::wstring& text, SIZE extent)
{
    const LONG width = extent.cx + extent.cy;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, width, -extent.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(compatible, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr)
        return 0;
    HDC context = CreateCompatibleDC(compatible);
    const HGDIOBJ previousBitmap = SelectObject(context, bitmap);
    const HGDIOBJ previousFont = SelectObject(context, font);
    PatBlt(context, 0, 0, width, extent.cy, WHITENESS);
    SetTextColor(context, RGB(0, 0, 0));
    SetBkMode(context, TRANSPARENT);
    TextOutW(context, 0, 0, text.c_str(), static_cast<int>(text.size()));
    GdiFlush();
    const auto* pixels = static_cast<const DWORD*>(bits);
    LONG drawn = 0;
    for (LONG y = 0; y < extent.cy; ++y)
        for (LONG x = width - 1; x >= drawn; --x)
            if ((pixels[y * width + x] & 0xFFFFFF) != 0xFFFFFF) {
                drawn = x + 1;
                break;
            }
    SelectObject(context, previousFont);
    SelectObject(context, previousBitmap);
    DeleteDC(context);
    DeleteObject(bitmap);
    return drawn;
}

}  // namespace

SIZE labelSize(HWND label, HFONT font, const std::wstring& text)
{
    HDC context = GetDC(label);
    const HGDIOBJ previous = SelectObject(context, font);
    SIZE size{};
    GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(context, previous);
    size.cx = std::max(size.cx, drawnWidth(context, font, text, size));
    ReleaseDC(label, context);
    return size;
}

void holdWindowSize(MINMAXINFO& limits, SIZE size)
{
    limits.ptMinTrackSize = {size.cx, size.cy};
    limits.ptMaxTrackSize = {size.cx, size.cy};
    limits.ptMaxSize = {size.cx, size.cy};
}
