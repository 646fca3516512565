// SPDX-License-Identifier: MIT
// A reset storm against the status server on 127.0.0.1: clients connect and reset at once
// (SO_LINGER 0), as fast as they can, and each failure the server reports goes to standard
// error as the program writes it. What is written stays a few lines and one count a
// second, and every failure is either written or counted.
#include "base/cause_line.h"
#include "server/status_server.h"
#include "support/serving.h"
#include "support/test_client.h"
#include "support/test_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The lines written, apart from the counts of those left out.
struct Written {
    std::vector<std::string> lines;
    long told = 0;
    int summaries = 0;
};

Written Parse(const std::string& standardError)
{
    static const std::regex summary("kelvomat: ([0-9]+) more lines? not shown");
    Written written;
    std::istringstream stream(standardError);
    for (std::string line; std::getline(stream, line);) {
        std::smatch count;
        if (std::regex_match(line, count, summary)) {
            ++written.summaries;
            written.told += std::stol(count[1]);
        } else {
            written.lines.push_back(line);
        }
    }
    return written;
}

TEST(ResetStormTest, StandardErrorGetsTheFirstFailuresAndThenOneCountASecond)
{
    constexpr int Clients = 4;
    constexpr int ResetsEach = 15000;
    std::vector<std::string> causes;
    long failures = 0;
    StatusServer server{TestLoop(), [] { return std::string("23.5000"); },
                        [&](const ServerFailure& failure) {
                            if (++failures <= CauseLineBound::BurstLines)
                                causes.push_back(failure.cause());
                            writeCauseLine(failure.cause());
                        }};
    server.start(0);
    const std::uint16_t port = server.localPort();

    ::testing::internal::CaptureStderr();
    const auto started = Clock::now();
    std::vector<std::future<void>> clients;
    for (int i = 0; i < Clients; ++i)
        clients.push_back(std::async(std::launch::async, [port] {
            for (int reset = 0; reset < ResetsEach; ++reset)
                TestClient(port).Reset();
        }));
    const bool ended = ServeUntil(
        [&] {
            for (auto& client : clients)
                if (client.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                    return false;
            return server.connectionCount() == 0;
        },
        std::chrono::minutes(2));
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    flushCauseLines();  // as the program's end does
    const std::string standardError = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << "the storm did not end within 2 minutes";
    for (auto& client : clients)
        client.get();

    const Written written = Parse(standardError);
    std::printf("%d resets in %.1f s: %ld failures; on standard error %zu lines and %d counts, %zu bytes\n",
                Clients * ResetsEach, seconds, failures, written.lines.size(), written.summaries, standardError.size());
    ASSERT_GT(failures, 10 * CauseLineBound::BurstLines) << "too few failures to make a storm";
    std::vector<std::string> firstLines;
    for (const auto& cause : causes)
        firstLines.push_back("kelvomat: " + cause);
    EXPECT_EQ(written.lines, firstLines);
    EXPECT_EQ(static_cast<long>(written.lines.size()) + written.told, failures);
    // One count a second at most, and the one the end of the program writes.
    EXPECT_LE(written.summaries, static_cast<int>(seconds) + 2);
}

}  // namespace
