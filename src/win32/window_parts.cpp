// SPDX-License-Identifier: MIT
#include "window_parts.h"

#include "app/box_texts.h"
#include "base/exception.h"
#include "base/text_encoding.h"
#include "platform/failure.h"
#include "resource_ids.h"

#include <algorithm>

namespace {

// The program's icon at the size the system shows in the given place.
HICON programIcon(HINSTANCE instance, int widthMetric, int heightMetric)
{
    // LR_SHARED leaves the icon with the system, which hands out the same one again: nobody may
    // destroy it.
    return static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_KELVOMAT), IMAGE_ICON,
                                         GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric), LR_SHARED));
}

constexpr DWORD Child = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
// The port-name box's list drops down with room for the ten COM ports and a few more.
constexpr int PortListHeight = 16 * PortListItemHeight;

struct WindowKind {
    const char* className;
    DWORD style;
};

WindowKind windowKindOf(ControlKind kind)
{
    switch (kind) {
    case ControlKind::GroupBox:
        return {"BUTTON", Child | BS_GROUPBOX};
    case ControlKind::PushButton:
        return {"BUTTON", Child | WS_TABSTOP | BS_PUSHBUTTON};
    case ControlKind::DefaultPushButton:
        return {"BUTTON", Child | WS_TABSTOP | BS_DEFPUSHBUTTON};
    case ControlKind::PortNameBox:
        return {"COMBOBOX", Child | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL};
    case ControlKind::LineEdit:
        return {"EDIT", Child | WS_TABSTOP | ES_AUTOHSCROLL};
    case ControlKind::LinkLabel:
        return {"STATIC", Child | SS_LEFT | SS_NOPREFIX | SS_NOTIFY};  // a click is told
    // The panels are named only to complete the switch; their edges are painted by drawPanel.
    case ControlKind::Label:
    case ControlKind::RaisedPanel:
    case ControlKind::EtchedPanel:
        break;
    }
    // SS_NOPREFIX shows an ampersand as it is, instead of underlining the letter after it.
    return {"STATIC", Child | SS_LEFT | SS_NOPREFIX};
}

}  // namespace

HFONT createSansSerifFont(int pixelHeight, bool underlined, BYTE charSet)
{
    // A negative height asks for the height of the characters themselves, without the leading
    // inside the cell: 13 is passed as -13. The caller owns the font and deletes it.
    return CreateFontA(-pixelHeight, 0, 0, 0, FW_NORMAL, FALSE, underlined ? TRUE : FALSE, FALSE, charSet,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                       "MS Sans Serif");
}

HWND requireWindow(HWND created, const char* what)
{
    if (created != nullptr)
        return created;
    // Read before anything else runs, because a later system call could overwrite the code. Code 0
    // means the system gave no reason, so the text gets an empty one.
    const int code = static_cast<int>(GetLastError());
    throw Exception(windowNotCreatedText(what, code != 0 ? platform::systemErrorText(code) : std::string()),
                    platform::describe({"CreateWindowExA", code, what}));
}

void registerWindowClass(HINSTANCE instance, const char* className, WNDPROC procedure)
{
    WNDCLASSEXA windowClass{};
    // A class that is already registered stays as it is, with its first procedure, so each window
    // of a class can ask for it again.
    if (GetClassInfoExA(instance, className, &windowClass))
        return;
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    // The title bar shows the small icon; the taskbar and Alt+Tab the large one.
    windowClass.hIcon = programIcon(instance, SM_CXICON, SM_CYICON);
    windowClass.hIconSm = programIcon(instance, SM_CXSMICON, SM_CYSMICON);
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // The same colour that MainWindow gives its labels, so they blend into the window. A system
    // brush is never deleted.
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = className;
    RegisterClassExA(&windowClass);
}

SIZE windowSizeFor(int width, int height, DWORD style, DWORD extendedStyle, bool hasMenu)
{
    RECT bounds{0, 0, width, height};
    // The rectangle grows outwards from the client area, so left and top turn negative and the
    // size is the difference. A frame of 8 at the sides and bottom and 50 on top turns 300 by 200
    // into -8, -50, 308, 208: 316 by 258. The menu counts as a single row.
    AdjustWindowRectEx(&bounds, style, hasMenu ? TRUE : FALSE, extendedStyle);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

void centreOnScreen(HWND window)
{
    // The work area leaves out the taskbar. With the taskbar at the left or top it does not start
    // at 0, hence its origin is added below.
    RECT workArea{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
    RECT frame{};
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Half of the free space goes on each side: a window 400 wide in a work area from 0 to 1920
    // starts at 760.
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
    // The context must not keep the caller's font selected, or the font could not be deleted
    // later.
    SelectObject(context, previous);
    ReleaseDC(control, context);
    return extent;
}

namespace {

// The columns that the text's letters cover when drawn at the left edge: how far the last
// letter reaches. Drawn black on white into a bitmap of its own, with room to the right.
LONG drawnWidth(HDC compatible, HFONT font, const std::wstring& text, SIZE extent)
{
    // One text height of extra room, so that a last letter leaning past the measured width is
    // still inside the bitmap.
    const LONG width = extent.cx + extent.cy;
    BITMAPINFO info{};
    // The negative height puts the top row first, and at 32 bits a row has no padding: pixel x of
    // row y is at y * width + x.
    info.bmiHeader = {sizeof info.bmiHeader, width, -extent.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(compatible, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // With 0, labelSize falls back on the measured width.
    if (bitmap == nullptr)
        return 0;
    HDC context = CreateCompatibleDC(compatible);
    const HGDIOBJ previousBitmap = SelectObject(context, bitmap);
    const HGDIOBJ previousFont = SelectObject(context, font);
    PatBlt(context, 0, 0, width, extent.cy, WHITENESS);
    SetTextColor(context, RGB(0, 0, 0));
    SetBkMode(context, TRANSPARENT);
    TextOutW(context, 0, 0, text.c_str(), static_cast<int>(text.size()));
    // GDI may hold drawing back in a batch; it must be finished before the bits are read directly.
    GdiFlush();
    const auto* pixels = static_cast<const DWORD*>(bits);
    LONG drawn = 0;
    // Each row is searched from the right and only down to the widest column found so far. If row
    // 0 has its last dark pixel in column 41, drawn becomes 42 and row 1 stops at column 42. The
    // top byte of a pixel carries no colour and is masked out.
    for (LONG y = 0; y < extent.cy; ++y)
        for (LONG x = width - 1; x >= drawn; --x)
            if ((pixels[y * width + x] & 0xFFFFFF) != 0xFFFFFF) {
                drawn = x + 1;
                break;
            }
    // The old objects go back first: a bitmap still selected into a context cannot be deleted. The
    // pixels go with the bitmap.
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
    // The measured width sums the letters' advances, which a slanted or overhanging last letter
    // can exceed: measured 40 but drawn to 42 gives 42.
    size.cx = std::max(size.cx, drawnWidth(context, font, text, size));
    ReleaseDC(label, context);
    return size;
}

void holdWindowSize(MINMAXINFO& limits, SIZE size)
{
    // Equal limits leave no room for dragging the frame, and maximising keeps the same size too.
    limits.ptMinTrackSize = {size.cx, size.cy};
    limits.ptMaxTrackSize = {size.cx, size.cy};
    limits.ptMaxSize = {size.cx, size.cy};
}

// A label is made by the wide functions, so that its Russian text reads right whatever the
// system's code page; the other controls hold ASCII texts and what the user types in the
// system's code page, as the ANSI functions take it.
HWND createControl(HWND window, ControlKind kind, const char* text, Place place, int id, ControlFonts fonts)
{
    const WindowKind windowKind = windowKindOf(kind);
    // A combo box takes its height at creation as field plus opened list; without the addition the
    // list would have no room to drop down.
    const int height = kind == ControlKind::PortNameBox ? place.height + PortListHeight : place.height;
    // For a child window the menu argument carries its id, by which GetDlgItem finds it and
    // WM_COMMAND names it.
    auto* const menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
    auto* const instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
    HFONT font = kind == ControlKind::LinkLabel ? fonts.link : fonts.text;
    if (kind == ControlKind::Label || kind == ControlKind::LinkLabel) {
        const std::wstring wideText = toWide(text, CP_UTF8);
        // Made with no size, because the size depends on the font; the width and height in place
        // are not used for labels.
        HWND label = CreateWindowExW(0, L"STATIC", wideText.c_str(), windowKind.style, place.left, place.top, 0, 0,
                                     window, menu, instance, nullptr);
        SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        const SIZE size = labelSize(label, font, wideText);
        SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return label;
    }
    HWND control = CreateWindowExA(0, windowKind.className, text, windowKind.style, place.left, place.top, place.width,
                                   height, window, menu, instance, nullptr);
    // The control only borrows the font, so the font must outlive it.
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (kind == ControlKind::LineEdit) {
        SetWindowLongA(control, GWL_EXSTYLE, GetWindowLongA(control, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
        // A changed frame style takes effect only with SWP_FRAMECHANGED. The outer size stays, so
        // the edge takes its room from the inside of the field.
        SetWindowPos(control, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    return control;
}

void drawPanel(HDC context, ControlKind kind, Place place)
{
    // Right and bottom lie just outside the panel: left 10 and width 100 give 110, with column 109
    // the last one drawn. Kinds other than the two panels draw nothing.
    RECT bounds{place.left, place.top, place.left + place.width, place.top + place.height};
    if (kind == ControlKind::RaisedPanel)
        DrawEdge(context, &bounds, BDR_RAISEDINNER, BF_RECT);
    else if (kind == ControlKind::EtchedPanel)  // the outer bevel lowered, the inner one raised
        DrawEdge(context, &bounds, EDGE_ETCHED, BF_RECT);
}
