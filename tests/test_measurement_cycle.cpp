// SPDX-License-Identifier: MIT
// One measurement over the gateway link with a scripted fake gateway: the commands on the
// line, the conversion wait, which reply bytes count, and where a failure stops the cycle.
#include "gateway_link_fixture.h"

#include <algorithm>
#include <chrono>

namespace {

// Runs link.measure() against a scripted port and checks the commands written, the outcome and the
// two bytes returned. The tests queue answers to polls and to read commands beforehand; measure()
// polls until an answer begins with 0x8F, then reads the low and the high byte, or stops at the
// first failure. The port is opened before each test and keeps its record during it, so tests that
// loop over cases clear what the last case left.
class MeasurementCycleTest : public GatewayLinkFixture {
protected:
    void SetUp() override { Open(); }
};

// With one poll there are nine writes, and each further poll adds one. Counted from 0, the first
// poll is write 3 and the second read command write 8, the numbers failingWrite uses below.
const std::vector<std::string> OnePollCycle = {"60", "61 CC", "61 44", "64", "60", "61 CC", "61 BE", "62", "62"};

TEST_F(MeasurementCycleTest, OnePollCycleWritesNineCommandsAndReadsTheTwoBytes)
{
    port.pollAnswers = {{0x8F}};
    port.readAnswers = {{0x91}, {0x01}};
    const Measurement measurement = link.measure();
    EXPECT_EQ(Writes(), OnePollCycle);
    // A pause of 1 ms right after each bus reset.
    for (std::size_t i = 0; i < port.calls.size(); ++i) {
        if (port.calls[i] == "write 60") {
            EXPECT_EQ(port.calls.at(i + 1), "pause");
        }
    }
    // One for each reset; the answers are there at the first look, so waiting for them adds no
    // pause.
    EXPECT_EQ(port.Count("pause"), 2u);
    EXPECT_EQ(measurement.outcome, MeasurementOutcome::Completed);
    EXPECT_EQ(measurement.tempLsb, 0x91);
    EXPECT_EQ(measurement.tempMsb, 0x01);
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
        const Measurement measurement = link.measure();
        EXPECT_EQ(std::count(port.writes.begin(), port.writes.end(), Bytes{0x64}), long(c.polls));
        EXPECT_EQ(port.writes.size(), 8 + c.polls);
        EXPECT_EQ(measurement.outcome, MeasurementOutcome::Completed);
        // In the last case 0x55 would stand here if the rest of the poll's answer were kept.
        EXPECT_EQ(measurement.tempLsb, 0x50);
        EXPECT_EQ(measurement.tempMsb, 0x05);
    }
}

TEST_F(MeasurementCycleTest, AStrayByteAfterAResetBecomesTheNextAnswer)
{
    // The gateway sends 0x8F after each reset: it comes first in the answer to the poll
    // and ends the wait, and then stands before the answer to the first read.
    port.afterReset = {0x8F};
    port.pollAnswers = {{0x00}};
    port.readAnswers = {{0x01}, {0x00}};
    const Measurement measurement = link.measure();
    EXPECT_EQ(std::count(port.writes.begin(), port.writes.end(), Bytes{0x64}), 1);
    EXPECT_EQ(measurement.tempLsb, 0x8F);
    // The 0x01 pushed behind the stray byte was dropped with the rest of that answer, or it would
    // come out here.
    EXPECT_EQ(measurement.tempMsb, 0x00);
}

TEST_F(MeasurementCycleTest, AReadByteAnswerOf8FIsOrdinaryData)
{
    port.pollAnswers = {{0x8F}};
    port.readAnswers = {{0x8F}, {0x00}};
    const Measurement measurement = link.measure();
    EXPECT_EQ(measurement.outcome, MeasurementOutcome::Completed);
    EXPECT_EQ(measurement.tempLsb, 0x8F);
    EXPECT_EQ(measurement.tempMsb, 0x00);
}

struct FailureCase {
    const char* name;
    void (*arrange)(FakeSerialPort&);
    MeasurementOutcome outcome;
    std::size_t writes;  // the writes made before the cycle stopped
};

TEST_F(MeasurementCycleTest, TheFirstFailureEndsTheCycle)
{
    const FailureCase failures[] = {
        {"first write fails", [](FakeSerialPort& p) { p.failingWrite = 0; }, MeasurementOutcome::TransmissionFailed, 1},
        {"poll write fails", [](FakeSerialPort& p) { p.failingWrite = 3; }, MeasurementOutcome::TransmissionFailed, 4},
        {"second read command fails",
         [](FakeSerialPort& p) {
             p.pollAnswers = {{0x8F}};
             p.readAnswers = {{0x10}};
             p.failingWrite = 8;
         },
         MeasurementOutcome::TransmissionFailed, 9},
        {"no answer to a poll", [](FakeSerialPort&) {}, MeasurementOutcome::ReceptionFailed, 4},
        {"no answer to the second read",
         [](FakeSerialPort& p) {
             p.pollAnswers = {{0x8F}};
             p.readAnswers = {{0x10}};
         },
         MeasurementOutcome::ReceptionFailed, 9},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        port.writes.clear();
        // No write has the number -1; a row without a failing write would otherwise inherit the
        // number of the row before.
        port.failingWrite = -1;
        // The queued answers are not cleared: rows use up theirs before failing, so "no answer to
        // a poll" finds none left.
        port.input.clear();
        failure.arrange(port);
        EXPECT_EQ(link.measure().outcome, failure.outcome);
        EXPECT_EQ(port.writes.size(), failure.writes);
    }
}

TEST_F(MeasurementCycleTest, TheConversionWaitIsBounded)
{
    port.everyPollAnswer = {0x0F};
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(link.measure().outcome, MeasurementOutcome::ReceptionFailed);
    const auto waited = std::chrono::steady_clock::now() - started;
    // Only the lower bound is checked, and in real time, so this test takes at least that long.
    EXPECT_GE(waited, ConversionWaitLimit);
    // More than one poll shows that the limit ended the cycle, not a missing first answer, which
    // gives the same outcome.
    EXPECT_GT(std::count(port.writes.begin(), port.writes.end(), Bytes{0x64}), 1);
}

}  // namespace
