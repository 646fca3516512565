// SPDX-License-Identifier: MIT
#pragma once
// What the program's behaviour (MainWindowPresenter) needs of the main window on the
// screen: the texts it reads, the control states and the reading it shows, and its boxes.
// Each front end has one: the Qt MainWindow, the Win32 one.
#include <string>

// Which of the window's controls the user may use: the port's Connect and Disconnect, the
// server's Start and Stop, and whether the server-port box may be edited.
struct ControlStates {
    bool connectEnabled = true;
    bool disconnectEnabled = false;
    bool startEnabled = true;
    bool stopEnabled = false;
    bool serverPortReadOnly = false;

    bool operator==(const ControlStates&) const = default;
};

class MainWindowView {
public:
    // The port name as typed or chosen, in the system's 8-bit encoding.
    virtual std::string portName() const = 0;
    // The server-port box's text.
    virtual std::string serverPortText() const = 0;
    // The decimal separator of the user's regional settings, as they stand now.
    virtual char decimalSeparator() const = 0;

    virtual void showControlStates(const ControlStates& states) = 0;
    // The label's text: the current reading, or "No Data".
    virtual void showReading(const std::string& text) = 0;
    // The program's own error box: caption "Error", no icon, no owner window. It returns
    // once the user has dismissed it; meanwhile the window and the other events go on.
    virtual void showErrorBox(const std::string& message) = 0;
    // The application's exception box, with the message as given (before its full-stop
    // rule). It returns once dismissed.
    virtual void showExceptionBox(const std::string& message) = 0;
    // Closes the main window, which ends the program.
    virtual void closeWindow() = 0;

protected:
    ~MainWindowView() = default;
};
