// SPDX-License-Identifier: MIT
#include "main_window.h"

#include "application.h"
#include "base/cause_line.h"
#include "gateway/reading_text.h"
#include "fonts.h"
#include "port_name_box.h"
#include "push_button.h"
#include "screen_centre.h"
#include "widgets_from_layout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The port and the sockets go with the process and nothing is saved, so there is
// nothing to tear down; a handler still waiting behind a box must not run its clean-up.
// Standard error still gets the count of the lines it was not shown.
void endProgramNow()
{
    flushCauseLines();
    std::fflush(nullptr);
    std::_Exit(0);
}

char decimalSeparatorOf(const QLocale& locale)
{
    return readingSeparatorFrom(locale.decimalPoint().toUtf8().toStdString());
}

}  // namespace

MainWindow::MainWindow(platform::SerialPort& serialPort, ShowMessage showError, QWidget* parent)
    : QMainWindow(parent),
      showError_(std::move(showError)),
      decimalSeparator_(decimalSeparatorOf(QLocale())),
      endProgram_(endProgramNow),
      presenter_(*this, serialPort, eventLoop_)
{
    setWindowTitle(QString::fromUtf8(MainWindowCaption));
    setFont(sansSerifFont(WindowFontPixelHeight));
    buildControls();
    buildMenu();
    connectSignals();
    watchFocus();
    // Auto-size: the client area is exactly the three panels, whatever size is asked for.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    showControlStates(presenter_.controlStates());
    showReading(presenter_.readingText());
}

// The controls lose their focus while the base class destroys them, when this part of the
// window is gone already.
MainWindow::~MainWindow() { disconnect(focusWatch_); }

void MainWindow::buildControls()
{
    auto* client = new QWidget(this);
    client->setFixedSize(MainWindowClientWidth, MainWindowClientHeight);
    setCentralWidget(client);

    const WidgetsFromLayout controls(MainWindowLayout, client);
    connectButton_ = controls.get<QPushButton>(MainWindowPart::ConnectButton);
    disconnectButton_ = controls.get<QPushButton>(MainWindowPart::DisconnectButton);
    portNameBox_ = controls.get<PortNameBox>(MainWindowPart::PortNameBox);
    serverPortEdit_ = controls.get<QLineEdit>(MainWindowPart::ServerPortEdit);
    serverPortEdit_->setMaxLength(ServerPortMaxLength);
    startButton_ = controls.get<QPushButton>(MainWindowPart::StartButton);
    stopButton_ = controls.get<QPushButton>(MainWindowPart::StopButton);
    readingLabel_ = controls.get<QLabel>(MainWindowPart::ReadingLabel);
    readingLabel_->setFont(sansSerifFont(ReadingFontPixelHeight));

    for (const auto& control : MainWindowLayout)
        if (takesFocus(control.kind))
            tabOrder_.push_back(controls.get<QWidget>(control.part));
    for (std::size_t i = 1; i < tabOrder_.size(); ++i)
        setTabOrder(tabOrder_[i - 1], tabOrder_[i]);
}

void MainWindow::buildMenu()
{
    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("File"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    exitAction_ = fileMenu->addAction(QStringLiteral("Exit"));
    exitAction_->setObjectName(QStringLiteral("exitAction"));
    QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("Help"));
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    aboutAction_ = helpMenu->addAction(QStringLiteral("About"));
    aboutAction_->setObjectName(QStringLiteral("aboutAction"));
}

void MainWindow::connectSignals()
{
    connect(connectButton_, &QPushButton::clicked, this, [this] { presenter_.connectClicked(); });
    connect(disconnectButton_, &QPushButton::clicked, this, [this] { presenter_.disconnectClicked(); });
    connect(portNameBox_, &QComboBox::editTextChanged, this, [this] { presenter_.portNameChanged(); });
    // A choice from the list counts as a change even when it leaves the text as it was.
    connect(portNameBox_, &QComboBox::activated, this, [this] { presenter_.portNameChanged(); });
    connect(startButton_, &QPushButton::clicked, this, [this] { presenter_.startClicked(); });
    connect(stopButton_, &QPushButton::clicked, this, [this] { presenter_.stopClicked(); });
    connect(exitAction_, &QAction::triggered, this, [this] { presenter_.exitChosen(); });
    connect(aboutAction_, &QAction::triggered, this, &MainWindow::aboutRequested);
}

void MainWindow::watchFocus()
{
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, &MainWindow::focusMoved);
    for (QWidget* control : findChildren<QWidget*>())
        if (control->window() == this && control->focusPolicy() != Qt::NoFocus)
            control->installEventFilter(this);
}

void MainWindow::focusMoved(QWidget* old, QWidget* now)
{
    if (now != nullptr && isAncestorOf(now)) {
        focusToRestore_ = now;
        return;
    }
    // To no control while the window is enabled: a control disabled itself. The focus that
    // the exception box takes by disabling the window comes back after it.
    if (now == nullptr && old != nullptr && isAncestorOf(old) && isEnabled()) {
        focusLeftFrom_ = old;
        focusToRestore_ = nullptr;
    }
}

// Activated again, Qt gives the focus to the window's first control when none had it: the
// window keeps it instead, so that a key meant for a box just dismissed presses nothing.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && deactivatedOnce_ && watched != focusToRestore_ &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason) {
        const QPointer<QWidget> leftFrom = focusLeftFrom_;  // Tab still goes on from there
        static_cast<QWidget*>(watched)->clearFocus();
        focusLeftFrom_ = leftFrom;
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// The port name in the system's 8-bit encoding, as the device is named.
std::string MainWindow::portName() const { return portNameBox_->currentText().toLocal8Bit().toStdString(); }

std::string MainWindow::serverPortText() const { return serverPortEdit_->text().toUtf8().toStdString(); }

void MainWindow::showControlStates(const ControlStates& states)
{
    connectButton_->setEnabled(states.connectEnabled);
    disconnectButton_->setEnabled(states.disconnectEnabled);
    startButton_->setEnabled(states.startEnabled);
    stopButton_->setEnabled(states.stopEnabled);
    serverPortEdit_->setReadOnly(states.serverPortReadOnly);
}

// The label keeps its left edge while its width follows the text.
void MainWindow::showReading(const std::string& text)
{
    readingLabel_->setText(QString::fromLatin1(text.data(), qsizetype(text.size())));
    readingLabel_->adjustSize();
}

void MainWindow::showExceptionBox(const std::string& message) { Application::showExceptionBox(message); }

// A control that was disabled while it had the focus left the focus with the window:
// Tab goes on from that control's place in the tab order.
bool MainWindow::focusNextPrevChild(bool next)
{
    const auto from = std::find(tabOrder_.begin(), tabOrder_.end(), focusLeftFrom_.data());
    if (focusWidget() != nullptr || from == tabOrder_.end())
        return QMainWindow::focusNextPrevChild(next);
    const std::size_t count = tabOrder_.size();
    const auto start = static_cast<std::size_t>(from - tabOrder_.begin());
    for (std::size_t step = 1; step <= count; ++step) {
        QWidget* control = tabOrder_[(start + (next ? step : count - step)) % count];
        if (control->isEnabled()) {
            control->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            break;
        }
    }
    return true;
}

void MainWindow::changeEvent(QEvent* event)
{
    // The decimal separator follows the user's regional settings from the next reading on.
    if (event->type() == QEvent::LocaleChange)
        decimalSeparator_ = decimalSeparatorOf(QLocale());
    // Sent before Qt hands the focus of a window activated again to one of its controls.
    if (event->type() == QEvent::ActivationChange) {
        if (!isActiveWindow())
            deactivatedOnce_ = true;
        else if (focusToRestore_ && focusToRestore_->isEnabled() && focusToRestore_->isVisible())
            focusToRestore_->setFocus(Qt::ActiveWindowFocusReason);
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    presenter_.endingNow();
    endProgram_();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!std::exchange(centred_, true))
        moveToScreenCentre(*this);
}
