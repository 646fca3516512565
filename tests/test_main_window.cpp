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
