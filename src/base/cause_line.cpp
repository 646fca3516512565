// SPDX-License-Identifier: MIT
#include "cause_line.h"

#include <cstdio>
#include <string>
#include <utility>

#ifdef _WIN32
#include "text_encoding.h"

#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// On Windows the parts of a line (names the user typed, the system's words) are in the
// ANSI code page; standard error gets UTF-8, as a terminal or a log file reads it.
std::string forStandardError(const std::string& ansi) { return toUtf8(toWide(ansi, CP_ACP)); }
#else
const std::string& forStandardError(const std::string& text) { return text; }
#endif

void writeLine(std::string_view text)
{
    // One write, so that lines of concurrent writers never interleave.
    const std::string line = forStandardError("kelvomat: " + std::string(text) + "\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// "33871 more lines not shown"
std::string summary(std::uint64_t leftOut)
{
    return std::to_string(leftOut) + (leftOut == 1 ? " more line" : " more lines") + " not shown";
}

CauseLineBound& programsBound()
{
    static CauseLineBound bound;
    return bound;
}

}  // namespace

std::vector<std::string> CauseLineBound::linesFor(std::string line, Clock::time_point now)
{
    std::vector<std::string> lines;
    if (lastLine_ && now - *lastLine_ >= SummaryInterval) {
        if (auto told = flush())
            lines.push_back(std::move(*told));
    }
    lastLine_ = now;
    if (writtenInBurst_ < BurstLines) {
        if (++writtenInBurst_ == BurstLines)
            nextSummary_ = now + SummaryInterval;
        lines.push_back(std::move(line));
        return lines;
    }
    ++leftOut_;
    if (now >= nextSummary_) {
        lines.push_back(summary(std::exchange(leftOut_, 0)));
        nextSummary_ = now + SummaryInterval;
    }
    return lines;
}

std::optional<std::string> CauseLineBound::flush()
{
    writtenInBurst_ = 0;
    if (leftOut_ == 0)
        return std::nullopt;
    return summary(std::exchange(leftOut_, 0));
}

void writeCauseLine(std::string_view cause)
{
    for (const std::string& line : programsBound().linesFor(std::string(cause), CauseLineBound::Clock::now()))
        writeLine(line);
}

void flushCauseLines()
{
    if (auto told = programsBound().flush())
        writeLine(*told);
}
