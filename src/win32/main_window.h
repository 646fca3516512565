// SPDX-License-Identifier: MIT
#pragma once
// The main window on Windows: the port name with Connect and Disconnect, the server port
// with Start and Stop, the label with the current reading, the File and Help menus. It is
// the view of MainWindowPresenter, like the Qt one: the presenter carries out what the user
// does and tells the window which controls are enabled and what the label shows. The window
// makes its controls from the layout both front ends share (app/window_layout.h) and keeps
// its fonts, the keyboard focus, the decimal separator and its boxes.
#include "app/main_window_presenter.h"

#include <functional>
#include <winsock2.h>  // before windows.h, which it includes

namespace platform {
class EventLoop;
class SerialPort;
}  // namespace platform

class MainWindow final : private MainWindowView {
public:
    MainWindow(HINSTANCE instance, platform::SerialPort& serialPort, platform::EventLoop& eventLoop);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND handle() const { return window_; }
    // Centres the window on the screen and shows it.
    void show();
    // Help, About.
    void setAboutRequested(std::function<void()> showAbout) { showAbout_ = std::move(showAbout); }
    // Every message of the window, from its window procedure (objectWindowProcedure).
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    void createControls();
    void onCommand(int id, int notification);
    void onPortListDropDown();
    void onActivate(bool active);
    LRESULT onControlColour(HDC context, HWND control);
    void enable(HWND control, bool enabled);

    // MainWindowView
    std::string portName() const override;
    std::string serverPortText() const override;
    char decimalSeparator() const override { return decimalSeparator_; }
    void showControlStates(const ControlStates& states) override;
    void showReading(const std::string& text) override;
    void showErrorBox(const std::string& message) override;
    void showExceptionBox(const std::string& message) override;
    void closeWindow() override;

    HINSTANCE instance_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    HFONT readingFont_ = nullptr;
    HWND connectButton_ = nullptr;
    HWND disconnectButton_ = nullptr;
    HWND portNameBox_ = nullptr;
    HWND serverPortEdit_ = nullptr;
    HWND startButton_ = nullptr;
    HWND stopButton_ = nullptr;
    HWND readingLabel_ = nullptr;
    // The control that gets the focus when the window is activated: Connect, the first in tab
    // order, at first; afterwards the one that had it when the window was last deactivated.
    HWND focusOnActivation_ = nullptr;
    // The button that disabled itself while it had the focus, as long as the focus stays
    // with the window: Tab goes on from its place.
    HWND focusLeftFrom_ = nullptr;
    char decimalSeparator_ = '.';
    std::function<void()> showAbout_;
    MainWindowPresenter presenter_;
};
