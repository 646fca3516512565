// SPDX-License-Identifier: MIT
// What the main window does with the gateway link: Connect, Disconnect, a change of the
// port name, and the measurement ticks, with their boxes and control states.
#include "main_window_fixture.h"

#include <QTest>

#include <chrono>

namespace {

class MainWindowGatewayTest : public MainWindowFixture {};

TEST_F(MainWindowGatewayTest, ConnectOpensThePortAndStartsTheTimer)
{
    Connect("COM10");
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(Connected());
    EXPECT_TRUE(IsMeasuring());
    EXPECT_EQ(port.calls.front(), "open /dev/ttyS9");
    EXPECT_EQ(port.calls.back(), "write 0A 08 03");
}

TEST_F(MainWindowGatewayTest, DisconnectAndPortNameChangeCloseTheOpenPort)
{
    Connect();
    MeasureReading(0x50, 0x01);
    ASSERT_EQ(presenter().readingText(), "21.0000");
    presenter().disconnectClicked();
    EXPECT_TRUE(Disconnected());
    EXPECT_EQ(presenter().readingText(), "No Data");
    EXPECT_EQ(readingLabel()->text(), "No Data");
    EXPECT_EQ(port.Count("close 7"), 1u);

    Connect();
    portNameBox()->setEditText("COM4");  // one change, typed or chosen, disconnects
    EXPECT_TRUE(Disconnected());
    EXPECT_EQ(port.Count("close 8"), 1u);

    const auto callsBefore = port.calls.size();
    portNameBox()->setEditText("COM5");  // while disconnected nothing happens
    EXPECT_EQ(port.calls.size(), callsBefore);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowGatewayTest, PortNameChangedDuringTheSettingsBoxClosesThePortOnlyOnce)
{
    port.configureOutcome = platform::ConfigureOutcome::SettingsUnreadable;
    whileBoxOpen = [&] { portNameBox()->setEditText("COM7"); };
    Connect();
    EXPECT_EQ(port.Count("close 7"), 1u);
    EXPECT_TRUE(Disconnected());
}

TEST_F(MainWindowGatewayTest, ConnectDuringAFailingConnectsBoxIsRefused)
{
    port.configureOutcome = platform::ConfigureOutcome::LineRefused;
    whileBoxOpen = [&] { presenter().connectClicked(); };
    Connect();
    EXPECT_EQ(port.Count("open /dev/ttyS2"), 1u);
    EXPECT_EQ(port.Count("close 7"), 1u);
    EXPECT_TRUE(Disconnected());
}

TEST_F(MainWindowGatewayTest, ATickShowsTheNewReadingAndStartsTheTimerAgain)
{
    Connect();
    MeasureReading(0x91, 0x01);
    EXPECT_EQ(presenter().readingText(), "25.0625");
    EXPECT_EQ(readingLabel()->text(), "25.0625");
    EXPECT_EQ(readingLabel()->pos(), QPoint(80, 1));
    EXPECT_TRUE(IsMeasuring());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowGatewayTest, AFailedTickShowsItsBoxOverTheLastReadingThenDisconnects)
{
    const std::pair<int, const char*> failures[] = {
        {0, "Ошибка передачи данных"},  // the first write fails
        {-1, "Ошибка приёма данных"},   // no answer to the poll
    };
    for (auto [failingWrite, message] : failures) {
        SCOPED_TRACE(message);
        boxes.clear();
        Connect();
        MeasureReading(0x40, 0x01);
        port.failingWrite = failingWrite < 0 ? -1 : static_cast<int>(port.writes.size()) + failingWrite;
        std::string readingDuringBox;
        bool portOpenDuringBox = false;
        whileBoxOpen = [&] {
            readingDuringBox = readingLabel()->text().toStdString();
            portOpenDuringBox = presenter().isPortOpen() && !IsMeasuring();
        };
        presenter().measureTick();
        EXPECT_EQ(boxes, std::vector<std::string>{message});
        EXPECT_EQ(readingDuringBox, "20.0000");
        EXPECT_TRUE(portOpenDuringBox);
        EXPECT_TRUE(Disconnected());
        EXPECT_EQ(presenter().readingText(), "No Data");
        EXPECT_EQ(readingLabel()->text(), "No Data");
    }
}

TEST_F(MainWindowGatewayTest, AFailingTickLeavesANewConnectionMadeDuringItsBoxAlone)
{
    Connect();
    whileBoxOpen = [&] {
        presenter().disconnectClicked();
        Connect("COM2");
    };
    presenter().measureTick();  // no answer to the poll
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Connected());
    EXPECT_TRUE(IsMeasuring());
    EXPECT_EQ(port.Count("close 8"), 0u);  // the port opened while the box was shown
}

// The first tick comes 1000 ms after a successful Connect and each later one 1000 ms
// after the previous cycle ended, never earlier.
TEST_F(MainWindowGatewayTest, NoTickComesBeforeItsFullInterval)
{
    using Clock = std::chrono::steady_clock;
    constexpr int Ticks = 6;
    port.everyPollAnswer = {0x8F};
    for (int i = 0; i < Ticks; ++i)
        port.readAnswers.insert(port.readAnswers.end(), {{0x78}, {0x01}});
    // Each cycle begins with the first of its two bus resets; the last call before that
    // is the end of the previous cycle (or, for the first, the time before Connect).
    std::vector<Clock::duration> waits;
    int resets = 0;
    Clock::time_point lastCall = Clock::now();
    port.onCall = [&](const std::string& call) {
        const auto now = Clock::now();
        if (call == "write 60" && resets++ % 2 == 0)
            waits.push_back(now - lastCall);
        lastCall = now;
    };
    Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return waits.size() == Ticks; }, (Ticks + 4) * 1000));
    presenter().disconnectClicked();
    EXPECT_TRUE(boxes.empty());
    for (std::size_t i = 0; i < waits.size(); ++i)
        EXPECT_GE(waits[i], std::chrono::milliseconds(1000)) << "tick " << i + 1;
}

}  // namespace
