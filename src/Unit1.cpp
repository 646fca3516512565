#include "Unit1.h"

#include "Unit2.h"
#include "application.h"
#include "gateway.h"
#include "http.h"
#include "message_boxes.h"
#include "push_button.h"
#include "reading.h"
#include "ui_fonts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

TForm1* Form1 = nullptr;

namespace {

constexpr int ClientWidth = 249;
constexpr int ClientHeight = 137;
constexpr int TimerIntervalMs = 1000;
constexpr int Edit1MaxLength = 255;

// The port and the sockets go with the process and nothing is saved, so there is
// nothing to tear down; a handler still waiting behind a box must not run its clean-up.
void EndProgramNow()
{
    std::fflush(nullptr);
    std::_Exit(0);
}

void (*ProgramEnd)() = EndProgramNow;

QFrame* RaisedPanel(QWidget* parent, int left, int top, int width, int height)
{
    auto* panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setGeometry(left, top, width, height);
    return panel;
}

QGroupBox* GroupBox(QWidget* parent, const char* title)
{
    auto* box = new QGroupBox(QString::fromLatin1(title), parent);
    box->setGeometry(8, 2, 89, 45);
    return box;
}

QPushButton* Button(QWidget* parent, const char* text, int left, int width)
{
    auto* button = new PushButton(QString::fromLatin1(text), parent);
    button->setGeometry(left, 16, width, 25);
    return button;
}

} // namespace

void SetProgramEnd(void (*end)()) { ProgramEnd = end ? end : EndProgramNow; }

TForm1::TForm1(QWidget* owner) : QMainWindow(owner)
{
    setWindowTitle(QStringLiteral("Kelvomat"));
    setFont(SansSerifFont(11));
    BuildLayout();
    BuildMenu();
    BindEvents();
    // Auto-size: the client area is exactly the three panels, whatever size is asked for.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    RefreshDecimalSeparator();
    ReadingText = NoDataText;
    PortHandle = platform::InvalidPortHandle;
    Timer1->SetEnabled(false);
    Button1->setEnabled(true);
    Button2->setEnabled(false);
    Button3->setEnabled(true);
    Button4->setEnabled(false);
}

void TForm1::BuildLayout()
{
    auto* client = new QWidget(this);
    client->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(client);

    Panel1 = RaisedPanel(client, 0, 0, 249, 51);
    Button1 = Button(Panel1, "Connect", 104, 65);
    Button2 = Button(Panel1, "Disconnect", 168, 73);
    GroupBox1 = GroupBox(Panel1, " Port Name ");
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    for (int i = 1; i <= 10; ++i)
        ComboBox1->addItem(QStringLiteral("COM%1").arg(i));
    ComboBox1->setEditText(QStringLiteral("COM1"));
    // Completing a typed "c" to "cOM1" would put a name on the screen that nobody typed.
    ComboBox1->completer()->setCaseSensitivity(Qt::CaseSensitive);
    ComboBox1->setGeometry(8, 16, 73, 21);

    Panel2 = RaisedPanel(client, 0, 51, 249, 51);
    GroupBox2 = GroupBox(Panel2, " Server Port");
    Edit1 = new QLineEdit(QStringLiteral("80"), GroupBox2);
    Edit1->setMaxLength(Edit1MaxLength);
    Edit1->setGeometry(8, 16, 73, 21);
    Button3 = Button(Panel2, "Start", 104, 65);
    Button4 = Button(Panel2, "Stop", 168, 73);

    Panel3 = RaisedPanel(client, 0, 102, 249, 35);
    Label1 = new QLabel(Panel3);
    Label1->setFont(SansSerifFont(24));
    Label1->move(80, 1);
    SetLabel1Caption(NoDataText);

    ServerSocket1 = new TServerSocket(this);

    Timer1 = new TTimer(this);
    Timer1->setInterval(TimerIntervalMs);
    Timer1->SetEnabled(true); // enabled as loaded; the constructor switches it off

    tabOrder_ = {Button1, Button2, ComboBox1, Edit1, Button3, Button4};
    for (std::size_t i = 1; i < tabOrder_.size(); ++i)
        setTabOrder(tabOrder_[i - 1], tabOrder_[i]);
}

void TForm1::BuildMenu()
{
    MainMenu1 = menuBar();
    File1 = MainMenu1->addMenu(QStringLiteral("File"));
    Exit1 = File1->addAction(QStringLiteral("Exit"));
    Help1 = MainMenu1->addMenu(QStringLiteral("Help"));
    About1 = Help1->addAction(QStringLiteral("About"));
}

void TForm1::BindEvents()
{
    const auto bind = [this](auto* sender, auto signal, void (TForm1::*handler)(QObject*)) {
        connect(sender, signal, this, [this, sender, handler] { Dispatch([&] { (this->*handler)(sender); }); });
    };
    bind(Exit1, &QAction::triggered, &TForm1::Exit1Click);
    bind(About1, &QAction::triggered, &TForm1::About1Click);
    bind(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    bind(Button2, &QPushButton::clicked, &TForm1::Button2Click);
    bind(ComboBox1, &QComboBox::editTextChanged, &TForm1::ComboBox1Change);
    bind(Timer1, &QTimer::timeout, &TForm1::Timer1Timer);
    bind(Button3, &QPushButton::clicked, &TForm1::Button3Click);
    bind(Button4, &QPushButton::clicked, &TForm1::Button4Click);
    ServerSocket1->OnClientRead = [this](TCustomWinSocket& Socket) { ServerSocket1ClientRead(ServerSocket1, Socket); };
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (now == nullptr && old != nullptr && isAncestorOf(old))
            focusLeftFrom_ = old;
    });
}

// The controls lose their focus while the base class destroys them, when this part of the
// window is gone already.
TForm1::~TForm1() { disconnect(focusWatch_); }

void TForm1::SetLabel1Caption(const std::string& text)
{
    Label1->setText(QString::fromLatin1(text.data(), qsizetype(text.size())));
    Label1->adjustSize();
}

void TForm1::Button1Click(QObject*)
{
    // Connect stays enabled while a failing connect shows its box; the port that
    // connect opened is its own to close.
    if (PortHandle != platform::InvalidPortHandle)
        return;
    ConnectPort();
    if (PortHandle != platform::InvalidPortHandle)
        Timer1->SetEnabled(true);
}

void TForm1::Button2Click(QObject*) { DisconnectPort(); }

void TForm1::ComboBox1Change(QObject*)
{
    if (PortHandle != platform::InvalidPortHandle)
        DisconnectPort();
}

void TForm1::Timer1Timer(QObject*)
{
    Timer1->SetEnabled(false);
    const auto session = PortSession;
    const char* failure = nullptr;
    switch (MeasureTemperature()) {
    case CycleOutcome::Completed:
        ShowReading();
        Timer1->SetEnabled(true);
        return;
    case CycleOutcome::TransmissionFailed:
        failure = TransmissionFailedText;
        break;
    case CycleOutcome::ReceptionFailed:
        failure = ReceptionFailedText;
        break;
    }
    ShowErrorBox(failure);
    // While the box was open the user may have connected anew: that port is not ours.
    if (PortSession == session)
        DisconnectPort();
}

// The controls change first: a port text that is no number, or a port that cannot be
// listened on, leaves them in the started state until Stop.
void TForm1::Button3Click(QObject*)
{
    Button3->setEnabled(false);
    Button4->setEnabled(true);
    Edit1->setReadOnly(true);
    const std::int32_t port = StrToInt(Edit1->text().toUtf8().toStdString());
    ServerSocket1->SetPort(port);
    ServerSocket1->Open();
}

void TForm1::Button4Click(QObject*)
{
    Button3->setEnabled(true);
    Button4->setEnabled(false);
    Edit1->setReadOnly(false);
    ServerSocket1->Close();
}

void TForm1::ServerSocket1ClientRead(QObject*, TCustomWinSocket& Socket) { AnswerClient(Socket, ReadingText); }

void TForm1::Exit1Click(QObject* Sender)
{
    if (PortHandle != platform::InvalidPortHandle)
        DisconnectPort();
    Button4Click(Sender);
    close();
}

void TForm1::About1Click(QObject*) { AboutBox->ShowBox(); }

// A control that was disabled while it had the focus left the focus with the window:
// Tab goes on from that control's place in the tab order.
bool TForm1::focusNextPrevChild(bool next)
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

void TForm1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        RefreshDecimalSeparator();
    QMainWindow::changeEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    event->accept();
    ProgramEnd();
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (centred_)
        return;
    centred_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
