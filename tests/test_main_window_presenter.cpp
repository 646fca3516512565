// SPDX-License-Identifier: MIT
// The main window's behaviour without a toolkit: for each sequence of what the user does,
// the control states the window was told, in order, the boxes it showed and the calls the
// serial port saw.
#include "app/main_window_presenter.h"
#include "fake_serial_port.h"
#include "gateway/port_names.h"
#include "support/fake_main_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;
using Texts = std::vector<std::string>;

// The control states in five letters: Connect enabled 'C', Disconnect 'D', Start 'S',
// Stop 'T' ('-' where disabled), then the server port 'e'ditable or 'r'ead-only.
std::string Code(const ControlStates& states)
{
    return {states.connectEnabled ? 'C' : '-', states.disconnectEnabled ? 'D' : '-', states.startEnabled ? 'S' : '-',
            states.stopEnabled ? 'T' : '-', states.serverPortReadOnly ? 'r' : 'e'};
}

Texts Codes(const std::vector<ControlStates>& sequence)
{
    Texts codes;
    for (const auto& states : sequence)
        codes.push_back(Code(states));
    return codes;
}

Calls operator+(Calls first, const Calls& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// COM3, as the window's port name box holds it in these sequences, opened as this
// platform names its device.
const std::string OpenCom3 = "open " + devicePathFor("COM3").value();
const std::string ConfigureForTheGateway = "configure 115200 8N2, queues 1124 1124";
const Calls ConnectCalls = {OpenCom3, ConfigureForTheGateway, "purge", "write 0A 08 03"};
const Calls CycleUntilTheFirstPoll = {"write 60", "pause", "write 61 CC", "write 61 44", "write 64"};
const Calls RestOfACycleAnsweredAtOnce = {"waiting",  "read 1",  "write 60", "pause",    "write 61 CC", "write 61 BE",
                                          "write 62", "waiting", "read 1",   "write 62", "waiting",     "read 1"};

// A read that finds nothing at any of its 100 looks.
Calls Silence()
{
    Calls calls;
    for (int look = 0; look < 100; ++look)
        calls.insert(calls.end(), {"waiting", "pause"});
    return calls;
}

// What a sequence acts on: the window, the serial port and the loop the behaviour uses.
struct World {
    FakeMainWindow view;
    FakeSerialPort port;
    ManualEventLoop loop;
    MainWindowPresenter presenter{view, port, loop};
};

using Action = std::function<void(World&)>;

const Action Connect = [](World& world) { world.presenter.connectClicked(); };
const Action Disconnect = [](World& world) { world.presenter.disconnectClicked(); };
const Action Tick = [](World& world) { world.presenter.measureTick(); };
const Action Stop = [](World& world) { world.presenter.stopClicked(); };
const Action Exit = [](World& world) { world.presenter.exitChosen(); };
const Action TypeAPortName = [](World& world) {
    world.view.typedPortName = "COM4";
    world.presenter.portNameChanged();
};

Action Start(std::string portText)
{
    return [portText](World& world) {
        world.view.typedServerPort = portText;
        world.presenter.startClicked();
    };
}

void AnswerOneCycle(FakeSerialPort& port)
{
    port.pollAnswers.push_back({0x8F});
    port.readAnswers.push_back({0x78});
    port.readAnswers.push_back({0x01});
}

struct Sequence {
    const char* name;
    std::function<void(FakeSerialPort&)> arrange;
    std::vector<Action> actions;
    std::vector<Action> whileErrorBoxOpen;
    Texts statesTold;
    Calls serialCalls;
    Texts errorBoxes;
    Texts exceptionBoxes;
    std::string readingAfter;
    bool measuringAfter;
    bool listeningAfter;
    bool closedAfter;
    // Where there is an error box: the states told before it opened, and the calls the
    // serial port saw once it had opened (the clean-up after it).
    Texts statesBeforeBox = {};
    Calls callsAfterBox = {};
};

const auto Nothing = [](FakeSerialPort&) {};

const Sequence Sequences[] = {
    {"connect", Nothing, {Connect}, {}, {"-DS-e"}, ConnectCalls, {}, {}, "No Data", true, false, false},
    {"connect: the port cannot be opened",
     [](FakeSerialPort& port) { port.openFails = true; },
     {Connect},
     {},
     {},
     {OpenCom3},
     {"Ошибка открытия порта"},
     {},
     "No Data",
     false,
     false,
     false,
     {},
     {}},
    {"connect: its settings cannot be read",
     [](FakeSerialPort& port) { port.configureOutcome = platform::ConfigureOutcome::SettingsUnreadable; },
     {Connect},
     {},
     {},
     {OpenCom3, ConfigureForTheGateway, "close 7"},
     {"Ошибка получения параметров порта"},
     {},
     "No Data",
     false,
     false,
     false,
     {},
     {"close 7"}},
    {"connect: its settings cannot be set",
     [](FakeSerialPort& port) { port.configureOutcome = platform::ConfigureOutcome::LineRefused; },
     {Connect},
     {},
     {},
     {OpenCom3, ConfigureForTheGateway, "close 7"},
     {"Ошибка установки параметров порта"},
     {},
     "No Data",
     false,
     false,
     false,
     {},
     {"close 7"}},
    {"connect: the setup command cannot be sent",
     [](FakeSerialPort& port) { port.failingWrite = 0; },
     {Connect},
     {},
     {"-DS-e", "C-S-e"},
     ConnectCalls + Calls{"purge", "close 7"},
     {"Ошибка настройки шлюза"},
     {},
     "No Data",
     false,
     false,
     false,
     {"-DS-e"},
     {"purge", "close 7"}},
    {"a tick",
     AnswerOneCycle,
     {Connect, Tick},
     {},
     {"-DS-e"},
     ConnectCalls + CycleUntilTheFirstPoll + RestOfACycleAnsweredAtOnce,
     {},
     {},
     "23.5000",
     true,
     false,
     false},
    {"a tick whose first write fails",
     [](FakeSerialPort& port) { port.failingWrite = 1; },
     {Connect, Tick},
     {},
     {"-DS-e", "C-S-e"},
     ConnectCalls + Calls{"write 60", "purge", "close 7"},
     {"Ошибка передачи данных"},
     {},
     "No Data",
     false,
     false,
     false,
     {"-DS-e"},
     {"purge", "close 7"}},
    {"a tick without an answer",
     Nothing,
     {Connect, Tick},
     {},
     {"-DS-e", "C-S-e"},
     ConnectCalls + CycleUntilTheFirstPoll + Silence() + Calls{"close 7"},
     {"Ошибка приёма данных"},
     {},
     "No Data",
     false,
     false,
     false,
     {"-DS-e"},
     {"close 7"}},
    {"a tick fails while the user connects anew during its box",
     Nothing,
     {Connect, Tick},
     {Disconnect, Connect},
     {"-DS-e", "C-S-e", "-DS-e"},
     ConnectCalls + CycleUntilTheFirstPoll + Silence() + Calls{"close 7"} + ConnectCalls,
     {"Ошибка приёма данных"},
     {},
     "No Data",
     true,
     false,
     false,
     {"-DS-e"},
     Calls{"close 7"} + ConnectCalls},
    {"disconnect",
     AnswerOneCycle,
     {Connect, Tick, Disconnect},
     {},
     {"-DS-e", "C-S-e"},
     ConnectCalls + CycleUntilTheFirstPoll + RestOfACycleAnsweredAtOnce + Calls{"close 7"},
     {},
     {},
     "No Data",
     false,
     false,
     false},
    {"a port name typed while connected",
     Nothing,
     {Connect, TypeAPortName},
     {},
     {"-DS-e", "C-S-e"},
     ConnectCalls + Calls{"close 7"},
     {},
     {},
     "No Data",
     false,
     false,
     false},
    {"a port name typed while disconnected",
     Nothing,
     {TypeAPortName},
     {},
     {},
     {},
     {},
     {},
     "No Data",
     false,
     false,
     false},
    {"start with a port text that is no number",
     Nothing,
     {Start("abc")},
     {},
     {"C--Tr"},
     {},
     {},
     {"'abc' is not a valid integer value"},
     "No Data",
     false,
     false,
     false},
    {"start, stop", Nothing, {Start("0"), Stop}, {}, {"C--Tr", "C-S-e"}, {}, {}, {}, "No Data", false, false, false},
    {"start", Nothing, {Start("0")}, {}, {"C--Tr"}, {}, {}, {}, "No Data", false, true, false},
    {"exit with nothing open", Nothing, {Exit}, {}, {"C-S-e"}, {}, {}, {}, "No Data", false, false, true},
    {"exit while connected",
     Nothing,
     {Connect, Exit},
     {},
     {"-DS-e", "C-S-e", "C-S-e"},
     ConnectCalls + Calls{"close 7"},
     {},
     {},
     "No Data",
     false,
     false,
     true},
    {"exit while started",
     Nothing,
     {Start("0"), Exit},
     {},
     {"C--Tr", "C-S-e"},
     {},
     {},
     {},
     "No Data",
     false,
     false,
     true},
    {"exit while connected and started",
     Nothing,
     {Connect, Start("0"), Exit},
     {},
     {"-DS-e", "-D-Tr", "C--Tr", "C-S-e"},
     ConnectCalls + Calls{"close 7"},
     {},
     {},
     "No Data",
     false,
     false,
     true},
};

TEST(MainWindowPresenterTest, EachSequenceLeadsToItsControlStatesBoxesAndPortCalls)
{
    for (const Sequence& sequence : Sequences) {
        SCOPED_TRACE(sequence.name);
        World world;
        sequence.arrange(world.port);
        std::vector<ControlStates> statesBeforeBox;
        std::size_t callsAtBox = 0;
        world.view.whileErrorBoxOpen = [&] {
            statesBeforeBox = world.view.statesShown;
            callsAtBox = world.port.calls.size();
            for (const Action& action : sequence.whileErrorBoxOpen)
                action(world);
        };
        for (const Action& action : sequence.actions)
            action(world);
        const Calls callsAfterBox(world.port.calls.begin() + static_cast<long>(callsAtBox), world.port.calls.end());
        if (!sequence.errorBoxes.empty()) {
            EXPECT_EQ(Codes(statesBeforeBox), sequence.statesBeforeBox);
            EXPECT_EQ(callsAfterBox, sequence.callsAfterBox);
        }
        EXPECT_EQ(Codes(world.view.statesShown), sequence.statesTold);
        EXPECT_EQ(world.port.calls, sequence.serialCalls);
        EXPECT_EQ(world.view.errorBoxes, sequence.errorBoxes);
        EXPECT_EQ(world.view.exceptionBoxes, sequence.exceptionBoxes);
        EXPECT_EQ(world.presenter.readingText(), sequence.readingAfter);
        EXPECT_EQ(world.presenter.isMeasuring(), sequence.measuringAfter);
        EXPECT_EQ(world.presenter.statusServer().isListening(), sequence.listeningAfter);
        EXPECT_EQ(world.view.closed, sequence.closedAfter);
    }
}

TEST(MainWindowPresenterTest, StartsDisconnectedAndStoppedWithNoData)
{
    World world;
    EXPECT_EQ(Code(world.presenter.controlStates()), "C-S-e");
    EXPECT_EQ(world.presenter.readingText(), "No Data");
    EXPECT_FALSE(world.presenter.isPortOpen());
    EXPECT_FALSE(world.presenter.isMeasuring());
}

// The reading the window shows follows each cycle, in the decimal separator the window
// gives at that moment, and "No Data" after a disconnect.
TEST(MainWindowPresenterTest, TheReadingShownFollowsEachCycleAndTheSeparatorOfTheMoment)
{
    World world;
    AnswerOneCycle(world.port);
    AnswerOneCycle(world.port);
    world.presenter.connectClicked();
    world.presenter.measureTick();
    world.view.separator = ',';
    world.presenter.measureTick();
    world.presenter.disconnectClicked();
    EXPECT_EQ(world.view.readingsShown, (Texts{"23.5000", "23,5000", "No Data"}));
}

// The next tick comes one full interval after a measurement has ended.
TEST(MainWindowPresenterTest, EachSuccessfulTickStartsAFullIntervalAgain)
{
    World world;
    AnswerOneCycle(world.port);
    world.presenter.connectClicked();
    ManualEventLoop::ManualTimer* measureTimer = nullptr;
    for (auto* timer : world.loop.timers)
        if (timer->active)
            measureTimer = timer;
    ASSERT_NE(measureTimer, nullptr);
    EXPECT_EQ(measureTimer->lastInterval, std::chrono::milliseconds(1000));
    measureTimer->active = false;
    measureTimer->timeout();  // the tick
    EXPECT_TRUE(measureTimer->active);
    EXPECT_EQ(measureTimer->lastInterval, std::chrono::milliseconds(1000));
    EXPECT_EQ(world.presenter.readingText(), "23.5000");
}

}  // namespace
