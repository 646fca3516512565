// SPDX-License-Identifier: MIT
// The gateway link against the simulator for a long time, as the window drives it, to count
// the error boxes that a busy machine would bring:
//   soak_bench cycles [seconds] [conversion-ms]   one cycle, the next 1000 ms after it ended
//   soak_bench connects [count]                    connect, one poll, disconnect, over and over
//   soak_bench compare [seconds] [block-seconds]   cycles, the looks for a reply taking turns
//                                                  between the program's and FIONREAD alone
// Each failure is one error box in the window; the bench then reconnects, as the user
// would, and goes on counting. It prints how long each reply took to become visible to
// the link, and for each failure what became of the answer afterwards. Run it under load,
// e.g. beside `stress-ng --cpu 4`.
#include "app/box_texts.h"
#include "cycle_support.h"
#include "gateway/gateway_protocol.h"
#include "platform/posix/posix_serial_port.h"
#include "support/lock_files.h"
#include "support/sim_process.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
using namespace std::chrono_literals;

// The window's timer: the next cycle starts this long after the previous one ended.
constexpr auto CycleInterval = 1000ms;
// How long to watch for an answer that did not come in time.
constexpr int LateAnswerWatchMs = 2000;

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// CPU time the hypervisor gave to others while this machine wanted it, all cores, in seconds.
double StolenSeconds()
{
    std::ifstream file("/proc/stat");
    std::string cpu;
    std::array<long long, 8> ticks{};
    file >> cpu;
    for (auto& field : ticks)
        file >> field;
    return static_cast<double>(ticks[7]) / 100.0;
}

// Times from the end of a command's write to its reply being visible in the input queue.
class LatencyHistogram {
public:
    void Add(Milliseconds latency)
    {
        const auto slot = std::upper_bound(Bounds.begin(), Bounds.end(), latency.count()) - Bounds.begin();
        ++counts_[static_cast<std::size_t>(slot)];
        longest_ = std::max(longest_, latency);
        ++total_;
    }

    void Print() const
    {
        std::printf("  replies seen: %ld; from the end of the write to the reply in the input queue:\n", total_);
        double lower = 0;
        for (std::size_t slot = 0; slot < counts_.size(); ++slot) {
            if (slot < Bounds.size())
                std::printf("    %6.1f to %6.1f ms  %ld\n", lower, Bounds[slot], counts_[slot]);
            else
                std::printf("    %6.1f ms or more   %ld\n", lower, counts_[slot]);
            lower = slot < Bounds.size() ? Bounds[slot] : lower;
        }
        std::printf("    longest %.2f ms\n", longest_.count());
    }

private:
    static constexpr std::array<double, 8> Bounds{0.1, 0.3, 1, 3, 10, 30, 60, 100};
    std::array<long, Bounds.size() + 1> counts_{};
    Milliseconds longest_{0};
    long total_ = 0;
};

// A process as the scheduler sees it: its state letter (R runnable or running, S asleep)
// and the time it has spent runnable but waiting for a CPU.
class ProcessWatch {
public:
    explicit ProcessWatch(pid_t pid) : pid_(std::to_string(pid)) {}

    char State() const
    {
        std::ifstream file("/proc/" + pid_ + "/stat");
        std::string text((std::istreambuf_iterator<char>(file)), {});
        const auto afterName = text.rfind(") ");
        return afterName == std::string::npos ? '?' : text[afterName + 2];
    }

    Milliseconds WaitedForCpu() const
    {
        std::ifstream file("/proc/" + pid_ + "/schedstat");
        long long running = 0;
        long long waiting = 0;
        file >> running >> waiting;
        return std::chrono::nanoseconds(waiting);
    }

private:
    std::string pid_;
};

// How the link looks for a reply: as the program does, or by FIONREAD alone, which misses
// what the kernel has received but not yet moved into the read queue.
enum class Looks { AsTheProgram, FionreadAlone };

// The system's backend, watched: when each write ended, when its reply became visible,
// how long writes took and why one failed; and, when a reply is slow, what the simulator
// was doing meanwhile.
class WatchedSerialPort final : public platform::PosixSerialPort {
public:
    WatchedSerialPort(const std::string& lockDirectory, pid_t simulator)
        : PosixSerialPort(lockDirectory), simulator_(simulator)
    {
    }

    bool writeAndWait(platform::PortHandle port, const std::uint8_t* data, std::uint32_t count, int timeoutMs) override
    {
        const auto start = Clock::now();
        const bool written = PosixSerialPort::writeAndWait(port, data, count, timeoutMs);
        const int error = errno;
        writeEnded_ = Clock::now();
        awaitingReply_ = true;
        emptyLooks_ = 0;
        longestWrite_ = std::max(longestWrite_, Milliseconds(writeEnded_ - start));
        ++writes_;
        if (!written)
            lastWriteFailure_ = "after " + Format(writeEnded_ - start) + ", errno " + std::strerror(error);
        return written;
    }

    std::uint32_t bytesWaiting(platform::PortHandle port) override
    {
        handle_ = port;
        const auto waiting = looks == Looks::AsTheProgram ? PosixSerialPort::bytesWaiting(port)
                                                          : static_cast<std::uint32_t>(ReadQueueLength(port));
        if (waiting != 0 && awaitingReply_) {
            replies_.Add(Clock::now() - writeEnded_);
            awaitingReply_ = false;
        } else if (waiting == 0 && ++emptyLooks_ == SlowReplyLooks) {
            slowSince_ = Clock::now();
            simulatorWaitedBefore_ = simulator_.WaitedForCpu();
        }
        return waiting;
    }

    // After a receive gave up: what the simulator was doing, whether the answer lay in the
    // kernel's buffer without being counted yet, and whether and when it came. Its bytes
    // are left queued; the link is closed and reopened next, which empties the queue.
    std::string WhatBecameOfTheAnswer()
    {
        const auto queued = ReadQueueLength(handle_);
        const char state = simulator_.State();
        const auto simulatorWaited = simulator_.WaitedForCpu() - simulatorWaitedBefore_;
        const auto slowFor = Clock::now() - slowSince_;
        // poll has the kernel move input it has received but not yet queued for reading.
        const auto pushStart = Clock::now();
        pollfd input{static_cast<int>(handle_), POLLIN, 0};
        poll(&input, 1, 0);
        const auto pushed = Clock::now() - pushStart;
        const auto queuedAfterPush = ReadQueueLength(handle_);
        const bool arrived = poll(&input, 1, LateAnswerWatchMs) == 1 && (input.revents & POLLIN);
        const auto seen = Clock::now();
        awaitingReply_ = false;
        std::ostringstream text;
        text << "simulator " << state << ", it waited for a CPU " << Format(simulatorWaited) << " of the last "
             << Format(slowFor) << "; input queue " << queued << " bytes, " << queuedAfterPush
             << " after a poll that took " << Format(pushed) << "; ";
        if (arrived)
            text << "the answer was there " << Format(seen - writeEnded_) << " after the write";
        else
            text << "no answer " << LateAnswerWatchMs << " ms later either";
        return text.str();
    }

    const std::string& LastWriteFailure() const { return lastWriteFailure_; }

    Looks looks = Looks::AsTheProgram;

    void Print() const
    {
        replies_.Print();
        std::printf("  writes: %ld, longest %.2f ms\n", writes_, longestWrite_.count());
        std::printf("  the simulator waited for a CPU %.1f ms in all\n", simulator_.WaitedForCpu().count());
    }

private:
    // A reply not seen after this many looks is slow: the simulator is watched from then on.
    static constexpr int SlowReplyLooks = 10;

    // What FIONREAD counts: the read queue alone, without what the kernel has yet to move there.
    static int ReadQueueLength(platform::PortHandle port)
    {
        int queued = 0;
        ioctl(static_cast<int>(port), FIONREAD, &queued);
        return queued;
    }

    static std::string Format(Milliseconds duration)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f ms", duration.count());
        return text;
    }

    ProcessWatch simulator_;
    platform::PortHandle handle_ = platform::InvalidPortHandle;
    Clock::time_point writeEnded_{};
    bool awaitingReply_ = false;
    int emptyLooks_ = 0;
    Clock::time_point slowSince_{};
    Milliseconds simulatorWaitedBefore_{0};
    LatencyHistogram replies_;
    Milliseconds longestWrite_{0};
    long writes_ = 0;
    std::string lastWriteFailure_;
};

// The error boxes the window would have shown, by message, each with when and why.
class ErrorBoxes {
public:
    explicit ErrorBoxes(Clock::time_point start) : start_(start) {}

    // Counted apart for each tag, such as the kind of looks that led to the box.
    std::string tag;

    void Show(const std::string& message, const std::string& detail)
    {
        const std::string box = "\"" + message + "\"" + tag;
        ++counts_[box];
        std::printf("  at %7.1f s: %s (%s)\n", std::chrono::duration<double>(Clock::now() - start_).count(),
                    box.c_str(), detail.c_str());
        std::fflush(stdout);
    }

    void Print() const
    {
        int total = 0;
        for (const auto& [message, count] : counts_)
            total += count;
        std::printf("  error boxes: %d\n", total);
        for (const auto& [box, count] : counts_)
            std::printf("    %s: %d\n", box.c_str(), count);
    }

private:
    Clock::time_point start_;
    std::map<std::string, int> counts_;
};

// The simulator's port, the watched backend and the link, and the boxes they led to.
struct Session {
    SimProcess sim;
    LockDirectory locks;  // the port's lock file goes there, not into the system's /run/lock
    WatchedSerialPort serial{locks.Path(), sim.Pid()};
    GatewayLink link{serial};
    Clock::time_point start = Clock::now();
    ErrorBoxes boxes{start};

    explicit Session(int conversionMs) : sim({"--conversion-ms", std::to_string(conversionMs), "--temp", "23.5"}) {}

    // Connect as the button does: open, then the setup command. False after its box.
    bool Connect()
    {
        if (const OpenOutcome outcome = link.open(sim.SlavePath()); outcome != OpenOutcome::Opened) {
            boxes.Show(errorBoxText(outcome), "connect");
            link.close();
            return false;
        }
        if (!link.setUpGateway()) {
            boxes.Show(GatewaySetupFailedText, serial.LastWriteFailure());
            link.close();
            return false;
        }
        return true;
    }

    void ShowCycleFailure(MeasurementOutcome outcome)
    {
        const std::string detail = outcome == MeasurementOutcome::TransmissionFailed ? serial.LastWriteFailure()
                                                                                     : serial.WhatBecameOfTheAnswer();
        boxes.Show(errorBoxText(outcome), detail);
        link.close();
    }

    void PrintSummary() const
    {
        serial.Print();
        boxes.Print();
    }
};

void PrintMachine(const char* when, double stolenAtStart)
{
    std::printf("  load (1, 5, 15 min) %s: %s; CPU time stolen by the host so far: %.1f s\n", when,
                LoadAverage().c_str(), StolenSeconds() - stolenAtStart);
}

// Cycles until the given time, each 1000 ms after the last one ended; reconnects after a
// failure. Returns the number of cycles completed.
int RunCycles(Session& session, Clock::time_point end, int& connects)
{
    int completed = 0;
    while (Clock::now() < end) {
        if (!session.link.isOpen()) {
            ++connects;
            if (!session.Connect()) {
                std::this_thread::sleep_for(CycleInterval);
                continue;
            }
        }
        std::this_thread::sleep_for(CycleInterval);
        const auto outcome = session.link.measure().outcome;
        if (outcome == MeasurementOutcome::Completed)
            ++completed;
        else
            session.ShowCycleFailure(outcome);
    }
    return completed;
}

int SoakCycles(std::chrono::seconds length, int conversionMs)
{
    Session session(conversionMs);
    const double stolen = StolenSeconds();
    std::printf("cycles as the window runs them, each 1000 ms after the last one ended, for %lld s, "
                "conversion time %d ms\n",
                static_cast<long long>(length.count()), conversionMs);
    PrintMachine("at the start", stolen);
    int connects = 0;
    const int completed = RunCycles(session, session.start + length, connects);
    session.link.close();
    std::printf("  cycles completed: %d; connects: %d\n", completed, connects);
    session.PrintSummary();
    PrintMachine("at the end", stolen);
    return 0;
}

// The same cycles, the looks for a reply taking turns block by block between the program's
// and FIONREAD alone, so that both meet the same load.
int CompareLooks(std::chrono::seconds length, std::chrono::seconds block)
{
    Session session(750);
    const double stolen = StolenSeconds();
    std::printf("cycles as in \"cycles\" for %lld s, in blocks of %lld s that take turns: looks as the program "
                "makes them, looks by FIONREAD alone\n",
                static_cast<long long>(length.count()), static_cast<long long>(block.count()));
    PrintMachine("at the start", stolen);
    std::map<Looks, int> completed;
    int connects = 0;
    const auto end = session.start + length;
    for (auto blockEnd = session.start + block; Clock::now() < end; blockEnd += block) {
        // A block begins on a port of its own, opened with its own kind of looks.
        session.link.close();
        session.serial.looks = session.serial.looks == Looks::AsTheProgram ? Looks::FionreadAlone : Looks::AsTheProgram;
        session.boxes.tag =
            session.serial.looks == Looks::AsTheProgram ? " (the program's looks)" : " (FIONREAD alone)";
        completed[session.serial.looks] += RunCycles(session, std::min(blockEnd, end), connects);
    }
    session.link.close();
    std::printf("  cycles completed: %d with the program's looks, %d with FIONREAD alone; connects: %d\n",
                completed[Looks::AsTheProgram], completed[Looks::FionreadAlone], connects);
    session.PrintSummary();
    PrintMachine("at the end", stolen);
    return 0;
}

// Connect, one poll to see the line work, disconnect: as fast as it goes.
int SoakConnects(int count)
{
    Session session(750);
    const double stolen = StolenSeconds();
    std::printf("connect, one poll, disconnect, %d times\n", count);
    PrintMachine("at the start", stolen);
    int lineWorked = 0;
    for (int i = 0; i < count; ++i) {
        if (!session.Connect())
            continue;
        if (!session.link.send({GatewayCommand::PollStatus}))
            session.ShowCycleFailure(MeasurementOutcome::TransmissionFailed);
        else if (!session.link.receive())
            session.ShowCycleFailure(MeasurementOutcome::ReceptionFailed);
        else
            ++lineWorked;
        session.link.close();
    }
    std::printf("  connects whose poll was answered: %d of %d, in %.1f s\n", lineWorked, count,
                std::chrono::duration<double>(Clock::now() - session.start).count());
    session.PrintSummary();
    PrintMachine("at the end", stolen);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "cycles")
        return SoakCycles(std::chrono::seconds(argc > 2 ? std::atoi(argv[2]) : 600),
                          argc > 3 ? std::atoi(argv[3]) : 750);
    if (mode == "connects")
        return SoakConnects(argc > 2 ? std::atoi(argv[2]) : 2000);
    if (mode == "compare")
        return CompareLooks(std::chrono::seconds(argc > 2 ? std::atoi(argv[2]) : 600),
                            std::chrono::seconds(argc > 3 ? std::atoi(argv[3]) : 30));
    std::fprintf(stderr, "usage: soak_bench cycles [seconds] [conversion-ms] | soak_bench connects [count] | "
                         "soak_bench compare [seconds] [block-seconds]\n");
    return 2;
}
