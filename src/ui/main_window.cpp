#include "main_window.h"

#include "application.h"
#include "fonts.h"
#include "gateway/reading_text.h"
#include "periodic_timer.h"
#include "port_name_box.h"
#include "push_button.h"
#include "screen_centre.h"
#include "server/integer_text.h"

#include <QApplication>
#include <QCloseEvent>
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
constexpr int MeasureIntervalMs = 1000;
constexpr int ServerPortMaxLength = 255;

// The port and the sockets go with the process and nothing is saved, so there is
// nothing to tear down; a handler still waiting behind a box must not run its clean-up.
void EndProgramNow()
{
    std::fflush(nullptr);
    std::_Exit(0);
}

// A separator that is not one 8-bit character cannot go into the reading text.
char DecimalSeparatorOf(const QLocale& locale)
{
    const QString point = locale.decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 0x80)
        return static_cast<char>(point.at(0).unicode());
    return '.';
}

QFrame* RaisedPanel(QWidget* parent, int top, int height)
{
    auto* panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setGeometry(0, top, ClientWidth, height);
    return panel;
}

QGroupBox* GroupBox(QWidget* parent, const char* title)
{
    auto* box = new QGroupBox(QString::fromLatin1(title), parent);
    box->setGeometry(8, 2, 89, 45);
    return box;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text, int left, int width)
{
    auto* button = new PushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, 16, width, 25);
    return button;
}

// Connects a signal to a handler of the window. A failure that escapes the handler is
// shown in the exception box right here, before it could unwind through the toolkit's
// own code (a button's click handling, say), which is not written for exceptions.
template <class Sender, class Signal>
void ConnectHandler(Sender* sender, Signal signal, MainWindow* window, void (MainWindow::*handler)())
{
    QObject::connect(sender, signal, window, [window, handler] { RunShowingFailures([&] { (window->*handler)(); }); });
}

}  // namespace

MainWindow::MainWindow(platform::SerialPort& serialPort, ShowMessage showError, QWidget* parent)
    : QMainWindow(parent),
      showError_(std::move(showError)),
      link_(serialPort, [this](const char* message) { showError_(message); }),
      statusServer_([this] { return readingText_; }),
      readingText_(NoDataText),
      decimalSeparator_(DecimalSeparatorOf(QLocale())),
      endProgram_(EndProgramNow)
{
    setWindowTitle(QStringLiteral("Kelvomat"));
    setFont(SansSerifFont(11));
    buildControls();
    buildMenu();
    connectSignals();
    // Auto-size: the client area is exactly the three panels, whatever size is asked for.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    disconnectButton_->setEnabled(false);
    stopButton_->setEnabled(false);
}

// The controls lose their focus while the base class destroys them, when this part of the
// window is gone already.
MainWindow::~MainWindow() { disconnect(focusWatch_); }

void MainWindow::buildControls()
{
    auto* client = new QWidget(this);
    client->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(client);

    QFrame* portPanel = RaisedPanel(client, 0, 51);
    portPanel->setObjectName(QStringLiteral("portPanel"));
    connectButton_ = Button(portPanel, "connectButton", "Connect", 104, 65);
    disconnectButton_ = Button(portPanel, "disconnectButton", "Disconnect", 168, 73);
    QGroupBox* portNameGroup = GroupBox(portPanel, " Port Name ");
    portNameGroup->setObjectName(QStringLiteral("portNameGroup"));
    portNameBox_ = new PortNameBox(portNameGroup);
    portNameBox_->setObjectName(QStringLiteral("portNameBox"));
    portNameBox_->setGeometry(8, 16, 73, 21);

    QFrame* serverPanel = RaisedPanel(client, 51, 51);
    serverPanel->setObjectName(QStringLiteral("serverPanel"));
    QGroupBox* serverPortGroup = GroupBox(serverPanel, " Server Port");
    serverPortGroup->setObjectName(QStringLiteral("serverPortGroup"));
    serverPortEdit_ = new QLineEdit(QStringLiteral("80"), serverPortGroup);
    serverPortEdit_->setObjectName(QStringLiteral("serverPortEdit"));
    serverPortEdit_->setMaxLength(ServerPortMaxLength);
    serverPortEdit_->setGeometry(8, 16, 73, 21);
    startButton_ = Button(serverPanel, "startButton", "Start", 104, 65);
    stopButton_ = Button(serverPanel, "stopButton", "Stop", 168, 73);

    QFrame* readingPanel = RaisedPanel(client, 102, 35);
    readingPanel->setObjectName(QStringLiteral("readingPanel"));
    readingLabel_ = new QLabel(readingPanel);
    readingLabel_->setObjectName(QStringLiteral("readingLabel"));
    readingLabel_->setFont(SansSerifFont(24));
    readingLabel_->move(80, 1);
    showReading(readingText_);

    measureTimer_ = new PeriodicTimer(this);
    measureTimer_->setObjectName(QStringLiteral("measureTimer"));
    measureTimer_->setInterval(MeasureIntervalMs);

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
    ConnectHandler(connectButton_, &QPushButton::clicked, this, &MainWindow::onConnectClicked);
    ConnectHandler(disconnectButton_, &QPushButton::clicked, this, &MainWindow::onDisconnectClicked);
    ConnectHandler(portNameBox_, &QComboBox::editTextChanged, this, &MainWindow::onPortNameChanged);
    ConnectHandler(measureTimer_, &QTimer::timeout, this, &MainWindow::onMeasureTimer);
    ConnectHandler(startButton_, &QPushButton::clicked, this, &MainWindow::onStartClicked);
    ConnectHandler(stopButton_, &QPushButton::clicked, this, &MainWindow::onStopClicked);
    ConnectHandler(exitAction_, &QAction::triggered, this, &MainWindow::onExitTriggered);
    connect(aboutAction_, &QAction::triggered, this, &MainWindow::aboutRequested);
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (now == nullptr && old != nullptr && isAncestorOf(old))
            focusLeftFrom_ = old;
    });
}

// The label keeps its left edge while its width follows the text.
void MainWindow::showReading(const std::string& text)
{
    readingLabel_->setText(QString::fromLatin1(text.data(), qsizetype(text.size())));
    readingLabel_->adjustSize();
}

void MainWindow::onConnectClicked()
{
    // Connect stays enabled while a failing connect shows its box; the port that
    // connect opened is its own to close.
    if (link_.isOpen())
        return;
    connectPort();
    if (link_.isOpen())
        measureTimer_->setOn(true);
}

void MainWindow::connectPort()
{
    if (!link_.open(portNameBox_->currentText().toLocal8Bit().toStdString()))
        return;
    const auto session = link_.session();
    connectButton_->setEnabled(false);
    disconnectButton_->setEnabled(true);
    if (!link_.setUpGateway()) {
        showError_(GatewaySetupFailedText);
        if (link_.session() == session)
            disconnectPort();
    }
}

void MainWindow::disconnectPort()
{
    readingText_ = NoDataText;
    measureTimer_->setOn(false);
    showReading(readingText_);
    link_.close();
    connectButton_->setEnabled(true);
    disconnectButton_->setEnabled(false);
}

void MainWindow::onDisconnectClicked() { disconnectPort(); }

void MainWindow::onPortNameChanged()
{
    if (link_.isOpen())
        disconnectPort();
}

void MainWindow::onMeasureTimer()
{
    measureTimer_->setOn(false);
    const auto session = link_.session();
    const Measurement measurement = link_.measure();
    if (measurement.outcome == MeasurementOutcome::Completed) {
        readingText_ = FormatReading(measurement.tempLsb, measurement.tempMsb, decimalSeparator_);
        showReading(readingText_);
        measureTimer_->setOn(true);
        return;
    }
    showError_(FailureText(measurement.outcome));
    // While the box was open the user may have connected anew: that port is not ours.
    if (link_.session() == session)
        disconnectPort();
}

// The controls change first: a port text that is no number, or a port that cannot be
// listened on, leaves them in the started state until Stop.
void MainWindow::onStartClicked()
{
    startButton_->setEnabled(false);
    stopButton_->setEnabled(true);
    serverPortEdit_->setReadOnly(true);
    statusServer_.setPort(IntegerFromText(serverPortEdit_->text().toUtf8().toStdString()));
    statusServer_.start();
}

void MainWindow::onStopClicked()
{
    startButton_->setEnabled(true);
    stopButton_->setEnabled(false);
    serverPortEdit_->setReadOnly(false);
    statusServer_.stop();
}

void MainWindow::onExitTriggered()
{
    if (link_.isOpen())
        disconnectPort();
    onStopClicked();
    close();
}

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
        decimalSeparator_ = DecimalSeparatorOf(QLocale());
    QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    endProgram_();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!std::exchange(centred_, true))
        MoveToScreenCentre(*this);
}
