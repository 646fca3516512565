// SPDX-License-Identifier: MIT
// Measurement cycles against the gateway simulator over a pseudo-terminal:
//   cycle_bench [cycles] [conversion-ms]
// With the default conversion time of 0: what the cycle itself costs beyond its two 1 ms
// pauses. With a sensor's 750 ms: how long one cycle holds the program's event loop.
#include "cycle_support.h"
#include "platform/posix/posix_serial_port.h"
#include "support/lock_files.h"
#include "support/sim_process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Microseconds = std::chrono::duration<double, std::micro>;

// The system's backend, counting the 1 ms pauses: a receive pauses whenever an answer
// has not arrived yet at its first look.
class CountingSerialPort final : public platform::PosixSerialPort {
public:
    using PosixSerialPort::PosixSerialPort;

    long pauses = 0;
    void pauseOneMillisecond() override
    {
        ++pauses;
        PosixSerialPort::pauseOneMillisecond();
    }
};

template <typename Action>
std::vector<double> TimeEach(int count, Action action)
{
    std::vector<double> samples;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        action();
        samples.push_back(Microseconds(Clock::now() - start).count());
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv)
{
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int conversionMs = argc > 2 ? std::atoi(argv[2]) : 0;
    SimProcess sim({"--conversion-ms", std::to_string(conversionMs), "--temp", "23.5"});
    LockDirectory locks;  // the port's lock file goes there, not into the system's /run/lock
    CountingSerialPort serial(locks.Path());
    GatewayLink link(serial);
    if (!OpenGateway(link, sim.SlavePath())) {
        std::fprintf(stderr, "cannot open the simulator's port %s\n", sim.SlavePath().c_str());
        return 1;
    }
    int failures = 0;
    const auto cycle = [&] { failures += link.measure().outcome != MeasurementOutcome::Completed; };
    TimeEach(conversionMs == 0 ? 50 : 2, cycle);  // warm-up
    serial.pauses = 0;
    const auto cycleTimes = TimeEach(cycles, cycle);
    const double pausesPerCycle = static_cast<double>(serial.pauses) / cycles;
    const auto pauseTimes = TimeEach(1000, [&serial] { serial.pauseOneMillisecond(); });
    link.close();

    const double median = Percentile(cycleTimes, 0.5);
    const double p99 = Percentile(cycleTimes, 0.99);
    const double pause = Percentile(pauseTimes, 0.5);
    std::printf("measurement cycle, %d cycles, conversion time %d ms, %d failed\n", cycles, conversionMs, failures);
    std::printf("  median %8.1f us   p99 %8.1f us   min %8.1f us\n", median, p99,
                *std::min_element(cycleTimes.begin(), cycleTimes.end()));
    std::printf("  one 1 ms pause takes %.1f us (median)\n", pause);
    const double pausesAndConversion = 2000.0 + 1000.0 * conversionMs;
    std::printf(
        "  overhead above the 1 ms pause after each reset and the conversion time: median %.1f us, p99 %.1f us\n",
        median - pausesAndConversion, p99 - pausesAndConversion);
    std::printf("  pauses per cycle: %.2f (2 after the resets, the rest while a receive waits for an answer)\n",
                pausesPerCycle);
    std::printf("  time outside all pauses: median %.1f us per cycle\n", median - pausesPerCycle * pause);
    return failures == 0 ? 0 : 1;
}
