// SPDX-License-Identifier: MIT
// Clients must never take the descriptors the rest of the program needs. With the process's
// descriptor limit lowered to 256, clients in a process of their own fill the main window's
// server; then one of them resets its connection, the About box and the File menu open, the
// serial port connects to the gateway simulator on a real pseudo-terminal, and the server
// goes on answering; nor may clients that have been answered but never close keep fresh
// requests out. A lowered limit holds for the whole process, hence a test program of its
// own. On the offscreen platform a window may need no descriptor of its own; the serial
// port and the test's own client do.
#include "gateway/reading_text.h"
#include "main_window_fixture.h"
#include "platform/posix/posix_serial_port.h"
#include "server/status_server.h"
#include "support/helper_process.h"
#include "support/lock_files.h"
#include "support/exception_recorder.h"
#include "support/serving.h"
#include "support/sim_process.h"
#include "support/test_client.h"
#include "qt/about_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#ifndef KELVOMAT_CLIENT_CROWD_PATH
#error "KELVOMAT_CLIENT_CROWD_PATH must name the kelvomat-test-client-crowd executable"
#endif

namespace {

constexpr rlim_t Limit = 256;
// What the server must leave to the rest of the program, at the least, at any limit.
constexpr int LeastReserve = 64;
// More clients than the limit: without a reserve they would take every descriptor.
constexpr int FillingClients = 300;
// Clients that keep coming after the reset, to take the descriptor it freed.
constexpr int LaterClients = 20;
// How long the server drains a connection it has answered and closed before it releases
// it for that reason alone.
constexpr auto ServerDrainTime = std::chrono::seconds(2);
// The crowd of answered clients arrives in this many rounds, a fresh request after each.
constexpr int CrowdRounds = 10;

const std::string Reading = "23.5000";
const std::string ReadingRequest = "GET /?Themperature HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// The descriptor of this process's socket that listens at port, -1 when there is none.
int ListenerAt(std::uint16_t port)
{
    for (int fd = 0; fd < static_cast<int>(Limit); ++fd) {
        int listening = 0;
        socklen_t size = sizeof listening;
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET &&
            ntohs(address.sin_port) == port)
            return fd;
    }
    return -1;
}

// The main window and the About box as the program has them, the system's serial backend,
// and the main window's server listening under the lowered limit. The simulator and the
// client crowd start before the limit is lowered.
class DescriptorReserveTest : public MainWindowFixture {
protected:
    platform::SerialPort& SerialPort() override { return serial; }

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        aboutBox = std::make_unique<AboutDialog>();
        QObject::connect(window.get(), &MainWindow::aboutRequested, aboutBox.get(), &AboutDialog::showAndRaise);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
        ASSERT_GE(saved.rlim_max, Limit);
        rlimit lowered = saved;
        lowered.rlim_cur = Limit;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        limitLowered = true;

        serverPortEdit()->setText("0");
        presenter().startClicked();
        port = Server().localPort();
        ASSERT_NE(port, 0);
        listener = ListenerAt(port);
        ASSERT_GE(listener, 0);
    }

    void TearDown() override
    {
        if (limitLowered)
            setrlimit(RLIMIT_NOFILE, &saved);
        aboutBox.reset();
        MainWindowFixture::TearDown();
    }

    StatusServer& Server() { return presenter().statusServer(); }

    // Serves until the condition holds, noting the most connections the server held.
    bool ServeNotingPeak(const std::function<bool()>& condition)
    {
        return ServeUntil([&] {
            peak = std::max(peak, Server().connectionCount());
            return condition();
        });
    }

    // The crowd opens count more connections, each sending text when given; then the
    // server is served until it has taken every client waiting for it.
    void ClientsArrive(int count, const std::string& text = "")
    {
        const std::string command =
            "connect " + std::to_string(port) + " " + std::to_string(count) + (text.empty() ? "" : " " + text);
        ASSERT_EQ(crowd.Control(command), std::to_string(count));
        ASSERT_TRUE(ServeNotingPeak([this] {
            pollfd waiting{listener, POLLIN, 0};
            return poll(&waiting, 1, 0) == 0;
        })) << "clients still wait to be accepted";
    }

    LockDirectory locks;  // the port's lock file goes there, not into the system's /run/lock
    platform::PosixSerialPort serial{locks.Path()};
    SimProcess sim{{"--conversion-ms", "20", "--temp", Reading}};
    HelperProcess crowd{"client crowd", KELVOMAT_CLIENT_CROWD_PATH, {}};
    ExceptionRecorder exceptions;
    std::unique_ptr<AboutDialog> aboutBox;
    rlimit saved{};
    bool limitLowered = false;
    std::uint16_t port = 0;
    int listener = -1;
    int peak = 0;
};

TEST_F(DescriptorReserveTest, ClientsThatFillTheServerLeaveTheProgramItsDescriptors)
{
    ClientsArrive(FillingClients);
    EXPECT_GT(peak, static_cast<int>(Limit) / 2) << "the clients did not fill the server";
    EXPECT_LE(peak, static_cast<int>(Limit) - LeastReserve);

    // The newest connection is one the server holds: its reset raises the exception box.
    crowd.Control("reset");
    ASSERT_TRUE(ServeNotingPeak([this] { return !exceptions.messages.empty(); }));
    EXPECT_EQ(exceptions.messages, std::vector<std::string>{"Asynchronous socket error " + std::to_string(ECONNRESET)});
    ClientsArrive(LaterClients);

    Find<QAction>("aboutAction")->trigger();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(aboutBox.get()));
    auto* fileMenu = Find<QMenu>("fileMenu");
    fileMenu->popup(window->mapToGlobal(QPoint(0, 0)));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(fileMenu));
    fileMenu->close();

    Connect(sim.SlavePath().c_str());
    EXPECT_EQ(boxes, std::vector<std::string>{});
    ASSERT_TRUE(Connected());
    ASSERT_TRUE(ServeNotingPeak([this] { return readingLabel()->text().toStdString() == Reading; }));

    const auto reply = ServeWhile([at = port] { return Exchange(at, ReadingRequest); });
    EXPECT_EQ(reply.bytes, "HTTP/1.0 200 OK\r\n\r\n" + Reading);
    EXPECT_EQ(reply.end, TestClient::End::Closed);
    EXPECT_EQ(exceptions.messages.size(), 1u);
    EXPECT_LE(peak, static_cast<int>(Limit) - LeastReserve);
}

// Connections being closed cannot make room: new clients wait until one has been
// released, and are answered then.
TEST_F(DescriptorReserveTest, WhenEveryConnectionIsClosingNewClientsWaitForARelease)
{
    // Part of a request line: the refusal, then the server waits a while for the rest
    // of what the client sends, which never comes.
    ClientsArrive(FillingClients, "GET /");
    ASSERT_TRUE(ServeNotingPeak([this] { return Server().connectionCount() == 0; }));
    EXPECT_EQ(crowd.Control("answered"), std::to_string(FillingClients));
    EXPECT_GT(peak, static_cast<int>(Limit) / 2) << "the clients did not fill the server";
    EXPECT_LE(peak, static_cast<int>(Limit) - LeastReserve);
    EXPECT_TRUE(exceptions.messages.empty());

    const auto reply = ServeWhile([at = port] { return Exchange(at, ReadingRequest); });
    EXPECT_EQ(reply.bytes, "HTTP/1.0 200 OK\r\n\r\n" + std::string(NoDataText));
}

// Clients that arrive at a modest rate, each sending a whole request line and never closing
// (no empty line after it: the server answers, then drains what it might still send), hold
// connections whose answers have gone out. At the budget such a connection gives up its
// place, so a fresh request between their arrivals is answered at once.
TEST_F(DescriptorReserveTest, ConnectionsAnsweredButNeverClosedMakeRoomForFreshRequests)
{
    const auto crowdArrives = std::chrono::steady_clock::now();
    for (int round = 0; round < CrowdRounds; ++round) {
        SCOPED_TRACE(round);
        ClientsArrive(FillingClients / CrowdRounds, "GET /x HTTP/1.0\\r\\n");
        const auto reply = ServeWhile([at = port] { return Exchange(at, ReadingRequest); });
        EXPECT_EQ(reply.bytes, "HTTP/1.0 200 OK\r\n\r\n" + std::string(NoDataText));
    }
    const auto lastAnswered = std::chrono::steady_clock::now();
    EXPECT_EQ(crowd.Control("answered"), std::to_string(FillingClients));
    EXPECT_GT(peak, static_cast<int>(Limit) / 2) << "the clients did not fill the server";
    EXPECT_LE(peak, static_cast<int>(Limit) - LeastReserve);
    EXPECT_TRUE(exceptions.messages.empty());
    // Not a speed target: every connection of the crowd was answered after it began to
    // arrive, so none could be released for its drain time before that time had passed.
    // Requests answered earlier were let in by answered connections giving up their places.
    const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(lastAnswered - crowdArrives);
    EXPECT_LT(taken, ServerDrainTime) << "the crowd and the fresh requests took " << taken.count() << " ms";
}

}  // namespace
