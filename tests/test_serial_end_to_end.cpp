// SPDX-License-Identifier: MIT
// The whole serial path: the main window, the POSIX backend, a real pseudo-terminal
// and the gateway simulator at its other end.
#include "main_window_fixture.h"
#include "lock_files.h"
#include "platform/posix/posix_serial_port.h"
#include "support/sim_process.h"

#include <QLabel>
#include <QTest>

#include <chrono>
#include <thread>

namespace {

constexpr int ReadingWaitMs = 10000;

// The system's backend, with a hook just before the setup command goes out.
class HookedSerialPort final : public platform::PosixSerialPort {
public:
    using PosixSerialPort::PosixSerialPort;

    std::function<void()> beforePurge;

    void purgeBuffers(platform::PortHandle port) override
    {
        if (beforePurge)
            beforePurge();
        PosixSerialPort::purgeBuffers(port);
    }
};

class SerialEndToEndTest : public MainWindowFixture {
protected:
    LockDirectory locks;
    HookedSerialPort serial{locks.Path()};
    SimProcess sim{{"--conversion-ms", "20", "--temp", "23.5"}};

    platform::SerialPort& SerialPort() override { return serial; }

    bool WaitForLabel(const QString& text)
    {
        return QTest::qWaitFor([&] { return readingLabel()->text() == text; }, ReadingWaitMs);
    }

    Bytes WaitForReceived(std::size_t count)
    {
        Bytes received;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (received = sim.Received()).size() >= count; }, ReadingWaitMs));
        return received;
    }
};

TEST_F(SerialEndToEndTest, ConnectSendsOnlyTheSetupCommand)
{
    Connect(sim.SlavePath().c_str());
    ASSERT_TRUE(boxes.empty());
    EXPECT_TRUE(Connected());
    EXPECT_EQ(WaitForReceived(3), (Bytes{0x0A, 0x08, 0x03}));
    // The event loop does not run meanwhile, so no tick can come: nothing else may follow.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sim.Received(), (Bytes{0x0A, 0x08, 0x03}));
}

TEST_F(SerialEndToEndTest, ReadingsFollowTheSensorUntilTheGatewayHangsUp)
{
    Connect(sim.SlavePath().c_str());
    ASSERT_TRUE(Connected());
    ASSERT_TRUE(WaitForLabel("23.5000"));
    EXPECT_EQ(presenter().readingText(), "23.5000");

    sim.Control("temp -10.125");
    ASSERT_TRUE(WaitForLabel("-10.1250"));
    EXPECT_EQ(presenter().readingText(), "-10.1250");

    sim.Control("hangup");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, ReadingWaitMs));
    EXPECT_EQ(boxes, std::vector<std::string>{"Ошибка передачи данных"});
    EXPECT_TRUE(Disconnected());
    EXPECT_EQ(readingLabel()->text(), "No Data");
    EXPECT_EQ(presenter().readingText(), "No Data");
}

TEST_F(SerialEndToEndTest, ReconnectsToTheSamePortAfterADisconnect)
{
    // The exclusive mode of the first connection must not outlive it (for users
    // other than root, who is never refused).
    for (std::size_t round = 1; round <= 2; ++round) {
        Connect(sim.SlavePath().c_str());
        ASSERT_TRUE(Connected()) << "round " << round;
        // Each connect empties the line's buffers: let the gateway take its setup first.
        ASSERT_EQ(WaitForReceived(3 * round).size(), 3 * round);
        presenter().disconnectClicked();
        ASSERT_TRUE(Disconnected());
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SerialEndToEndTest, APortHeldByAnotherProgramCannotBeOpened)
{
    LockDirectory otherProgramsLocks;  // it keeps the port by flock and TIOCEXCL alone
    platform::PosixSerialPort otherProgram(otherProgramsLocks.Path());
    const auto held = otherProgram.open(sim.SlavePath());
    ASSERT_NE(held, platform::InvalidPortHandle);
    Connect(sim.SlavePath().c_str());
    otherProgram.close(held);
    EXPECT_EQ(boxes, std::vector<std::string>{"Ошибка открытия порта"});
    EXPECT_TRUE(Disconnected());
}

TEST_F(SerialEndToEndTest, APortLockedByAnotherProgramCannotBeOpened)
{
    OtherProgram terminal;
    WriteFile(locks.File(PtsLockName(sim.SlavePath())), HdbLock(terminal.Pid()));
    Connect(sim.SlavePath().c_str());
    EXPECT_EQ(boxes, std::vector<std::string>{"Ошибка открытия порта"});
    EXPECT_TRUE(Disconnected());
    EXPECT_TRUE(sim.Received().empty());
}

TEST_F(SerialEndToEndTest, ADeviceThatIsNoSerialPortFailsAtReadingItsSettings)
{
    Connect("/dev/null");
    EXPECT_EQ(boxes, std::vector<std::string>{"Ошибка получения параметров порта"});
    EXPECT_TRUE(Disconnected());
}

TEST_F(SerialEndToEndTest, AGatewayThatHangsUpBeforeTheSetupCommandFailsTheSetup)
{
    serial.beforePurge = [&] { sim.Control("hangup"); };
    Connect(sim.SlavePath().c_str());
    EXPECT_EQ(boxes, std::vector<std::string>{"Ошибка настройки шлюза"});
    EXPECT_TRUE(Disconnected());
    EXPECT_EQ(readingLabel()->text(), "No Data");
}

}  // namespace
