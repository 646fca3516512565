#include "form_fixture.h"
#include "reading.h"

#include <QLabel>
#include <QTest>

#include <chrono>

namespace {

class MeasurementCycleTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        Connect();
        port.calls.clear();
        port.writes.clear();
    }

    void Tick() { form->Timer1Timer(form->Timer1); }

    std::vector<std::string> Writes() const
    {
        std::vector<std::string> writes;
        for (const auto& w : port.writes)
            writes.push_back(Hex(w));
        return writes;
    }
};

const std::vector<std::string> OnePollCycle = {"60",    "61 CC", "61 44", "64", "60",
                                               "61 CC", "61 BE", "62",    "62"};

TEST_F(MeasurementCycleTest, OnePollCycleWritesNineCommandsAndShowsTheReading)
{
    port.pollAnswers = {{0x8F}};
    port.readAnswers = {{0x91}, {0x01}};
    Tick();
    EXPECT_EQ(Writes(), OnePollCycle);
    // A pause of 1 ms right after each bus reset.
    for (std::size_t i = 0; i < port.calls.size(); ++i) {
        if (port.calls[i] == "write 60") {
            EXPECT_EQ(port.calls.at(i + 1), "pause");
        }
    }
    EXPECT_EQ(port.Count("pause"), 2u);
    EXPECT_EQ(TempLsb, 0x91);
    EXPECT_EQ(TempMsb, 0x01);
    EXPECT_EQ(ReadingText, "25.0625");
    EXPECT_EQ(form->Label1->text(), "25.0625");
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MeasurementCycleTest, PollsUntilTheFirstByteOfAnAnswerIs8F)
{
    struct Case {
        const char* name;
        std::deque<Bytes> pollAnswers;
        std::size_t polls;
    };
    const Case cases[] = {
        {"k other bytes first", {{0x00}, {0x0F}, {0x8E}, {0xFF}, {0x8F}}, 5},
        {"0x8F second in a two-byte answer", {{0x0F, 0x8F}, {0x8F}}, 2},
        {"extra bytes after 0x8F are dropped", {{0x8F, 0x55}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        port.writes.clear();
        port.input.clear();
        port.pollAnswers = c.pollAnswers;
        port.readAnswers = {{0x50}, {0x05}};
        Tick();
        EXPECT_EQ(std::count(port.writes.begin(), port.writes.end(), Bytes{0x64}), long(c.polls));
        EXPECT_EQ(port.writes.size(), 8 + c.polls);
        EXPECT_EQ(ReadingText, "85.0000");
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(MeasurementCycleTest, AStrayByteAfterAResetBecomesTheNextAnswer)
{
    // The gateway sends 0x8F after each reset: it comes first in the answer to the poll
    // and ends the wait, and then stands before the answer to the first read.
    port.afterReset = {0x8F};
    port.pollAnswers = {{0x00}};
    port.readAnswers = {{0x01}, {0x00}};
    Tick();
    EXPECT_EQ(std::count(port.writes.begin(), port.writes.end(), Bytes{0x64}), 1);
    EXPECT_EQ(TempLsb, 0x8F);
    EXPECT_EQ(TempMsb, 0x00);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MeasurementCycleTest, AReadByteAnswerOf8FIsOrdinaryData)
{
    port.pollAnswers = {{0x8F}};
    port.readAnswers = {{0x8F}, {0x00}};
    Tick();
    EXPECT_EQ(ReadingText, "8.9375");
}

struct FailureCase {
    const char* name;
    void (*arrange)(FakeSerialPort&);
    const char* message;
    std::size_t writes;  // the writes made before the cycle stopped
};

TEST_F(MeasurementCycleTest, TheFirstFailureEndsTheCycleAndDisconnectsAfterTheBox)
{
    const FailureCase failures[] = {
        {"first write fails", [](FakeSerialPort& p) { p.failingWrite = 0; }, "Ошибка передачи данных", 1},
        {"poll write fails", [](FakeSerialPort& p) { p.failingWrite = 3; }, "Ошибка передачи данных", 4},
        {"second read command fails",
         [](FakeSerialPort& p) { p.pollAnswers = {{0x8F}}; p.readAnswers = {{0x10}}; p.failingWrite = 8; },
         "Ошибка передачи данных", 9},
        {"no answer to a poll", [](FakeSerialPort&) {}, "Ошибка приёма данных", 4},
        {"no answer to the second read", [](FakeSerialPort& p) { p.pollAnswers = {{0x8F}}; p.readAnswers = {{0x10}}; },
         "Ошибка приёма данных", 9},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        Connect();
        ReadingText = "20.0000";
        port.writes.clear();
        port.calls.clear();
        port.failingWrite = -1;
        boxes.clear();
        failure.arrange(port);
        std::string labelDuringBox;
        bool portOpenDuringBox = false;
        whileBoxOpen = [&] {
            labelDuringBox = ReadingText;
            portOpenDuringBox = PortHandle != platform::InvalidPortHandle && !form->Timer1->Enabled();
        };
        Tick();
        EXPECT_EQ(boxes, std::vector<std::string>{failure.message});
        EXPECT_EQ(port.writes.size(), failure.writes);
        EXPECT_EQ(labelDuringBox, "20.0000");
        EXPECT_TRUE(portOpenDuringBox);
        EXPECT_TRUE(Disconnected());
        EXPECT_EQ(ReadingText, "No Data");
        EXPECT_EQ(form->Label1->text(), "No Data");
    }
}

TEST_F(MeasurementCycleTest, TheConversionWaitIsBounded)
{
    port.everyPollAnswer = {0x0F};
    const auto started = std::chrono::steady_clock::now();
    Tick();
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(boxes, std::vector<std::string>{"Ошибка приёма данных"});
    EXPECT_GE(waited, ConversionWaitLimit);
    EXPECT_TRUE(Disconnected());
}

TEST_F(MeasurementCycleTest, AFailingCycleLeavesANewConnectionMadeDuringItsBoxAlone)
{
    whileBoxOpen = [&] {
        form->Button2Click(form->Button2);
        Connect("COM2");
    };
    Tick();  // no answer to the poll
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Connected());
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(port.Count("close 8"), 0u);  // the port opened while the box was shown
}

// The first tick comes 1000 ms after a successful Connect and each later one 1000 ms
// after the previous cycle ended, never earlier.
TEST_F(FormFixture, NoTickComesBeforeItsFullInterval)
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
    form->Button2Click(form->Button2);
    EXPECT_TRUE(boxes.empty());
    for (std::size_t i = 0; i < waits.size(); ++i)
        EXPECT_GE(waits[i], std::chrono::milliseconds(1000)) << "tick " << i + 1;
}

} // namespace
