// SPDX-License-Identifier: MIT
#include "main_window_presenter.h"

#include "app/box_texts.h"
#include "app/exception_box_text.h"
#include "base/cause_line.h"
#include "base/exception.h"
#include "gateway/port_names.h"
#include "gateway/reading_text.h"
#include "platform/event_loop.h"
#include "platform/serial_ports_present.h"
#include "server/integer_text.h"

#include <algorithm>

namespace {

constexpr int ComPortItems = 10;

// The port number in the server-port box's text; a text that is no number ends Start in
// the exception box.
std::int32_t serverPortFrom(const std::string& text)
{
    if (const auto port = integerFromText(text))
        return *port;
    throw Exception(notAnIntegerText(text), "server port '" + text + "': not a valid integer value");
}

}  // namespace

// A failure that escapes one of the user's actions is shown in the exception box, and the
// program goes on; what the action changed before it failed stays changed.
template <class Action>
void MainWindowPresenter::guarded(Action&& action)
{
    try {
        action();
    } catch (...) {
        view_.showExceptionBox(exceptionBoxTextOfCurrentException());
    }
}

MainWindowPresenter::MainWindowPresenter(MainWindowView& view, platform::SerialPort& serialPort,
                                         platform::EventLoop& loop)
    : view_(view),
      link_(serialPort),
      readingText_(NoDataText),
      statusServer_(
          loop, [this] { return readingText_; },
          [this](const ServerFailure& failure) { showException(exceptionBoxText(failure), failure.cause()); }),
      measureTimer_(loop.createTimer([this] { measureTick(); }))
{
}

MainWindowPresenter::~MainWindowPresenter() = default;

void MainWindowPresenter::connectClicked()
{
    guarded([this] {
        // Connect stays enabled while a failing connect shows its box; the port that
        // connect opened is its own to close.
        if (link_.isOpen())
            return;
        connectPort();
        if (link_.isOpen())
            setMeasuring(true);
    });
}

void MainWindowPresenter::disconnectClicked()
{
    guarded([this] { disconnectPort(); });
}

void MainWindowPresenter::portNameChanged()
{
    guarded([this] {
        if (link_.isOpen())
            disconnectPort();
    });
}

// The controls change first: a port text that is no number, or a port that cannot be
// listened on, leaves them in the started state until Stop.
void MainWindowPresenter::startClicked()
{
    guarded([this] {
        setControlStates({states_.connectEnabled, states_.disconnectEnabled, false, true, true});
        statusServer_.start(serverPortFrom(view_.serverPortText()));
    });
}

void MainWindowPresenter::stopClicked()
{
    guarded([this] {
        setControlStates({states_.connectEnabled, states_.disconnectEnabled, true, false, false});
        statusServer_.stop();
    });
}

void MainWindowPresenter::exitChosen()
{
    guarded([this] {
        if (link_.isOpen())
            disconnectPort();
        stopClicked();
        view_.closeWindow();
    });
}

void MainWindowPresenter::endingNow() { link_.closeIfSendFailed(); }

std::vector<std::string> MainWindowPresenter::comPortItems()
{
    std::vector<std::string> items;
    for (int i = 1; i <= ComPortItems; ++i)
        items.push_back("COM" + std::to_string(i));
    return items;
}

std::vector<std::string> MainWindowPresenter::portsPresent()
{
    auto ports = openablePortNames(platform::serialPortsPresent());
    const auto comItems = comPortItems();
    std::erase_if(ports,
                  [&comItems](const std::string& port) { return std::ranges::find(comItems, port) != comItems.end(); });
    return ports;
}

bool MainWindowPresenter::isMeasuring() const { return measureTimer_->isActive(); }

void MainWindowPresenter::connectPort()
{
    if (const OpenOutcome outcome = link_.open(view_.portName()); outcome != OpenOutcome::Opened) {
        openFailed(outcome);
        return;
    }
    const auto session = link_.session();
    setControlStates({false, true, states_.startEnabled, states_.stopEnabled, states_.serverPortReadOnly});
    if (!link_.setUpGateway()) {
        showError(GatewaySetupFailedText);
        if (stillTheSamePort(session))
            disconnectPort();
    }
}

// The box comes first. A port that opened but would not take its settings is closed once
// the box has gone (a failed open left none), unless the user closed it meanwhile and
// perhaps opened another. No control changes.
void MainWindowPresenter::openFailed(OpenOutcome outcome)
{
    const auto session = link_.session();
    showError(errorBoxText(outcome));
    if (stillTheSamePort(session))
        link_.close();
}

void MainWindowPresenter::disconnectPort()
{
    readingText_ = NoDataText;
    setMeasuring(false);
    view_.showReading(readingText_);
    link_.close();
    setControlStates({true, false, states_.startEnabled, states_.stopEnabled, states_.serverPortReadOnly});
}

// One tick of the measurement timer: the timer is off while the measurement runs, and on
// again after a successful one, so the next tick comes one interval after it has ended.
void MainWindowPresenter::measure()
{
    setMeasuring(false);
    const auto session = link_.session();
    const Measurement measurement = link_.measure();
    if (measurement.outcome == MeasurementOutcome::Completed) {
        showReading(formatReading(measurement.tempLsb, measurement.tempMsb, view_.decimalSeparator()));
        setMeasuring(true);
        return;
    }
    showError(errorBoxText(measurement.outcome));
    if (stillTheSamePort(session))
        disconnectPort();
}

void MainWindowPresenter::measureTick()
{
    guarded([this] { measure(); });
}

// Switching the timer on while it runs changes nothing; switching it on while it is off
// starts a full interval.
void MainWindowPresenter::setMeasuring(bool on)
{
    if (!on)
        measureTimer_->stop();
    else if (!measureTimer_->isActive())
        measureTimer_->start(MeasureInterval);
}

void MainWindowPresenter::setControlStates(ControlStates states)
{
    states_ = states;
    view_.showControlStates(states_);
}

void MainWindowPresenter::showReading(std::string text)
{
    readingText_ = std::move(text);
    view_.showReading(readingText_);
}

// The gateway link's failures: the cause on standard error, the message in the error box.
void MainWindowPresenter::showError(const char* message)
{
    writeCauseLine(link_.failureCause());
    view_.showErrorBox(message);
}

void MainWindowPresenter::showException(const std::string& message, const std::string& cause)
{
    writeCauseLine(cause);
    view_.showExceptionBox(message);
}
