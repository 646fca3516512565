// SPDX-License-Identifier: MIT
// kelvomat-gateway-sim: plays the Brindax gateway with one DS18B20 behind it on a
// pseudo-terminal, so that Kelvomat can be run and tested without the hardware.
// See UsageText (sim_options.cpp) for the command line and the control input.
#include "sim_gateway.h"
#include "sim_options.h"
#include "sim_pty.h"
#include "sim_sensor.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace sim {

namespace {

using namespace std::chrono_literals;

// How long to leave a master that reports a hang-up or an error alone before looking
// again, so that such a state cannot make the loop spin.
constexpr auto QuietPause = 100ms;
// A control line longer than this is garbage; it is dropped.
constexpr std::size_t LongestControlLine = 64 * 1024;

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void RequestStop(int) { stopRequested = 1; }

void Note(const std::string& text) { std::fprintf(stderr, "kelvomat-gateway-sim: %s\n", text.c_str()); }

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// One line on stdout, unbuffered, so that a waiting test sees it at once.
void Say(const std::string& line)
{
    std::string text = line + "\n";
    WriteAll(STDOUT_FILENO, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The stop signals stay blocked except inside ppoll, so a stop cannot slip in
// between the check of stopRequested and the wait. Returns the mask for ppoll.
sigset_t InstallSignalHandlers()
{
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    struct sigaction action {};
    action.sa_handler = RequestStop;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
        sigaddset(&stopSignals, signal);
    }
    sigset_t waitMask;
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigdelset(&waitMask, signal);
    return waitMask;
}

// Appends the bytes received from the program to a file, each chunk as it comes.
class Recorder {
public:
    explicit Recorder(const std::string& path)
        : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644))
    {
        if (fd_ < 0)
            throw std::system_error(errno, std::generic_category(), path);
    }
    ~Recorder() { close(fd_); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void Append(const std::uint8_t* data, std::size_t size)
    {
        if (!WriteAll(fd_, data, size))
            Note("cannot write the record file");
    }

private:
    int fd_;
};

// A line for every piece of bytes that crosses the line, stamped with the monotonic clock,
// so that the timing of the program's commands can be read afterwards.
class TimedRecorder {
public:
    explicit TimedRecorder(const std::string& path) : file_(path) {}

    void Append(const char* direction, const std::uint8_t* data, std::size_t size, Clock::time_point when)
    {
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%lld.%06lld", static_cast<long long>(micros / 1'000'000),
                      static_cast<long long>(micros % 1'000'000));
        const std::string line =
            std::string(stamp) + " " + direction + " " + HexBytes(std::vector<std::uint8_t>(data, data + size)) + "\n";
        file_.Append(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    }

private:
    Recorder file_;
};

timespec Remaining(Clock::time_point now, Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(deadline - now, Clock::duration{}));
    return {static_cast<time_t>(left.count() / 1'000'000'000), static_cast<long>(left.count() % 1'000'000'000)};
}

class Simulator {
public:
    explicit Simulator(const Options& options);
    // Announces the port, then serves it until a stop signal arrives.
    void Run(const sigset_t& waitMask);

private:
    struct PendingReply {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
    };

    void Announce() const;
    std::optional<Clock::time_point> NextDeadline(Clock::time_point now) const;
    void ServeProgram(short events, Clock::time_point now);
    void Feed(const std::uint8_t* data, std::size_t size, Clock::time_point now);
    void SendDueReplies(Clock::time_point now);
    bool SendNow(const std::vector<std::uint8_t>& bytes);
    void PlayStall(Clock::time_point now);
    void EndStall();
    void HangUp();
    void ReadControlInput();
    std::string Execute(const std::string& line);
    void Log(const std::string& text) const;

    bool verbose_;
    Faults faults_;
    Surroundings surroundings_;
    Ds18b20 sensor_;
    Gateway gateway_;
    PseudoTerminal terminal_;
    std::optional<PortLink> link_;
    std::optional<Recorder> recorder_;
    std::optional<TimedRecorder> timedRecorder_;
    std::vector<std::uint8_t> received_;
    std::deque<PendingReply> replies_;
    Clock::time_point masterQuietUntil_{};
    // While the stall fault plays: whether the program's output is held, and when the
    // stall next lets it through or holds it again.
    bool outputHeld_ = false;
    std::optional<Clock::time_point> stallChange_;
    bool controlOpen_ = true;
    std::string controlInput_;
};

Simulator::Simulator(const Options& options)
    : verbose_(options.verbose),
      faults_(options.faults),
      surroundings_(options.celsius),
      sensor_(surroundings_, options.conversionTime),
      gateway_(sensor_, faults_, [this](const std::string& text) { Log(text); })
{
    if (options.curve)
        surroundings_.StartCurve(Clock::now());
    if (!options.linkPath.empty())
        link_.emplace(options.linkPath, terminal_.SlavePath());
    if (!options.recordPath.empty())
        recorder_.emplace(options.recordPath);
    if (!options.timedRecordPath.empty())
        timedRecorder_.emplace(options.timedRecordPath);
}

void Simulator::Announce() const
{
    Say(terminal_.SlavePath());
    if (link_)
        Note("type this port name in Kelvomat: " + link_->Path() + " (a link to " + terminal_.SlavePath() + ")");
    else
        Note("type this port name in Kelvomat: " + terminal_.SlavePath());
}

void Simulator::Run(const sigset_t& waitMask)
{
    // A stall given on the command line holds the line before the program can find it.
    PlayStall(Clock::now());
    Announce();
    while (!stopRequested) {
        auto now = Clock::now();
        SendDueReplies(now);
        PlayStall(now);
        pollfd master{-1, POLLIN, 0};
        if (terminal_.Master() >= 0 && now >= masterQuietUntil_)
            master.fd = terminal_.Master();
        pollfd fds[2] = {master, {controlOpen_ ? STDIN_FILENO : -1, POLLIN, 0}};
        auto deadline = NextDeadline(now);
        timespec timeout = deadline ? Remaining(now, *deadline) : timespec{};
        // Entries with fd -1 are skipped by ppoll.
        if (ppoll(fds, 2, deadline ? &timeout : nullptr, &waitMask) < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "ppoll");
        }
        now = Clock::now();
        if (fds[0].revents)
            ServeProgram(fds[0].revents, now);
        // After the program's bytes, so that "received" never lists a byte whose
        // immediate answer has not been sent yet.
        if (fds[1].revents)
            ReadControlInput();
    }
}

std::optional<Clock::time_point> Simulator::NextDeadline(Clock::time_point now) const
{
    std::optional<Clock::time_point> deadline;
    if (!replies_.empty())
        deadline = replies_.front().due;
    if (terminal_.Master() >= 0 && masterQuietUntil_ > now)
        deadline = deadline ? std::min(*deadline, masterQuietUntil_) : masterQuietUntil_;
    if (stallChange_)
        deadline = deadline ? std::min(*deadline, *stallChange_) : *stallChange_;
    return deadline;
}

void Simulator::ServeProgram(short events, Clock::time_point now)
{
    std::uint8_t buffer[4096];
    ssize_t count = (events & POLLIN) ? read(terminal_.Master(), buffer, sizeof buffer) : 0;
    if (count > 0) {
        auto size = static_cast<std::size_t>(count);
        if (recorder_)
            recorder_->Append(buffer, size);
        if (timedRecorder_)
            timedRecorder_->Append("in", buffer, size, now);
        received_.insert(received_.end(), buffer, buffer + size);
        Feed(buffer, size, now);
        SendDueReplies(now);
    } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
        Log("the terminal reports a hang-up or an error; looking again shortly");
        masterQuietUntil_ = now + QuietPause;
    }
}

void Simulator::Feed(const std::uint8_t* data, std::size_t size, Clock::time_point now)
{
    for (std::size_t i = 0; i < size; ++i) {
        Response response = gateway_.Receive(data[i], now);
        if (response.hangUp) {
            HangUp();
            return;
        }
        if (!response.bytes.empty())
            replies_.push_back({now + faults_.late, std::move(response.bytes)});
    }
}

void Simulator::SendDueReplies(Clock::time_point now)
{
    while (!replies_.empty() && replies_.front().due <= now) {
        SendNow(replies_.front().bytes);
        replies_.pop_front();
    }
}

bool Simulator::SendNow(const std::vector<std::uint8_t>& bytes)
{
    if (terminal_.Master() < 0)
        return false;
    // One write, so that an answer and its extra byte reach the program together.
    ssize_t written = write(terminal_.Master(), bytes.data(), bytes.size());
    if (written == static_cast<ssize_t>(bytes.size())) {
        if (timedRecorder_)
            timedRecorder_->Append("out", bytes.data(), bytes.size(), Clock::now());
        return true;
    }
    Note("the terminal did not take the answer " + HexBytes(bytes) + "; dropped");
    return false;
}

// Holds the program's output for the period less the release, then lets it through for
// the release, over and over while the stall fault is on; it starts with the hold.
void Simulator::PlayStall(Clock::time_point now)
{
    if (!faults_.stallPeriod || terminal_.Master() < 0) {
        EndStall();
        return;
    }
    if (stallChange_ && now < *stallChange_)
        return;
    if (!stallChange_)
        Log("stall: holding back the program's output, letting it through once every " +
            std::to_string(faults_.stallPeriod->count()) + " ms");
    outputHeld_ = !stallChange_ || !outputHeld_;
    terminal_.HoldOutput(outputHeld_);
    stallChange_ = now + (outputHeld_ ? *faults_.stallPeriod - StallRelease : StallRelease);
}

void Simulator::EndStall()
{
    if (!stallChange_)
        return;
    if (outputHeld_)
        terminal_.HoldOutput(false);
    outputHeld_ = false;
    stallChange_.reset();
    Log("stall over: the program's output flows");
}

void Simulator::HangUp()
{
    if (terminal_.Master() < 0)
        return;
    EndStall();
    terminal_.HangUp();
    replies_.clear();
    // The terminal's number is free for the next one now; the link must not lead there.
    link_.reset();
    Note("hung up");
}

void Simulator::ReadControlInput()
{
    char buffer[1024];
    ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR)
        return;
    if (count <= 0) {
        // Run in the background with no input: go on serving the port.
        Log("control input ended");
        controlOpen_ = false;
        close(STDIN_FILENO);
        return;
    }
    controlInput_.append(buffer, static_cast<std::size_t>(count));
    for (auto end = controlInput_.find('\n'); end != std::string::npos; end = controlInput_.find('\n')) {
        std::string line = controlInput_.substr(0, end);
        controlInput_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::string answer = Execute(line);
        // Before the answer, so that whoever reads "ok" finds the line held or flowing.
        PlayStall(Clock::now());
        Say(answer);
    }
    if (controlInput_.size() > LongestControlLine)
        controlInput_.clear();
}

std::string Simulator::Execute(const std::string& line)
{
    auto space = line.find(' ');
    std::string command = line.substr(0, space);
    std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
    if (command == "temp") {
        auto celsius = ParseCelsius(argument);
        if (!celsius)
            return "error invalid temperature: " + argument;
        surroundings_.SetFixed(*celsius);
        return "ok";
    }
    if (command == "fault")
        return AddFault(faults_, argument) ? "ok" : "error unknown fault: " + argument;
    if (command == "send") {
        auto bytes = ParseHexBytes(argument);
        if (!bytes || bytes->empty())
            return "error invalid bytes: " + argument;
        return SendNow(*bytes) ? "ok" : "error the line is hung up";
    }
    if (command == "received")
        return received_.empty() ? "ok" : "ok " + HexBytes(received_);
    if (command == "hangup")
        HangUp();
    else if (command == "clear")
        faults_ = Faults{};
    else
        return "error unknown command: " + command;
    return "ok";
}

void Simulator::Log(const std::string& text) const
{
    if (verbose_)
        Note(text);
}

}  // namespace

}  // namespace sim

int main(int argc, char** argv)
{
    sim::Options options;
    std::string error;
    switch (sim::ParseCommandLine(argc, argv, options, error)) {
    case sim::CommandLine::ShowHelp:
        std::fputs(sim::UsageText, stdout);
        return 0;
    case sim::CommandLine::Invalid:
        std::fprintf(stderr, "kelvomat-gateway-sim: %s (see --help)\n", error.c_str());
        return 2;
    case sim::CommandLine::Run:
        break;
    }
    try {
        sigset_t waitMask = sim::InstallSignalHandlers();
        sim::Simulator simulator(options);
        simulator.Run(waitMask);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "kelvomat-gateway-sim: %s\n", failure.what());
        return 1;
    }
    return 0;
}
