// SPDX-License-Identifier: MIT
// How long one measurement cycle holds the program's thread when the serial port stalls:
//   stall_bench [cycles] [stall-period-ms] [write-bound-ms]
// The simulator holds back what the program sends and lets it through for a moment once
// per period (its stall fault), with a sensor's 750 ms conversion. Before each cycle the
// bench connects while the line flows, switches the stall on and waits a part of the
// period, a larger one for each cycle, so that the cycles begin at phases spread evenly
// over the period. A cycle runs as the timer's tick runs it, and the thread can do nothing
// else until it returns: its duration is the figure. write-bound-ms replaces the bound of
// every write (the program's own by default), to compare the program with another bound.
#include "cycle_support.h"
#include "platform/posix/posix_serial_port.h"
#include "support/lock_files.h"
#include "support/sim_process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int ConversionMs = 750;

// The system's backend, with the bound of each write replaced when one is given.
class WriteBoundSerialPort final : public platform::PosixSerialPort {
public:
    WriteBoundSerialPort(const std::string& lockDirectory, std::optional<int> boundMs)
        : PosixSerialPort(lockDirectory), boundMs_(boundMs)
    {
    }

    bool writeAndWait(platform::PortHandle port, const std::uint8_t* data, std::uint32_t count, int timeoutMs) override
    {
        return PosixSerialPort::writeAndWait(port, data, count, boundMs_.value_or(timeoutMs));
    }

private:
    std::optional<int> boundMs_;
};

struct Tally {
    int completed = 0;
    int writeFailed = 0;
    int readFailed = 0;

    void Count(MeasurementOutcome outcome)
    {
        ++(outcome == MeasurementOutcome::Completed            ? completed
           : outcome == MeasurementOutcome::TransmissionFailed ? writeFailed
                                                               : readFailed);
    }
};

// Connects while the line flows, then stalls it and waits until the cycle's phase.
bool ConnectAndStall(GatewayLink& link, SimProcess& sim, int periodMs, Milliseconds phase)
{
    sim.Control("clear");
    if (!OpenGateway(link, sim.SlavePath()))
        return false;
    sim.Control("fault stall=" + std::to_string(periodMs));
    std::this_thread::sleep_for(phase);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 20;
    const int periodMs = argc > 2 ? std::atoi(argv[2]) : 900;
    const auto boundMs = argc > 3 ? std::optional<int>(std::atoi(argv[3])) : std::nullopt;
    if (cycles < 1 || periodMs < 6) {
        std::fprintf(stderr, "usage: stall_bench [cycles] [stall-period-ms, more than 5] [write-bound-ms]\n");
        return 2;
    }
    SimProcess sim({"--conversion-ms", std::to_string(ConversionMs), "--temp", "23.5"});
    LockDirectory locks;  // the port's lock file goes there, not into the system's /run/lock
    WriteBoundSerialPort serial(locks.Path(), boundMs);
    GatewayLink link(serial);
    Tally tally;
    std::vector<double> held;
    const Milliseconds phaseStep{static_cast<double>(periodMs) / cycles};
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (!ConnectAndStall(link, sim, periodMs, phaseStep * cycle)) {
            std::fprintf(stderr, "cannot connect to the simulator's port %s\n", sim.SlavePath().c_str());
            return 1;
        }
        const auto start = Clock::now();
        tally.Count(link.measure().outcome);
        held.push_back(Milliseconds(Clock::now() - start).count());
        link.close();
    }

    std::printf("measurement cycle on a stalled port: output let through for a moment every %d ms, "
                "conversion time %d ms\n",
                periodMs, ConversionMs);
    if (boundMs)
        std::printf("  every write bounded at %d ms instead of the program's %d ms\n", *boundMs,
                    GatewayLink::SendTimeoutMs);
    else
        std::printf("  every write bounded at the program's %d ms\n", GatewayLink::SendTimeoutMs);
    std::printf("  %d cycles starting %.1f ms further into the period each: %d completed, %d failed in a write, "
                "%d failed in a read\n",
                cycles, phaseStep.count(), tally.completed, tally.writeFailed, tally.readFailed);
    std::printf("  thread held by one cycle: median %.1f ms, longest %.1f ms, shortest %.1f ms\n",
                Percentile(held, 0.5), *std::max_element(held.begin(), held.end()),
                *std::min_element(held.begin(), held.end()));
    return 0;
}
