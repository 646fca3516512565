#include "layout_check.h"
#include "form_fixture.h"
#include "exception.h"
#include "reading.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

namespace {

class MainWindowTest : public FormFixture {};

TEST_F(MainWindowTest, ControlsAreLaidOutAsDesigned)
{
    TForm1& f = *form;
    QWidget* client = f.centralWidget();
    const ControlCase cases[] = {
        {"Panel1", f.Panel1, client, {0, 0, 249, 51}, {}},
        {"Button1", f.Button1, f.Panel1, {104, 16, 65, 25}, "Connect"},
        {"Button2", f.Button2, f.Panel1, {168, 16, 73, 25}, "Disconnect"},
        {"GroupBox1", f.GroupBox1, f.Panel1, {8, 2, 89, 45}, " Port Name "},
        {"ComboBox1", f.ComboBox1, f.GroupBox1, {8, 16, 73, 21}, "COM1"},
        {"Panel2", f.Panel2, client, {0, 51, 249, 51}, {}},
        {"GroupBox2", f.GroupBox2, f.Panel2, {8, 2, 89, 45}, " Server Port"},
        {"Edit1", f.Edit1, f.GroupBox2, {8, 16, 73, 21}, "80"},
        {"Button3", f.Button3, f.Panel2, {104, 16, 65, 25}, "Start"},
        {"Button4", f.Button4, f.Panel2, {168, 16, 73, 25}, "Stop"},
        {"Panel3", f.Panel3, client, {0, 102, 249, 35}, {}},
    };
    ExpectLayout(cases);
    for (QFrame* panel : {f.Panel1, f.Panel2, f.Panel3}) {
        EXPECT_EQ(panel->frameShape(), QFrame::Panel);
        EXPECT_EQ(panel->frameShadow(), QFrame::Raised);
        EXPECT_EQ(panel->lineWidth(), 1);
    }
    EXPECT_EQ(f.Label1->parentWidget(), f.Panel3);
    EXPECT_EQ(f.Label1->pos(), QPoint(80, 1));
    EXPECT_EQ(f.Label1->font().pixelSize(), 24);
    EXPECT_EQ(f.font().pixelSize(), 11);
    EXPECT_EQ(f.Edit1->maxLength(), 255);
    EXPECT_FALSE(f.Edit1->isReadOnly());
    EXPECT_TRUE(f.ComboBox1->isEditable());
    QStringList items;
    for (int i = 0; i < f.ComboBox1->count(); ++i)
        items << f.ComboBox1->itemText(i);
    EXPECT_EQ(items, QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8",
                                  "COM9", "COM10"}));
}

TEST_F(MainWindowTest, StartsDisconnectedAndStopped)
{
    EXPECT_EQ(form->windowTitle(), "Kelvomat");
    EXPECT_EQ(form->Label1->text(), "No Data");
    EXPECT_EQ(ReadingText, "No Data");
    EXPECT_TRUE(Disconnected());
    EXPECT_TRUE(form->Button3->isEnabled());
    EXPECT_FALSE(form->Button4->isEnabled());
    EXPECT_EQ(form->Timer1->interval(), 1000);
    EXPECT_TRUE(port.calls.empty());
}

TEST_F(MainWindowTest, MenuHasFileExitAndHelpAbout)
{
    const auto menus = form->MainMenu1->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), "File");
    EXPECT_EQ(menus[1]->text(), "Help");
    EXPECT_EQ(form->File1->actions(), QList<QAction*>{form->Exit1});
    EXPECT_EQ(form->Help1->actions(), QList<QAction*>{form->About1});
    EXPECT_EQ(form->Exit1->text(), "Exit");
    EXPECT_EQ(form->About1->text(), "About");
    EXPECT_TRUE(form->Exit1->shortcut().isEmpty());
}

TEST_F(MainWindowTest, ClientAreaKeepsItsSizeWhateverTheWindowIsGiven)
{
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    for (QSize asked : {QSize(600, 400), QSize(100, 50)}) {
        form->resize(asked);
        QApplication::processEvents();
        EXPECT_EQ(form->centralWidget()->size(), QSize(249, 137));
        EXPECT_EQ(form->centralWidget()->geometry().height() + form->menuBar()->height(), form->height());
        EXPECT_EQ(form->width(), 249);
    }
}

TEST_F(MainWindowTest, TabMovesThroughTheEnabledControlsInOrder)
{
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    const auto chainFrom = [&](QWidget* first) {
        first->setFocus();
        QStringList order;
        for (int i = 0; i < 6; ++i) {
            order << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return order;
    };
    const std::pair<QWidget*, const char*> names[] = {
        {form->Button1, "Button1"}, {form->Button2, "Button2"}, {form->ComboBox1, "ComboBox1"},
        {form->Edit1, "Edit1"},     {form->Button3, "Button3"}, {form->Button4, "Button4"}};
    for (auto [widget, name] : names)
        widget->setObjectName(name);
    form->ComboBox1->lineEdit()->setObjectName("ComboBox1");
    // Disconnect and Stop are disabled at start and are passed over.
    EXPECT_EQ(chainFrom(form->Button1),
              QStringList({"Button1", "ComboBox1", "Edit1", "Button3", "Button1", "ComboBox1"}));
    form->Button2->setEnabled(true);
    form->Button4->setEnabled(true);
    EXPECT_EQ(chainFrom(form->Button1),
              QStringList({"Button1", "Button2", "ComboBox1", "Edit1", "Button3", "Button4"}));
}

// The keyboard as a user has it: key events through the platform to whatever has the focus.
class KeyboardTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        form->Edit1->setText("0");  // any free port
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void Type(Qt::Key key) { QTest::keyClick(form->windowHandle(), key); }

    enum class Press { Mouse, Space, Enter };

    void PressButton(QPushButton* button, Press how)
    {
        if (how == Press::Mouse) {
            QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {},
                              button->mapTo(form.get(), button->rect().center()));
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
        return {form->ComboBox1->currentText(), Connected(), form->Button4->isEnabled(), form->Edit1->text(),
                port.calls.size()};
    }
};

TEST_F(KeyboardTest, AButtonThatDisablesItselfLeavesTheFocusWithTheWindow)
{
    struct Case {
        const char* name;
        QPushButton* TForm1::*button;
        std::function<void(TForm1&)> before;
        std::function<bool()> pressed;  // the button's own effect
        std::function<QWidget*(TForm1&)> nextByTab;
    };
    const Case cases[] = {
        {"Connect", &TForm1::Button1, [](TForm1&) {}, [this] { return Connected(); },
         [](TForm1& f) { return f.Button2; }},
        {"Disconnect", &TForm1::Button2, [](TForm1& f) { f.Button1Click(f.Button1); },
         [this] { return Disconnected(); }, [](TForm1& f) { return f.ComboBox1; }},
        {"Start", &TForm1::Button3, [](TForm1&) {},
         [this] { return form->ServerSocket1->Active(); }, [](TForm1& f) { return f.Button4; }},
        {"Stop", &TForm1::Button4, [](TForm1& f) { f.Button3Click(f.Button3); },
         [this] { return !form->ServerSocket1->Active() && form->Button3->isEnabled(); },
         [](TForm1& f) { return f.Button1; }},
    };
    for (const auto& c : cases) {
        for (Press how : {Press::Mouse, Press::Space, Press::Enter}) {
            SCOPED_TRACE(std::string(c.name) + " pressed by " +
                         (how == Press::Mouse ? "mouse" : how == Press::Space ? "space" : "Enter"));
            form->Button4Click(form->Button4);
            form->Button2Click(form->Button2);
            form->ComboBox1->setEditText("COM3");
            c.before(*form);
            PressButton(form.get()->*c.button, how);
            ASSERT_TRUE(c.pressed());
            EXPECT_EQ(QApplication::focusWidget(), nullptr);
            const Snapshot before = Take();
            for (Qt::Key key : {Qt::Key_X, Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
                Type(key);
            EXPECT_EQ(Take(), before);
            // Tab goes on from the pressed button's place in the tab order.
            Type(Qt::Key_Tab);
            QWidget* next = c.nextByTab(*form);
            QWidget* focus = QApplication::focusWidget();
            EXPECT_TRUE(focus == next || (focus && next->isAncestorOf(focus)))
                << "focus on " << (focus ? focus->metaObject()->className() : "nothing");
        }
    }
}

TEST_F(KeyboardTest, PortNamesTypedInAnyCaseStayAsTypedAndOpenTheirComPort)
{
    form->ComboBox1->setFocus(Qt::TabFocusReason);  // the whole text selected
    QTest::keyClick(form->windowHandle(), 'c');
    EXPECT_EQ(form->ComboBox1->currentText(), "c");
    for (char key : {'o', 'M', '3'})
        QTest::keyClick(form->windowHandle(), key);
    EXPECT_EQ(form->ComboBox1->currentText(), "coM3");
    form->Button1->setFocus(Qt::TabFocusReason);
    Type(Qt::Key_Return);
    EXPECT_TRUE(Connected());
    EXPECT_EQ(port.calls.at(0), "open /dev/ttyS2");
}

TEST_F(MainWindowTest, DecimalSeparatorFollowsALocaleChange)
{
    TempMsb = 0x01;
    TempLsb = 0x78;
    ShowReading();
    EXPECT_EQ(form->Label1->text(), "23.5000");
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QEvent change(QEvent::LocaleChange);
    QApplication::sendEvent(form.get(), &change);
    ShowReading();
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(ReadingText, "23,5000");
    EXPECT_EQ(form->Label1->text(), "23,5000");
    EXPECT_EQ(form->Label1->pos(), QPoint(80, 1));
}

TEST(ExceptionBoxText, AppendsAFullStopAfterLettersAndDigitsOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"'x' is not a valid integer value", "'x' is not a valid integer value."},
        {"Asynchronous socket error 104", "Asynchronous socket error 104."},
        {"Windows socket error: Address in use (98), on API 'bind'",
         "Windows socket error: Address in use (98), on API 'bind'"},
        {"ends with a full stop.", "ends with a full stop."},
        {"ends in a parenthesis)", "ends in a parenthesis)"},
        {"ends in a space ", "ends in a space "},
        {"ends in a slash/", "ends in a slash/."},
        {"", ""},
    };
    for (auto [message, shown] : cases)
        EXPECT_EQ(WithFullStop(message), shown);
}

TEST(ApplicationTitle, IsTheFileNameWithoutExtensionCapitalised)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/kelvomat", "Kelvomat"},
        {"THERMO.EXE", "Thermo"},
        {"./build/kelvomat.tests.bin", "Kelvomat"},
        {"kelVOMAT", "Kelvomat"},
    };
    for (auto [path, title] : cases)
        EXPECT_EQ(ApplicationTitleFor(path), title);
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
    SetExceptionBoxHandler([&](const std::string& message) {
        shown.push_back(message);
        // Further failures while this box is open are dropped, not stacked.
        QEvent again(QEvent::User);
        QApplication::sendEvent(&thrower, &again);
    });
    QEvent first(QEvent::User);
    QApplication::sendEvent(&thrower, &first);
    QEvent later(QEvent::User);
    QApplication::sendEvent(&thrower, &later);
    SetExceptionBoxHandler(nullptr);
    EXPECT_EQ(thrower.delivered, 4);
    EXPECT_EQ(shown, (std::vector<std::string>{"failure 1", "failure 3"}));
}

TEST_F(MainWindowTest, ClosingByTheFrameEndsTheProgramWithoutDisconnecting)
{
    Connect();
    ASSERT_TRUE(Connected());
    EXPECT_EXIT(
        {
            // An error box is still open when the user closes the main window.
            SetErrorBoxHandler([this](const std::string&) { form->close(); });
            SetProgramEnd(nullptr);
            ShowErrorBox("Ошибка приёма данных");
            std::fprintf(stderr, "clean-up after the box ran");
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
