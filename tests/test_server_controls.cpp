// Start, Stop and Exit of the main window with a real listening socket on 127.0.0.1.
#include "form_fixture.h"
#include "lock_files.h"
#include "platform/posix_serial_port.h"
#include "reading.h"
#include "support/sim_process.h"
#include "support/test_client.h"

#include <QLineEdit>
#include <QTest>

#include <arpa/inet.h>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int WaitMs = 10000;

class ServerControlsTest : public FormFixture {
protected:
    std::vector<std::string> exceptionBoxes;
    bool programEnded = false;
    static inline ServerControlsTest* current = nullptr;

    void SetUp() override
    {
        FormFixture::SetUp();
        current = this;
        SetExceptionBoxHandler([this](const std::string& message) { exceptionBoxes.push_back(message); });
        SetProgramEnd([] { current->programEnded = true; });
    }

    void TearDown() override
    {
        SetProgramEnd(nullptr);
        SetExceptionBoxHandler(nullptr);
        current = nullptr;
        FormFixture::TearDown();
    }

    // Presses Start as a user does, so that a failure takes the application's way.
    void PressStart(const char* portText)
    {
        form->Edit1->setText(QString::fromUtf8(portText));
        QTest::mouseClick(form->Button3, Qt::LeftButton);
    }

    bool ServerStartedControls() const
    {
        return !form->Button3->isEnabled() && form->Button4->isEnabled() && form->Edit1->isReadOnly();
    }

    bool ServerStoppedControls() const
    {
        return form->Button3->isEnabled() && !form->Button4->isEnabled() && !form->Edit1->isReadOnly();
    }

    TestClient::Reply Request(std::string_view request)
    {
        auto reply = std::async(std::launch::async, Exchange, form->ServerSocket1->LocalPort(), request);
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
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 1);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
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
    ASSERT_TRUE(form->ServerSocket1->Active());

    ReadingText = "21.5000";
    EXPECT_EQ(Request("GET /?Themperature HTTP/1.0\r\n\r\n").bytes, "HTTP/1.0 200 OK\r\n\r\n21.5000");

    TestClient idle(form->ServerSocket1->LocalPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ServerSocket1->ActiveConnections() == 1; }, WaitMs));
    QTest::mouseClick(form->Button4, Qt::LeftButton);
    EXPECT_TRUE(ServerStoppedControls());
    EXPECT_FALSE(form->ServerSocket1->Active());
    EXPECT_TRUE(QTest::qWaitFor([&] { return idle.ClosedByServer(); }, WaitMs));
}

TEST_F(ServerControlsTest, AFailedStartKeepsTheStartedControlsUntilStop)
{
    ForeignListener other;
    const std::string inUse = std::to_string(other.Port());
    const std::string bindFailure = "Windows socket error: " + std::string(std::strerror(EADDRINUSE)) + " (" +
                                    std::to_string(EADDRINUSE) + "), on API 'bind'";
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
        EXPECT_FALSE(form->ServerSocket1->Active());
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        EXPECT_TRUE(ServerStoppedControls());
    }
    PressStart("0");
    EXPECT_TRUE(form->ServerSocket1->Active());
    EXPECT_EQ(exceptionBoxes, std::vector<std::string>{bindFailure});
}

TEST_F(ServerControlsTest, ExitClosesThePortAndTheServerBeforeTheProgramEnds)
{
    SimProcess sim({"--conversion-ms", "0"});
    LockDirectory locks;
    platform::PosixSerialPort serial(locks.Path());
    SetSerialBackend(&serial);
    Connect(sim.SlavePath().c_str());
    ASSERT_TRUE(Connected());
    PressStart("0");
    ASSERT_TRUE(form->ServerSocket1->Active());
    const auto serverPort = form->ServerSocket1->LocalPort();
    TestClient idle(serverPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ServerSocket1->ActiveConnections() == 1; }, WaitMs));

    form->Exit1->trigger();
    EXPECT_TRUE(programEnded);
    EXPECT_TRUE(Disconnected());
    EXPECT_TRUE(ServerStoppedControls());
    EXPECT_TRUE(QTest::qWaitFor([&] { return idle.ClosedByServer(); }, WaitMs));
    TestClient late;
    EXPECT_FALSE(late.Connect(serverPort));
    // The port is free again, its lock file gone: another program can take it.
    platform::PosixSerialPort otherProgram(locks.Path());
    const auto reopened = otherProgram.Open(sim.SlavePath());
    EXPECT_NE(reopened, platform::InvalidPortHandle);
    otherProgram.Close(reopened);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(exceptionBoxes.empty());
}

TEST_F(ServerControlsTest, ExitWithNothingOpenShowsNothing)
{
    form->Exit1->trigger();
    EXPECT_TRUE(programEnded);
    EXPECT_TRUE(port.calls.empty());  // no DisconnectPort: nothing was open
    EXPECT_TRUE(ServerStoppedControls());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(exceptionBoxes.empty());
}

} // namespace
