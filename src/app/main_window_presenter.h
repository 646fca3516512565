// SPDX-License-Identifier: MIT
#pragma once
// The main window's behaviour, free of any toolkit: what Connect, Disconnect, a change of
// the port name, the measurement timer, Start, Stop and Exit do, and which controls are
// enabled when. It owns the gateway link and the status server; the window on the screen
// is its MainWindowView, which hands it the user's actions and shows what it is told.
//
// The port is either closed or open, the server stopped or started. Connect opens the
// port, sends the gateway its setup command and starts the timer; each tick runs one
// measurement and starts the timer again 1000 ms after it has ended; a failure shows its
// error box, then disconnects. Start reads the server port and listens; a failure there
// shows the exception box and leaves the controls as after Start until Stop.
#include "app/main_window_view.h"
#include "gateway/gateway_link.h"
#include "server/status_server.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class EventLoop;
class Timer;
}  // namespace platform

class MainWindowPresenter {
public:
    static constexpr std::chrono::milliseconds MeasureInterval{1000};

    // Starts with the port closed and the server stopped: "No Data", Connect and Start
    // enabled. It shows nothing itself: the view, once built, reads that state through
    // controlStates() and readingText().
    MainWindowPresenter(MainWindowView& view, platform::SerialPort& serialPort, platform::EventLoop& loop);
    ~MainWindowPresenter();

    // The user's actions. None throws: a failure is shown in its box before it returns.
    void connectClicked();
    void disconnectClicked();
    // The port name changed, by a keystroke or by a choice from the list.
    void portNameChanged();
    void startClicked();
    void stopClicked();
    void exitChosen();
    // The program ends at once (the window closed by its frame), without Disconnect or Stop:
    // the port and the sockets go with the process. Only a port whose send failed is closed
    // first, with what is still queued for it discarded, which the system's close would wait
    // for.
    void endingNow();
    // The measurement timer's tick: one measurement, now.
    void measureTick();

    // The port-name list's first items, always there: COM1 to COM10.
    static std::vector<std::string> comPortItems();
    // The items that follow them: the serial ports present now, by names that can open
    // them, found afresh at each call (each time the list drops down).
    static std::vector<std::string> portsPresent();

    const ControlStates& controlStates() const { return states_; }
    // The current reading, "No Data" while there is none: the window shows it and the
    // status server serves it.
    const std::string& readingText() const { return readingText_; }
    bool isPortOpen() const { return link_.isOpen(); }
    bool isMeasuring() const;
    StatusServer& statusServer() { return statusServer_; }
    const StatusServer& statusServer() const { return statusServer_; }

private:
    void connectPort();
    void openFailed(OpenOutcome outcome);
    void disconnectPort();
    void measure();
    void setMeasuring(bool on);
    void setControlStates(ControlStates states);
    void showReading(std::string text);
    void showError(const char* message);
    void showException(const std::string& message, const std::string& cause);
    template <class Action>
    void guarded(Action&& action);
    // Whether the port that was open when a box was shown is still the open one: the user
    // may have disconnected and connected anew while the box was open.
    bool stillTheSamePort(std::uint64_t session) const { return link_.session() == session; }

    MainWindowView& view_;
    GatewayLink link_;
    std::string readingText_;
    StatusServer statusServer_;
    std::unique_ptr<platform::Timer> measureTimer_;
    ControlStates states_;
};
