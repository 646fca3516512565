#include "form_fixture.h"
#include "port_path.h"
#include "reading.h"

#include <QLabel>

#include <cstring>

namespace {

class GatewayLinkTest : public FormFixture {};

TEST_F(GatewayLinkTest, ConnectConfiguresThePortAndSendsTheSetupCommand)
{
    port.reported.baudRate = 9600;
    port.reported.dtrControl = platform::LineControl::Enable;
    port.reported.outxCtsFlow = true;
    std::memset(TxBuffer, 0xEE, sizeof TxBuffer);
    Connect("COM10");

    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(Connected());
    EXPECT_TRUE(form->Timer1->Enabled());
    const std::vector<std::string> expected = {
        "open /dev/ttyS9", "get", "set", "queues 1124 1124", "purge", "write 0A 08 03"};
    EXPECT_EQ(port.calls, expected);
    const auto& applied = port.applied;
    EXPECT_EQ(applied.baudRate, 115200u);
    EXPECT_EQ(applied.byteSize, 8);
    EXPECT_EQ(applied.parity, platform::Parity::None);
    EXPECT_EQ(applied.stopBits, platform::StopBits::Two);
    EXPECT_FALSE(applied.outxCtsFlow);
    EXPECT_FALSE(applied.outxDsrFlow);
    EXPECT_EQ(applied.dtrControl, platform::LineControl::Disable);
    EXPECT_EQ(applied.rtsControl, platform::LineControl::Disable);
    // The rest of the transmit buffer was cleared before the setup command went in.
    EXPECT_EQ(TxBuffer[3], 0);
}

struct ConnectFailure {
    const char* name;
    void (*arrange)(FakeSerialPort&);
    const char* message;
    std::vector<std::string> callsAfterBox;  // what follows once the box is dismissed
    bool buttonsSwitchedBeforeBox;
};

TEST_F(GatewayLinkTest, EachConnectFailureShowsItsBoxThenCleansUp)
{
    const ConnectFailure failures[] = {
        {"open", [](FakeSerialPort& p) { p.openFails = true; }, "Ошибка открытия порта", {}, false},
        {"get settings", [](FakeSerialPort& p) { p.getSettingsFails = true; },
         "Ошибка получения параметров порта", {"close 7"}, false},
        {"set settings", [](FakeSerialPort& p) { p.setSettingsFails = true; },
         "Ошибка установки параметров порта", {"close 7"}, false},
        {"setup write", [](FakeSerialPort& p) { p.failingWrite = 0; }, "Ошибка настройки шлюза",
         {"close 7"}, true},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        port = FakeSerialPort();
        boxes.clear();
        failure.arrange(port);
        std::size_t callsAtBox = 0;
        bool connectDisabledDuringBox = false;
        whileBoxOpen = [&] {
            callsAtBox = port.calls.size();
            connectDisabledDuringBox = !form->Button1->isEnabled() && form->Button2->isEnabled();
        };
        Connect();
        EXPECT_EQ(boxes, std::vector<std::string>{failure.message});
        EXPECT_EQ(std::vector<std::string>(port.calls.begin() + long(callsAtBox), port.calls.end()),
                  failure.callsAfterBox);
        EXPECT_EQ(connectDisabledDuringBox, failure.buttonsSwitchedBeforeBox);
        EXPECT_TRUE(Disconnected());
        EXPECT_EQ(form->Label1->text(), "No Data");
    }
}

TEST_F(GatewayLinkTest, OverlongPortNameFailsToOpenWithoutTouchingTheSystem)
{
    Connect(std::string(MaxPortNameLength + 1, 'A').c_str());
    EXPECT_EQ(boxes, std::vector<std::string>{"Ошибка открытия порта"});
    EXPECT_TRUE(port.calls.empty());
    EXPECT_TRUE(Disconnected());
}

TEST_F(GatewayLinkTest, DisconnectAndPortNameChangeCloseTheOpenPort)
{
    Connect();
    ReadingText = "21.0000";
    form->Button2Click(form->Button2);
    EXPECT_TRUE(Disconnected());
    EXPECT_EQ(ReadingText, "No Data");
    EXPECT_EQ(form->Label1->text(), "No Data");
    EXPECT_EQ(port.Count("close 7"), 1u);

    Connect();
    form->ComboBox1->setEditText("COM4");  // one change, typed or chosen, disconnects
    EXPECT_TRUE(Disconnected());
    EXPECT_EQ(port.Count("close 8"), 1u);

    const auto callsBefore = port.calls.size();
    form->ComboBox1->setEditText("COM5");  // while disconnected nothing happens
    EXPECT_EQ(port.calls.size(), callsBefore);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GatewayLinkTest, PortNameChangedDuringTheSettingsBoxClosesThePortOnlyOnce)
{
    port.getSettingsFails = true;
    whileBoxOpen = [&] { form->ComboBox1->setEditText("COM7"); };
    Connect();
    EXPECT_EQ(port.Count("close 7"), 1u);
    EXPECT_TRUE(Disconnected());
}

TEST_F(GatewayLinkTest, ConnectDuringAFailingConnectsBoxIsRefused)
{
    port.setSettingsFails = true;
    whileBoxOpen = [&] { form->Button1Click(form->Button1); };
    Connect();
    EXPECT_EQ(port.Count("open /dev/ttyS2"), 1u);
    EXPECT_EQ(port.Count("close 7"), 1u);
    EXPECT_TRUE(Disconnected());
}

TEST_F(GatewayLinkTest, PortWriteSendsExactlyTxCountBytes)
{
    Connect();
    std::memset(TxBuffer, 0x55, sizeof TxBuffer);
    TxBuffer[0] = 0x62;
    TxCount = 1;
    EXPECT_TRUE(PortWrite());
    EXPECT_EQ(port.writes.back(), Bytes{0x62});
    port.failingWrite = static_cast<int>(port.writes.size());
    EXPECT_FALSE(PortWrite());
}

TEST_F(GatewayLinkTest, PortReadTakesWaitingBytesAtOnce)
{
    Connect();
    port.calls.clear();
    port.input = {0x11, 0x22, 0x33};
    EXPECT_TRUE(PortRead());
    EXPECT_EQ(RxCount, 3u);
    EXPECT_EQ(Bytes(RxBuffer, RxBuffer + 3), (Bytes{0x11, 0x22, 0x33}));
    EXPECT_EQ(port.calls, (std::vector<std::string>{"waiting", "read 3"}));
}

TEST_F(GatewayLinkTest, PortReadGivesUpAfterOneHundredEmptyPolls)
{
    Connect();
    port.calls.clear();
    std::memset(RxBuffer, 0xA5, sizeof RxBuffer);
    EXPECT_FALSE(PortRead());
    EXPECT_EQ(RxCount, 0u);
    EXPECT_EQ(port.Count("waiting"), 100u);
    EXPECT_EQ(port.Count("pause"), 100u);
    EXPECT_EQ(port.calls.size(), 200u);
    EXPECT_EQ(port.calls.front(), "waiting");
    EXPECT_EQ(RxBuffer[0], 0xA5);
}

TEST_F(GatewayLinkTest, PortReadNeverReadsPastItsBuffer)
{
    Connect();
    port.input.assign(LinkBufferSize + 100, 0x42);
    EXPECT_TRUE(PortRead());
    EXPECT_EQ(RxCount, LinkBufferSize);
    EXPECT_EQ(port.input.size(), 100u);  // the rest stays queued for the next read
    EXPECT_TRUE(PortRead());
    EXPECT_EQ(RxCount, 100u);
}

} // namespace
