// SPDX-License-Identifier: MIT
// The bound on the lines written to standard error: which lines of a burst are written and
// which are told by a count, by the time each comes, on a clock of the test's own.
#include "base/cause_line.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = CauseLineBound::Clock;

constexpr int Flush = -1;

// The times of count lines, in milliseconds, from the first one on, step apart.
std::vector<int> Times(int first, int count, int step = 1)
{
    std::vector<int> times(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        times[static_cast<std::size_t>(i)] = first + i * step;
    return times;
}

std::vector<int> operator+(std::vector<int> times, const std::vector<int>& more)
{
    times.insert(times.end(), more.begin(), more.end());
    return times;
}

// "line first" to "line last", as they come.
std::vector<std::string> Lines(int first, int last)
{
    std::vector<std::string> lines;
    for (int number = first; number <= last; ++number)
        lines.push_back("line " + std::to_string(number));
    return lines;
}

std::vector<std::string> operator+(std::vector<std::string> lines, const std::vector<std::string>& more)
{
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// What is written when lines come at the times given, numbered from 1 ("line 1"); a time
// of Flush stands for a flush there.
std::vector<std::string> Written(const std::vector<int>& times)
{
    CauseLineBound bound;
    std::vector<std::string> written;
    int number = 0;
    for (const int at : times) {
        if (at == Flush) {
            if (auto told = bound.flush())
                written.push_back(*told);
            continue;
        }
        for (auto& line : bound.linesFor("line " + std::to_string(++number), Clock::time_point{} + at * 1ms))
            written.push_back(std::move(line));
    }
    return written;
}

TEST(CauseLineBoundTest, WritesTheFirstLinesOfABurstAndThenAtMostOneCountASecond)
{
    const struct {
        const char* what;
        std::vector<int> times;
        std::vector<std::string> written;
    } cases[] = {
        {"a few lines, as they are", Times(0, 3), Lines(1, 3)},
        {"ten at once, as they are", Times(0, 10), Lines(1, 10)},
        {"more at once: the first ten", Times(0, 25), Lines(1, 10)},
        {"the rest are told a second after the tenth", Times(0, 25) + std::vector{1009},
         Lines(1, 10) + std::vector<std::string>{"16 more lines not shown"}},
        {"and then a second after that count", Times(0, 25) + std::vector{1009, 1500, 2008, 2009},
         Lines(1, 10) + std::vector<std::string>{"16 more lines not shown", "3 more lines not shown"}},
        {"a pause shorter than a second does not end the burst", Times(0, 10) + std::vector{900, 1800},
         Lines(1, 10) + std::vector<std::string>{"2 more lines not shown"}},
        {"after a second without lines, what is left is told, and the next burst begins",
         Times(0, 12) + Times(1011, 11),
         Lines(1, 10) + std::vector<std::string>{"2 more lines not shown"} + Lines(13, 22)},
        {"one left out is one line", Times(0, 11) + std::vector{2000},
         Lines(1, 10) + std::vector<std::string>{"1 more line not shown", "line 12"}},
        {"a flush tells what is left, and the next burst begins", Times(0, 12) + std::vector{Flush} + Times(20, 10),
         Lines(1, 10) + std::vector<std::string>{"2 more lines not shown"} + Lines(13, 22)},
        {"a flush with nothing left tells nothing", Times(0, 10) + std::vector{Flush} + Times(20, 2), Lines(1, 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Written(c.times), c.written);
    }
}

// The count of each summary, and the lines written as they are.
struct Tally {
    long asTheyAre = 0;
    long told = 0;
    int summaries = 0;
};

Tally TallyOf(const std::vector<std::string>& written)
{
    Tally tally;
    for (const auto& line : written) {
        if (line.starts_with("line ")) {
            ++tally.asTheyAre;
            continue;
        }
        ++tally.summaries;
        tally.told += std::stol(line);
    }
    return tally;
}

// A minute of a line every millisecond: ten lines, one count a second, and every line
// either written or counted.
TEST(CauseLineBoundTest, ALongStormWritesOneCountASecondAndCountsEveryLine)
{
    constexpr int Lines = 60'000;
    const Tally tally = TallyOf(Written(Times(0, Lines) + std::vector{Flush}));
    EXPECT_EQ(tally.asTheyAre, CauseLineBound::BurstLines);
    EXPECT_EQ(tally.asTheyAre + tally.told, Lines);
    EXPECT_EQ(tally.summaries, 59 + 1);  // at 1009 ms, 2009 ms, ..., 59 009 ms; then the flush
}

}  // namespace
