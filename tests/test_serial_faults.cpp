// SPDX-License-Identifier: MIT
// What the main window shows when the gateway misbehaves, and that its HTTP server goes
// on answering: the real window on the offscreen platform, the system's serial backend,
// a real pseudo-terminal with the gateway simulator, a listening socket on 127.0.0.1.
#include "main_window_fixture.h"
#include "gateway/gateway_protocol.h"
#include "gateway/reading_text.h"
#include "support/lock_files.h"
#include "support/recording_serial_port.h"
#include "support/exception_recorder.h"
#include "support/serving.h"
#include "support/sim_process.h"
#include "support/test_client.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Every case ends within this: connecting, a first reading (the first tick comes after
// 1 s), the misbehaving cycle (at most the 2 s conversion wait) and the requests, with
// ample room for a sanitizer build on a loaded machine.
constexpr auto CaseBound = 30s;
// A case still running this long after its bound is stuck inside the program, where no
// bounded wait of the test can end it.
constexpr auto HangGrace = 15s;
// The simulator answers at once; this only bounds the wait for bytes it owes.
constexpr auto AnswerBound = 5s;

// Short, so that a cycle takes few polls: each answer has to come within the program's
// 100 ms read limit, which a heavily overloaded machine misses now and then.
constexpr const char* ConversionMs = "20";
constexpr const char* FirstReading = "23.5000";
constexpr const char* LaterReading = "-10.1250";

// A receive looks 100 times, 1 ms apart, so it waits at least 100 ms for an answer, and
// longer on a loaded machine, where every pause overshoots. An answer 25 ms late leaves
// 75 ms for the simulator to be scheduled; one 1000 ms late would need every pause to
// overshoot tenfold before the program caught it.
constexpr int LateWithinReadLimitMs = 25;
constexpr int LateBeyondReadLimitMs = 1000;

std::string LateFault(int ms) { return "fault late=" + std::to_string(ms); }

// The parts of the window a misbehaving gateway changes.
struct WindowState {
    std::string label;
    bool timerOn;
    bool connectEnabled;
    bool disconnectEnabled;
    bool operator==(const WindowState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const WindowState& window)
{
    return out << "{label \"" << window.label << "\", timer " << (window.timerOn ? "on" : "off") << ", Connect "
               << (window.connectEnabled ? "enabled" : "disabled") << ", Disconnect "
               << (window.disconnectEnabled ? "enabled" : "disabled") << "}";
}

WindowState Measuring(const std::string& label) { return {label, true, false, true}; }
// A tick stops the timer before the cycle and disconnects only after the box.
WindowState BoxOpenOver(const std::string& label) { return {label, false, false, true}; }
const WindowState PortClosed{NoDataText, false, true, false};

std::string ReadingAnswer(const std::string& reading) { return "HTTP/1.0 200 OK\r\n\r\n" + reading; }

bool IsAnswered(const Bytes& command)
{
    return command == Bytes{GatewayCommand::PollStatus} || command == Bytes{GatewayCommand::ReadByte};
}

// The gateway hangs up while the program waits for the answer to the first poll of the
// conversion wait: where an unplugged gateway most likely finds the program, which
// spends most of each cycle in that wait. The line is hung up once the control command
// returns, so the read after the poll meets the hang-up, not the write before it.
void HangUpAtTheFirstPoll(SimProcess& sim, RecordingSerialPort& serial)
{
    serial.AfterFirst(Bytes{GatewayCommand::PollStatus}, [&sim] { sim.Control("hangup"); });
}

// What a stray byte does to the reads after it is a matter of timing: a program that
// looks before the answer to its command has come takes the stray byte alone and leaves
// the answer for its next read; one that looks later takes both. Here the program looks
// only once every byte the gateway owes it has come (one stray byte per reset, one
// answer per poll or read), so each read takes the stray byte with the answer after it.
void LookOnlyOnceTheAnswerHasCome(SimProcess&, RecordingSerialPort& serial)
{
    serial.afterCommand = [&serial, owed = 0u](const Bytes& command) mutable {
        if (command == Bytes{GatewayCommand::BusReset})
            ++owed;
        if (IsAnswered(command)) {
            ++owed;
            EXPECT_TRUE(serial.AwaitWaiting(owed, AnswerBound)) << owed << " bytes owed after " << Hex(command);
            owed = 0;  // the program reads every byte waiting
        }
    };
}

// When the gateway starts to misbehave.
enum class Onset { BeforeConnect, AfterFirstReading };

struct FaultCase {
    const char* name;
    Onset onset;
    std::vector<std::string> controlLines;            // the simulator's control input at the onset
    void (*hook)(SimProcess&, RecordingSerialPort&);  // set up at the onset, when not null
    std::vector<std::string> boxes;
    WindowState end;
    // The commands the program sends from the onset on, where their number is fixed.
    std::optional<std::vector<std::string>> commands;
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

const std::vector<std::string> UpToTheFirstPoll{"60", "61 CC", "61 44", "64"};

const FaultCase FaultCases[] = {
    {
        // The setup command expects no answer, so a silent gateway still connects; the
        // first poll of the first cycle then waits in vain.
        .name = "Silence",
        .onset = Onset::BeforeConnect,
        .controlLines = {"fault silent"},
        .hook = nullptr,
        .boxes = {"Ошибка приёма данных"},
        .end = PortClosed,
        .commands = std::vector<std::string>{"0A 08 03", "60", "61 CC", "61 44", "64"},
    },
    {
        // Polls are answered 0x0F until the 2 s conversion wait runs out; how many fit in
        // it depends on the machine.
        .name = "ConversionNeverFinishes",
        .onset = Onset::AfterFirstReading,
        .controlLines = {"fault no-finish"},
        .hook = nullptr,
        .boxes = {"Ошибка приёма данных"},
        .end = PortClosed,
        .commands = std::nullopt,
    },
    {
        // The gateway sends an answer and its extra byte in one piece, and a receive takes
        // every byte waiting: the extra byte goes with the answer and only the answer's
        // first byte counts, so the readings stay right.
        .name = "ExtraByteAfterEveryAnswer",
        .onset = Onset::AfterFirstReading,
        .controlLines = {"fault extra-bytes", "temp -10.125"},
        .hook = nullptr,
        .boxes = {},
        .end = Measuring(LaterReading),
        .commands = std::nullopt,
    },
    {
        // The stray 0x8F after the first reset comes before the answer to the first poll,
        // so the conversion wait ends at that poll, whatever the gateway answers to it.
        // The stray 0x8F after the second reset comes before the temperature's low byte
        // 0x78 and takes its place; the high byte 0x01 is read right: 0x018F / 16.
        .name = "StrayByteAfterEveryReset",
        .onset = Onset::AfterFirstReading,
        .controlLines = {"fault stray-after-reset"},
        .hook = LookOnlyOnceTheAnswerHasCome,
        .boxes = {},
        .end = Measuring("24.9375"),
        .commands = std::vector<std::string>{"60", "61 CC", "61 44", "64", "60", "61 CC", "61 BE", "62", "62"},
    },
    {
        // Each answer is read the moment it comes, before the next command goes out.
        .name = "AnswersLateWithinTheReadLimit",
        .onset = Onset::AfterFirstReading,
        .controlLines = {LateFault(LateWithinReadLimitMs), "temp -10.125"},
        .hook = nullptr,
        .boxes = {},
        .end = Measuring(LaterReading),
        .commands = std::nullopt,
    },
    {
        // The read after the first poll gives up before its answer comes.
        .name = "AnswersLateBeyondTheReadLimit",
        .onset = Onset::AfterFirstReading,
        .controlLines = {LateFault(LateBeyondReadLimitMs)},
        .hook = nullptr,
        .boxes = {"Ошибка приёма данных"},
        .end = PortClosed,
        .commands = UpToTheFirstPoll,
    },
    {
        // The hung-up port reports no bytes waiting, so the read gives up after 100 looks.
        .name = "HangUpInTheMiddleOfACycle",
        .onset = Onset::AfterFirstReading,
        .controlLines = {},
        .hook = HangUpAtTheFirstPoll,
        .boxes = {"Ошибка приёма данных"},
        .end = PortClosed,
        .commands = UpToTheFirstPoll,
    },
    {
        // The port takes the program's bytes for 1 ms once every 900 ms, as a stalled
        // adapter does. A write still pending after the link's bound fails; which write
        // that is depends on where in the period the cycle begins, but no cycle's writes
        // all fit into one such moment.
        .name = "PortTakesDataOnlyForAMomentEvery900Ms",
        .onset = Onset::AfterFirstReading,
        .controlLines = {"fault stall=900"},
        .hook = nullptr,
        .boxes = {"Ошибка передачи данных"},
        .end = PortClosed,
        .commands = std::nullopt,
    },
    {
        // The port takes nothing for a minute, as an adapter stalled for good: the next
        // cycle's first write fails after the link's bound, and the port is closed with
        // that write's bytes discarded. A close that waited for them to leave would wait
        // for the stall's end, far past the case's bound.
        .name = "PortTakesNoDataForAMinute",
        .onset = Onset::AfterFirstReading,
        .controlLines = {"fault stall=60000"},
        .hook = nullptr,
        .boxes = {"Ошибка передачи данных"},
        .end = PortClosed,
        .commands = std::vector<std::string>{"60"},
    },
    {
        // The hang-up comes while the timer waits; the next cycle's first write fails.
        .name = "HangUpWhileIdleBetweenCycles",
        .onset = Onset::AfterFirstReading,
        .controlLines = {"hangup"},
        .hook = nullptr,
        .boxes = {"Ошибка передачи данных"},
        .end = PortClosed,
        .commands = std::vector<std::string>{"60"},
    },
};

// Ends the test program, and the simulator that would outlive it, when a case is still
// running long after its bound: a case stuck inside the program blocks the test's thread,
// and with it every bounded wait.
class HangWatch {
public:
    HangWatch(std::string caseName, Clock::duration limit, pid_t simulator)
        : thread_([this, name = std::move(caseName), limit, simulator] {
              std::unique_lock lock(mutex_);
              if (ended_.wait_for(lock, limit, [this] { return done_; }))
                  return;
              std::fprintf(stderr, "%s: still running %lld s after it began: the program hangs\n", name.c_str(),
                           static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
              std::fflush(stderr);
              kill(simulator, SIGKILL);
              std::_Exit(EXIT_FAILURE);
          })
    {
    }

    ~HangWatch()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        thread_.join();
    }

    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;  // last, so that it starts once the others exist
};

class GatewayFaultTest : public MainWindowFixture, public ::testing::WithParamInterface<FaultCase> {
protected:
    const Clock::time_point deadline = Clock::now() + CaseBound;
    SimProcess sim{{"--temp", "23.5", "--conversion-ms", ConversionMs}};
    HangWatch watch{GetParam().name, CaseBound + HangGrace, sim.Pid()};
    LockDirectory locks;
    RecordingSerialPort serial{locks.Path()};
    ExceptionRecorder exceptions;

    platform::SerialPort& SerialPort() override { return serial; }

    void TearDown() override
    {
        serial.afterCommand = nullptr;
        // The cases that end measuring leave the port open.
        if (presenter().isPortOpen())
            presenter().disconnectClicked();
        MainWindowFixture::TearDown();
    }

    bool WaitUntil(const std::function<bool()>& condition) const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return QTest::qWaitFor(condition, static_cast<int>(std::max(left.count(), std::int64_t{0})));
    }

    WindowState Window() const
    {
        return {readingLabel()->text().toStdString(), IsMeasuring(), connectButton()->isEnabled(),
                disconnectButton()->isEnabled()};
    }

    void StartServer()
    {
        serverPortEdit()->setText(QStringLiteral("0"));
        presenter().startClicked();
    }

    // Asks the server for the reading on a client thread while the event loop serves.
    std::string AskForTheReading() const
    {
        const auto serverPort = presenter().statusServer().localPort();
        auto reply = std::async(std::launch::async, [serverPort] {
            return Exchange(serverPort, "GET /?Themperature HTTP/1.0\r\n\r\n").bytes;
        });
        if (!WaitUntil([&] { return reply.wait_for(0s) == std::future_status::ready; }))
            return "(no answer before the case's bound)";
        return reply.get();
    }

    void Misbehave(const FaultCase& fault)
    {
        serial.commands.clear();
        if (fault.hook)
            fault.hook(sim, serial);
        for (const auto& line : fault.controlLines)
            sim.Control(line);
    }

    std::vector<std::string> CommandsSent() const
    {
        std::vector<std::string> sent;
        for (const auto& command : serial.commands)
            sent.push_back(Hex(command));
        return sent;
    }
};

TEST_P(GatewayFaultTest, EndsAsTheTableSaysAndTheServerGoesOnAnswering)
{
    const FaultCase& fault = GetParam();
    std::optional<WindowState> duringBox;
    std::string answerDuringBox;
    whileBoxOpen = [&] {
        duringBox = Window();
        answerDuringBox = AskForTheReading();
    };

    StartServer();
    ASSERT_TRUE(presenter().statusServer().isListening());
    if (fault.onset == Onset::BeforeConnect)
        Misbehave(fault);
    Connect(sim.SlavePath().c_str());
    ASSERT_TRUE(boxes.empty());
    ASSERT_EQ(Window(), Measuring(NoDataText));
    std::string shownAtOnset = NoDataText;
    if (fault.onset == Onset::AfterFirstReading) {
        ASSERT_TRUE(WaitUntil([&] { return Window() == Measuring(FirstReading); })) << Window();
        shownAtOnset = FirstReading;
        Misbehave(fault);
    }

    // Until the window shows what the table says, or a box more than it says has come.
    WaitUntil([&] { return Window() == fault.end || boxes.size() > fault.boxes.size(); });
    EXPECT_EQ(Window(), fault.end) << "within " << CaseBound.count() << " s";
    EXPECT_EQ(boxes, fault.boxes);
    if (fault.commands) {
        EXPECT_EQ(CommandsSent(), *fault.commands);
    }
    if (!fault.boxes.empty()) {
        EXPECT_EQ(duringBox, BoxOpenOver(shownAtOnset));
        EXPECT_EQ(answerDuringBox, ReadingAnswer(shownAtOnset));
    }
    EXPECT_EQ(presenter().readingText(), fault.end.label);
    EXPECT_EQ(AskForTheReading(), ReadingAnswer(fault.end.label));
    EXPECT_EQ(exceptions.messages, std::vector<std::string>{});
}

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& tested) { return tested.param.name; }

INSTANTIATE_TEST_SUITE_P(Gateway, GatewayFaultTest, ::testing::ValuesIn(FaultCases), CaseName);

}  // namespace
