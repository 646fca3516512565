// The status page in a real browser: headless Chromium loads it from the server, which
// runs on the test's event loop, lets its script poll for a few seconds of virtual time
// and prints the resulting document; the test reads what the page shows.
#include "server/status_server.h"
#include "support/serving.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <regex>
#include <string>

namespace {

const QString Chromium = "/usr/bin/chromium";

class StatusPageInBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(Chromium))
            GTEST_SKIP() << "no Chromium at " << Chromium.toStdString();
        QObject::connect(&server, &StatusServer::requestHandled, [this] {
            if (stopAfterFirstAnswer)
                server.stop();
        });
        server.setPort(0);
        server.start();
        port = server.localPort();
    }

    // What the page shows beside "Themperature:" after the browser has run it for three
    // seconds of virtual time, in which its script polls three times.
    std::string ShownReading()
    {
        QTemporaryDir profile;
        QProcess browser;
        browser.start(Chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                                 "--no-first-run", "--disable-component-update", "--disable-sync", "--disable-quic",
                                 "--user-data-dir=" + profile.path(), "--virtual-time-budget=3000", "--dump-dom",
                                 QString("http://127.0.0.1:%1/").arg(port)});
        EXPECT_TRUE(ServeUntil([&] { return browser.state() == QProcess::NotRunning; }, std::chrono::seconds(90)));
        const std::string document = browser.readAllStandardOutput().toStdString();
        std::smatch shown;
        if (!std::regex_search(document, shown, std::regex("<span id=\"recieved\">([^<]*)</span>")))
            return "(no reading in: " + document + browser.readAllStandardError().toStdString() + ")";
        return shown[1];
    }

    std::string readingText = "No Data";
    bool stopAfterFirstAnswer = false;
    StatusServer server{[this] { return readingText; }};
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
