// SPDX-License-Identifier: MIT
// The Win32 serial backend, and the gateway link over it as the program uses it, against
// the gateway simulator, which runs natively on a pseudo-terminal that one of Wine's COM
// ports leads to. The environment names the ports (windows/tests.cmake sets it):
//   KELVOMAT_GATEWAY_PORT     a working gateway
//   KELVOMAT_GATEWAY_READING  its temperature, as the reading text shows it
//   KELVOMAT_GATEWAY_RECORD   the file where that gateway appends every byte it receives
//   KELVOMAT_SILENT_PORT      a gateway that never answers
//   KELVOMAT_HANGUP_PORT      a gateway that hangs up after the setup command
//   KELVOMAT_MISSING_PORT     a COM port that leads nowhere
#include "gateway/gateway_link.h"
#include "gateway/gateway_protocol.h"
#include "gateway/port_names.h"
#include "gateway/reading_text.h"
#include "platform/win32/win32_serial_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::InvalidPortHandle;

// Generous: they only keep a broken backend or gateway from stalling the test.
constexpr int AnswerPolls = 2000;
constexpr auto RecordPatience = std::chrono::seconds(5);

std::string Setting(const char* variable)
{
    const char* value = std::getenv(variable);
    return value ? value : "";
}

// The port name that the variable holds.
std::string PortName(const char* variable)
{
    std::string name = Setting(variable);
    EXPECT_FALSE(name.empty()) << variable << " is not set";
    return name;
}

// The whole record file of the working gateway.
Bytes Recorded()
{
    std::ifstream file(Setting("KELVOMAT_GATEWAY_RECORD"), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The bytes recorded after the first `from`, once there are `count` of them (or what
// came before the patience ran out).
Bytes RecordedAfter(std::size_t from, std::size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + RecordPatience;
    Bytes all = Recorded();
    while (all.size() < from + count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        all = Recorded();
    }
    return all.size() < from ? Bytes{} : Bytes(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
}

// --- The gateway link over the Win32 backend -------------------------------------------

// The Win32 backend, counting how often the link looks at the input queue.
class QueueWatchingSerialPort final : public platform::Win32SerialPort {
public:
    int queueLooks = 0;

    std::uint32_t bytesWaiting(platform::PortHandle port) override
    {
        ++queueLooks;
        return Win32SerialPort::bytesWaiting(port);
    }
};

class Win32GatewayLinkTest : public ::testing::Test {
protected:
    QueueWatchingSerialPort serial;
    GatewayLink link{serial};

    void TearDown() override { link.close(); }

    // Opens the port that the variable names and sets the gateway up, as Connect does.
    void Connect(const char* variable)
    {
        ASSERT_EQ(link.open(PortName(variable)), OpenOutcome::Opened) << link.failureCause();
        ASSERT_TRUE(link.setUpGateway());
    }
};

// The line the link set is checked from Linux too: win32.line_as_seen_on_the_pty.
TEST_F(Win32GatewayLinkTest, ConnectSetsTheLineAndTheSetupCommandArrives)
{
    const std::size_t before = Recorded().size();
    Connect("KELVOMAT_GATEWAY_PORT");
    const Bytes setup(std::begin(GatewayCommand::Setup), std::end(GatewayCommand::Setup));
    EXPECT_EQ(RecordedAfter(before, setup.size()), setup);
}

TEST_F(Win32GatewayLinkTest, AFullCycleReadsTheGatewaysTemperature)
{
    Connect("KELVOMAT_GATEWAY_PORT");
    const Measurement measurement = link.measure();
    ASSERT_EQ(measurement.outcome, MeasurementOutcome::Completed);
    EXPECT_EQ(formatReading(measurement.tempLsb, measurement.tempMsb, '.'), Setting("KELVOMAT_GATEWAY_READING"));
}

TEST_F(Win32GatewayLinkTest, ASilentGatewayFailsTheReceptionOnceThePollsRunOut)
{
    Connect("KELVOMAT_SILENT_PORT");
    serial.queueLooks = 0;
    EXPECT_EQ(link.measure().outcome, MeasurementOutcome::ReceptionFailed);
    // The first poll for the end of the conversion found nothing, however often it looked.
    EXPECT_EQ(serial.queueLooks, GatewayLink::ReceivePolls);
}

TEST_F(Win32GatewayLinkTest, APortThatCannotBeOpenedIsReported)
{
    // A COM port that leads nowhere, the device namespace alone, a device no driver provides.
    for (const std::string& name : {PortName("KELVOMAT_MISSING_PORT"), std::string(), std::string("KELVOMAT-NONE")}) {
        SCOPED_TRACE('"' + name + '"');
        EXPECT_EQ(link.open(name), OpenOutcome::OpenFailed);
        EXPECT_FALSE(link.isOpen());
    }
}

TEST_F(Win32GatewayLinkTest, AHangUpEndsTheCycleWithAFailure)
{
    // The gateway hangs up at the first byte after the setup command. Whether a later
    // write fails or a poll then finds nothing depends on how soon it has hung up.
    Connect("KELVOMAT_HANGUP_PORT");
    EXPECT_NE(link.measure().outcome, MeasurementOutcome::Completed);
}

// --- The backend's own promises --------------------------------------------------------

class Win32SerialPortTest : public ::testing::Test {
protected:
    platform::Win32SerialPort serial;
    platform::PortHandle port = InvalidPortHandle;

    void TearDown() override { serial.close(port); }

    // Opens the port that the variable names and prepares it as the link does; the purge
    // drops what an earlier test left queued.
    void Open(const char* variable)
    {
        port = serial.open(devicePathFor(PortName(variable)).value());
        ASSERT_NE(port, InvalidPortHandle);
        ASSERT_EQ(serial.configure(port, GatewayLink::Line, GatewayLink::RecommendedQueues),
                  platform::ConfigureOutcome::Configured);
        serial.purgeBuffers(port);
    }

    bool Send(const Bytes& command)
    {
        return serial.writeAndWait(port, command.data(), static_cast<std::uint32_t>(command.size()),
                                   GatewayLink::SendTimeoutMs);
    }

    // How many bytes wait once `count` have arrived (or the polls ran out).
    std::uint32_t AwaitWaiting(std::uint32_t count)
    {
        std::uint32_t waiting = serial.bytesWaiting(port);
        for (int poll = 0; poll < AnswerPolls && waiting < count; ++poll) {
            serial.pauseOneMillisecond();
            waiting = serial.bytesWaiting(port);
        }
        return waiting;
    }

    // Three answers of the working gateway, left waiting in the input queue.
    void QueueThreeAnswers()
    {
        Open("KELVOMAT_GATEWAY_PORT");
        ASSERT_TRUE(Send({GatewayCommand::PollStatus, GatewayCommand::PollStatus, GatewayCommand::PollStatus}));
        ASSERT_EQ(AwaitWaiting(3), 3u);
    }
};

TEST_F(Win32SerialPortTest, SettingsKeepTheFieldsTheLinkDoesNotSet)
{
    // The silent gateway: a software handshake on its line stops nothing.
    Open("KELVOMAT_SILENT_PORT");
    const HANDLE handle = reinterpret_cast<HANDLE>(port);
    DCB original{};
    original.DCBlength = sizeof original;
    ASSERT_TRUE(GetCommState(handle, &original));
    DCB handshake = original;
    handshake.fOutX = 1;
    handshake.fInX = 1;
    handshake.XonChar = 0x01;
    handshake.XoffChar = 0x02;
    handshake.BaudRate = CBR_9600;
    ASSERT_TRUE(SetCommState(handle, &handshake));
    DCB reported{};
    reported.DCBlength = sizeof reported;
    ASSERT_TRUE(GetCommState(handle, &reported));
    EXPECT_EQ(reported.BaudRate, 9600u);

    ASSERT_EQ(serial.configure(port, GatewayLink::Line, GatewayLink::RecommendedQueues),
              platform::ConfigureOutcome::Configured);

    DCB after{};
    after.DCBlength = sizeof after;
    ASSERT_TRUE(GetCommState(handle, &after));
    SetCommState(handle, &original);
    EXPECT_EQ(after.BaudRate, GatewayLink::BaudRate);
    EXPECT_EQ(after.StopBits, TWOSTOPBITS);
    EXPECT_EQ(after.fOutX, 1u);
    EXPECT_EQ(after.fInX, 1u);
    EXPECT_EQ(after.XonChar, 0x01);
    EXPECT_EQ(after.XoffChar, 0x02);
}

// A device that is no serial port fails at reading its settings; a line that the driver
// refuses fails at applying it, after they were read, and the port keeps its line.
TEST_F(Win32SerialPortTest, EachStepOfConfigureFailsOnItsOwn)
{
    char folder[MAX_PATH];
    char file[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
    ASSERT_NE(GetTempFileNameA(folder, "kvm", 0, file), 0u);
    const auto notSerial = serial.open(file);
    ASSERT_NE(notSerial, InvalidPortHandle);
    const auto unreadable = serial.configure(notSerial, GatewayLink::Line, GatewayLink::RecommendedQueues);
    const auto failure = serial.lastFailure();
    serial.close(notSerial);
    DeleteFileA(file);
    EXPECT_EQ(unreadable, platform::ConfigureOutcome::SettingsUnreadable);
    EXPECT_EQ(failure.call, "GetCommState");

    Open("KELVOMAT_SILENT_PORT");
    const platform::SerialLine nineDataBits{115200, 9, platform::Parity::None, platform::StopBits::Two};
    EXPECT_EQ(serial.configure(port, nineDataBits, GatewayLink::RecommendedQueues),
              platform::ConfigureOutcome::LineRefused);
    EXPECT_EQ(serial.lastFailure().call, "SetCommState");
    DCB after{};
    after.DCBlength = sizeof after;
    ASSERT_TRUE(GetCommState(reinterpret_cast<HANDLE>(port), &after));
    EXPECT_EQ(after.ByteSize, 8);
}

TEST_F(Win32SerialPortTest, OneReadTakesTheWaitingBytesItAsksFor)
{
    QueueThreeAnswers();
    Bytes answers(2);
    serial.readWaiting(port, answers.data(), 2);
    // Polls answer 0x8F while no conversion runs.
    EXPECT_EQ(answers, (Bytes{ConversionDone, ConversionDone}));
    EXPECT_EQ(serial.bytesWaiting(port), 1u);
}

TEST_F(Win32SerialPortTest, PurgeEmptiesTheInputQueue)
{
    QueueThreeAnswers();
    serial.purgeBuffers(port);
    EXPECT_EQ(serial.bytesWaiting(port), 0u);
}

TEST_F(Win32SerialPortTest, AWriteThatCannotLeaveFailsOnceItsBoundRunsOut)
{
    Open("KELVOMAT_SILENT_PORT");
    const HANDLE handle = reinterpret_cast<HANDLE>(port);
    // Transmission held back as after an XOFF: the write stays under way.
    ASSERT_TRUE(EscapeCommFunction(handle, SETXOFF));
    const bool written = Send({GatewayCommand::BusReset});
    ASSERT_TRUE(EscapeCommFunction(handle, SETXON));
    EXPECT_FALSE(written);
    // The cancelled write leaves the port usable.
    EXPECT_TRUE(Send({GatewayCommand::PollStatus}));
}

// --- The line in the port's record ------------------------------------------------------

Bytes RecordBytes(const DCB& dcb)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&dcb);
    return Bytes(bytes, bytes + sizeof dcb);
}

// Windows keeps every field of the record that SetCommState is given, while Wine rebuilds
// several from the terminal (ErrorChar, EvtChar, XonLim, ...): so the record is checked here
// as it goes to SetCommState.
TEST(Win32LineInDcbTest, TheLineSetsItsFieldsAndEveryOtherKeepsWhatThePortReported)
{
    DCB everyBitSet;
    std::memset(&everyBitSet, 0xFF, sizeof everyBitSet);
    DCB adapter{};  // as a USB adapter's driver may report it after another program
    adapter.DCBlength = sizeof adapter;
    adapter.BaudRate = CBR_9600;
    adapter.ByteSize = 7;
    adapter.Parity = MARKPARITY;
    adapter.StopBits = ONE5STOPBITS;
    adapter.fOutxCtsFlow = 1;
    adapter.fOutxDsrFlow = 1;
    adapter.fDtrControl = DTR_CONTROL_HANDSHAKE;
    adapter.fDsrSensitivity = 1;
    adapter.fNull = 1;
    adapter.fRtsControl = RTS_CONTROL_TOGGLE;
    adapter.fAbortOnError = 1;
    adapter.fParity = 1;
    adapter.fOutX = 1;
    adapter.fInX = 1;
    adapter.fTXContinueOnXoff = 1;
    adapter.fErrorChar = 1;
    adapter.XonLim = 2048;
    adapter.XoffLim = 512;
    adapter.XonChar = 0x11;
    adapter.XoffChar = 0x13;
    adapter.ErrorChar = '?';
    adapter.EofChar = 0x1A;
    adapter.EvtChar = '\n';
    const struct {
        const char* what;
        DCB reported;
    } records[] = {{"every bit set", everyBitSet}, {"all zero", DCB{}}, {"an adapter's", adapter}};
    const struct {
        platform::SerialLine line;
        DWORD baudRate;
        BYTE byteSize, parity, stopBits;
    } lines[] = {
        {GatewayLink::Line, 115200, 8, NOPARITY, TWOSTOPBITS},
        {{9600, 7, platform::Parity::Odd, platform::StopBits::One}, 9600, 7, ODDPARITY, ONESTOPBIT},
        {{19200, 5, platform::Parity::Even, platform::StopBits::Two}, 19200, 5, EVENPARITY, TWOSTOPBITS},
    };
    for (const auto& record : records)
        for (const auto& line : lines) {
            SCOPED_TRACE(std::string(record.what) + ", " + std::to_string(line.baudRate));
            DCB dcb = record.reported;
            platform::setLineInDcb(dcb, line.line);
            DCB expected = record.reported;
            expected.BaudRate = line.baudRate;
            expected.ByteSize = line.byteSize;
            expected.Parity = line.parity;
            expected.StopBits = line.stopBits;
            expected.fBinary = 1;
            expected.fOutxCtsFlow = 0;
            expected.fOutxDsrFlow = 0;
            expected.fDtrControl = DTR_CONTROL_DISABLE;
            expected.fDsrSensitivity = 0;
            expected.fNull = 0;
            expected.fRtsControl = RTS_CONTROL_DISABLE;
            expected.fAbortOnError = 0;
            EXPECT_EQ(RecordBytes(dcb), RecordBytes(expected));
        }
}

}  // namespace
