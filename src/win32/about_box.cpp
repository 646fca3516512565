// SPDX-License-Identifier: MIT
#include "about_box.h"

#include "app/about_box_text.h"
#include "control_ids.h"
#include "text_encoding.h"
#include "window_parts.h"

#include <shellapi.h>
#include <utility>
#include <string>

namespace {

constexpr int ClientWidth = 289;
constexpr int ClientHeight = 213;
// A fixed dialog frame with the caption alone: no system menu, no close box.
constexpr DWORD WindowStyle = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
constexpr DWORD ExtendedStyle = WS_EX_DLGMODALFRAME;
constexpr RECT Panel = {8, 8, 8 + 273, 8 + 161};
constexpr int SiteLinkTop = 88;

}  // namespace

AboutBox::AboutBox(HINSTANCE instance, HWND owner) : instance_(instance)
{
    registerWindowClass(instance_, AboutBoxClassName, objectWindowProcedure<AboutBox>);
    const SIZE size = windowSizeFor(ClientWidth, ClientHeight, WindowStyle, ExtendedStyle, false);
    window_ = requireWindow(CreateWindowExA(ExtendedStyle, AboutBoxClassName, AboutCaption, WindowStyle, CW_USEDEFAULT,
                                            CW_USEDEFAULT, size.cx, size.cy, owner, nullptr, instance_, this),
                            "the About box");
    font_ = createSansSerifFont(11, false, RUSSIAN_CHARSET);
    linkFont_ = createSansSerifFont(11, true, RUSSIAN_CHARSET);
    createControls();
}

AboutBox::~AboutBox()
{
    if (window_ != nullptr) {
        SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    DeleteObject(font_);
    DeleteObject(linkFont_);
}

void AboutBox::showAndRaise()
{
    if (!std::exchange(placed_, true))
        centreOnScreen(window_);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    SetFocus(GetDlgItem(window_, AboutOkButtonId));
}

// The labels keep their places on the panel and follow their texts; the site's address is
// a build setting, so its link stays centred whatever its width.
void AboutBox::createControls()
{
    createLabel(AboutDescriptionLine1, AboutDescriptionLine1Id, 8, 8, font_);
    createLabel(AboutDescriptionLine2, AboutDescriptionLine2Id, 40, 24, font_);
    gatewayLink_ = createLabel(AboutGatewayLinkText, AboutGatewayLinkId, 72, 40, linkFont_);
    siteLink_ = createLabel(SiteAddress, AboutSiteLinkId, 0, SiteLinkTop, linkFont_);
    RECT site{};
    GetWindowRect(siteLink_, &site);
    SetWindowPos(siteLink_, nullptr, Panel.left + (Panel.right - Panel.left - (site.right - site.left)) / 2,
                 Panel.top + SiteLinkTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    createLabel(AboutVersionText, AboutVersionLabelId, 104, 112, font_);

    HWND okButton = CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 105, 180,
                                    75, 25, window_, reinterpret_cast<HMENU>(AboutOkButtonId), instance_, nullptr);
    SendMessageA(okButton, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
}

// A label of the wide functions: its Russian text reads right whatever the system's code page.
HWND AboutBox::createLabel(const char* utf8Text, int id, int left, int top, HFONT font)
{
    const std::wstring text = toWide(utf8Text);
    HWND label = CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_NOTIFY,
                                 Panel.left + left, Panel.top + top, 0, 0, window_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const SIZE size = labelSize(label, font, text);
    SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    return label;
}

LRESULT AboutBox::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // Enter presses OK, the default button; Escape would come as IDCANCEL, which no
        // button is, so it does nothing.
        if (LOWORD(wParam) == AboutOkButtonId)
            ShowWindow(window_, SW_HIDE);
        else if (LOWORD(wParam) == AboutGatewayLinkId && HIWORD(wParam) == STN_CLICKED)
            openAddress(GatewayPageAddress);
        else if (LOWORD(wParam) == AboutSiteLinkId && HIWORD(wParam) == STN_CLICKED)
            openAddress(SiteAddress);
        return 0;
    case DM_GETDEFID:
        return MAKELRESULT(AboutOkButtonId, DC_HASDEFID);
    case WM_SETCURSOR:
        // Over a link the pointer is a hand.
        if (isLink(reinterpret_cast<HWND>(wParam))) {
            SetCursor(LoadCursor(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_CTLCOLORSTATIC: {
        auto* context = reinterpret_cast<HDC>(wParam);
        SetBkColor(context, GetSysColor(COLOR_BTNFACE));
        SetTextColor(context, isLink(reinterpret_cast<HWND>(lParam)) ? RGB(0, 0, 255) : GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC context = BeginPaint(window_, &paint);
        RECT panel = Panel;
        // The outer bevel lowered, the inner one raised.
        DrawEdge(context, &panel, EDGE_ETCHED, BF_RECT);
        EndPaint(window_, &paint);
        return 0;
    }
    case WM_CLOSE:
        ShowWindow(window_, SW_HIDE);
        return 0;
    }
    return DefWindowProcA(window_, message, wParam, lParam);
}

// What the shell answers changes nothing: the box stays open either way.
void AboutBox::openAddress(const char* address)
{
    ShellExecuteA(window_, "open", address, nullptr, nullptr, SW_RESTORE);
}
