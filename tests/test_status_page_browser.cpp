// SPDX-License-Identifier: MIT
// The status page in a real browser: headless Chromium loads it from the server, which
// runs on the test's event loop, lets its script poll for a few seconds of virtual time
// and prints the resulting document; the test reads what the page shows.
#include "server/status_server.h"
#include "support/lock_files.h"
#include "support/serving.h"
#include "support/test_loop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

namespace {

const std::string Chromium = "/usr/bin/chromium";

// Runs the command and returns what it wrote on standard output and standard error.
std::string OutputOf(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char chunk[4096];
        while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe))
            output.append(chunk, got);
        pclose(pipe);
    }
    return output;
}

class StatusPageInBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(Chromium))
            GTEST_SKIP() << "no Chromium at " << Chromium;
        server.setRequestHandled([this] {
            if (stopAfterFirstAnswer)
                server.stop();
        });
        server.start(0);
        port = server.localPort();
    }

    // What the page shows beside "Themperature:" after the browser has run it for three
    // seconds of virtual time, in which its script polls three times.
    std::string ShownReading()
    {
        LockDirectory profile;  // a fresh directory of its own
        const std::string command =
            Chromium +
            " --headless --no-sandbox --disable-gpu --disable-background-networking"
            " --no-first-run --disable-component-update --disable-sync --disable-quic"
            " --user-data-dir=" +
            profile.Path() + " --virtual-time-budget=3000 --dump-dom http://127.0.0.1:" + std::to_string(port) + "/";
        const std::string document = ServeWhile([command] { return OutputOf(command); });
        std::smatch shown;
        if (!std::regex_search(document, shown, std::regex("<span id=\"recieved\">([^<]*)</span>")))
            return "(no reading in: " + document + ")";
        return shown[1];
    }

    std::string readingText = "No Data";
    bool stopAfterFirstAnswer = false;
    FailureRecorder failures;
    StatusServer server{TestLoop(), [this] { return readingText; }, failures.report()};
    std::uint16_t port = 0;
};

TEST_F(StatusPageInBrowser, ShowsTheCurrentReading)
{
    EXPECT_EQ(ShownReading(), "No Data");
    readingText = "23.5000";
    EXPECT_EQ(ShownReading(), "23.5000");
}

TEST_F(StatusPageInBrowser, ShowsNotConnectedWhenTheServerHasStopped)
{
    stopAfterFirstAnswer = true;  // the page itself is served, its polls find no server
    EXPECT_EQ(ShownReading(), "Not Connected");
    EXPECT_FALSE(server.isListening());
}

}  // namespace
