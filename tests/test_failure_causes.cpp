// SPDX-License-Identifier: MIT
// Every failure the user sees leaves one line on standard error with the device or port,
// the call and the system's reason: the real serial backend and sockets beneath the main
// window's behaviour, a window that answers its boxes at once.
#include "app/main_window_presenter.h"
#include "platform/posix/posix_serial_port.h"
#include "support/fake_main_window.h"
#include "support/lock_files.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives the presenter as a user's clicks would and compares both things a failure leaves behind:
// the line on standard error and the box shown. The serial port and the sockets are real, while
// the window is a fake that supplies the typed texts and records its boxes. Each test first
// arranges one obstacle, such as a missing device, a foreign lock or a taken port, then fires the
// action with standard error captured.
class FailureCauseTest : public ::testing::Test {
protected:
    // What the user's action wrote on standard error.
    std::string StandardErrorOf(const std::function<void()>& action)
    {
        ::testing::internal::CaptureStderr();
        action();
        return ::testing::internal::GetCapturedStderr();
    }

    // Returns what connecting wrote to standard error, which is empty when the connection
    // succeeds.
    std::string Connect(const std::string& portName)
    {
        view.typedPortName = portName;
        return StandardErrorOf([this] { presenter.connectClicked(); });
    }

    // The order of these members matters: the serial port is built from the lock directory's path,
    // and the presenter from the view, port and loop above it, so it is also destroyed before
    // them.
    LockDirectory locks;
    platform::PosixSerialPort serial{locks.Path()};
    FakeMainWindow view;
    ManualEventLoop loop;
    MainWindowPresenter presenter{view, serial, loop};
};

TEST_F(FailureCauseTest, AMissingDeviceIsNamedWithTheSystemsReason)
{
    EXPECT_EQ(Connect("/dev/kelvomat-no-such-port"),
              "kelvomat: /dev/kelvomat-no-such-port: open: " + std::string(std::strerror(ENOENT)) + "\n");
    EXPECT_EQ(view.errorBoxes, std::vector<std::string>{"Ошибка открытия порта"});
}

// A device the user may not open: root may open anything, so the user becomes nobody.
TEST_F(FailureCauseTest, APortTheUserMayNotOpenSaysPermissionDenied)
{
    const std::string device = locks.File("ttyForbidden");
    WriteFile(device, "");
    // Owner-only access, so the open is refused once the child process below has given up root.
    chmod(device.c_str(), 0600);
    chmod(locks.Path().c_str(), 0777);  // the lock directory stays open to look into
    const std::string expected = "kelvomat: " + device + ": open: " + std::strerror(EACCES);
    // The statement runs in a child process, so the change of user does not reach the other tests.
    // The group is changed first, because after setuid the right to do so is gone. Exit code 2
    // means the user could not be changed, 3 that the boxes were wrong.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                std::_Exit(2);
            view.typedPortName = device;
            presenter.connectClicked();
            std::_Exit(view.errorBoxes == std::vector<std::string>{"Ошибка открытия порта"} ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), expected);
}

TEST_F(FailureCauseTest, APortHeldByAnotherProgramNamesItsPidCommandAndLock)
{
    SimProcess sim;
    OtherProgram terminal("picocom");
    const std::string lock = locks.File(PtsLockName(sim.SlavePath()));
    // The lock names a process that is running, and must be in place before the connection is
    // tried.
    WriteFile(lock, HdbLock(terminal.Pid()));
    EXPECT_EQ(Connect(sim.SlavePath()), "kelvomat: " + sim.SlavePath() + ": held by pid " +
                                            std::to_string(terminal.Pid()) + " (picocom), lock " + lock + "\n");
    EXPECT_EQ(view.errorBoxes, std::vector<std::string>{"Ошибка открытия порта"});
}

TEST_F(FailureCauseTest, AServerPortInUseNamesThePortBindAndTheSystemsReason)
{
    const int other = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, so the system picks a free one, which getsockname
    // reads back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(other, 1), 0);
    getsockname(other, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string port = std::to_string(ntohs(address.sin_port));
    view.typedServerPort = port;
    EXPECT_EQ(StandardErrorOf([this] { presenter.startClicked(); }),
              "kelvomat: port " + port + ": bind: " + std::strerror(EADDRINUSE) + "\n");
    // Closed before the assertion, which would leave the test early on failure and keep the socket
    // open.
    close(other);
    ASSERT_EQ(view.exceptionBoxes.size(), 1u);
    EXPECT_TRUE(view.exceptionBoxes[0].ends_with("on API 'bind'")) << view.exceptionBoxes[0];
}

TEST_F(FailureCauseTest, AGatewayThatNeverAnswersIsNamedWithItsDevice)
{
    SimProcess sim({"--fault", "silent"});
    // Connecting succeeds even with a silent simulator, so the missing reply first shows at the
    // measurement.
    ASSERT_EQ(Connect(sim.SlavePath()), "");
    EXPECT_EQ(StandardErrorOf([this] { presenter.measureTick(); }),
              "kelvomat: " + sim.SlavePath() + ": no reply within 100 polls 1 ms apart\n");
    EXPECT_EQ(view.errorBoxes, std::vector<std::string>{"Ошибка приёма данных"});
}

}  // namespace
