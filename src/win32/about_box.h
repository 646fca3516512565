// SPDX-License-Identifier: MIT
#pragma once
// The About box on Windows: what the program is for, its version, and two links, one to
// the gateway's product page and one to the maker's site, which open in the default
// browser. It is made hidden at start-up, shown without modality by Help, About and hidden
// again by OK; its title bar has the caption only, so OK alone closes it.
#include <winsock2.h>  // before windows.h, which it includes

class AboutBox final {
public:
    AboutBox(HINSTANCE instance, HWND owner);
    ~AboutBox();
    AboutBox(const AboutBox&) = delete;
    AboutBox& operator=(const AboutBox&) = delete;

    HWND handle() const { return window_; }
    // Makes the box visible and brings it to the front; centred the first time only, later
    // where the user left it. The caller does not wait.
    void showAndRaise();
    // Every message of the window, from its window procedure (objectWindowProcedure).
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    void openAddress(const char* address);
    bool isLink(HWND control) const { return control == gatewayLink_ || control == siteLink_; }

    HINSTANCE instance_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    HFONT linkFont_ = nullptr;
    HWND gatewayLink_ = nullptr;
    HWND siteLink_ = nullptr;
    bool placed_ = false;
};
