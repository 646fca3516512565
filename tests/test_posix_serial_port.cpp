// SPDX-License-Identifier: MIT
// The POSIX serial backend against real devices: a pseudo-terminal, /dev/null and a
// path that does not exist, with its lock files in a directory of the test's own.
#include "gateway/gateway_link.h"
#include "fake_serial_port.h"
#include "lock_files.h"
#include "platform/posix/posix_serial_port.h"
#include "platform/posix/uucp_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// The far end of a pseudo-terminal, standing in for the gateway.
class PtyPair {
public:
    PtyPair()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        termios raw{};
        tcgetattr(master_, &raw);
        cfmakeraw(&raw);
        tcsetattr(master_, TCSANOW, &raw);
        slavePath_ = ptsname(master_);
    }
    ~PtyPair() { CloseMaster(); }

    const std::string& SlavePath() const { return slavePath_; }
    int Master() const { return master_; }
    void CloseMaster()
    {
        if (master_ >= 0)
            close(master_);
        master_ = -1;
    }

    Bytes ReadAvailable(int timeoutMs = 2000)
    {
        Bytes bytes;
        pollfd pfd{master_, POLLIN, 0};
        while (poll(&pfd, 1, bytes.empty() ? timeoutMs : 50) > 0) {
            std::uint8_t chunk[256];
            ssize_t got = read(master_, chunk, sizeof chunk);
            if (got <= 0)
                break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        return bytes;
    }

private:
    int master_ = -1;
    std::string slavePath_;
};

class PosixSerialPortTest : public ::testing::Test {
protected:
    LockDirectory locks;
    platform::PosixSerialPort serial{locks.Path()};
    PtyPair pty;
    std::vector<platform::PortHandle> opened;

    platform::PortHandle Open(const std::string& path)
    {
        auto handle = serial.open(path);
        if (handle != platform::InvalidPortHandle)
            opened.push_back(handle);
        return handle;
    }
    void Close(platform::PortHandle handle)
    {
        serial.close(handle);
        std::erase(opened, handle);
    }
    std::string PtyLock() const { return locks.File(PtsLockName(pty.SlavePath())); }
    platform::ConfigureOutcome Configure(platform::PortHandle port,
                                         const platform::SerialLine& line = GatewayLink::Line)
    {
        return serial.configure(port, line, GatewayLink::RecommendedQueues);
    }
    void TearDown() override
    {
        for (auto handle : opened)
            serial.close(handle);
    }
};

TEST_F(PosixSerialPortTest, ConfiguresAPseudoTerminalForTheGateway)
{
    auto port = Open(pty.SlavePath());
    ASSERT_NE(port, platform::InvalidPortHandle);
    // What the line decides is overwritten, whatever the terminal was set to before.
    termios before{};
    ASSERT_EQ(tcgetattr(static_cast<int>(port), &before), 0);
    cfsetspeed(&before, B9600);
    before.c_cflag = (before.c_cflag & ~CSIZE) | CS7 | PARENB | PARODD | CRTSCTS;
    before.c_lflag |= ICANON | ECHO | ISIG;
    before.c_iflag |= IXON | ICRNL | INLCR | ISTRIP;
    before.c_oflag |= OPOST;
    before.c_cc[VMIN] = 1;
    before.c_cc[VTIME] = 5;
    ASSERT_EQ(tcsetattr(static_cast<int>(port), TCSANOW, &before), 0);
    // A pseudo-terminal has no DTR or RTS line to switch off; that must not matter.
    ASSERT_EQ(Configure(port), platform::ConfigureOutcome::Configured);

    termios tio{};
    ASSERT_EQ(tcgetattr(static_cast<int>(port), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B115200);
    EXPECT_EQ(cfgetispeed(&tio), B115200);
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
    EXPECT_FALSE(tio.c_cflag & PARENB);
    EXPECT_FALSE(tio.c_cflag & CRTSCTS);
    EXPECT_TRUE(tio.c_cflag & CLOCAL);
    EXPECT_TRUE(tio.c_cflag & CREAD);
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP));
    EXPECT_FALSE(tio.c_oflag & OPOST);
    EXPECT_EQ(tio.c_cc[VMIN], cc_t(0));
    EXPECT_EQ(tio.c_cc[VTIME], cc_t(0));
}

// A line this system cannot carry fails at its application, after the settings were read,
// and leaves the terminal as it was.
TEST_F(PosixSerialPortTest, ALineTheTerminalCannotCarryIsRefusedAndChangesNothing)
{
    auto port = Open(pty.SlavePath());
    ASSERT_NE(port, platform::InvalidPortHandle);
    termios before{};
    ASSERT_EQ(tcgetattr(static_cast<int>(port), &before), 0);
    const struct {
        platform::SerialLine line;
        const char* why;
    } cases[] = {
        {{12345, 8, platform::Parity::None, platform::StopBits::Two}, "cfsetspeed: 12345 baud is not offered"},
        {{115200, 9, platform::Parity::None, platform::StopBits::Two}, "tcsetattr: 9 data bits are not offered"},
        {{115200, 4, platform::Parity::None, platform::StopBits::Two}, "tcsetattr: 4 data bits are not offered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Configure(port, c.line), platform::ConfigureOutcome::LineRefused);
        EXPECT_EQ(platform::describe(serial.lastFailure()), c.why);
        termios after{};
        ASSERT_EQ(tcgetattr(static_cast<int>(port), &after), 0);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    }
}

TEST_F(PosixSerialPortTest, MovesBytesBothWaysUnchanged)
{
    auto port = Open(pty.SlavePath());
    ASSERT_EQ(Configure(port), platform::ConfigureOutcome::Configured);

    const Bytes command = {0x0A, 0x08, 0x03, 0x0D, 0x11, 0x00, 0xFF};
    ASSERT_TRUE(serial.writeAndWait(port, command.data(), std::uint32_t(command.size()), 1000));
    EXPECT_EQ(pty.ReadAvailable(), command);

    const Bytes answer = {0x8F, 0x0D, 0x0A, 0x13};
    ASSERT_EQ(write(pty.Master(), answer.data(), answer.size()), ssize_t(answer.size()));
    pollfd pfd{static_cast<int>(port), POLLIN, 0};
    ASSERT_EQ(poll(&pfd, 1, 2000), 1);
    ASSERT_EQ(serial.bytesWaiting(port), answer.size());
    Bytes received(answer.size());
    serial.readWaiting(port, received.data(), std::uint32_t(received.size()));
    EXPECT_EQ(received, answer);
    EXPECT_EQ(serial.bytesWaiting(port), 0u);
}

// The kernel moves what arrives on a terminal into its read queue a moment later, on a
// worker thread of its own, which a busy machine may keep waiting longer than a receive
// looks. A look must count what has arrived all the same, even right after it arrived.
TEST_F(PosixSerialPortTest, CountsBytesTheOtherEndHasJustSent)
{
    auto port = Open(pty.SlavePath());
    ASSERT_EQ(Configure(port), platform::ConfigureOutcome::Configured);

    // Looking too early misses the byte in a good share of rounds, so many rounds show it.
    constexpr int Rounds = 200;
    int countedAtOnce = 0;
    for (int round = 0; round < Rounds; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // as a receive does between looks
        const std::uint8_t answer = 0x8F;
        ASSERT_EQ(write(pty.Master(), &answer, 1), 1);
        countedAtOnce += serial.bytesWaiting(port) == 1;
        pollfd pfd{static_cast<int>(port), POLLIN, 0};
        ASSERT_EQ(poll(&pfd, 1, 2000), 1);  // in the end it is there, counted or not
        std::uint8_t received = 0;
        ASSERT_EQ(read(static_cast<int>(port), &received, 1), 1);
    }
    EXPECT_EQ(countedAtOnce, Rounds);
}

TEST_F(PosixSerialPortTest, PurgeEmptiesTheInputQueue)
{
    auto port = Open(pty.SlavePath());
    const std::uint8_t stray[] = {1, 2, 3};
    ASSERT_EQ(write(pty.Master(), stray, sizeof stray), ssize_t(sizeof stray));
    pollfd pfd{static_cast<int>(port), POLLIN, 0};
    ASSERT_EQ(poll(&pfd, 1, 2000), 1);
    serial.purgeBuffers(port);
    EXPECT_EQ(serial.bytesWaiting(port), 0u);
}

TEST_F(PosixSerialPortTest, EachStepFailsWhereItShould)
{
    EXPECT_EQ(Open("/dev/kelvomat-no-such-port"), platform::InvalidPortHandle);
    EXPECT_EQ(Open("/dev/"), platform::InvalidPortHandle);

    // /dev/null opens but is no serial port: reading its settings fails.
    auto notSerial = Open("/dev/null");
    ASSERT_NE(notSerial, platform::InvalidPortHandle);
    EXPECT_EQ(Configure(notSerial), platform::ConfigureOutcome::SettingsUnreadable);
    EXPECT_EQ(serial.lastFailure().call, "tcgetattr");

    // A port held by another program cannot be opened, even by root, and even by a
    // program that looks for no lock files.
    ASSERT_NE(Open(pty.SlavePath()), platform::InvalidPortHandle);
    platform::PosixSerialPort ignoringLockFiles(locks.File("none"));
    EXPECT_EQ(ignoringLockFiles.open(pty.SlavePath()), platform::InvalidPortHandle);
}

TEST_F(PosixSerialPortTest, WriteFailsOnceTheOtherEndHasHungUp)
{
    auto port = Open(pty.SlavePath());
    pty.CloseMaster();
    const std::uint8_t reset = 0x60;
    EXPECT_FALSE(serial.writeAndWait(port, &reset, 1, 1000));
}

TEST(LockFileNameTest, NamesTheDeviceUnderDevOrElseByItsBaseName)
{
    const struct {
        const char* device;
        const char* lock;
    } cases[] = {
        {"/dev/ttyUSB0", "LCK..ttyUSB0"},
        {"/dev/ttyS0", "LCK..ttyS0"},
        {"/dev/pts/3", "LCK..pts_3"},
        {"/dev/serial/by-id/usb-Gateway_42-if00", "LCK..serial_by-id_usb-Gateway_42-if00"},
        {"/tmp/ports/gateway", "LCK..gateway"},
        {"/devices/ttyX", "LCK..ttyX"},  // merely starts like /dev
    };
    for (const auto& [device, lock] : cases)
        EXPECT_EQ(platform::lockFileName(device), lock) << device;
}

// What a test puts in a lock file's place.
using Plant = std::function<void(const std::string& lock)>;

Plant Text(std::string text)
{
    return [text = std::move(text)](const std::string& lock) { WriteFile(lock, text); };
}

const Plant Nothing = [](const std::string&) {};

TEST_F(PosixSerialPortTest, LockFilesOfOtherProgramsDecideTheOpen)
{
    OtherProgram alive;
    OtherProgram ended;
    ended.End();
    const std::string missing = locks.File("missing");
    // Anyone may plant one in the world-writable lock directory; it cannot be read.
    const Plant linkToNothing = [this](const std::string& lock) {
        std::filesystem::create_symlink(locks.File("nowhere"), lock);
    };
    const struct {
        const char* what;
        std::string directory;  // where the backend keeps its locks
        Plant found;            // what is there before the open
        bool opens;
        std::optional<std::string> after;  // the lock's text after the open, if any
        std::string said = {};             // on standard error
    } cases[] = {
        {"no lock", locks.Path(), Nothing, true, HdbLock(getpid())},
        {"a living program's", locks.Path(), Text(HdbLock(alive.Pid())), false, HdbLock(alive.Pid())},
        {"a living program's, unpadded", locks.Path(), Text(std::to_string(alive.Pid())), false,
         std::to_string(alive.Pid())},
        {"a stale one", locks.Path(), Text(HdbLock(ended.Pid())), true, HdbLock(getpid())},
        {"one without a pid", locks.Path(), Text("gateway\n"), false, "gateway\n"},
        {"an empty one", locks.Path(), Text(""), false, ""},
        {"one naming pid 0", locks.Path(), Text(HdbLock(0)), false, HdbLock(0)},
        {"a symbolic link that leads nowhere", locks.Path(), linkToNothing, false, std::nullopt},
        // A program killed earlier, whose pid we happen to have (pids start small in a
        // container, and /var/lock may outlive a reboot): the lock is ours.
        {"one with our own pid", locks.Path(), Text(std::to_string(getpid()) + "\n"), true, HdbLock(getpid())},
        {"a directory we cannot write",
         missing,
         Nothing,
         true,
         {},
         "kelvomat: " + pty.SlavePath() + ": opened without a lock file of its own: open: lock " + missing + "/" +
             PtsLockName(pty.SlavePath()) + ": " + std::strerror(ENOENT) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string lock = c.directory + "/" + PtsLockName(pty.SlavePath());
        std::filesystem::remove(lock);
        c.found(lock);
        platform::PosixSerialPort backend(c.directory);
        ::testing::internal::CaptureStderr();
        const auto port = backend.open(pty.SlavePath());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(port != platform::InvalidPortHandle, c.opens);
        EXPECT_EQ(FileText(lock), c.after);
        backend.close(port);
    }
}

// Counts the opens of a file or directory, by whoever makes them, from the watch's start.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path)
        : inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), watch_(inotify_add_watch(inotify_, path.c_str(), IN_OPEN))
    {
    }
    ~OpenWatch() { close(inotify_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool Watching() const { return watch_ >= 0; }

    // The system queues an open's event before the open returns, so nothing is waited for.
    int Opens() const
    {
        alignas(inotify_event) char events[4096];
        int opens = 0;
        for (ssize_t got; (got = read(inotify_, events, sizeof events)) > 0;)
            for (const char* at = events; at < events + got;
                 at += sizeof(inotify_event) + reinterpret_cast<const inotify_event*>(at)->len)
                ++opens;
        return opens;
    }

private:
    int inotify_;
    int watch_;
};

// Anyone may put a link by a lock's name into the world-writable lock directory. Were it
// followed, a terminal it leads to would become our controlling terminal (whose hang-up
// ends the program), a serial port's lines would be pulsed, a watchdog armed. A link is
// never followed: the port counts as held, whatever the link leads to.
TEST_F(PosixSerialPortTest, ALockThatIsALinkCountsAsHeldAndWhatItLeadsToIsNeverOpened)
{
    PtyPair othersTerminal;
    const std::string fifo = locks.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string directory = locks.File("directory");
    std::filesystem::create_directory(directory);
    OtherProgram ended;
    ended.End();
    const std::string staleLock = locks.File("stale");
    WriteFile(staleLock, HdbLock(ended.Pid()));
    for (const std::string& target : {othersTerminal.SlavePath(), fifo, directory, staleLock}) {
        SCOPED_TRACE(target);
        std::filesystem::create_symlink(target, PtyLock());
        const OpenWatch watch(target);
        ASSERT_TRUE(watch.Watching());
        EXPECT_EQ(Open(pty.SlavePath()), platform::InvalidPortHandle);
        EXPECT_EQ(platform::describe(serial.lastFailure()), "held: lock " + PtyLock() + " is a symbolic link");
        EXPECT_EQ(watch.Opens(), 0);
        EXPECT_TRUE(std::filesystem::is_symlink(PtyLock()));
        std::filesystem::remove(PtyLock());
    }
}

// Nor is anything else read that is no regular file: a fifo, whose open would wait for a
// writer, counts as held at once.
TEST_F(PosixSerialPortTest, ALockThatIsAFifoCountsAsHeld)
{
    ASSERT_EQ(mkfifo(PtyLock().c_str(), 0600), 0);
    EXPECT_EQ(Open(pty.SlavePath()), platform::InvalidPortHandle);
    EXPECT_EQ(platform::describe(serial.lastFailure()), "held: lock " + PtyLock() + " is no regular file");
}

// A terminal program may remove our lock while we hold the port, and another may then put
// its own there (minicom -o clears the locks at its exit): the close leaves every lock but
// one that still holds our pid.
TEST_F(PosixSerialPortTest, CloseRemovesTheLockOnlyWhileItHoldsOurPid)
{
    OtherProgram terminal("minicom");
    OtherProgram ended;
    ended.End();
    const Plant removed = [](const std::string& lock) { std::filesystem::remove(lock); };
    const struct {
        const char* what;
        Plant meanwhile;  // what becomes of our lock while the port is open
        std::optional<std::string> afterClose;
    } cases[] = {
        {"left as it is", Nothing, std::nullopt},
        {"replaced by a living program's", Text(HdbLock(terminal.Pid())), HdbLock(terminal.Pid())},
        {"replaced by one whose program has ended", Text(HdbLock(ended.Pid())), HdbLock(ended.Pid())},
        {"replaced by one without a pid", Text("gateway\n"), "gateway\n"},
        {"removed", removed, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto port = Open(pty.SlavePath());
        ASSERT_NE(port, platform::InvalidPortHandle);
        ASSERT_EQ(FileText(PtyLock()), HdbLock(getpid()));
        c.meanwhile(PtyLock());
        Close(port);
        EXPECT_EQ(FileText(PtyLock()), c.afterClose);
        std::filesystem::remove(PtyLock());
    }
}

// Runs meanwhile once, the next time a lock that gives way is about to be removed.
class BeforeLockRemoval {
public:
    explicit BeforeLockRemoval(Plant meanwhile)
    {
        platform::setBeforeLockRemoval([meanwhile = std::move(meanwhile)](const std::string& lock) mutable {
            if (auto once = std::exchange(meanwhile, nullptr))
                once(lock);
        });
    }
    ~BeforeLockRemoval() { platform::setBeforeLockRemoval(nullptr); }
    BeforeLockRemoval(const BeforeLockRemoval&) = delete;
    BeforeLockRemoval& operator=(const BeforeLockRemoval&) = delete;
};

// A lock that gives way (a stale one at the open, ours at the close) is looked at, then
// removed; in between, another program may remove it and make its own in its place. Its
// lock is never removed.
TEST_F(PosixSerialPortTest, ALockMadeInPlaceOfOneThatGivesWayIsNeverRemoved)
{
    OtherProgram terminal("minicom");
    OtherProgram ended;
    ended.End();
    const auto madeAnew = [](std::string text) -> Plant {
        return [text = std::move(text)](const std::string& lock) {
            std::filesystem::remove(lock);
            WriteFile(lock, text);
        };
    };
    const Plant removed = [](const std::string& lock) { std::filesystem::remove(lock); };
    const std::string elsewhere = locks.File("elsewhere");
    WriteFile(elsewhere, "elsewhere\n");
    const Plant link = [&elsewhere](const std::string& lock) {
        std::filesystem::remove(lock);
        std::filesystem::create_symlink(elsewhere, lock);
    };
    enum When { AtTheOpen, AtTheClose };
    const struct {
        const char* what;
        When when;
        Plant meanwhile;
        bool opens;
        std::optional<std::string> after;  // the lock's text after the open or the close
    } cases[] = {
        {"a stale lock, replaced by a living program's", AtTheOpen, madeAnew(HdbLock(terminal.Pid())), false,
         HdbLock(terminal.Pid())},
        {"a stale lock, replaced by one without a pid", AtTheOpen, madeAnew("gateway\n"), false, "gateway\n"},
        {"a stale lock, replaced by a link", AtTheOpen, link, false, "elsewhere\n"},
        {"a stale lock, removed", AtTheOpen, removed, true, HdbLock(getpid())},
        {"ours, replaced by a living program's", AtTheClose, madeAnew(HdbLock(terminal.Pid())), true,
         HdbLock(terminal.Pid())},
        {"ours, replaced by one whose program has ended", AtTheClose, madeAnew(HdbLock(ended.Pid())), true,
         HdbLock(ended.Pid())},
        {"ours, removed", AtTheClose, removed, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.when == AtTheOpen)
            WriteFile(PtyLock(), HdbLock(ended.Pid()));
        std::optional<BeforeLockRemoval> meanwhile;
        if (c.when == AtTheOpen)
            meanwhile.emplace(c.meanwhile);
        const auto port = Open(pty.SlavePath());
        EXPECT_EQ(port != platform::InvalidPortHandle, c.opens);
        if (c.when == AtTheClose) {
            meanwhile.emplace(c.meanwhile);
            Close(port);
        }
        EXPECT_EQ(FileText(PtyLock()), c.after);
        if (c.when == AtTheOpen)
            Close(port);
        // Nothing is left beside it.
        auto names = locks.Names();
        std::erase(names, PtsLockName(pty.SlavePath()));
        EXPECT_EQ(names, std::vector<std::string>{"elsewhere"});
        std::filesystem::remove(PtyLock());
    }
}

TEST_F(PosixSerialPortTest, OwnLockHoldsOurPidWhileThePortIsOpen)
{
    const auto port = Open(pty.SlavePath());
    ASSERT_NE(port, platform::InvalidPortHandle);
    EXPECT_EQ(locks.Names(), std::vector<std::string>{PtsLockName(pty.SlavePath())});
    EXPECT_EQ(FileText(PtyLock()), HdbLock(getpid()));
    Close(port);
    EXPECT_TRUE(locks.Names().empty());
}

// A terminal program given a link names its lock after the link, so a living program's
// lock under either name keeps the port from us; ours names the device.
TEST_F(PosixSerialPortTest, ALinkIsLockedUnderTheNameOfItsDeviceAndHeldUnderEither)
{
    const std::string link = locks.File("gateway");
    std::filesystem::create_symlink(pty.SlavePath(), link);
    const auto port = Open(link);
    ASSERT_NE(port, platform::InvalidPortHandle);
    EXPECT_EQ(FileText(PtyLock()), HdbLock(getpid()));
    EXPECT_EQ(FileText(locks.File("LCK..gateway")), std::nullopt);
    Close(port);

    OtherProgram terminal("minicom");
    for (const std::string& lock : {PtyLock(), locks.File("LCK..gateway")}) {
        SCOPED_TRACE(lock);
        WriteFile(lock, HdbLock(terminal.Pid()));
        EXPECT_EQ(Open(link), platform::InvalidPortHandle);
        EXPECT_EQ(serial.lastFailure().detail,
                  "held by pid " + std::to_string(terminal.Pid()) + " (minicom), lock " + lock);
        EXPECT_EQ(FileText(lock), HdbLock(terminal.Pid()));
        std::filesystem::remove(lock);
    }
}

// Root may remove any file, so the test becomes nobody, and the stale lock another user's
// in a directory that keeps each user's files (the sticky bit, as /run/lock has it).
TEST_F(PosixSerialPortTest, AStaleLockWeMayNotRemoveLetsThePortOpenAndSaysSo)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the lock to another user";
    constexpr uid_t Nobody = 65534;
    constexpr uid_t AnotherUser = 1;
    OtherProgram ended;
    ended.End();
    ASSERT_EQ(chmod(locks.Path().c_str(), 01777), 0);
    ASSERT_EQ(chmod(pty.SlavePath().c_str(), 0666), 0);
    WriteFile(PtyLock(), HdbLock(ended.Pid()));
    ASSERT_EQ(chown(PtyLock().c_str(), AnotherUser, AnotherUser), 0);
    const std::string said = "kelvomat: " + pty.SlavePath() +
                             ": opened without a lock file of its own: rename: " + "stale lock " + PtyLock() + ": " +
                             std::strerror(EPERM);
    EXPECT_EXIT(
        {
            if (setgid(Nobody) != 0 || setuid(Nobody) != 0)
                std::_Exit(2);
            platform::PosixSerialPort backend(locks.Path());
            const bool opens = backend.open(pty.SlavePath()) != platform::InvalidPortHandle;
            std::_Exit(!opens ? 3 : FileText(PtyLock()) != HdbLock(ended.Pid()) ? 4 : 0);
        },
        ::testing::ExitedWithCode(0), said);
}

}  // namespace
