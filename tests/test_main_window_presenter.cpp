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
    // The letters stand in a fixed order and a disabled control leaves '-', so every code has five
    // characters: "C-S-e" is disconnected and stopped, "-D-Tr" connected and started.
    return {states.connectEnabled ? 'C' : '-', states.disconnectEnabled ? 'D' : '-', states.startEnabled ? 'S' : '-',
            states.stopEnabled ? 'T' : '-', states.serverPortReadOnly ? 'r' : 'e'};
}

// Keeps each state told, in order, repeats included: an exit while connected is expected to tell
// "C-S-e" twice.
Texts Codes(const std::vector<ControlStates>& sequence)
{
    Texts codes;
    for (const auto& states : sequence)
        codes.push_back(Code(states));
    return codes;
}

// Takes its first operand by value, so the shared lists it joins stay unchanged. Rows write
// Calls{...} because a bare brace list cannot be an operand of +.
Calls operator+(Calls first, const Calls& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// COM3, as the window's port name box holds it in these sequences, opened as this
// platform names its device.
const std::string OpenCom3 = "open " + devicePathFor("COM3").value();
const std::string ConfigureForTheGateway = "configure 115200 8N2, queues 1124 1124";
// Built from the two texts above, which must be defined first: constants of one file are
// initialized in the order they stand. The only write here is write 0, so failingWrite = 0 hits
// the setup command and 1 the first write of the first tick.
const Calls ConnectCalls = {OpenCom3, ConfigureForTheGateway, "purge", "write 0A 08 03"};
const Calls CycleUntilTheFirstPoll = {"write 60", "pause", "write 61 CC", "write 61 44", "write 64"};
// Each of the three answers, one to the poll and two to the reads, is there at the first look, so
// no "pause" stands between a "waiting" and its "read 1".
const Calls RestOfACycleAnsweredAtOnce = {"waiting",  "read 1",  "write 60", "pause",    "write 61 CC", "write 61 BE",
                                          "write 62", "waiting", "read 1",   "write 62", "waiting",     "read 1"};

// A read that finds nothing at any of its 100 looks.
Calls Silence()
{
    Calls calls;
    // Each look adds two entries, 200 in all, and the last look too is followed by a pause. No
    // "read" appears, since nothing was waiting.
    for (int look = 0; look < 100; ++look)
        calls.insert(calls.end(), {"waiting", "pause"});
    return calls;
}

// What a sequence acts on: the window, the serial port and the loop the behaviour uses.
struct World {
    FakeMainWindow view;
    FakeSerialPort port;
    ManualEventLoop loop;
    // Declared last: members are built in order and destroyed in reverse, so the three objects the
    // presenter is given exist before it and outlive it.
    MainWindowPresenter presenter{view, port, loop};
};

using Action = std::function<void(World&)>;

const Action Connect = [](World& world) { world.presenter.connectClicked(); };
const Action Disconnect = [](World& world) { world.presenter.disconnectClicked(); };
const Action Tick = [](World& world) { world.presenter.measureTick(); };
const Action Stop = [](World& world) { world.presenter.stopClicked(); };
// An exit closes the port first and stops the server second: from "-D-Tr" it tells "C--Tr", then
// "C-S-e". The last state is told even with nothing open, whereas a port that is already closed
// adds none.
const Action Exit = [](World& world) { world.presenter.exitChosen(); };
const Action TypeAPortName = [](World& world) {
    // The text is in place before the presenter hears of the change. With the port open the change
    // closes it and tells "C-S-e"; with it closed nothing is told.
    world.view.typedPortName = "COM4";
    world.presenter.portNameChanged();
};

Action Start(std::string portText)
{
    // The text is captured by value, because the action runs after this call has returned. It is
    // put in the box before the click, which reads it there: "abc" comes back in the exception
    // box.
    return [portText](World& world) {
        world.view.typedServerPort = portText;
        world.presenter.startClicked();
    };
}

void AnswerOneCycle(FakeSerialPort& port)
{
    // 0x8F answers the poll and ends the wait. The two bytes after it are the low and the high
    // one: 0x0178 is 376, and 376 / 16 gives the "23.5000" expected after a tick. Each call adds
    // the answers for one more tick.
    port.pollAnswers.push_back({0x8F});
    port.readAnswers.push_back({0x78});
    port.readAnswers.push_back({0x01});
}

// Lets the test call arrange for every row without asking whether it is set; calling an empty
// std::function would throw.
const auto Nothing = [](FakeSerialPort&) {};

// A field a row leaves out keeps its default, and is checked like the others: nothing
// arranged, nothing done while a box is open, no state told, no call, no box; afterwards
// the timer off, the server stopped and the window open.
struct Sequence {
    const char* name;
    std::function<void(FakeSerialPort&)> arrange = Nothing;
    std::vector<Action> actions;
    // Run within the call that shows the box, before the presenter's failing step goes on.
    std::vector<Action> whileErrorBoxOpen = {};
    Texts statesTold = {};
    Calls serialCalls = {};
    Texts errorBoxes = {};
    Texts exceptionBoxes = {};
    // Each row gives it, because left out it would be an empty text, while without a reading the
    // presenter returns "No Data".
    std::string readingAfter;
    bool measuringAfter = false;
    bool listeningAfter = false;
    bool closedAfter = false;
    // Where there is an error box: the states told before it opened, and the calls the
    // serial port saw once it had opened (the clean-up after it).
    Texts statesBeforeBox = {};
    // The tail of serialCalls, including the calls made by the actions in whileErrorBoxOpen.
    // Looked at only where errorBoxes is not empty.
    Calls callsAfterBox = {};
};

// COM4, as TypeAPortName leaves the port name box, connected.
const std::string OpenCom4 = "open " + devicePathFor("COM4").value();
const Calls ConnectCom4Calls = {OpenCom4, ConfigureForTheGateway, "purge", "write 0A 08 03"};

const Action TheOpenFailureIsFixed = [](World& world) { world.port.openFails = false; };
const Action TheSettingsFailureIsFixed = [](World& world) {
    world.port.configureOutcome = platform::ConfigureOutcome::Configured;
};

// What a failure tells depends on how far the connect has come. A failed open or configure tells
// no state by itself; once "-DS-e" is told, a failure also tells "C-S-e", after its box has
// opened. A failed write is followed by a purge and a close, a missing answer by the close alone,
// and a failed open by neither, since there is no handle to close. A port closed by the user
// during the box is not closed again after it.
const Sequence Sequences[] = {
    {.name = "connect",
     .actions = {Connect},
     .statesTold = {"-DS-e"},
     .serialCalls = ConnectCalls,
     .readingAfter = "No Data",
     .measuringAfter = true},
    {.name = "connect: the port cannot be opened",
     .arrange = [](FakeSerialPort& port) { port.openFails = true; },
     .actions = {Connect},
     .serialCalls = {OpenCom3},
     .errorBoxes = {"Ошибка открытия порта"},
     .readingAfter = "No Data"},
    {.name = "connect: its settings cannot be read",
     .arrange = [](FakeSerialPort& port) { port.configureOutcome = platform::ConfigureOutcome::SettingsUnreadable; },
     .actions = {Connect},
     .serialCalls = {OpenCom3, ConfigureForTheGateway, "close 7"},
     .errorBoxes = {"Ошибка получения параметров порта"},
     .readingAfter = "No Data",
     .callsAfterBox = {"close 7"}},
    {.name = "connect: its settings cannot be set",
     .arrange = [](FakeSerialPort& port) { port.configureOutcome = platform::ConfigureOutcome::LineRefused; },
     .actions = {Connect},
     .serialCalls = {OpenCom3, ConfigureForTheGateway, "close 7"},
     .errorBoxes = {"Ошибка установки параметров порта"},
     .readingAfter = "No Data",
     .callsAfterBox = {"close 7"}},
    // Connect stays enabled while the box is shown; the port that the failing connect
    // opened is still open then, and no second one is opened beside it.
    {.name = "connect: its settings cannot be read, and Connect is pressed during its box",
     .arrange = [](FakeSerialPort& port) { port.configureOutcome = platform::ConfigureOutcome::SettingsUnreadable; },
     .actions = {Connect},
     .whileErrorBoxOpen = {Connect},
     .serialCalls = {OpenCom3, ConfigureForTheGateway, "close 7"},
     .errorBoxes = {"Ошибка получения параметров порта"},
     .readingAfter = "No Data",
     .callsAfterBox = {"close 7"}},
    {.name = "connect: its settings cannot be read, and a port name is typed during its box",
     .arrange = [](FakeSerialPort& port) { port.configureOutcome = platform::ConfigureOutcome::SettingsUnreadable; },
     .actions = {Connect},
     .whileErrorBoxOpen = {TypeAPortName},
     .statesTold = {"C-S-e"},
     .serialCalls = {OpenCom3, ConfigureForTheGateway, "close 7"},
     .errorBoxes = {"Ошибка получения параметров порта"},
     .readingAfter = "No Data",
     .callsAfterBox = {"close 7"}},
    {.name = "connect: its settings cannot be set, and the user connects anew during its box",
     .arrange = [](FakeSerialPort& port) { port.configureOutcome = platform::ConfigureOutcome::LineRefused; },
     .actions = {Connect},
     .whileErrorBoxOpen = {TypeAPortName, TheSettingsFailureIsFixed, Connect},
     .statesTold = {"C-S-e", "-DS-e"},
     .serialCalls = Calls{OpenCom3, ConfigureForTheGateway, "close 7"} + ConnectCom4Calls,
     .errorBoxes = {"Ошибка установки параметров порта"},
     .readingAfter = "No Data",
     .measuringAfter = true,
     .callsAfterBox = Calls{"close 7"} + ConnectCom4Calls},
    {.name = "connect: the port cannot be opened, and the user connects anew during its box",
     .arrange = [](FakeSerialPort& port) { port.openFails = true; },
     .actions = {Connect},
     .whileErrorBoxOpen = {TheOpenFailureIsFixed, Connect},
     .statesTold = {"-DS-e"},
     .serialCalls = Calls{OpenCom3} + ConnectCalls,
     .errorBoxes = {"Ошибка открытия порта"},
     .readingAfter = "No Data",
     .measuringAfter = true,
     .callsAfterBox = ConnectCalls},
    {.name = "connect: the setup command cannot be sent",
     .arrange = [](FakeSerialPort& port) { port.failingWrite = 0; },
     .actions = {Connect},
     .statesTold = {"-DS-e", "C-S-e"},
     .serialCalls = ConnectCalls + Calls{"purge", "close 7"},
     .errorBoxes = {"Ошибка настройки шлюза"},
     .readingAfter = "No Data",
     .statesBeforeBox = {"-DS-e"},
     .callsAfterBox = {"purge", "close 7"}},
    {.name = "a tick",
     .arrange = AnswerOneCycle,
     .actions = {Connect, Tick},
     .statesTold = {"-DS-e"},
     .serialCalls = ConnectCalls + CycleUntilTheFirstPoll + RestOfACycleAnsweredAtOnce,
     .readingAfter = "23.5000",
     .measuringAfter = true},
    {.name = "a tick whose first write fails",
     .arrange = [](FakeSerialPort& port) { port.failingWrite = 1; },
     .actions = {Connect, Tick},
     .statesTold = {"-DS-e", "C-S-e"},
     .serialCalls = ConnectCalls + Calls{"write 60", "purge", "close 7"},
     .errorBoxes = {"Ошибка передачи данных"},
     .readingAfter = "No Data",
     .statesBeforeBox = {"-DS-e"},
     .callsAfterBox = {"purge", "close 7"}},
    {.name = "a tick without an answer",
     .actions = {Connect, Tick},
     .statesTold = {"-DS-e", "C-S-e"},
     .serialCalls = ConnectCalls + CycleUntilTheFirstPoll + Silence() + Calls{"close 7"},
     .errorBoxes = {"Ошибка приёма данных"},
     .readingAfter = "No Data",
     .statesBeforeBox = {"-DS-e"},
     .callsAfterBox = {"close 7"}},
    {.name = "a tick fails while the user connects anew during its box",
     .actions = {Connect, Tick},
     .whileErrorBoxOpen = {Disconnect, Connect},
     .statesTold = {"-DS-e", "C-S-e", "-DS-e"},
     .serialCalls = ConnectCalls + CycleUntilTheFirstPoll + Silence() + Calls{"close 7"} + ConnectCalls,
     .errorBoxes = {"Ошибка приёма данных"},
     .readingAfter = "No Data",
     .measuringAfter = true,
     .statesBeforeBox = {"-DS-e"},
     .callsAfterBox = Calls{"close 7"} + ConnectCalls},
    {.name = "disconnect",
     .arrange = AnswerOneCycle,
     .actions = {Connect, Tick, Disconnect},
     .statesTold = {"-DS-e", "C-S-e"},
     .serialCalls = ConnectCalls + CycleUntilTheFirstPoll + RestOfACycleAnsweredAtOnce + Calls{"close 7"},
     .readingAfter = "No Data"},
    {.name = "a port name typed while connected",
     .actions = {Connect, TypeAPortName},
     .statesTold = {"-DS-e", "C-S-e"},
     .serialCalls = ConnectCalls + Calls{"close 7"},
     .readingAfter = "No Data"},
    {.name = "a port name typed while disconnected", .actions = {TypeAPortName}, .readingAfter = "No Data"},
    {.name = "start with a port text that is no number",
     .actions = {Start("abc")},
     .statesTold = {"C--Tr"},
     .exceptionBoxes = {"'abc' is not a valid integer value"},
     .readingAfter = "No Data"},
    {.name = "start, stop", .actions = {Start("0"), Stop}, .statesTold = {"C--Tr", "C-S-e"}, .readingAfter = "No Data"},
    {.name = "start",
     .actions = {Start("0")},
     .statesTold = {"C--Tr"},
     .readingAfter = "No Data",
     .listeningAfter = true},
    {.name = "exit with nothing open",
     .actions = {Exit},
     .statesTold = {"C-S-e"},
     .readingAfter = "No Data",
     .closedAfter = true},
    {.name = "exit while connected",
     .actions = {Connect, Exit},
     .statesTold = {"-DS-e", "C-S-e", "C-S-e"},
     .serialCalls = ConnectCalls + Calls{"close 7"},
     .readingAfter = "No Data",
     .closedAfter = true},
    {.name = "exit while started",
     .actions = {Start("0"), Exit},
     .statesTold = {"C--Tr", "C-S-e"},
     .readingAfter = "No Data",
     .closedAfter = true},
    {.name = "exit while connected and started",
     .actions = {Connect, Start("0"), Exit},
     .statesTold = {"-DS-e", "-D-Tr", "C--Tr", "C-S-e"},
     .serialCalls = ConnectCalls + Calls{"close 7"},
     .readingAfter = "No Data",
     .closedAfter = true},
};

// Plays each row against a fresh World and compares everything recorded with the row. The box's
// hook splits the record in two, before and after the box opened, which is the only place where
// the order of states against port calls is checked.
TEST(MainWindowPresenterTest, EachSequenceLeadsToItsControlStatesBoxesAndPortCalls)
{
    for (const Sequence& sequence : Sequences) {
        SCOPED_TRACE(sequence.name);
        World world;
        sequence.arrange(world.port);
        std::vector<ControlStates> statesBeforeBox;
        std::size_t callsAtBox = 0;
        world.view.whileErrorBoxOpen = [&] {
            // Copied before the actions below, which may add states and calls of their own. A
            // second box in the same row would overwrite both values.
            statesBeforeBox = world.view.statesShown;
            // A count, not an iterator, because the list goes on growing and may move its
            // elements.
            callsAtBox = world.port.calls.size();
            for (const Action& action : sequence.whileErrorBoxOpen)
                action(world);
        };
        for (const Action& action : sequence.actions)
            action(world);
        // Where the settings cannot be read, the box opens after the open and the configure, so
        // callsAtBox is 2 and only "close 7" is left here.
        const Calls callsAfterBox(world.port.calls.begin() + static_cast<long>(callsAtBox), world.port.calls.end());
        // Without a box callsAtBox stays 0 and the tail would be the whole list, so such rows skip
        // the split.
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
    // Nothing has been done yet, so the presenter is asked for its state; each row of the table
    // starts from here.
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
    // Changed between two ticks without telling the presenter, so the second reading shows the
    // comma only if the view is asked again each time.
    world.view.separator = ',';
    world.presenter.measureTick();
    world.presenter.disconnectClicked();
    EXPECT_EQ(world.view.readingsShown, (Texts{"23.5000", "23,5000", "No Data"}));
}

// The next tick comes one full interval after a measurement has ended.
TEST(MainWindowPresenterTest, EachSuccessfulTickStartsAFullIntervalAgain)
{
    World world;
    // Without these answers the tick would fail, close the port and leave the timer off.
    AnswerOneCycle(world.port);
    world.presenter.connectClicked();
    ManualEventLoop::ManualTimer* measureTimer = nullptr;
    for (auto* timer : world.loop.timers)
        if (timer->active)
            measureTimer = timer;
    ASSERT_NE(measureTimer, nullptr);
    EXPECT_EQ(measureTimer->lastInterval, std::chrono::milliseconds(1000));
    // Put in the state of a timer that has gone off, so that being active afterwards shows that
    // the tick started it again.
    measureTimer->active = false;
    measureTimer->timeout();  // the tick
    EXPECT_TRUE(measureTimer->active);
    EXPECT_EQ(measureTimer->lastInterval, std::chrono::milliseconds(1000));
    EXPECT_EQ(world.presenter.readingText(), "23.5000");
}

}  // namespace
