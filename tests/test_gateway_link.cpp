// SPDX-License-Identifier: MIT
// The gateway link over a fake serial backend: opening and configuring the port, the step
// that failed, sending and receiving.
#include "gateway/port_names.h"
#include "gateway_link_fixture.h"

#include <cerrno>

namespace {

class GatewayLinkTest : public GatewayLinkFixture {};

TEST_F(GatewayLinkTest, OpenConfiguresThePortThenTheSetupCommandGoesOut)
{
    ASSERT_EQ(link.open("COM10"), OpenOutcome::Opened);
    ASSERT_TRUE(link.setUpGateway());

    EXPECT_TRUE(link.isOpen());
    // The path is this platform's own: the mapping is tested in test_port_names*.cpp.
    const std::vector<std::string> expected = {"open " + devicePathFor("COM10").value(),
                                               "configure 115200 8N2, queues 1124 1124", "purge", "write 0A 08 03"};
    EXPECT_EQ(port.calls, expected);
    // A shorter command after the setup command carries nothing of it.
    EXPECT_TRUE(link.send({0x62}));
    EXPECT_EQ(port.writes.back(), Bytes{0x62});
}

struct OpenFailure {
    const char* name;
    void (*arrange)(FakeSerialPort&);
    std::string portName;
    OpenOutcome outcome;
    std::vector<std::string> calls;
    bool leftOpen;      // for its caller to close once the user has been told
    std::string cause;  // for standard error
};

TEST_F(GatewayLinkTest, EachOpenFailureSaysWhichStepFailedAndLeavesAConfiguredPortToItsCaller)
{
    const std::string path = devicePathFor("COM3").value();
    const std::string overlong(MaxPortNameLength + 1, 'A');
    const OpenFailure failures[] = {
        {.name = "open",
         .arrange = [](FakeSerialPort& p) { p.openFails = true; },
         .portName = "COM3",
         .outcome = OpenOutcome::OpenFailed,
         .calls = {"open " + path},
         .leftOpen = false,
         .cause = path + ": open: " + platform::systemErrorText(ENOENT)},
        {.name = "get settings",
         .arrange = [](FakeSerialPort& p) { p.configureOutcome = platform::ConfigureOutcome::SettingsUnreadable; },
         .portName = "COM3",
         .outcome = OpenOutcome::GetSettingsFailed,
         .calls = {"open " + path, "configure 115200 8N2, queues 1124 1124"},
         .leftOpen = true,
         .cause = path + ": tcgetattr: " + platform::systemErrorText(ENOTTY)},
        {.name = "set settings",
         .arrange = [](FakeSerialPort& p) { p.configureOutcome = platform::ConfigureOutcome::LineRefused; },
         .portName = "COM3",
         .outcome = OpenOutcome::SetSettingsFailed,
         .calls = {"open " + path, "configure 115200 8N2, queues 1124 1124"},
         .leftOpen = true,
         .cause = path + ": tcsetattr: " + platform::systemErrorText(EINVAL)},
        // Too long for a device path: the system is not asked at all.
        {.name = "overlong name",
         .arrange = [](FakeSerialPort&) {},
         .portName = overlong,
         .outcome = OpenOutcome::OpenFailed,
         .calls = {},
         .leftOpen = false,
         .cause = overlong + ": longer than 95 characters"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        port = FakeSerialPort();
        failure.arrange(port);
        EXPECT_EQ(link.open(failure.portName), failure.outcome);
        EXPECT_EQ(port.calls, failure.calls);
        EXPECT_EQ(link.isOpen(), failure.leftOpen);
        EXPECT_EQ(link.failureCause(), failure.cause);
        port.calls.clear();
        link.close();
        EXPECT_EQ(port.calls, failure.leftOpen ? std::vector<std::string>{"close 7"} : std::vector<std::string>{});
        EXPECT_FALSE(link.isOpen());
    }
}

TEST_F(GatewayLinkTest, AFailedSetupCommandLeavesThePortToItsCaller)
{
    port.failingWrite = 0;
    ASSERT_EQ(link.open("COM3"), OpenOutcome::Opened);
    EXPECT_FALSE(link.setUpGateway());
    EXPECT_TRUE(link.isOpen());
    EXPECT_EQ(port.Count("close 7"), 0u);
}

// A caller that waited behind a box tells by the session whether the port it used is
// still the open one.
TEST_F(GatewayLinkTest, EachPortOpenedBeginsANewSession)
{
    const auto before = link.session();
    port.openFails = true;
    EXPECT_EQ(link.open("COM3"), OpenOutcome::OpenFailed);
    EXPECT_EQ(link.session(), before) << "no port was opened";
    port.openFails = false;
    port.configureOutcome = platform::ConfigureOutcome::SettingsUnreadable;
    EXPECT_EQ(link.open("COM3"), OpenOutcome::GetSettingsFailed);
    EXPECT_EQ(link.session(), before + 1);
    link.close();
    port.configureOutcome = platform::ConfigureOutcome::Configured;
    EXPECT_EQ(link.open("COM3"), OpenOutcome::Opened);
    EXPECT_EQ(link.session(), before + 2);
}

TEST_F(GatewayLinkTest, CloseClosesTheOpenPortOnce)
{
    Open();
    link.close();
    link.close();
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(port.calls, std::vector<std::string>{"close 7"});
}

// A send that ran out its time leaves its bytes queued, and closing a real port would wait
// for them to leave: the close after it empties the port's buffers first, and only then.
TEST_F(GatewayLinkTest, AfterASendThatFailedTheCloseDiscardsWhatIsQueuedFirst)
{
    const auto failNextWrite = [](FakeSerialPort& p) { p.failingWrite = static_cast<int>(p.writes.size()); };
    const struct {
        const char* what;
        std::function<void(FakeSerialPort&, GatewayLink&)> meanwhile;  // while the port is open
        std::vector<std::string> closing;                              // the calls of the close
    } cases[] = {
        {"sends that went out", [](FakeSerialPort&, GatewayLink& l) { l.send({0x60}); }, {"close 7"}},
        {"a reply that did not come", [](FakeSerialPort&, GatewayLink& l) { l.receive(); }, {"close 7"}},
        {"a send that failed",
         [&](FakeSerialPort& p, GatewayLink& l) {
             failNextWrite(p);
             l.send({0x60});
         },
         {"purge", "close 7"}},
        {"a send that failed, then one that went out",
         [&](FakeSerialPort& p, GatewayLink& l) {
             failNextWrite(p);
             l.send({0x60});
             l.send({0x62});
         },
         {"purge", "close 7"}},
        {"a send that failed on a port closed since",
         [&](FakeSerialPort& p, GatewayLink& l) {
             failNextWrite(p);
             l.send({0x60});
             l.close();
             EXPECT_EQ(l.open("COM3"), OpenOutcome::Opened);
         },
         {"close 8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        port = FakeSerialPort();
        Open();
        c.meanwhile(port, link);
        port.calls.clear();
        link.close();
        EXPECT_EQ(port.calls, c.closing);
    }
}

TEST_F(GatewayLinkTest, SendWritesExactlyTheCommand)
{
    Open();
    EXPECT_TRUE(link.send({0x61, 0xCC}));
    EXPECT_TRUE(link.send({0x62}));
    EXPECT_EQ(Writes(), (std::vector<std::string>{"61 CC", "62"}));
    port.failingWrite = static_cast<int>(port.writes.size());
    EXPECT_FALSE(link.send({0x60}));
    EXPECT_EQ(link.failureCause(), devicePathFor("COM3").value() + ": write: " + platform::systemErrorText(EIO));
}

TEST_F(GatewayLinkTest, ReceiveTakesWaitingBytesAtOnce)
{
    Open();
    port.input = {0x11, 0x22, 0x33};
    EXPECT_TRUE(link.receive());
    EXPECT_EQ(link.receivedCount(), 3u);
    EXPECT_EQ(Bytes(link.received(), link.received() + 3), (Bytes{0x11, 0x22, 0x33}));
    EXPECT_EQ(port.calls, (std::vector<std::string>{"waiting", "read 3"}));
}

TEST_F(GatewayLinkTest, ReceiveGivesUpAfterOneHundredEmptyPolls)
{
    Open();
    port.input = {0xA5};
    ASSERT_TRUE(link.receive());
    port.calls.clear();
    EXPECT_FALSE(link.receive());
    EXPECT_EQ(link.receivedCount(), 0u);
    EXPECT_EQ(port.Count("waiting"), 100u);
    EXPECT_EQ(port.Count("pause"), 100u);
    EXPECT_EQ(port.calls.size(), 200u);
    EXPECT_EQ(port.calls.front(), "waiting");
    EXPECT_EQ(link.received()[0], 0xA5);  // what the last successful receive took
    EXPECT_EQ(link.failureCause(), devicePathFor("COM3").value() + ": no reply within 100 polls 1 ms apart");
}

TEST_F(GatewayLinkTest, ReceiveNeverTakesMoreThanItsBuffer)
{
    Open();
    port.input.assign(GatewayLink::BufferSize + 100, 0x42);
    EXPECT_TRUE(link.receive());
    EXPECT_EQ(link.receivedCount(), GatewayLink::BufferSize);
    EXPECT_EQ(port.input.size(), 100u);  // the rest stays queued for the next receive
    EXPECT_TRUE(link.receive());
    EXPECT_EQ(link.receivedCount(), 100u);
}

}  // namespace
