// SPDX-License-Identifier: MIT
#include "main_window.h"

#include "application.h"
#include "base/cause_line.h"
#include "fonts.h"
#include "port_name_box.h"
#include "push_button.h"
#include "screen_centre.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int ClientWidth = 249;
constexpr int ClientHeight = 137;
constexpr int ServerPortMaxLength = 255;

// The port and the sockets go with the process and nothing is saved, so there is
// nothing to tear down; a handler still waiting behind a box must not run its clean-up.
// Standard error still gets the count of the lines it was not shown.
void endProgramNow()
{
    flushCauseLines();
    std::fflush(nullptr);
    std::_Exit(0);
}

// A separator that is not one 8-bit character cannot go into the reading text.
char decimalSeparatorOf(const QLocale& locale)
{
    const QString point = locale.decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 0x80)
        return static_cast<char>(point.at(0).unicode());
    return '.';
}

QFrame* raisedPanel(QWidget* parent, int top, int height)
{
    auto* panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setGeometry(0, top, ClientWidth, height);
    return panel;
}

QGroupBox* groupBox(QWidget* parent, const char* title)
{
    auto* box = new QGroupBox(QString::fromLatin1(title), parent);
    box->setGeometry(8, 2, 89, 45);
    return box;
}

QPushButton* button(QWidget* parent, const char* name, const char* text, int left, int width)
{
    auto* button = new PushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, 16, width, 25);
    return button;
}

}  // namespace

MainWindow::MainWindow(platform::SerialPort& serialPort, ShowMessage showError, QWidget* parent)
    : QMainWindow(parent),
      showError_(std::move(showError)),
      decimalSeparator_(decimalSeparatorOf(QLocale())),
      endProgram_(endProgramNow),
      presenter_(*this, serialPort, eventLoop_)
{
    setWindowTitle(QStringLiteral("Kelvomat"));
    setFont(sansSerifFont(11));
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
    client->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(client);

    QFrame* portPanel = raisedPanel(client, 0, 51);
    portPanel->setObjectName(QStringLiteral("portPanel"));
    connectButton_ = button(portPanel, "connectButton", "Connect", 104, 65);
    disconnectButton_ = button(portPanel, "disconnectButton", "Disconnect", 168, 73);
    QGroupBox* portNameGroup = groupBox(portPanel, " Port Name ");
    portNameGroup->setObjectName(QStringLiteral("portNameGroup"));
    portNameBox_ =
        new PortNameBox(MainWindowPresenter::comPortItems(), &MainWindowPresenter::portsPresent, portNameGroup);
    portNameBox_->setObjectName(QStringLiteral("portNameBox"));
    portNameBox_->setGeometry(8, 16, 73, 21);

    QFrame* serverPanel = raisedPanel(client, 51, 51);
    serverPanel->setObjectName(QStringLiteral("serverPanel"));
    QGroupBox* serverPortGroup = groupBox(serverPanel, " Server Port");
    serverPortGroup->setObjectName(QStringLiteral("serverPortGroup"));
    serverPortEdit_ = new QLineEdit(QStringLiteral("80"), serverPortGroup);
    serverPortEdit_->setObjectName(QStringLiteral("serverPortEdit"));
    serverPortEdit_->setMaxLength(ServerPortMaxLength);
    serverPortEdit_->setGeometry(8, 16, 73, 21);
    startButton_ = button(serverPanel, "startButton", "Start", 104, 65);
    stopButton_ = button(serverPanel, "stopButton", "Stop", 168, 73);

    QFrame* readingPanel = raisedPanel(client, 102, 35);
    readingPanel->setObjectName(QStringLiteral("readingPanel"));
    readingLabel_ = new QLabel(readingPanel);
    readingLabel_->setObjectName(QStringLiteral("readingLabel"));
    readingLabel_->setFont(sansSerifFont(24));
    readingLabel_->move(80, 1);

    tabOrder_ = {connectButton_, disconnectButton_, portNameBox_, serverPortEdit_, startButton_, stopButton_};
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
