// SPDX-License-Identifier: MIT
#pragma once
// The one line on standard error that goes with every failure the user sees, so that the
// reason behind a box can be found afterwards (a desktop session keeps a program's
// standard error in its journal):
//   kelvomat: /dev/ttyUSB0: open: Permission denied
//
// A client that makes the server fail again and again, reset after reset, must not fill
// the disk that standard error goes to: of the lines that come in a burst, the first few
// are written, then one line a second at most tells how many more were left out.
//   kelvomat: 33871 more lines not shown
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Written by the program's one thread.
void writeCauseLine(std::string_view cause);
// Tells how many lines were left out that no line has told yet, and lets the next line
// begin a burst: at the program's end, after which no line comes to tell them.
void flushCauseLines();

// Which lines are written, by the time each comes: the first BurstLines of a burst, then,
// for the lines left out, a summary at most once a SummaryInterval. A burst ends once no line
// has come for a SummaryInterval; the next line then first tells what is left to tell.
class CauseLineBound {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int BurstLines = 10;
    static constexpr Clock::duration SummaryInterval = std::chrono::seconds(1);

    // What to write for a line that comes at now, in order: nothing, the line itself, a
    // summary (the line itself counted in it), or the summary of a burst that has ended
    // and the line.
    std::vector<std::string> linesFor(std::string line, Clock::time_point now);
    // The summary of the lines left out and not told yet, if any; the next line begins a
    // burst.
    std::optional<std::string> flush();

private:
    std::optional<Clock::time_point> lastLine_;
    Clock::time_point nextSummary_{};
    int writtenInBurst_ = 0;
    std::uint64_t leftOut_ = 0;  // since the last summary
};
