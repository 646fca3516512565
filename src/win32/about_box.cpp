// SPDX-License-Identifier: MIT
#include "about_box.h"

#include "control_ids.h"
#include "window_parts.h"

#include <shellapi.h>
#include <utility>

namespace {

constexpr SIZE ClientArea = {AboutBoxClientWidth, AboutBoxClientHeight};
// A fixed dialog frame with the caption alone: no system menu, no close box.
constexpr DWORD WindowStyle = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
constexpr DWORD ExtendedStyle = WS_EX_DLGMODALFRAME;

}  // namespace

AboutBox::AboutBox(HINSTANCE instance, HWND owner) : instance_(instance)
{
    window_ = createObjectWindow(this, instance_, AboutBoxClassName, AboutCaption, WindowStyle, ExtendedStyle,
                                 ClientArea, owner, nullptr, "the About box");
    font_ = createSansSerifFont(WindowFontPixelHeight, false, RUSSIAN_CHARSET);
    linkFont_ = createSansSerifFont(WindowFontPixelHeight, true, RUSSIAN_CHARSET);
    createControls(window_, AboutBoxLayout, controlIdOf, {font_, linkFont_});
    // The link handles are kept for isLink, which decides the pointer and the text colour; until
    // these lookups they are null.
    gatewayLink_ = GetDlgItem(window_, AboutGatewayLinkId);
    siteLink_ = GetDlgItem(window_, AboutSiteLinkId);
}

AboutBox::~AboutBox()
{
    if (window_ != nullptr) {
        // DestroyWindow still sends messages such as WM_DESTROY to the window procedure; with the
        // user data zeroed first, they cannot reach this object through it.
        SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    // The fonts go after the window, since its controls may use them for as long as they exist.
    DeleteObject(font_);
    DeleteObject(linkFont_);
}

void AboutBox::showAndRaise()
{
    // The exchange yields the old flag, false on the first call alone, and sets it in the same
    // step.
    if (!std::exchange(placed_, true))
        centreOnScreen(window_);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    SetFocus(GetDlgItem(window_, AboutOkButtonId));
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
        // The dialog manager asks for this when Enter is pressed: the low word names the default
        // button, the high word says there is one.
        return MAKELRESULT(AboutOkButtonId, DC_HASDEFID);
    case WM_SETCURSOR:
        // Over a link the pointer is a hand.
        if (isLink(reinterpret_cast<HWND>(wParam))) {
            SetCursor(LoadCursor(nullptr, IDC_HAND));
            // TRUE ends the handling here; passed on to DefWindowProcA, the message would put the
            // class cursor back.
            return TRUE;
        }
        break;
    case WM_CTLCOLORSTATIC: {
        auto* context = reinterpret_cast<HDC>(wParam);
        SetBkColor(context, GetSysColor(COLOR_BTNFACE));
        SetTextColor(context, isLink(reinterpret_cast<HWND>(lParam)) ? RGB(0, 0, 255) : GetSysColor(COLOR_WINDOWTEXT));
        // The returned brush fills the control's background, matching the text background set
        // above. It is a system brush, so nobody has to delete it.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_PAINT:
        paintPanels(window_, AboutBoxLayout);
        return 0;
    // Closing only hides, since the default handling would destroy the window and showAndRaise
    // needs it again.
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
