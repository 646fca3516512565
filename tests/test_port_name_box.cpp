// The port-name box lists the serial ports present each time it drops down: COM1 to COM10
// first, then the ports found in a fake machine's /dev and /sys/class/tty.
#include "platform/serial_ports_present.h"
#include "main_window_fixture.h"
#include "ui/port_name_box.h"

#include <QStringList>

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

}  // namespace
