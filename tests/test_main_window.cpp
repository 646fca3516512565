// SPDX-License-Identifier: MIT
#include "layout_check.h"
#include "base/cause_line.h"
#include "main_window_fixture.h"
#include "base/exception.h"
#include "qt/about_dialog.h"
#include "qt/application.h"
#include "qt/message_boxes.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

class MainWindowTest : public MainWindowFixture {};

TEST_F(MainWindowTest, ControlsHaveTheirPlacesSizesAndTexts)
{
    QWidget* client = window->centralWidget();
    auto* portPanel = Find<QFrame>("portPanel");
    auto* serverPanel = Find<QFrame>("serverPanel");
    auto* readingPanel = Find<QFrame>("readingPanel");
    auto* portNameGroup = Find<QGroupBox>("portNameGroup");
    auto* serverPortGroup = Find<QGroupBox>("serverPortGroup");
    const ControlCase cases[] = {
        {"port panel", portPanel, client, {0, 0, 249, 51}, {}},
        {"Connect", connectButton(), portPanel, {104, 16, 65, 25}, "Connect"},
        {"Disconnect", disconnectButton(), portPanel, {168, 16, 73, 25}, "Disconnect"},
        {"port name group", portNameGroup, portPanel, {8, 2, 89, 45}, " Port Name "},
        {"port name", portNameBox(), portNameGroup, {8, 16, 73, 21}, "COM1"},
        {"server panel", serverPanel, client, {0, 51, 249, 51}, {}},
        {"server port group", serverPortGroup, serverPanel, {8, 2, 89, 45}, " Server Port"},
        {"server port", serverPortEdit(), serverPortGroup, {8, 16, 73, 21}, "80"},
        {"Start", startButton(), serverPanel, {104, 16, 65, 25}, "Start"},
        {"Stop", stopButton(), serverPanel, {168, 16, 73, 25}, "Stop"},
        {"reading panel", readingPanel, client, {0, 102, 249, 35}, {}},
    };
    ExpectLayout(cases);
    for (QFrame* panel : {portPanel, serverPanel, readingPanel}) {
        EXPECT_EQ(panel->frameShape(), QFrame::Panel);
        EXPECT_EQ(panel->frameShadow(), QFrame::Raised);
        EXPECT_EQ(panel->lineWidth(), 1);
    }
    EXPECT_EQ(readingLabel()->parentWidget(), readingPanel);
    EXPECT_EQ(readingLabel()->pos(), QPoint(80, 1));
    EXPECT_EQ(readingLabel()->font().pixelSize(), 24);
    EXPECT_EQ(window->font().pixelSize(), 11);
    EXPECT_EQ(serverPortEdit()->maxLength(), 255);
    EXPECT_FALSE(serverPortEdit()->isReadOnly());
    EXPECT_TRUE(portNameBox()->isEditable());
    QStringList items;
    for (int i = 0; i < portNameBox()->count(); ++i)
        items << portNameBox()->itemText(i);
    EXPECT_EQ(items, QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "COM10"}));
}

TEST_F(MainWindowTest, StartsDisconnectedAndStopped)
{
    EXPECT_EQ(window->windowTitle(), "Kelvomat");
    EXPECT_EQ(readingLabel()->text(), "No Data");
    EXPECT_EQ(presenter().readingText(), "No Data");
    EXPECT_TRUE(Disconnected());
    EXPECT_TRUE(startButton()->isEnabled());
    EXPECT_FALSE(stopButton()->isEnabled());
    EXPECT_EQ(MainWindowPresenter::MeasureInterval, std::chrono::milliseconds(1000));
    EXPECT_TRUE(port.calls.empty());
}

TEST_F(MainWindowTest, MenuHasFileExitAndHelpAbout)
{
    const auto menus = window->menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), "File");
    EXPECT_EQ(menus[1]->text(), "Help");
    auto* exitAction = Find<QAction>("exitAction");
    auto* aboutAction = Find<QAction>("aboutAction");
    EXPECT_EQ(Find<QMenu>("fileMenu")->actions(), QList<QAction*>{exitAction});
    EXPECT_EQ(Find<QMenu>("helpMenu")->actions(), QList<QAction*>{aboutAction});
    EXPECT_EQ(exitAction->text(), "Exit");
    EXPECT_EQ(aboutAction->text(), "About");
    EXPECT_TRUE(exitAction->shortcut().isEmpty());
}

TEST_F(MainWindowTest, ClientAreaKeepsItsSizeWhateverTheWindowIsGiven)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (QSize asked : {QSize(600, 400), QSize(100, 50)}) {
        window->resize(asked);
        QApplication::processEvents();
        EXPECT_EQ(window->centralWidget()->size(), QSize(249, 137));
        EXPECT_EQ(window->centralWidget()->geometry().height() + window->menuBar()->height(), window->height());
        EXPECT_EQ(window->width(), 249);
    }
}

TEST_F(MainWindowTest, TabMovesThroughTheEnabledControlsInOrder)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    const auto chainFrom = [&](QWidget* first) {
        first->setFocus();
        QStringList order;
        for (int i = 0; i < 6; ++i) {
            order << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return order;
    };
    // The port name's edit field takes the focus for its box.
    portNameBox()->lineEdit()->setObjectName("portNameBox");
    // Disconnect and Stop are disabled at start and are passed over.
    EXPECT_EQ(chainFrom(connectButton()), QStringList({"connectButton", "portNameBox", "serverPortEdit", "startButton",
                                                       "connectButton", "portNameBox"}));
    disconnectButton()->setEnabled(true);
    stopButton()->setEnabled(true);
    EXPECT_EQ(chainFrom(connectButton()), QStringList({"connectButton", "disconnectButton", "portNameBox",
                                                       "serverPortEdit", "startButton", "stopButton"}));
}

// The message box of that icon that is shown now, if any.
QMessageBox* ShownBox(QMessageBox::Icon icon)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box != nullptr && box->isVisible() && box->icon() == icon)
            return box;
    }
    return nullptr;
}

// Runs the step once the event loop that a box waits in turns.
void WhileTheBoxIsOpen(std::function<void()> step) { QTimer::singleShot(0, qApp, std::move(step)); }

// A box still open after the user's input could not be dismissed: the test closes it itself.
void ExpectDismissed(const QPointer<QMessageBox>& box, const char* which)
{
    if (box && box->isVisible()) {
        ADD_FAILURE() << which << " is still open";
        box->close();
    }
}

// The keyboard as a user has it: key events through the platform to whatever has the focus.
class KeyboardTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        serverPortEdit()->setText("0");  // any free port
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void Type(Qt::Key key) { QTest::keyClick(window->windowHandle(), key); }

    enum class Press { Mouse, Space, Enter };

    void PressButton(QPushButton* button, Press how)
    {
        if (how == Press::Mouse) {
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                              button->mapTo(window.get(), button->rect().center()));
            return;
        }
        button->setFocus(Qt::TabFocusReason);
        Type(how == Press::Space ? Qt::Key_Space : Qt::Key_Return);
    }

    // What a stray key could change.
    struct Snapshot {
        QString portName;
        bool connected;
        bool serverStarted;
        QString serverPort;
        std::size_t serialCalls;
        bool operator==(const Snapshot&) const = default;
    };

    Snapshot Take() const
    {
        return {portNameBox()->currentText(), Connected(), stopButton()->isEnabled(), serverPortEdit()->text(),
                port.calls.size()};
    }
};

TEST_F(KeyboardTest, AButtonThatDisablesItselfLeavesTheFocusWithTheWindow)
{
    struct Case {
        const char* name;
        std::function<QPushButton*()> button;
        std::function<void()> before;
        std::function<bool()> pressed;  // the button's own effect
        std::function<QWidget*()> nextByTab;
    };
    const Case cases[] = {
        {"Connect", [this] { return connectButton(); }, [] {}, [this] { return Connected(); },
         [this] { return disconnectButton(); }},
        {"Disconnect", [this] { return disconnectButton(); }, [this] { presenter().connectClicked(); },
         [this] { return Disconnected(); }, [this] { return portNameBox(); }},
        {"Start", [this] { return startButton(); }, [] {}, [this] { return presenter().statusServer().isListening(); },
         [this] { return stopButton(); }},
        {"Stop", [this] { return stopButton(); }, [this] { presenter().startClicked(); },
         [this] { return !presenter().statusServer().isListening() && startButton()->isEnabled(); },
         [this] { return connectButton(); }},
    };
    for (const auto& c : cases) {
        for (Press how : {Press::Mouse, Press::Space, Press::Enter}) {
            SCOPED_TRACE(std::string(c.name) + " pressed by " +
                         (how == Press::Mouse   ? "mouse"
                          : how == Press::Space ? "space"
                                                : "Enter"));
            presenter().stopClicked();
            presenter().disconnectClicked();
            portNameBox()->setEditText("COM3");
            c.before();
            PressButton(c.button(), how);
            ASSERT_TRUE(c.pressed());
            EXPECT_EQ(QApplication::focusWidget(), nullptr);
            const Snapshot before = Take();
            for (Qt::Key key : {Qt::Key_X, Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
                Type(key);
            EXPECT_EQ(Take(), before);
            // Tab goes on from the pressed button's place in the tab order.
            Type(Qt::Key_Tab);
            QWidget* next = c.nextByTab();
            QWidget* focus = QApplication::focusWidget();
            EXPECT_TRUE(focus == next || (focus && next->isAncestorOf(focus)))
                << "focus on " << (focus ? focus->metaObject()->className() : "nothing");
        }
    }
}

TEST_F(KeyboardTest, PortNamesTypedInAnyCaseStayAsTypedAndOpenTheirComPort)
{
    portNameBox()->setFocus(Qt::TabFocusReason);  // the whole text selected
    QTest::keyClick(window->windowHandle(), 'c');
    EXPECT_EQ(portNameBox()->currentText(), "c");
    for (char key : {'o', 'M', '3'})
        QTest::keyClick(window->windowHandle(), key);
    EXPECT_EQ(portNameBox()->currentText(), "coM3");
    connectButton()->setFocus(Qt::TabFocusReason);
    Type(Qt::Key_Return);
    EXPECT_TRUE(Connected());
    EXPECT_EQ(port.calls.at(0), "open /dev/ttyS2");
}

// Dismisses the next message box that opens by Enter, as the user does once it has come to
// the front: the box is looked for each time the event loop turns until it is there.
void DismissTheNextBoxByEnter()
{
    auto* lookout = new QTimer(qApp);
    QObject::connect(lookout, &QTimer::timeout, [lookout] {
        QPointer<QMessageBox> box = ShownBox(QMessageBox::Critical);
        if (!box)
            box = ShownBox(QMessageBox::NoIcon);
        if (!box || !QTest::qWaitForWindowActive(box))
            return;
        lookout->deleteLater();
        lookout->stop();
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
        ExpectDismissed(box, "the box");
    });
    lookout->start(0);
}

// After a box the window has the focus where it was before the box: with the control that
// had it, or with no control, so that the keys after the Enter that dismissed the box press
// nothing.
TEST_F(KeyboardTest, AfterEachKindOfBoxTheFocusIsWhereItWasBeforeIt)
{
    AboutDialog aboutBox;
    QObject::connect(window.get(), &MainWindow::aboutRequested, &aboutBox, &AboutDialog::showAndRaise);
    const auto realErrorBox = [this] { whileBoxOpen = [this] { showErrorBox(boxes.back()); }; };
    const auto aboutBoxDismissedByEnter = [&] {
        Find<QAction>("aboutAction")->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&aboutBox));
        QTest::keyClick(aboutBox.windowHandle(), Qt::Key_Return);
        ASSERT_FALSE(aboutBox.isVisible());
    };
    QWidget* typingInto = nullptr;
    struct Case {
        const char* name;
        std::function<void()> showAndDismissABox;
        std::function<QWidget*()> focusAfter;
    };
    const Case cases[] = {
        {"the exception box of a failed Start",
         [&] {
             serverPortEdit()->setText("abc");
             DismissTheNextBoxByEnter();
             PressButton(startButton(), Press::Space);
         },
         [] { return nullptr; }},
        {"the exception box of a failure while the port name is being typed",
         [&] {
             portNameBox()->setFocus(Qt::TabFocusReason);
             typingInto = QApplication::focusWidget();
             serverPortEdit()->setText("abc");
             DismissTheNextBoxByEnter();
             presenter().startClicked();
         },
         [&] { return typingInto; }},
        {"an error box of a failed Connect, pressed by Space",
         [&] {
             port.openFails = true;
             realErrorBox();
             DismissTheNextBoxByEnter();
             PressButton(connectButton(), Press::Space);
         },
         [this] { return connectButton(); }},
        {"an error box of a failed measurement",
         [&] {
             PressButton(connectButton(), Press::Space);
             realErrorBox();
             DismissTheNextBoxByEnter();
             presenter().measureTick();  // no answer to the poll
         },
         [] { return nullptr; }},
        {"the About box, the focus in the server port",
         [&] {
             serverPortEdit()->setFocus(Qt::TabFocusReason);
             aboutBoxDismissedByEnter();
         },
         [this] { return serverPortEdit(); }},
        {"the About box, the focus with the window",
         [&] {
             PressButton(connectButton(), Press::Space);
             aboutBoxDismissedByEnter();
         },
         [] { return nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        presenter().stopClicked();
        presenter().disconnectClicked();
        port.openFails = false;
        serverPortEdit()->setText("0");
        c.showAndDismissABox();
        // The window system activates the main window again once the box has gone.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        EXPECT_EQ(QApplication::focusWidget(), c.focusAfter())
            << "focus on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "");
        if (c.focusAfter() != nullptr)
            continue;
        const Snapshot before = Take();
        Type(Qt::Key_Space);
        Type(Qt::Key_Return);
        EXPECT_EQ(Take(), before);
    }
}

TEST_F(MainWindowTest, DecimalSeparatorFollowsALocaleChange)
{
    Connect();
    MeasureReading(0x78, 0x01);
    EXPECT_EQ(readingLabel()->text(), "23.5000");
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QEvent change(QEvent::LocaleChange);
    QApplication::sendEvent(window.get(), &change);
    MeasureReading(0x78, 0x01);
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(presenter().readingText(), "23,5000");
    EXPECT_EQ(readingLabel()->text(), "23,5000");
    EXPECT_EQ(readingLabel()->pos(), QPoint(80, 1));
}

// An exception that escapes an event handler is shown once, and the program goes on.
class Thrower : public QObject {
public:
    int delivered = 0;
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++delivered;
        throw Exception("failure " + std::to_string(delivered));
    }
};

TEST(ExceptionBox, ShowsAnEscapedExceptionAndDropsOthersWhileOpen)
{
    Thrower thrower;
    std::vector<std::string> shown;
    auto* application = qobject_cast<Application*>(QCoreApplication::instance());
    application->setExceptionBox([&](const std::string& message) {
        shown.push_back(message);
        // Further failures while this box is open are dropped, not stacked.
        QEvent again(QEvent::User);
        QApplication::sendEvent(&thrower, &again);
    });
    QEvent first(QEvent::User);
    QApplication::sendEvent(&thrower, &first);
    QEvent later(QEvent::User);
    QApplication::sendEvent(&thrower, &later);
    application->setExceptionBox(nullptr);
    EXPECT_EQ(thrower.delivered, 4);
    EXPECT_EQ(shown, (std::vector<std::string>{"failure 1", "failure 3"}));
}

// The real boxes, with input through their windows: the exception box disables the windows
// that exist when it opens, while an error box that opens behind it comes on top and can
// be dismissed on its own.
TEST_F(MainWindowTest, AnErrorBoxThatOpensWhileTheExceptionBoxIsShownComesOnTop)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    AboutDialog aboutBox;  // hidden, as from start-up on
    bool errorBoxDismissed = false;
    WhileTheBoxIsOpen([&] {
        QPointer<QMessageBox> exceptionBox = ShownBox(QMessageBox::Critical);
        ASSERT_NE(exceptionBox, nullptr);
        EXPECT_EQ(exceptionBox->windowTitle(), "main_window_tests");
        EXPECT_EQ(exceptionBox->text(), "the server failed.");
        EXPECT_FALSE(window->isEnabled());
        EXPECT_FALSE(aboutBox.isEnabled());
        WhileTheBoxIsOpen([&] {
            QPointer<QMessageBox> errorBox = ShownBox(QMessageBox::NoIcon);
            ASSERT_NE(errorBox, nullptr);
            EXPECT_TRUE(QTest::qWaitForWindowActive(errorBox));
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            QAbstractButton* ok = errorBox->button(QMessageBox::Ok);
            QTest::mouseClick(errorBox->windowHandle(), Qt::LeftButton, {}, ok->mapTo(errorBox, ok->rect().center()));
            ExpectDismissed(errorBox, "the error box");
        });
        showErrorBox("Ошибка приёма данных");
        errorBoxDismissed = true;
        ASSERT_TRUE(exceptionBox && exceptionBox->isVisible());
        EXPECT_FALSE(window->isEnabled());
        QTest::keyClick(exceptionBox->windowHandle(), Qt::Key_Return);
        ExpectDismissed(exceptionBox, "the exception box");
    });
    showExceptionBox("the server failed");
    EXPECT_TRUE(errorBoxDismissed);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(aboutBox.isEnabled());
}

// Nothing vanishes silently: a failure that comes while the exception box is shown is
// written to standard error in place of a second box.
TEST_F(MainWindowTest, AnExceptionWhileTheExceptionBoxIsShownGoesToStandardError)
{
    Thrower thrower;
    std::string written;
    WhileTheBoxIsOpen([&] {
        QPointer<QMessageBox> exceptionBox = ShownBox(QMessageBox::Critical);
        ASSERT_NE(exceptionBox, nullptr);
        ::testing::internal::CaptureStderr();
        QEvent again(QEvent::User);
        QApplication::sendEvent(&thrower, &again);
        written = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(ShownBox(QMessageBox::Critical), exceptionBox.data());
        QTest::keyClick(exceptionBox->windowHandle(), Qt::Key_Return);
        ExpectDismissed(exceptionBox, "the exception box");
    });
    QEvent first(QEvent::User);
    QApplication::sendEvent(&thrower, &first);
    EXPECT_EQ(thrower.delivered, 2);
    EXPECT_EQ(written, "kelvomat: failure 2\nkelvomat: not shown while another exception box is open: failure 2\n");
}

TEST_F(MainWindowTest, ClosingByTheFrameEndsTheProgramWithoutDisconnectingOrStopping)
{
    Connect();
    serverPortEdit()->setText("0");
    presenter().startClicked();
    bool ended = false;
    std::vector<std::string> serialCallsAtEnd;
    bool listeningAtEnd = false;
    window->setProgramEnd([&] {
        ended = true;
        serialCallsAtEnd = port.calls;
        listeningAtEnd = presenter().statusServer().isListening();
    });
    const auto callsBefore = port.calls;
    window->close();
    ASSERT_TRUE(ended);
    EXPECT_EQ(serialCallsAtEnd, callsBefore);  // the port was not closed
    EXPECT_TRUE(listeningAtEnd);
    EXPECT_TRUE(Connected());
    EXPECT_TRUE(stopButton()->isEnabled());
}

// A write that the port did not take leaves its bytes queued, and a serial port's close
// waits for them up to its closing_wait, 30 s by default. However the program ends while
// that write's box is open, by Exit or by the frame, the port is purged before it is closed.
TEST_F(MainWindowTest, EndingWhileAFailedWritesBoxIsOpenPurgesThePortBeforeItIsClosed)
{
    const struct {
        const char* how;
        std::function<void()> end;
    } ends[] = {
        {"Exit", [this] { Find<QAction>("exitAction")->trigger(); }},
        {"the frame", [this] { window->close(); }},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.how);
        Connect();
        const std::string closeThePort = "close " + std::to_string(port.nextHandle - 1);
        port.failingWrite = static_cast<int>(port.writes.size());  // the tick's first, the bus reset
        const auto callsBefore = port.calls.size();
        std::vector<std::string> callsAtEnd;
        window->setProgramEnd([&] { callsAtEnd.assign(port.calls.begin() + callsBefore, port.calls.end()); });
        whileBoxOpen = end.end;
        presenter().measureTick();
        EXPECT_EQ(boxes.back(), "Ошибка передачи данных");
        EXPECT_EQ(callsAtEnd, (std::vector<std::string>{"write 60", "purge", closeThePort}));
    }
}

// Lines that standard error was not shown in a burst are counted; the program's end tells
// the count that no later line will.
TEST_F(MainWindowTest, TheEndOfTheProgramTellsHowManyLinesStandardErrorWasNotShown)
{
    EXPECT_EXIT(
        {
            for (int failure = 1; failure <= CauseLineBound::BurstLines + 2; ++failure)
                writeCauseLine("failure " + std::to_string(failure));
            window->close();
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "kelvomat: failure 10\nkelvomat: 2 more lines not shown\n$");
}

TEST_F(MainWindowTest, ClosingByTheFrameEndsTheProgramAtOnceWithExitCodeZero)
{
    Connect();
    ASSERT_TRUE(Connected());
    EXPECT_EXIT(
        {
            // An error box is still open when the user closes the main window.
            whileBoxOpen = [this] { window->close(); };
            presenter().measureTick();  // no answer to the poll: a box
            std::fprintf(stderr, "clean-up after the box ran");
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
