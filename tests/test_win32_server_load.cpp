// SPDX-License-Identifier: MIT
// kelvomat.exe's status server under Wine under a sustained load: tens of thousands of
// requests from Linux by ApacheBench, a few at a time, each client asking again as soon as
// it has its answer. Every one must be answered, and a fresh request after them: under
// such a load Wine now and then tells the listener of a client already accepted, and a
// server that then stopped listening for notifications would hear no one more (ab's pace
// brings that on within a few thousand requests; clients on threads of their own, slower
// to ask again, did not in 120 000). tests/windows/server_load.cmake runs it on the
// desktop of desktop-session.sh, like the end-to-end tests.
#include "support/http_exchanges.h"
#include "support/test_client.h"
#include "support/wine_desktop.h"
#include "win32/control_ids.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const std::string MainWindow = "main";
const std::string ReadingAnswer = ReadingHead + "No Data";

// What ab reports of a load: the requests it completed and those that failed (a reset, a
// body of another length than the first's), or none of this when it gave up on a server
// that stayed silent for 10 s.
struct AbReport {
    int complete = -1;
    int failed = -1;
    int documentLength = -1;
    std::string output;
};

// The figure after `label` on its line of ab's output; -1 when there is none.
int Figure(const std::string& output, const std::string& label)
{
    const auto at = output.find(label);
    if (at == std::string::npos)
        return -1;
    std::istringstream rest(output.substr(at + label.size()));
    int figure = -1;
    rest >> figure;
    return figure;
}

AbReport Ab(int clients, int requests, const std::string& url)
{
    // -r: a failed request is counted, not the end of the run; -s 10: a server silent for
    // 10 s ends it. The whole run is bounded besides.
    const std::string command = "timeout 300 ab -r -s 10 -n " + std::to_string(requests) + " -c " +
                                std::to_string(clients) + " '" + url + "' 2>&1";
    AbReport report;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return report;
    char buffer[4096];
    for (std::size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        report.output.append(buffer, count);
    pclose(pipe);
    report.complete = Figure(report.output, "Complete requests:");
    report.failed = Figure(report.output, "Failed requests:");
    report.documentLength = Figure(report.output, "Document Length:");
    return report;
}

class Win32ServerLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() { WineDesktop::Enter(); }

    void SetUp() override
    {
        driver.Attach();
        port = FreePort();
        driver.Type(MainWindow, ServerPortEditId, std::to_string(port));
        driver.Click(MainWindow, StartButtonId);
        ASSERT_TRUE(Eventually([this] { return TestClient().Connect(port); }));
    }

    TestDriver driver;
    WineProgram program{WineDesktop::Setting("KELVOMAT_EXE")};
    std::uint16_t port = 0;
};

TEST_F(Win32ServerLoad, TensOfThousandsOfRequestsAFewAtATimeAreAllAnswered)
{
    constexpr int Requests = 20000;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/?Themperature";
    for (const int clients : {4, 8}) {
        SCOPED_TRACE(std::to_string(clients) + " clients at a time");
        const AbReport report = Ab(clients, Requests, url);
        std::printf("%d clients at a time: %d of %d requests complete, %d failed\n", clients, report.complete, Requests,
                    report.failed);
        EXPECT_EQ(report.complete, Requests) << report.output;
        EXPECT_EQ(report.failed, 0) << report.output;
        EXPECT_EQ(report.documentLength, 7) << "the body of the first answer, \"No Data\"";
        const auto fresh = Exchange(port, ReadingRequest);
        EXPECT_EQ(fresh.bytes, ReadingAnswer) << "a fresh request after the load";
        EXPECT_EQ(fresh.end, TestClient::End::Closed);
    }
}

}  // namespace
