// SPDX-License-Identifier: MIT
#pragma once
// The simulator's settings: command-line options and the faults it can play,
// which can also be switched on while it runs.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// How long the stall fault lets the program's output through, once per period.
inline constexpr std::chrono::milliseconds StallRelease{1};

struct Faults {
    bool silent = false;                       // no answer at all
    bool noFinish = false;                     // polls never report the end of a conversion
    bool extraBytes = false;                   // every answer is followed by one more byte
    bool strayAfterReset = false;              // one unasked byte after every bus reset
    std::chrono::milliseconds late{0};         // every answer this much later
    std::optional<std::uint64_t> hangUpAfter;  // commands handled before hanging up
    // The program's output held back, let through for StallRelease once per period.
    std::optional<std::chrono::milliseconds> stallPeriod;
};

// Switches on the fault NAME: "silent", "no-finish", "extra-bytes",
// "stray-after-reset", "late=MS", "hangup-after=N" or "stall=MS" (MS more than
// StallRelease). False for an unknown name or value.
bool AddFault(Faults& faults, std::string_view name);

// A temperature as typed ("23.5", "-10.125"), within the sensor register's range.
std::optional<double> ParseCelsius(std::string_view text);

struct Options {
    double celsius = 23.5;
    bool curve = false;
    std::chrono::milliseconds conversionTime{750};
    std::string linkPath;
    std::string recordPath;
    std::string timedRecordPath;
    bool verbose = false;
    Faults faults;
};

enum class CommandLine { Run, ShowHelp, Invalid };

// Fills options from argv; on Invalid, error says what is wrong.
CommandLine ParseCommandLine(int argc, const char* const* argv, Options& options, std::string& error);

extern const char* const UsageText;

}  // namespace sim
