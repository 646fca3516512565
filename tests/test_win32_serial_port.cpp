// The Win32 serial backend against the gateway simulator, which runs natively on a
// pseudo-terminal that one of Wine's COM ports leads to. The environment names the
// ports (windows/CMakeLists.txt sets it):
//   KELVOMAT_GATEWAY_PORT     a working gateway, holding KELVOMAT_GATEWAY_CELSIUS
//   KELVOMAT_GATEWAY_RECORD   the file where that gateway appends every byte it receives
//   KELVOMAT_SILENT_PORT      a gateway that never answers
//   KELVOMAT_HANGUP_PORT      a gateway that hangs up after the setup command
//   KELVOMAT_MISSING_PORT     a COM port that leads nowhere
#include "gateway.h"
#include "platform/win32_device_path.h"
#include "platform/win32_serial_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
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
constexpr auto ConversionPatience = std::chrono::seconds(10);

std::string Setting(const char* variable)
{
    const char* value = std::getenv(variable);
    return value ? value : "";
}

std::string DevicePath(const std::string& portName) { return platform::Win32DevicePathFor(portName).value(); }

// The line the gateway link asks for: 115200 8N2, no handshake, DTR and RTS off.
void SetGatewayLine(platform::LineSettings& settings)
{
    settings.baudRate = GatewayBaudRate;
    settings.byteSize = 8;
    settings.parity = platform::Parity::None;
    settings.stopBits = platform::StopBits::Two;
    settings.binary = true;
    settings.outxCtsFlow = false;
    settings.outxDsrFlow = false;
    settings.dtrControl = platform::LineControl::Disable;
    settings.dsrSensitivity = false;
    settings.discardNulls = false;
    settings.rtsControl = platform::LineControl::Disable;
    settings.abortOnError = false;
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

// Wine's ntdll exports its version; that of Windows does not.
bool RunningUnderWine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

class Win32SerialPortTest : public ::testing::Test {
protected:
    platform::Win32SerialPort serial;
    platform::PortHandleType port = InvalidPortHandle;

    void TearDown() override { serial.Close(port); }

    // Opens the port that the variable names and prepares it as the link does.
    void Connect(const char* variable)
    {
        const std::string name = Setting(variable);
        ASSERT_FALSE(name.empty()) << variable << " is not set";
        port = serial.Open(DevicePath(name));
        ASSERT_NE(port, InvalidPortHandle) << name;
        platform::LineSettings settings;
        ASSERT_TRUE(serial.GetSettings(port, settings));
        SetGatewayLine(settings);
        ASSERT_TRUE(serial.SetSettings(port, settings));
        serial.SetQueueSizes(port, RecommendedQueueSize, RecommendedQueueSize);
        serial.PurgeBuffers(port);
    }

    bool Send(const Bytes& command)
    {
        return serial.WriteAndWait(port, command.data(), static_cast<std::uint32_t>(command.size()),
                                   PortWriteTimeoutMs);
    }

    // Polls the input queue as the link does, 1 ms apart, and takes all that waits.
    Bytes Receive(int polls = AnswerPolls)
    {
        for (int poll = 0; poll < polls; ++poll) {
            if (const auto waiting = serial.BytesWaiting(port); waiting != 0) {
                Bytes bytes(waiting);
                serial.ReadWaiting(port, bytes.data(), waiting);
                return bytes;
            }
            serial.PauseOneMillisecond();
        }
        return {};
    }

    // How many bytes wait once `count` have arrived (or the polls ran out).
    std::uint32_t AwaitWaiting(std::uint32_t count)
    {
        std::uint32_t waiting = serial.BytesWaiting(port);
        for (int poll = 0; poll < AnswerPolls && waiting < count; ++poll) {
            serial.PauseOneMillisecond();
            waiting = serial.BytesWaiting(port);
        }
        return waiting;
    }
};

TEST_F(Win32SerialPortTest, OpensTheGatewayPortAndSetsItsLine)
{
    Connect("KELVOMAT_GATEWAY_PORT");
    platform::LineSettings settings;
    ASSERT_TRUE(serial.GetSettings(port, settings));
    EXPECT_EQ(settings.baudRate, GatewayBaudRate);
    EXPECT_EQ(settings.byteSize, 8);
    EXPECT_EQ(settings.parity, platform::Parity::None);
    EXPECT_EQ(settings.stopBits, platform::StopBits::Two);
    EXPECT_FALSE(settings.outxCtsFlow);
    // DTR and RTS are not read back: a pseudo-terminal has neither line, and Wine
    // reports them as enabled whatever was set.
}

TEST_F(Win32SerialPortTest, SettingsKeepTheFieldsTheLinkDoesNotSet)
{
    // The silent gateway: a software handshake on its line stops nothing.
    Connect("KELVOMAT_SILENT_PORT");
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

    platform::LineSettings settings;
    ASSERT_TRUE(serial.GetSettings(port, settings));
    EXPECT_EQ(settings.baudRate, 9600u);
    SetGatewayLine(settings);
    ASSERT_TRUE(serial.SetSettings(port, settings));

    DCB after{};
    after.DCBlength = sizeof after;
    ASSERT_TRUE(GetCommState(handle, &after));
    SetCommState(handle, &original);
    EXPECT_EQ(after.BaudRate, GatewayBaudRate);
    EXPECT_EQ(after.StopBits, TWOSTOPBITS);
    EXPECT_EQ(after.fOutX, 1u);
    EXPECT_EQ(after.fInX, 1u);
    EXPECT_EQ(after.XonChar, 0x01);
    EXPECT_EQ(after.XoffChar, 0x02);
}

TEST_F(Win32SerialPortTest, WritesTheSetupCommandOnTheLine)
{
    Connect("KELVOMAT_GATEWAY_PORT");
    const Bytes setup(std::begin(gcSetup), std::end(gcSetup));
    const std::size_t before = Recorded().size();
    ASSERT_TRUE(Send(setup));
    EXPECT_EQ(RecordedAfter(before, setup.size()), setup);
}

TEST_F(Win32SerialPortTest, ReadsTheAnswersOfAMeasurementCycle)
{
    Connect("KELVOMAT_GATEWAY_PORT");
    ASSERT_TRUE(Send({gcSetup[0], gcSetup[1], gcSetup[2]}));
    for (const Bytes& command : {Bytes{gcBusReset}, Bytes{gcWriteByte, SkipRom}, Bytes{gcWriteByte, ConvertT}})
        ASSERT_TRUE(Send(command));
    // 0x0F while the conversion runs, 0x8F once it has ended.
    const auto deadline = std::chrono::steady_clock::now() + ConversionPatience;
    Bytes status;
    while (status != Bytes{gcConversionDone} && std::chrono::steady_clock::now() < deadline) {
        serial.PauseOneMillisecond();
        ASSERT_TRUE(Send({gcPollStatus}));
        status = Receive();
        ASSERT_TRUE(status == Bytes{0x0F} || status == Bytes{gcConversionDone}) << ::testing::PrintToString(status);
    }
    ASSERT_EQ(status, Bytes{gcConversionDone});

    for (const Bytes& command : {Bytes{gcBusReset}, Bytes{gcWriteByte, SkipRom}, Bytes{gcWriteByte, ReadScratchpad}})
        ASSERT_TRUE(Send(command));
    // Both temperature bytes asked for at once are taken in one read.
    ASSERT_TRUE(Send({gcReadByte, gcReadByte}));
    ASSERT_EQ(AwaitWaiting(2), 2u);
    Bytes temperature(2);
    serial.ReadWaiting(port, temperature.data(), 2);
    EXPECT_EQ(serial.BytesWaiting(port), 0u);
    const auto sixteenths = static_cast<std::int16_t>(temperature[0] | temperature[1] << 8);
    EXPECT_EQ(sixteenths, std::lround(std::stod(Setting("KELVOMAT_GATEWAY_CELSIUS")) * 16));
    // The scratchpad goes on with its two alarm registers, 0x4B and 0x46.
    ASSERT_TRUE(Send({gcReadByte}));
    EXPECT_EQ(Receive(), Bytes{0x4B});
    ASSERT_TRUE(Send({gcReadByte}));
    EXPECT_EQ(Receive(), Bytes{0x46});
}

TEST_F(Win32SerialPortTest, PurgeEmptiesTheInputQueue)
{
    Connect("KELVOMAT_GATEWAY_PORT");
    ASSERT_TRUE(Send({gcPollStatus, gcPollStatus, gcPollStatus}));
    ASSERT_EQ(AwaitWaiting(3), 3u);
    serial.PurgeBuffers(port);
    EXPECT_EQ(serial.BytesWaiting(port), 0u);
}

TEST_F(Win32SerialPortTest, SilentGatewayLeavesTheQueueEmptyOverAllPolls)
{
    Connect("KELVOMAT_SILENT_PORT");
    ASSERT_TRUE(Send({gcSetup[0], gcSetup[1], gcSetup[2]}));
    ASSERT_TRUE(Send({gcPollStatus}));
    EXPECT_EQ(Receive(PortReadPolls), Bytes{});
}

TEST_F(Win32SerialPortTest, AWriteThatCannotLeaveFailsOnceItsBoundRunsOut)
{
    Connect("KELVOMAT_SILENT_PORT");
    const HANDLE handle = reinterpret_cast<HANDLE>(port);
    // Transmission held back as after an XOFF: the write stays under way.
    ASSERT_TRUE(EscapeCommFunction(handle, SETXOFF));
    const std::uint8_t reset = gcBusReset;
    const bool written = serial.WriteAndWait(port, &reset, 1, 200);
    ASSERT_TRUE(EscapeCommFunction(handle, SETXON));
    EXPECT_FALSE(written);
    // The cancelled write leaves the port usable.
    EXPECT_TRUE(Send({gcPollStatus}));
}

TEST_F(Win32SerialPortTest, PortsThatLeadNowhereCannotBeOpened)
{
    const std::string missing = Setting("KELVOMAT_MISSING_PORT");
    ASSERT_FALSE(missing.empty());
    port = serial.Open(DevicePath(missing));
    EXPECT_EQ(port, InvalidPortHandle);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
    // The prefix alone, and a device that no driver provides.
    for (const std::string& name : {std::string(), std::string("KELVOMAT-NO-SUCH-DEVICE")}) {
        port = serial.Open(DevicePath(name));
        EXPECT_EQ(port, InvalidPortHandle) << '"' << name << '"';
    }
}

TEST_F(Win32SerialPortTest, HangUpFailsTheNextWrite)
{
    Connect("KELVOMAT_HANGUP_PORT");
    ASSERT_TRUE(Send({gcSetup[0], gcSetup[1], gcSetup[2]}));
    // The gateway hangs up at the first byte after the setup command.
    Send({gcBusReset});
    bool written = true;
    for (int attempt = 0; attempt < 10 && written; ++attempt)
        written = Send({gcPollStatus});
    EXPECT_FALSE(written);
    EXPECT_EQ(Receive(PortReadPolls), Bytes{});
}

TEST_F(Win32SerialPortTest, APortInUseCannotBeOpenedAgain)
{
    if (RunningUnderWine())
        GTEST_SKIP() << "Wine grants a second open of a port held with share mode 0";
    Connect("KELVOMAT_GATEWAY_PORT");
    platform::Win32SerialPort other;
    const auto second = other.Open(DevicePath(Setting("KELVOMAT_GATEWAY_PORT")));
    other.Close(second);
    EXPECT_EQ(second, InvalidPortHandle);
}

} // namespace
