// SPDX-License-Identifier: MIT
// Start, Stop and Exit of the main window with a real listening socket on 127.0.0.1.
#include "main_window_fixture.h"
#include "lock_files.h"
#include "platform/posix/posix_serial_port.h"
#include "support/sim_process.h"
#include "support/test_client.h"
#include "qt/application.h"

#include <QLineEdit>
#include <QTest>

#include <arpa/inet.h>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Presses Start and Stop and triggers Exit on a real main window, then checks the controls, the
// listening socket and the messages shown. Messages of exceptions and the end of the program are
// diverted into members of the test, so a case can go on and inspect them. Waits run the event
// loop, because the server answers from it, while a blocking client works on a thread of its own.
// WaitMs is the upper limit of each wait, not a pause.
constexpr int WaitMs = 10000;

class ServerControlsTest : public MainWindowFixture {
protected:
    // Kept apart from the fixture's boxes, so a test can tell which way a message came.
    std::vector<std::string> exceptionBoxes;
    bool programEnded = false;

    static Application& TheApplication() { return *qobject_cast<Application*>(QCoreApplication::instance()); }

    void SetUp() override
    {
        // The window has to exist before its program end can be replaced below.
        MainWindowFixture::SetUp();
        TheApplication().setExceptionBox([this](const std::string& message) { exceptionBoxes.push_back(message); });
        // Exit then only sets a flag, and the test process lives on to check what was closed.
        window->setProgramEnd([this] { programEnded = true; });
    }

    void TearDown() override
    {
        // The handler captures this test object, while the application object outlives it; left in
        // place, it would point to a destroyed test.
        TheApplication().setExceptionBox(nullptr);
        MainWindowFixture::TearDown();
    }

    // Presses Start as a user does, so that a failure takes the application's way.
    void PressStart(const char* portText)
    {
        serverPortEdit()->setText(QString::fromUtf8(portText));
        QTest::mouseClick(startButton(), Qt::LeftButton);
    }

    bool ServerStartedControls() const
    {
        // Tells the state of the controls alone: a failed start gives the same result with no
        // socket listening, so tests check isListening separately.
        return !startButton()->isEnabled() && stopButton()->isEnabled() && serverPortEdit()->isReadOnly();
    }

    bool ServerStoppedControls() const
    {
        return startButton()->isEnabled() && !stopButton()->isEnabled() && !serverPortEdit()->isReadOnly();
    }

    TestClient::Reply Request(std::string_view request)
    {
        // The port is read here, on the window's thread, before the client thread starts. The
        // request is passed as a view, so its text has to live until the exchange ends, as a
        // string literal does.
        auto reply = std::async(std::launch::async, Exchange, presenter().statusServer().localPort(), request);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, WaitMs));
        return reply.get();
    }
};

// A listener of another program on a port of the system's choice.
class ForeignListener {
public:
    ForeignListener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        // The address still has port 0, so the system picks a free one. Binding to all local
        // addresses makes the port clash with a server on the loopback address too.
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 1);
        socklen_t length = sizeof address;
        // Overwrites the address with the one really bound, the only way to learn the chosen port.
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    // The port stays taken only while the object lives, so a test has to keep it until its last
    // failing start.
    ~ForeignListener() { close(fd_); }
    std::uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

TEST_F(ServerControlsTest, StartServesTheReadingAndStopClosesTheServer)
{
    PressStart("0");
    ASSERT_TRUE(exceptionBoxes.empty());
    EXPECT_TRUE(ServerStartedControls());
    ASSERT_TRUE(presenter().statusServer().isListening());

    Connect();
    // Low byte first: 0x0158 is 344, and 344 / 16 is 21.5, served with four decimals.
    MeasureReading(0x58, 0x01);  // 21.5 degrees
    EXPECT_EQ(Request("GET /?Themperature HTTP/1.0\r\n\r\n").bytes, "HTTP/1.0 200 OK\r\n\r\n21.5000");

    TestClient idle(presenter().statusServer().localPort());
    // Until the server has accepted the client, Stop would have no connection to close and the
    // last check would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter().statusServer().connectionCount() == 1; }, WaitMs));
    QTest::mouseClick(stopButton(), Qt::LeftButton);
    EXPECT_TRUE(ServerStoppedControls());
    EXPECT_FALSE(presenter().statusServer().isListening());
    EXPECT_TRUE(QTest::qWaitFor([&] { return idle.ClosedByServer(); }, WaitMs));
}

TEST_F(ServerControlsTest, AFailedStartKeepsTheStartedControlsUntilStop)
{
    ForeignListener other;
    const std::string inUse = std::to_string(other.Port());
    const std::string bindFailure = "Windows socket error: " + std::string(std::strerror(EADDRINUSE)) + " (" +
                                    std::to_string(EADDRINUSE) + "), on API 'bind'";
    // The text is taken as it stands: a trailing blank is refused, not trimmed. The port in use
    // comes last, because the final check relies on its message.
    const std::pair<std::string, std::string> failures[] = {
        {"eighty", "'eighty' is not a valid integer value"},
        {"80 ", "'80 ' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {inUse, bindFailure},
    };
    for (const auto& [text, message] : failures) {
        SCOPED_TRACE(text);
        exceptionBoxes.clear();
        PressStart(text.c_str());
        EXPECT_EQ(exceptionBoxes, std::vector<std::string>{message});
        EXPECT_TRUE(ServerStartedControls());
        EXPECT_FALSE(presenter().statusServer().isListening());
        // Start is disabled even after a failure, and a click on a disabled button does nothing,
        // so the next pass needs this Stop.
        QTest::mouseClick(stopButton(), Qt::LeftButton);
        EXPECT_TRUE(ServerStoppedControls());
    }
    PressStart("0");
    EXPECT_TRUE(presenter().statusServer().isListening());
    // The list was last cleared before the row with the port in use, so that row's message alone
    // shows that the good start added none.
    EXPECT_EQ(exceptionBoxes, std::vector<std::string>{bindFailure});
}

// The main window over the system's serial backend.
class ServerControlsOverASerialPortTest : public ServerControlsTest {
protected:
    // Declared before the port, which takes its path on construction, and so destroyed after it.
    LockDirectory locks;
    platform::PosixSerialPort serial{locks.Path()};

    platform::SerialPort& SerialPort() override { return serial; }
};

TEST_F(ServerControlsOverASerialPortTest, ExitClosesThePortAndTheServerBeforeTheProgramEnds)
{
    SimProcess sim({"--conversion-ms", "0"});
    Connect(sim.SlavePath().c_str());
    ASSERT_TRUE(Connected());
    PressStart("0");
    ASSERT_TRUE(presenter().statusServer().isListening());
    // Noted while the server listens, for the connection attempt after Exit.
    const auto serverPort = presenter().statusServer().localPort();
    TestClient idle(serverPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter().statusServer().connectionCount() == 1; }, WaitMs));

    // The action's handlers run inside this call, so the flag and the controls can be checked at
    // once; only the client's view of the close needs a wait.
    Find<QAction>("exitAction")->trigger();
    EXPECT_TRUE(programEnded);
    EXPECT_TRUE(Disconnected());
    EXPECT_TRUE(ServerStoppedControls());
    EXPECT_TRUE(QTest::qWaitFor([&] { return idle.ClosedByServer(); }, WaitMs));
    TestClient late;
    // A refused connection shows that the listening socket itself is gone, not just that the
    // controls say so.
    EXPECT_FALSE(late.Connect(serverPort));
    // The port is free again, its lock file gone: another program can take it.
    platform::PosixSerialPort otherProgram(locks.Path());
    const auto reopened = otherProgram.open(sim.SlavePath());
    EXPECT_NE(reopened, platform::InvalidPortHandle);
    otherProgram.close(reopened);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(exceptionBoxes.empty());
}

TEST_F(ServerControlsTest, ExitWithNothingOpenShowsNothing)
{
    Find<QAction>("exitAction")->trigger();
    EXPECT_TRUE(programEnded);
    EXPECT_TRUE(port.calls.empty());  // nothing was open, so nothing is closed
    EXPECT_TRUE(ServerStoppedControls());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(exceptionBoxes.empty());
}

}  // namespace
