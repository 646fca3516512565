// SPDX-License-Identifier: MIT
// The gateway simulator, driven over its real pseudo-terminal the way Kelvomat drives
// the gateway: the port is opened, set raw and locked like a serial port.
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Bounds for waiting on the simulator; generous, since they only limit a failing test.
constexpr auto Patience = 5s;
// The byte the tests ask the simulator to send after an exchange. It travels behind any
// answer, so everything before it is the complete answer. No tested answer contains it.
constexpr std::uint8_t Marker = 0x5A;

// Command bytes as they go to the gateway. 0x61 takes one operand and 0x0A takes two, and operands
// are not read as commands: the answer cases below send 0x61 0x64 and expect silence, although
// 0x64 on its own is answered.
const Bytes GatewaySetup{0x0A, 0x08, 0x03};
const Bytes Reset{0x60};
const Bytes SkipRom{0x61, 0xCC};
const Bytes ConvertT{0x61, 0x44};
const Bytes ReadScratchpad{0x61, 0xBE};
const Bytes Poll{0x64};
const Bytes ReadByte{0x62};

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// AsFound leaves the terminal settings untouched, so a test can see the state in which the
// simulator hands the terminal over.
enum class Settings { AsKelvomatSetsThem, AsFound };

// The simulator's terminal, opened and set up as Kelvomat opens its serial port.
class Port {
public:
    // O_NONBLOCK makes a write to a held-back line return EAGAIN instead of blocking the test.
    // O_CLOEXEC keeps the descriptor out of programs started later, which would otherwise hold the
    // terminal and its lock open after close().
    explicit Port(const std::string& path, Settings wanted = Settings::AsKelvomatSetsThem)
        : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
        termios settings{};
        if (fd_ < 0 || tcgetattr(fd_, &settings) != 0)
            throw std::runtime_error("cannot open " + path);
        if (wanted == Settings::AsKelvomatSetsThem) {
            // Raw mode switches off echo, line editing and newline translation, so that bytes such
            // as 0x0A and 0x0D pass unchanged.
            cfmakeraw(&settings);
            cfsetspeed(&settings, B115200);
            settings.c_cflag |= CSTOPB;
            tcsetattr(fd_, TCSANOW, &settings);
        }
        // The simulator holds the terminal open too, but must leave the lock to the program.
        if (flock(fd_, LOCK_EX | LOCK_NB) != 0)
            throw std::runtime_error(path + " is locked by someone else");
    }
    ~Port() { close(fd_); }
    // A copy would close the same descriptor a second time, and the first close would already give
    // up the lock.
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // 0, or the errno of a failed write.
    int TryWrite(const Bytes& bytes)
    {
        ssize_t written = write(fd_, bytes.data(), bytes.size());
        if (written < 0)
            return errno;
        // A short write still counts what went out, so Sent() stays in step with what the
        // simulator can receive: if 3 of 5 bytes go, the total grows by 3 and the result is
        // EAGAIN.
        sent_ += static_cast<std::size_t>(written);
        return written == static_cast<ssize_t>(bytes.size()) ? 0 : EAGAIN;
    }

    void Write(const Bytes& bytes)
    {
        if (int error = TryWrite(bytes); error != 0)
            throw std::runtime_error(std::string("write failed: ") + std::strerror(error));
    }

    // The total since the port was opened, never reset. WaitUntilReceived compares it with all
    // that the simulator has received, so the two agree only if this port is the first to write to
    // that simulator.
    std::size_t Sent() const { return sent_; }

    // One deadline covers all the bytes together. A timeout and a hang-up both end in the
    // exception.
    Bytes Read(std::size_t count)
    {
        Bytes bytes;
        auto deadline = Clock::now() + Patience;
        while (bytes.size() < count) {
            if (!WaitForInput(deadline))
                throw std::runtime_error("no answer from the gateway");
            std::uint8_t byte = 0;
            if (read(fd_, &byte, 1) == 1)
                bytes.push_back(byte);
        }
        return bytes;
    }

    // The bytes that arrive before the marker.
    Bytes ReadUntilMarker()
    {
        Bytes bytes;
        // The marker is taken off the line but not returned, so the next answer starts clean. If
        // it never comes, Read throws.
        for (std::uint8_t byte = Read(1)[0]; byte != Marker; byte = Read(1)[0])
            bytes.push_back(byte);
        return bytes;
    }

    // Whether the line takes bytes within wait: not while the simulator holds it back.
    bool Writable(std::chrono::milliseconds wait)
    {
        // Zero only asks for the present state. A timeout makes poll return 0, which counts as not
        // writable.
        pollfd ready{fd_, POLLOUT, 0};
        return poll(&ready, 1, static_cast<int>(wait.count())) == 1 && (ready.revents & POLLOUT);
    }

    // Waits for the terminal to report a hang-up.
    bool SeesHangUp()
    {
        // poll reports POLLHUP whether asked for or not. Unread input would end the wait early
        // with POLLIN alone, so read all answers before calling this.
        pollfd ready{fd_, POLLIN, 0};
        return poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(Patience).count())) == 1 &&
               (ready.revents & POLLHUP);
    }

    // The bare result of read: 1 for a byte, 0 at end of file after a hang-up, -1 when the line is
    // open but empty, because the descriptor does not block.
    ssize_t ReadResult()
    {
        std::uint8_t byte = 0;
        return read(fd_, &byte, 1);
    }

private:
    bool WaitForInput(Clock::time_point deadline)
    {
        // The cast drops fractions, so less than a millisecond counts as expired. The check for a
        // positive rest also keeps a negative timeout from poll, which would wait without limit.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{fd_, POLLIN, 0};
        // A hang-up is refused even together with POLLIN, since a hung-up terminal reads as end of
        // file and Read would go round without gaining a byte.
        return left.count() > 0 && poll(&ready, 1, static_cast<int>(left.count())) == 1 && (ready.revents & POLLIN) &&
               !(ready.revents & POLLHUP);
    }

    int fd_;
    std::size_t sent_ = 0;
};

// A write returns once the terminal has the bytes, not once the simulator has read them. Control
// lines take another way and could overtake them, so tests wait here before a control line that
// must come second.
void WaitUntilReceived(SimProcess& sim, std::size_t count)
{
    auto deadline = Clock::now() + Patience;
    while (sim.Received().size() < count) {
        if (Clock::now() > deadline)
            throw std::runtime_error("the simulator did not receive the bytes");
        std::this_thread::sleep_for(1ms);
    }
}

// Sends bytes and returns the gateway's complete answer to them, which may be nothing.
Bytes AnswerTo(SimProcess& sim, Port& port, const Bytes& bytes)
{
    port.Write(bytes);
    // Without this wait the marker could be sent before the bytes are handled and cut their answer
    // short. Answers held back by the late fault come after the marker all the same, so the test
    // of that fault reads a fixed number of bytes instead.
    WaitUntilReceived(sim, port.Sent());
    sim.Control("send 5A");
    return port.ReadUntilMarker();
}

// Polls as Kelvomat does, until the gateway reports the end of the conversion.
// Returns the answers to the polls, the final 0x8F included.
Bytes PollUntilFinished(Port& port)
{
    Bytes answers;
    auto deadline = Clock::now() + Patience;
    // At least one poll is sent, so a conversion of 0 ms gives just 0x8F. Each answer is read
    // before the next poll goes out, which keeps polls and answers paired.
    do {
        if (Clock::now() > deadline)
            throw std::runtime_error("the conversion did not finish");
        port.Write(Poll);
        answers.push_back(port.Read(1)[0]);
    } while (answers.back() != 0x8F);
    return answers;
}

// The first bytes of the scratchpad after READ SCRATCHPAD.
Bytes ReadScratchpadBytes(Port& port, std::size_t count)
{
    // These three commands have no answer of their own; each ReadByte then fetches one byte.
    // Asking for more than the nine bytes of the scratchpad gives 0xFF.
    for (const auto& command : {Reset, SkipRom, ReadScratchpad})
        port.Write(command);
    Bytes bytes;
    for (std::size_t i = 0; i < count; ++i) {
        port.Write(ReadByte);
        bytes.push_back(port.Read(1)[0]);
    }
    return bytes;
}

// Returns without waiting for the conversion; the caller polls for its end.
void StartConversion(Port& port)
{
    for (const auto& command : {Reset, SkipRom, ConvertT})
        port.Write(command);
}

// One measurement cycle as Kelvomat runs it; the two temperature bytes, LSB first.
Bytes MeasureOnce(Port& port)
{
    StartConversion(port);
    // Reading before the end of the conversion would not give this cycle's temperature.
    PollUntilFinished(port);
    return ReadScratchpadBytes(port, 2);
}

// The shift works in int, and the cast to 16 bits brings in the sign: 0x5E 0xFF gives 0xFF5E,
// which is -162, and -162 / 16 is -10.125. Needs at least two bytes.
double Celsius(const Bytes& lsbMsb) { return static_cast<std::int16_t>(lsbMsb[1] << 8 | lsbMsb[0]) / 16.0; }

struct Outcome {
    // The exit code, or -1 if the process did not end by itself, for example through a signal.
    int exitStatus;
    std::string output;
};

Outcome RunToEnd(const std::string& arguments)
{
    // The shell splits the arguments at spaces, so they must hold no characters special to it.
    // Standard error joins the output because tests look for messages in either, and the empty
    // input keeps the run from waiting on the test's own stdin.
    std::string command = std::string(KELVOMAT_SIM_PATH) + " " + arguments + " </dev/null 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    Outcome run{-1, ""};
    char buffer[4096];
    // Read to the end before pclose, which waits for the process: one blocked on a full pipe would
    // never exit.
    for (std::size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, count);
    int status = pclose(pipe);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A fresh directory under the system's temporary directory, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "gateway-sim-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs the string's own
        // buffer, and path_ is taken only afterwards.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() { fs::remove_all(path_); }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// symlink_status looks at the link itself. fs::exists would follow it and report a link to a
// vanished terminal as absent.
bool LinkExists(const fs::path& path) { return fs::is_symlink(fs::symlink_status(path)); }

// --- Temperatures -----------------------------------------------------------------

struct TemperatureCase {
    const char* celsius;
    Bytes lsbMsb;
};

TEST(GatewaySimTemperature, TheTemperatureSetOnControlInputShowsInTheNextCycle)
{
    // The bytes are the temperature times 16 as a signed 16-bit number, low byte first. 23.5 gives
    // 376, or 0x0178; 23.53 gives 376.48 and rounds to the same. -0.04 gives -0.64, which rounds
    // to -1, or 0xFFFF. 2047.9375 and -2048 are the two ends of the range, 32767 and -32768.
    const TemperatureCase cases[] = {
        {"23.5", {0x78, 0x01}},    {"-10.125", {0x5E, 0xFF}},  {"125", {0xD0, 0x07}},   {"85", {0x50, 0x05}},
        {"25.0625", {0x91, 0x01}}, {"10.125", {0xA2, 0x00}},   {"0.5", {0x08, 0x00}},   {"0", {0x00, 0x00}},
        {"-0.5", {0xF8, 0xFF}},    {"-25.0625", {0x6F, 0xFE}}, {"-55", {0x90, 0xFC}},   {"2047.9375", {0xFF, 0x7F}},
        {"-2048", {0x00, 0x80}},  // rounded to the nearest sixteenth:
        {"23.53", {0x78, 0x01}},   {"0.04", {0x01, 0x00}},     {"-0.04", {0xFF, 0xFF}},
    };
    // One simulator serves all the cases, so each new temperature has to displace the one before
    // it. A conversion of 0 ms ends by the first poll.
    SimProcess sim({"--conversion-ms", "0"});
    Port port(sim.SlavePath());
    for (const auto& c : cases) {
        sim.Control(std::string("temp ") + c.celsius);
        EXPECT_EQ(MeasureOnce(port), c.lsbMsb) << c.celsius << " °C";
    }
}

TEST(GatewaySimTemperature, FirstCycleShowsTheCommandLineTemperature)
{
    const struct {
        std::vector<std::string> arguments;
        Bytes lsbMsb;
    } cases[] = {
        {{}, {0x78, 0x01}},  // 23.5 °C by default
        {{"--temp", "-10.125"}, {0x5E, 0xFF}},
        {{"--temp", "125"}, {0xD0, 0x07}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"--conversion-ms", "0"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        SimProcess sim(arguments);
        Port port(sim.SlavePath());
        EXPECT_EQ(MeasureOnce(port), c.lsbMsb) << ::testing::PrintToString(c.arguments);
    }
}

TEST(GatewaySimTemperature, CurveStartsAround21Degrees)
{
    SimProcess sim({"--curve", "--conversion-ms", "0"});
    Port port(sim.SlavePath());
    // Between 20.5 and 21.5, since the curve may have moved on a little by the time of the
    // conversion.
    EXPECT_NEAR(Celsius(MeasureOnce(port)), 21.0, 0.5);
}

TEST(GatewaySimTemperature, ScratchpadCarriesTheSensorBytesAndItsCrc)
{
    const struct {
        const char* celsius;
        // Nine scratchpad bytes, of which the first two are the temperature and the ninth the CRC,
        // then a tenth read that finds nothing more to send and gets 0xFF. Only the temperature
        // and the CRC differ between the cases.
        Bytes scratchpadAndIdleBus;
    } cases[] = {
        // What a sensor fresh from power-up sends, CRC 0x1C included.
        {"85", {0x50, 0x05, 0x4B, 0x46, 0x7F, 0xFF, 0x0C, 0x10, 0x1C, 0xFF}},
        {"23.5", {0x78, 0x01, 0x4B, 0x46, 0x7F, 0xFF, 0x0C, 0x10, 0x6A, 0xFF}},
    };
    for (const auto& c : cases) {
        SimProcess sim({"--temp", c.celsius, "--conversion-ms", "0"});
        Port port(sim.SlavePath());
        StartConversion(port);
        PollUntilFinished(port);
        EXPECT_EQ(ReadScratchpadBytes(port, 10), c.scratchpadAndIdleBus) << c.celsius;
    }
}

TEST(GatewaySimTemperature, ConversionTakesItsTimeAndKeepsTheTemperatureOfItsStart)
{
    SimProcess sim({"--conversion-ms", "1000", "--temp", "23.5"});
    Port port(sim.SlavePath());
    StartConversion(port);
    // The conversion has to start before the temperature changes. Otherwise the first cycle could
    // already measure 30 °C.
    WaitUntilReceived(sim, port.Sent());
    sim.Control("temp 30");
    Bytes answers = PollUntilFinished(port);
    // At least one poll must find the conversion still running, so there is a 0x0F before the
    // final 0x8F. The 1000 ms leave time for that after the control line.
    EXPECT_GT(answers.size(), 1u);
    EXPECT_EQ(answers.front(), 0x0F);
    EXPECT_EQ(ReadScratchpadBytes(port, 2), (Bytes{0x78, 0x01}));
    // The change shows only in the next cycle: 30 times 16 is 480, or 0x01E0.
    EXPECT_EQ(MeasureOnce(port), (Bytes{0xE0, 0x01}));  // 30 °C
}

// --- Answers, plain and with faults -------------------------------------------------

struct AnswerCase {
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    const char* name;
    std::vector<std::string> arguments;
    Bytes sent;
    Bytes answer;
};

// GoogleTest finds this through the argument's type and prints the name in its messages in place
// of the raw contents of the struct.
void PrintTo(const AnswerCase& answerCase, std::ostream* out) { *out << answerCase.name; }

class GatewaySimAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(GatewaySimAnswers, AnswersWithExactlyTheseBytes)
{
    // The case's arguments follow the common ones, so a case can replace the conversion time:
    // StrayByteAfterEachReset gives 60000, and its poll is answered 0x0F because the later value
    // wins.
    std::vector<std::string> arguments{"--conversion-ms", "0"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    SimProcess sim(arguments);
    Port port(sim.SlavePath());
    EXPECT_EQ(AnswerTo(sim, port, GetParam().sent), GetParam().answer);
}

// Built at program start from the constants above. Those are initialized first only because they
// stand earlier in this file, so keep the order.
const Bytes FullRead = Join({Reset, SkipRom, ConvertT, Reset, SkipRom, ReadScratchpad, ReadByte, ReadByte});

// The expected bytes include what a fault adds. In StrayByteAfterEachReset the first reset brings
// 0x8F, the poll 0x0F because the conversion lasts 60 s, and the second reset 0x8F again. In
// ExtraBytesAfterEachRead a 0x8F follows each of the two temperature bytes, 0x78 and 0x01. An
// empty answer is a real expectation too, since the marker shows that nothing came before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, GatewaySimAnswers,
    ::testing::Values(
        AnswerCase{"SetupAnswersNothing", {}, GatewaySetup, {}},
        AnswerCase{"SetupOperandsAreNoCommands", {}, {0x0A, 0x64, 0x62}, {}},
        AnswerCase{"ResetAndWritesAnswerNothing", {}, Join({Reset, SkipRom, ConvertT}), {}},
        AnswerCase{"WriteOperandIsNoCommand", {}, {0x61, 0x64}, {}},
        AnswerCase{"UnknownBytesAreIgnored", {}, {0x00, 0x99, 0xFF, 0x63}, {}},
        AnswerCase{"IdlePollReportsFinished", {}, Poll, {0x8F}},
        AnswerCase{"ReadOnAnIdleBusGivesFF", {}, ReadByte, {0xFF}},
        AnswerCase{"ReadWithoutSkipRomGivesFF", {}, Join({Reset, ReadScratchpad, ReadByte}), {0xFF}},
        AnswerCase{"ScratchpadAfterConversion", {}, FullRead, {0x78, 0x01}},
        AnswerCase{"PowerUpValueBeforeAnyConversion",
                   {},
                   Join({Reset, SkipRom, ReadScratchpad, ReadByte, ReadByte}),
                   {0x50, 0x05}},
        AnswerCase{"SilentAnswersNothing", {"--fault", "silent"}, Join({Poll, ReadByte, Reset}), {}},
        AnswerCase{"SilentSendsNoStrayByte", {"--fault", "silent", "--fault", "stray-after-reset"}, Reset, {}},
        AnswerCase{"NoFinishNeverReports8F", {"--fault", "no-finish"}, Join({Poll, Poll}), {0x0F, 0x0F}},
        AnswerCase{"ExtraBytesAfterAPoll", {"--fault", "extra-bytes"}, Poll, {0x8F, 0x8F}},
        AnswerCase{"ExtraBytesAfterEachRead", {"--fault", "extra-bytes"}, FullRead, {0x78, 0x8F, 0x01, 0x8F}},
        AnswerCase{"ExtraBytesNotAfterResets", {"--fault", "extra-bytes"}, Join({Reset, SkipRom}), {}},
        AnswerCase{"StrayByteAfterEachReset",
                   {"--fault", "stray-after-reset", "--conversion-ms", "60000"},
                   Join({Reset, SkipRom, ConvertT, Poll, Reset}),
                   {0x8F, 0x0F, 0x8F}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(GatewaySimFaults, FaultsSwitchOnAndOffWhileRunning)
{
    SimProcess sim({"--conversion-ms", "0"});
    Port port(sim.SlavePath());
    sim.Control("fault no-finish");
    EXPECT_EQ(AnswerTo(sim, port, Poll), (Bytes{0x0F}));
    // Faults add up: no-finish still makes the answer 0x0F, and extra-bytes puts 0x8F behind it. A
    // single clear ends both.
    sim.Control("fault extra-bytes");
    EXPECT_EQ(AnswerTo(sim, port, Poll), (Bytes{0x0F, 0x8F}));
    sim.Control("clear");
    EXPECT_EQ(AnswerTo(sim, port, Poll), (Bytes{0x8F}));
}

TEST(GatewaySimFaults, RejectsBadControlLines)
{
    SimProcess sim;
    // Covers unknown names, values that are no numbers or out of range, bad hex and a missing
    // operand. 5000 times 16 is 80000, more than 16 signed bits hold.
    for (const char* line : {"fault nonsense", "fault late=soon", "fault stall=1", "temp warm", "temp 5000", "send 1G",
                             "send", "frobnicate"})
        EXPECT_THROW(sim.Control(line), std::runtime_error) << line;
    EXPECT_EQ(sim.Control("received"), "");  // still answering, nothing received
}

TEST(GatewaySimFaults, LateAnswersComeAfterLaterBytesAndInOrder)
{
    SimProcess sim({"--conversion-ms", "0", "--fault", "late=1000"});
    Port port(sim.SlavePath());
    port.Write(Join({Poll, ReadByte}));
    WaitUntilReceived(sim, port.Sent());
    // The marker is not delayed, so it overtakes both answers as long as it is asked for within
    // the 1000 ms. The poll's 0x8F and the idle bus's 0xFF then follow in the order of their
    // commands.
    sim.Control("send 5A");
    EXPECT_EQ(port.Read(3), (Bytes{Marker, 0x8F, 0xFF}));
}

// The stall fault lets the output through for this long once per period (see --help).
constexpr auto StallRelease = 1ms;

// Writes the bytes in a moment when a stalled line takes them; a test that was not
// scheduled in time for one moment waits for the next.
void WriteWhenLetThrough(Port& port, const Bytes& bytes)
{
    auto deadline = Clock::now() + Patience;
    // Ends when TryWrite returns 0. Only EAGAIN is worth another try; other errors, such as EIO
    // after a hang-up, are thrown at once. A retry sends all the bytes again, and with the single
    // byte of Poll an EAGAIN means that nothing went.
    while (int error = port.TryWrite(bytes)) {
        if (error != EAGAIN || Clock::now() > deadline)
            throw std::runtime_error("the line never took the bytes");
        // The result is ignored: this only waits for the next moment, and the next write decides.
        port.Writable(Patience);
    }
}

// Asks every millisecond until the line is held. After that, a line that is writable again must be
// in a new release, not still in the old one.
bool HeldAgainWithinPatience(Port& port)
{
    auto deadline = Clock::now() + Patience;
    while (port.Writable(0ms)) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(GatewaySimFaults, StallFromTheCommandLineHoldsTheOutputUntilCleared)
{
    SimProcess sim({"--conversion-ms", "0", "--fault", "stall=60000"});
    Port port(sim.SlavePath());
    // The fault given at the start already holds the first write. Nothing of it goes out, so it
    // adds nothing to Sent().
    EXPECT_EQ(port.TryWrite(Poll), EAGAIN);
    EXPECT_FALSE(port.Writable(200ms));
    sim.Control("send 8F");  // the other way the line still carries bytes
    EXPECT_EQ(port.Read(1), (Bytes{0x8F}));
    sim.Control("clear");
    // Exactly one 0x8F, so the refused poll from the beginning was not kept and sent later.
    EXPECT_EQ(AnswerTo(sim, port, Poll), (Bytes{0x8F}));
}

TEST(GatewaySimFaults, StallLetsTheOutputThroughForAMomentOncePerPeriod)
{
    // Must match the number in the control line below.
    constexpr auto Period = 400ms;
    SimProcess sim({"--conversion-ms", "0"});
    Port port(sim.SlavePath());
    // Taken before the fault is switched on, so the measured time can only be longer than the real
    // one. The first release may therefore be seen no sooner than 400 - 1 = 399 ms after it.
    const auto switchedOn = Clock::now();
    sim.Control("fault stall=400");
    EXPECT_EQ(port.TryWrite(Poll), EAGAIN);
    // Ends the test here if no release comes, as the loop would then only wait for its deadlines.
    ASSERT_TRUE(port.Writable(Patience));
    EXPECT_GE(Clock::now() - switchedOn, Period - StallRelease);  // never before its time
    // Two rounds show that the release repeats: each writes in an open moment, reads the answer,
    // sees the line held and waits for it to open again.
    for (int release = 1; release <= 2; ++release) {
        SCOPED_TRACE(release);
        WriteWhenLetThrough(port, Poll);
        EXPECT_EQ(port.Read(1), (Bytes{0x8F}));  // the answer is not held back
        EXPECT_TRUE(HeldAgainWithinPatience(port));
        EXPECT_TRUE(port.Writable(Patience));
    }
}

struct HangUpCase {
    // Text, because it goes straight into the command line of the simulator.
    const char* after;
    Bytes handled;  // the commands before the hang-up
    Bytes answer;   // and their answer
    Bytes trigger;  // the first bytes of the command that is not handled
};

TEST(GatewaySimFaults, HangsUpAfterTheGivenNumberOfCommands)
{
    // Commands are counted, not bytes: the setup with its two operands, a reset and a poll are
    // five bytes but three commands, so the ReadByte behind them is the fourth and brings the
    // hang-up.
    const HangUpCase cases[] = {
        {"0", {}, {}, GatewaySetup},
        {"1", GatewaySetup, {}, Reset},
        {"3", Join({GatewaySetup, Reset, Poll}), {0x8F}, ReadByte},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("hangup-after=") + c.after);
        SimProcess sim({"--conversion-ms", "0", "--fault", std::string("hangup-after=") + c.after});
        Port port(sim.SlavePath());
        // This reads the whole answer, marker included, so no input is left to end the wait for
        // the hang-up early.
        if (!c.handled.empty()) {
            EXPECT_EQ(AnswerTo(sim, port, c.handled), c.answer);
        }
        port.Write(c.trigger);
        EXPECT_TRUE(port.SeesHangUp());
        // Writing to a hung-up terminal fails with EIO, which sets this apart from a line that is
        // only held back and gives EAGAIN.
        EXPECT_EQ(port.TryWrite(Poll), EIO);
        EXPECT_EQ(port.ReadResult(), 0);  // end of file: no answer came before the hang-up
    }
}

// --- The line, the link and the process --------------------------------------------

TEST(GatewaySimLine, TerminalIsRawBeforeTheProgramSetsItUp)
{
    SimProcess sim;
    // AsFound matters here: setting the port raw would hide what this test looks for. A terminal
    // in its usual mode would send 0x0A as 0x0D 0x0A, turn a received 0x0D into 0x0A and keep
    // input back until a line is complete.
    Port port(sim.SlavePath(), Settings::AsFound);
    port.Write(GatewaySetup);  // 0x0A, a newline to a terminal that is not raw
    WaitUntilReceived(sim, GatewaySetup.size());
    EXPECT_EQ(sim.Received(), GatewaySetup);
    sim.Control("send 0D 8F");  // a carriage return, and no end of line after it
    EXPECT_EQ(port.Read(2), (Bytes{0x0D, 0x8F}));
}

TEST(GatewaySimLine, HangupOnControlInputClosesThePortAndRemovesTheLink)
{
    // Declared before the simulator, so it is destroyed after it and the directory is still there
    // while the simulator runs.
    TempDir dir;
    SimProcess sim({"--link", (dir / "gateway").string()});
    Port port((dir / "gateway").string());
    sim.Control("hangup");
    EXPECT_TRUE(port.SeesHangUp());
    EXPECT_EQ(port.TryWrite(Poll), EIO);
    EXPECT_FALSE(LinkExists(dir / "gateway"));
    // With the terminal gone there is nothing to send on, so the line is refused, whereas a
    // question about the received bytes is still answered.
    EXPECT_THROW(sim.Control("send 8F"), std::runtime_error);
    EXPECT_EQ(sim.Control("received"), "");  // it stays, and answers, until stopped
}

TEST(GatewaySimLine, LinkReplacesAnOldLinkAndGoesAwayAtExit)
{
    TempDir dir;
    // The old link points to nothing, as one left behind by a vanished terminal would. The new
    // link must take its place and not be followed.
    fs::create_symlink("/nonexistent", dir / "gateway");
    {
        // The inner scope ends the simulator, so that the check behind it sees what is left after
        // its exit.
        SimProcess sim({"--link", (dir / "gateway").string(), "--conversion-ms", "0"});
        EXPECT_EQ(fs::read_symlink(dir / "gateway"), sim.SlavePath());
        Port port((dir / "gateway").string());
        EXPECT_EQ(AnswerTo(sim, port, Poll), (Bytes{0x8F}));
    }
    EXPECT_FALSE(LinkExists(dir / "gateway"));
}

TEST(GatewaySimLine, RefusesToReplaceAFileWithItsLink)
{
    TempDir dir;
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // simulator starts.
    std::ofstream(dir / "precious") << "keep";
    Outcome run = RunToEnd("--link " + (dir / "precious").string());
    // 1 stands for a failure while starting; bad arguments give 2, as RejectsBadArguments checks.
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_FALSE(LinkExists(dir / "precious"));
}

TEST(GatewaySimLine, RecordAndReceivedHoldExactlyTheBytesSent)
{
    TempDir dir;
    // Content from before the run must survive, so the record is appended to the file.
    std::ofstream(dir / "line.bin") << "old";
    SimProcess sim({"--record", (dir / "line.bin").string(), "--conversion-ms", "0"});
    Port port(sim.SlavePath());
    port.Write(GatewaySetup);
    MeasureOnce(port);
    // Holds a single Poll because a conversion of 0 ms is finished at the first one. A longer one
    // would add a number of polls that depends on timing.
    Bytes expected =
        Join({GatewaySetup, Reset, SkipRom, ConvertT, Poll, Reset, SkipRom, ReadScratchpad, ReadByte, ReadByte});
    WaitUntilReceived(sim, expected.size());
    EXPECT_EQ(sim.Received(), expected);
    // The simulator is still running, so the record must already be in the file when the bytes are
    // reported as received, not only at exit.
    std::ifstream file(dir / "line.bin", std::ios::binary);
    std::string recorded{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(recorded, "old" + std::string(expected.begin(), expected.end()));
}

// One line per piece that crosses the line, stamped on the monotonic clock that the test's
// steady_clock reads too.
TEST(GatewaySimLine, TimedRecordStampsWhatCrossesTheLineInOrder)
{
    TempDir dir;
    // Start and end enclose the whole exchange, so each stamp must lie between them.
    const auto start = Clock::now();
    SimProcess sim({"--timed-record", (dir / "line.txt").string(), "--conversion-ms", "0"});
    Port port(sim.SlavePath());
    MeasureOnce(port);
    const Bytes commands = Join({Reset, SkipRom, ConvertT, Poll, Reset, SkipRom, ReadScratchpad, ReadByte, ReadByte});
    WaitUntilReceived(sim, commands.size());
    const auto end = Clock::now();

    Bytes in, out;
    std::vector<Clock::time_point> stamps;
    // Splits the record by direction and keeps the stamps in file order, which is what the check
    // for sorted stamps needs.
    for (const TimedByte& event : ReadTimedRecord((dir / "line.txt").string())) {
        (event.fromProgram ? in : out).push_back(event.byte);
        stamps.push_back(Clock::time_point(
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(event.seconds))));
    }
    EXPECT_EQ(in, commands);
    // One answer to the poll and one to each of the two reads; the other commands get none.
    EXPECT_EQ(out, (Bytes{0x8F, 0x78, 0x01}));
    // Must stop the test here, since front() and back() below need at least one element.
    ASSERT_FALSE(stamps.empty());
    EXPECT_TRUE(ReadTimedRecord((dir / "line.txt").string()).front().fromProgram);
    EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end()));
    // A microsecond's rounding either way.
    EXPECT_GE(stamps.front(), start - 1us);
    EXPECT_LE(stamps.back(), end + 1us);
}

TEST(GatewaySimLine, KeepsServingWhenItsControlInputEnds)
{
    SimProcess sim({"--conversion-ms", "0"});
    Port port(sim.SlavePath());
    sim.CloseControl();
    // It closes its stdin once it has read the end of it.
    auto stdinPath = fs::path("/proc") / std::to_string(sim.Pid()) / "fd" / "0";
    auto deadline = Clock::now() + Patience;
    while (fs::exists(stdinPath) && Clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(fs::exists(stdinPath));
    EXPECT_EQ(MeasureOnce(port), (Bytes{0x78, 0x01}));
    // With WNOHANG, 0 means that the child is still running; its process number would mean that it
    // had exited.
    EXPECT_EQ(waitpid(sim.Pid(), nullptr, WNOHANG), 0);
}

TEST(GatewaySimCommandLine, HelpDescribesEveryOption)
{
    Outcome run = RunToEnd("--help");
    EXPECT_EQ(run.exitStatus, 0);
    for (const char* option : {"--temp", "--curve", "--conversion-ms", "--link", "--record", "--timed-record",
                               "--verbose", "--fault", "silent", "no-finish", "extra-bytes", "stray-after-reset",
                               "late=MS", "hangup-after=N", "stall=MS", "received", "hangup"})
        EXPECT_NE(run.output.find(option), std::string::npos) << option;
}

TEST(GatewaySimCommandLine, RejectsBadArguments)
{
    // 2048 is the first whole number too large: times 16 it is 32768, one more than a signed
    // 16-bit number holds.
    for (const char* arguments :
         {"--temp", "--temp warm", "--temp 2048", "--timed-record", "--conversion-ms -5", "--fault", "--fault loud",
          "--fault late=", "--fault hangup-after=x", "--fault stall=", "--fault stall=0", "--frobnicate"}) {
        Outcome run = RunToEnd(arguments);
        EXPECT_EQ(run.exitStatus, 2) << arguments;
        // The message has to point to the help, on whichever stream it is written.
        EXPECT_NE(run.output.find("--help"), std::string::npos) << arguments;
    }
}

}  // namespace
