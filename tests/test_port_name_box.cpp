// SPDX-License-Identifier: MIT
// The port-name box lists the serial ports present each time it drops down: COM1 to COM10
// first, then the ports found in a fake machine's /dev and /sys/class/tty.
#include "platform/serial_ports_present.h"
#include "main_window_fixture.h"
#include "qt/port_name_box.h"

#include <QAbstractItemView>
#include <QStringList>
#include <QScreen>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

class PortNameBoxTest : public MainWindowFixture {
protected:
    fs::path root;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        std::string pattern = (fs::temp_directory_path() / "kelvomat-ports-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root / "dev");
        fs::create_directories(root / "sys" / "class" / "tty");
        box()->setPortLister(
            [this] { return platform::serialPortsPresent(root / "dev", root / "sys" / "class" / "tty"); });
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
        MainWindowFixture::TearDown();
    }

    PortNameBox* box() const { return Find<PortNameBox>("portNameBox"); }

    // An adapter plugged in: its device node appears.
    std::string PlugIn(const char* name) const
    {
        std::ofstream(root / "dev" / name).put('\n');
        return (root / "dev" / name).string();
    }

    QStringList DropDown() const
    {
        box()->showPopup();
        QStringList items;
        for (int i = 0; i < box()->count(); ++i)
            items << box()->itemText(i);
        box()->hidePopup();
        return items;
    }

    // The window as the user has it: shown, active, taking key and mouse events.
    void ShowAndActivate()
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void Type(Qt::Key key) const { QTest::keyClick(window->windowHandle(), key); }

    void TypeText(const std::string& text) const
    {
        for (char c : text)
            QTest::keyClick(window->windowHandle(), c);
    }

    // A click on the row of the dropped-down list, through the popup's own window.
    void ClickListRow(int row) const
    {
        QAbstractItemView* view = box()->view();
        QWidget* popup = view->window();
        const QRect item = view->visualRect(box()->model()->index(row, 0));
        QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, view->viewport()->mapTo(popup, item.center()));
    }

    static QStringList ComPorts()
    {
        QStringList names;
        for (int i = 1; i <= 10; ++i)
            names << QStringLiteral("COM%1").arg(i);
        return names;
    }
};

TEST_F(PortNameBoxTest, APortPluggedInBetweenTwoDropDownsIsListedTheSecondTime)
{
    Connect();
    EXPECT_EQ(DropDown(), ComPorts());
    const std::string adapter = PlugIn("ttyUSB0");
    EXPECT_EQ(DropDown(), ComPorts() << QString::fromStdString(adapter));
    // Listing the ports changes neither the name being edited nor the connection.
    EXPECT_EQ(portNameBox()->currentText(), "COM3");
    EXPECT_TRUE(Connected());
}

TEST_F(PortNameBoxTest, ChoosingAListedPortIsAChangeOfThePortName)
{
    const std::string adapter = PlugIn("ttyACM0");
    Connect();
    ASSERT_EQ(DropDown().size(), 11);
    box()->setCurrentIndex(10);
    EXPECT_EQ(portNameBox()->currentText().toStdString(), adapter);
    EXPECT_TRUE(Disconnected());  // a change of the port name while connected disconnects
    presenter().connectClicked();
    EXPECT_EQ(port.calls.back(), "write 0A 08 03");
    EXPECT_EQ(port.Count("open " + adapter), 1u);
}

TEST_F(PortNameBoxTest, AChosenPortThatIsGoneStaysTheNameBeingEdited)
{
    const std::string adapter = PlugIn("ttyUSB1");
    DropDown();
    box()->setCurrentIndex(10);
    Connect(adapter.c_str());
    ASSERT_TRUE(Connected());
    fs::remove(adapter);
    EXPECT_EQ(DropDown(), ComPorts());
    EXPECT_EQ(portNameBox()->currentText().toStdString(), adapter);
    EXPECT_TRUE(Connected());
}

// Any text may be typed: nothing is appended to a name that begins a listed one.
TEST_F(PortNameBoxTest, ANameTypedThatBeginsAListedOneIsOpenedAsTyped)
{
    const std::string listed = PlugIn("ttyUSB10");
    DropDown();
    ShowAndActivate();
    const std::pair<std::string, std::string> cases[] = {
        {listed.substr(0, listed.size() - 1), listed.substr(0, listed.size() - 1)},  // ttyUSB1, not present
        {"COM", "/dev/COM"},                                                         // begins COM1 to COM10
    };
    for (const auto& [typed, opened] : cases) {
        SCOPED_TRACE(typed);
        port.calls.clear();
        portNameBox()->setFocus(Qt::TabFocusReason);  // the whole text selected
        TypeText(typed);
        EXPECT_EQ(portNameBox()->currentText().toStdString(), typed);
        connectButton()->setFocus(Qt::TabFocusReason);
        Type(Qt::Key_Return);
        ASSERT_TRUE(Connected());
        EXPECT_EQ(port.calls.at(0), "open " + opened);
        presenter().disconnectClicked();
    }
}

TEST_F(PortNameBoxTest, TheListIsChosenFromByKeys)
{
    ShowAndActivate();
    portNameBox()->setFocus(Qt::TabFocusReason);
    Type(Qt::Key_Down);
    EXPECT_EQ(portNameBox()->currentText(), "COM2");
    Type(Qt::Key_F4);
    ASSERT_TRUE(box()->view()->isVisible());
    Type(Qt::Key_Down);
    Type(Qt::Key_Return);
    EXPECT_FALSE(box()->view()->isVisible());
    EXPECT_EQ(portNameBox()->currentText(), "COM3");
}

// A choice from the list is a change of the port name, even of the name already shown.
TEST_F(PortNameBoxTest, ClickingTheNameShownInTheDroppedDownListDisconnects)
{
    const std::string adapter = PlugIn("ttyACM0");
    ShowAndActivate();
    const std::pair<std::string, int> cases[] = {{"COM1", 0}, {adapter, 10}};
    for (const auto& [name, row] : cases) {
        SCOPED_TRACE(name);
        DropDown();
        box()->setCurrentIndex(row);
        presenter().connectClicked();
        ASSERT_TRUE(Connected());
        portNameBox()->setFocus(Qt::TabFocusReason);
        Type(Qt::Key_F4);
        ASSERT_TRUE(box()->view()->isVisible());
        ClickListRow(row);
        EXPECT_FALSE(box()->view()->isVisible());
        EXPECT_EQ(portNameBox()->currentText().toStdString(), name);
        EXPECT_TRUE(Disconnected());
    }
}

// Only a choice counts: a list dropped down and closed again leaves the port connected.
TEST_F(PortNameBoxTest, ClosingTheDroppedDownListWithoutAChoiceKeepsTheConnection)
{
    const std::string adapter = PlugIn("ttyUSB0");
    DropDown();
    box()->setCurrentIndex(10);
    presenter().connectClicked();
    ShowAndActivate();
    portNameBox()->setFocus(Qt::TabFocusReason);
    Type(Qt::Key_F4);
    ASSERT_TRUE(box()->view()->isVisible());
    Type(Qt::Key_Escape);
    EXPECT_FALSE(box()->view()->isVisible());
    serverPortEdit()->setFocus(Qt::TabFocusReason);  // the name's field loses the focus
    EXPECT_EQ(portNameBox()->currentText().toStdString(), adapter);
    EXPECT_TRUE(Connected());
}

// The box keeps its size; the list that drops down is as wide as its longest name, so
// that by-id names, which tell the adapters apart, can be read in full.
TEST_F(PortNameBoxTest, TheDroppedDownListShowsItsLongestNameInFull)
{
    fs::create_directories(root / "dev" / "serial" / "by-id");
    const std::string longest =
        (root / "dev" / "serial" / "by-id" / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0").string();
    std::ofstream(longest).put('\n');
    PlugIn("ttyUSB0");
    ShowAndActivate();
    portNameBox()->setFocus(Qt::TabFocusReason);
    Type(Qt::Key_F4);
    QAbstractItemView* list = box()->view();
    const QModelIndex item = box()->model()->index(box()->findText(QString::fromStdString(longest)), 0);
    ASSERT_TRUE(item.isValid());
    const int textWidth = list->fontMetrics().horizontalAdvance(item.data().toString());
    EXPECT_GE(list->window()->width(), textWidth);
    EXPECT_GE(list->viewport()->width(), list->visualRect(item).width());
    EXPECT_GE(list->visualRect(item).width(), textWidth);
    EXPECT_LE(list->window()->width(), box()->screen()->availableGeometry().width());
    EXPECT_EQ(box()->size(), QSize(73, 21));
    // Each listed name, and the name in the box, also shows in full as a tooltip.
    EXPECT_EQ(item.data(Qt::ToolTipRole).toString().toStdString(), longest);
    list->scrollTo(item);  // as the user scrolls down to it
    ClickListRow(item.row());
    EXPECT_EQ(box()->toolTip().toStdString(), longest);
}

// A name that is not text in the system's encoding cannot be shown as it is, and would open
// another path: it is left out.
TEST_F(PortNameBoxTest, ANameThatIsNotTextIsLeftOut)
{
    const fs::path byId = root / "dev" / "serial" / "by-id";
    fs::create_directories(byId);
    const std::string readable = (byId / "usb-Adapter_A-if00").string();
    const std::string unreadable = (byId / "usb-Adapter_\xff\xfe-if00").string();
    for (const auto& name : {readable, unreadable})
        std::ofstream(name).put('\n');
    EXPECT_EQ(DropDown(), ComPorts() << QString::fromStdString(readable));
    box()->setCurrentIndex(10);
    presenter().connectClicked();
    EXPECT_EQ(port.calls.at(0), "open " + readable);
}

}  // namespace
