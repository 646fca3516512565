// SPDX-License-Identifier: MIT
#include "platform/serial_ports_present.h"

#include "gateway/port_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <stdlib.h>

namespace fs = std::filesystem;

using platform::serialPortsPresent;

namespace {

// Builds throwaway device and sysfs trees in a temporary directory and checks which port paths
// serialPortsPresent returns for them, and in what order. A table row describes one tree and the
// names expected from it; Build turns the row into links, files and directories, and DevPaths puts
// the temporary dev path before the expected names so that whole strings are compared. Build only
// adds to the tree, so a test that builds more than once has to remove the earlier tree first.
struct ByIdLink {
    std::string name;
    // Resolved from the link's own directory: "../../ttyUSB0" climbs out of serial/by-id and ends
    // at ttyUSB0 in the fake dev.
    std::string target;
};

// An entry of /sys/class/tty: a driver link or none, a type file or none.
struct SysTtyEntry {
    std::string name;
    bool driver;
    // Null makes no type file at all, which differs from a file holding "0": ttyS3 without one is
    // expected in the list, ttyS1 with "0" is not.
    const char* type;
};

struct FakeMachine {
    std::string description;
    std::vector<ByIdLink> byIdLinks;
    std::vector<std::string> devNodes;
    std::vector<SysTtyEntry> sysTtyEntries;
    std::vector<std::string> expectedPorts;  // relative to the fake /dev
};

// A later test takes the third row by index, so a row added before it would hand that test another
// machine. In that row ttyUSB1 and ttyUSB2 have no device node, yet the links to them are
// expected. In the last row ttyS4 has a node but no sysfs entry, and is expected to be left out.
const FakeMachine Machines[] = {
    {"an empty machine", {}, {}, {}, {}},
    {"no serial/by-id directory", {}, {"ttyACM0", "ttyUSB0"}, {}, {"ttyUSB0", "ttyACM0"}},
    // Created in neither sorted nor reverse order, so directory order cannot pass for sorted.
    {"by-id links sorted by name, a broken one too",
     {{"usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "../../ttyUSB0"},
      {"usb-Prolific_PL2303-if00-port0", "../../ttyUSB1"},
      {"usb-Arduino_Uno_75833353035351E01291-if00", "../../ttyACM0"},
      {"usb-1a86_USB_Serial-if00-port0", "../../ttyUSB2"}},
     {"ttyUSB0", "ttyACM0"},
     {},
     {"serial/by-id/usb-1a86_USB_Serial-if00-port0", "serial/by-id/usb-Arduino_Uno_75833353035351E01291-if00",
      "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "serial/by-id/usb-Prolific_PL2303-if00-port0",
      "ttyUSB0", "ttyACM0"}},
    {"ttyUSB, then ttyACM, then ttyS, each in numeric order",
     {},
     {"ttyS1", "ttyACM10", "ttyUSB10", "ttyACM2", "ttyUSB2", "ttyUSB0"},
     {{"ttyS1", true, "4"}},
     {"ttyUSB0", "ttyUSB2", "ttyUSB10", "ttyACM2", "ttyACM10", "ttyS1"}},
    {"other device names are no serial ports",
     {},
     {"tty0", "tty10", "ttyUSB", "ttyUSBx", "ttyUSB-1", "ttyACM0a", "ttySAC0", "console", "ptmx"},
     {{"ttySAC0", true, "4"}},
     {}},
    {"a UART needs a driver and a type other than 0",
     {},
     {"ttyS0", "ttyS1", "ttyS2", "ttyS3", "ttyS4", "ttyS10"},
     {{"ttyS0", true, "4"},
      {"ttyS1", true, "0"},
      {"ttyS2", false, "4"},
      {"ttyS3", true, nullptr},
      {"ttyS10", true, "4"}},
     {"ttyS0", "ttyS3", "ttyS10"}},
};

// A fake machine in a temporary directory: <root>/dev and <root>/sys/class/tty.
class SerialPortListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kelvomat-ports-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, hence the writable string; root is set
        // only once the directory exists.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        dev = root / "dev";
        sysTty = root / "sys" / "class" / "tty";
    }

    void TearDown() override
    {
        // The overload with an error code does not throw, so a failed cleanup cannot fail a test
        // that has passed. Files without permissions can still be removed, since that depends on
        // their directory.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    void Build(const FakeMachine& machine)
    {
        fs::create_directories(dev);
        fs::create_directories(sysTty);
        // Made only when there are links, so a row without them also covers a machine where by-id
        // is missing.
        if (!machine.byIdLinks.empty())
            fs::create_directories(dev / "serial" / "by-id");
        // A symlink can be created before its target or without one, which is how the broken links
        // come about.
        for (const auto& link : machine.byIdLinks)
            fs::create_symlink(link.target, dev / "serial" / "by-id" / link.name);
        for (const auto& node : machine.devNodes)
            MakeDevNode(node);
        for (const auto& entry : machine.sysTtyEntries)
            MakeSysTtyEntry(entry);
    }

    // A plain file that nobody may open, as a port is to a user outside dialout.
    void MakeDevNode(const std::string& name)
    {
        std::ofstream(dev / name).put('\n');
        fs::permissions(dev / name, fs::perms::none);
    }

    void MakeSysTtyEntry(const SysTtyEntry& entry)
    {
        const fs::path directory = sysTty / entry.name;
        // Made even for an entry without a driver, so ttyS2 differs from ttyS0 by the missing
        // driver alone.
        fs::create_directories(directory / "device");
        if (entry.driver)
            fs::create_directory(directory / "device" / "driver");
        if (entry.type)
            std::ofstream(directory / "type") << entry.type << '\n';
    }

    std::vector<std::string> DevPaths(const std::vector<std::string>& relativePaths) const
    {
        std::vector<std::string> paths;
        for (const auto& relative : relativePaths)
            paths.push_back((dev / relative).string());
        return paths;
    }

    fs::path root;
    fs::path dev;
    fs::path sysTty;
};

TEST_F(SerialPortListTest, ListsThePortsOfEachFakeMachine)
{
    for (const auto& machine : Machines) {
        // Without these removals the ports of one row would still be there for the next. The loop
        // goes on after a mismatch, and the description tells which row it was.
        fs::remove_all(dev);
        fs::remove_all(root / "sys");
        Build(machine);
        EXPECT_EQ(serialPortsPresent(dev, sysTty), DevPaths(machine.expectedPorts)) << machine.description;
    }
}

TEST_F(SerialPortListTest, NamesLongerThanMaxPortNameLengthAreNotOffered)
{
    const fs::path byId = dev / "serial" / "by-id";
    // Appending an empty component adds the trailing slash, so the length covers everything before
    // the link's name. Were the limit 100 and this prefix 40, the two names would have 60 and 61
    // characters, giving paths of exactly 100 and of 101.
    const std::size_t prefixLength = (byId / "").string().size();
    // The lengths are unsigned: with a longer temporary path the subtraction below would wrap
    // round to a huge count.
    ASSERT_LT(prefixLength, MaxPortNameLength);
    const std::string longest(MaxPortNameLength - prefixLength, 'a');
    const std::string tooLong(MaxPortNameLength - prefixLength + 1, 'b');
    Build({"long names", {{longest, "../../ttyUSB0"}, {tooLong, "../../ttyUSB0"}}, {"ttyUSB0"}, {}, {}});

    // The length rule is checked on the list after openablePortNames, not on the raw one. The
    // short path ttyUSB0 stays, although the link dropped for its length leads to the same device.
    EXPECT_EQ(openablePortNames(serialPortsPresent(dev, sysTty)), DevPaths({"serial/by-id/" + longest, "ttyUSB0"}));
}

TEST_F(SerialPortListTest, ADirectoryThatCannotBeReadGivesNothing)
{
    EXPECT_EQ(serialPortsPresent(root / "missing", root / "missing"), std::vector<std::string>{});

    Build({"by-id is no directory", {}, {"ttyUSB0", "ttyS0"}, {}, {}});
    fs::create_directory(dev / "serial");
    // A plain file where the directory belongs cannot be listed, but that must not keep ttyUSB0
    // out. ttyS0 is left out because the sysfs directory is missing too.
    std::ofstream(dev / "serial" / "by-id").put('\n');
    EXPECT_EQ(serialPortsPresent(dev, root / "missing"), DevPaths({"ttyUSB0"}));
}

// Every name listed is one that exists under the fake /dev, and none is listed twice,
// although links and the devices they lead to are both there.
TEST_F(SerialPortListTest, EveryNameListedExistsUnderDevOnce)
{
    Build(Machines[2]);  // links, a broken one among them, and the devices they lead to
    const auto ports = serialPortsPresent(dev, sysTty);
    // An empty list would pass both checks below without testing anything.
    ASSERT_FALSE(ports.empty());
    EXPECT_EQ(std::set<std::string>(ports.begin(), ports.end()).size(), ports.size()) << "a port listed twice";
    for (const auto& port : ports) {
        std::error_code error;
        // symlink_status looks at the link itself; following it would report the broken links as
        // missing.
        EXPECT_TRUE(fs::exists(fs::symlink_status(port, error))) << port;
        EXPECT_TRUE(port.starts_with(dev.string() + "/")) << port;
    }
}

}  // namespace
