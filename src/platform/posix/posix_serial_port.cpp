// SPDX-License-Identifier: MIT
#include "posix_serial_port.h"

#include "base/cause_line.h"
#include "platform/posix/uucp_lock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <optional>
#include <utility>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

int fd(PortHandle port) { return static_cast<int>(port); }

struct BaudRate {
    speed_t code;
    std::uint32_t bitsPerSecond;
};

constexpr BaudRate BaudRates[] = {
    {B1200, 1200},   {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
    {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

bool speedCode(std::uint32_t bitsPerSecond, speed_t& code)
{
    for (const auto& rate : BaudRates)
        if (rate.bitsPerSecond == bitsPerSecond) {
            code = rate.code;
            return true;
        }
    return false;
}

bool characterSize(std::uint8_t dataBits, tcflag_t& size)
{
    constexpr tcflag_t Sizes[] = {CS5, CS6, CS7, CS8};
    if (dataBits < 5 || dataBits > 8)
        return false;
    size = Sizes[dataBits - 5];
    return true;
}

// Raw mode at the line's speed and framing, without hardware handshake, with reads that
// return at once; or why the terminal cannot carry the line.
std::optional<Failure> setLine(termios& tio, const SerialLine& line)
{
    speed_t speed{};
    tcflag_t size{};
    if (!speedCode(line.baudRate, speed))
        return Failure{"cfsetspeed", 0, std::to_string(line.baudRate) + " baud is not offered"};
    if (!characterSize(line.dataBits, size))
        return Failure{"tcsetattr", 0, std::to_string(line.dataBits) + " data bits are not offered"};
    cfmakeraw(&tio);
    cfsetspeed(&tio, speed);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= size | CLOCAL | CREAD;
    if (line.parity != Parity::None)
        tio.c_cflag |= PARENB | (line.parity == Parity::Odd ? PARODD : 0);
    if (line.stopBits == StopBits::Two)
        tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return std::nullopt;
}

// A pseudo-terminal has no DTR or RTS line and refuses; that is harmless, so the result
// is ignored.
void switchOffModemLines(int fd)
{
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &lines);
}

int millisecondsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

Failure notSentInTime(int timeoutMs) { return {"write", 0, "not sent within " + std::to_string(timeoutMs) + " ms"}; }

// Writes everything, waiting for room until the deadline; what went wrong otherwise.
std::optional<Failure> writeAll(int fd, const std::uint8_t* data, std::uint32_t count, Clock::time_point deadline,
                                int timeoutMs)
{
    while (count > 0) {
        ssize_t written = write(fd, data, count);
        if (written > 0) {
            data += written;
            count -= static_cast<std::uint32_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno != EAGAIN)
            return Failure{"write", errno, {}};
        pollfd pfd{fd, POLLOUT, 0};
        const int timeout = millisecondsLeft(deadline);
        if (timeout == 0 || poll(&pfd, 1, timeout) <= 0)
            return notSentInTime(timeoutMs);
        if (pfd.revents & (POLLERR | POLLHUP))
            return Failure{"write", 0, "the device hung up"};
    }
    return std::nullopt;
}

bool outputQueueEmpty(int fd)
{
    int queued = 0;
    return ioctl(fd, TIOCOUTQ, &queued) != 0 || queued == 0;
}

// Where the driver cannot tell (a pseudo-terminal, many USB adapters), the queue is all
// there is to wait for.
bool transmitterEmpty(int fd)
{
    unsigned lineStatus = 0;
    return ioctl(fd, TIOCSERGETLSR, &lineStatus) != 0 || (lineStatus & TIOCSER_TEMT) != 0;
}

// Waits until the bytes written have left, by the write's deadline. Not tcdrain: it has no
// time limit, and a stalled adapter would hold the program for as long as it stalls.
std::optional<Failure> drainOutput(int fd, Clock::time_point deadline, int timeoutMs)
{
    while (!outputQueueEmpty(fd) || !transmitterEmpty(fd)) {
        if (Clock::now() >= deadline)
            return notSentInTime(timeoutMs);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return std::nullopt;
}

// -1 when the device cannot be opened or another program holds it with flock.
int openDevice(const std::string& path, Failure& failure)
{
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failure = {"open", errno, {}};
        return -1;
    }
    // TIOCEXCL keeps out other programs but not a privileged one; flock keeps out
    // every program that flocks the port as well.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        failure = {"flock", errno, errno == EWOULDBLOCK ? "held by another program" : ""};
        ::close(fd);
        return -1;
    }
    ioctl(fd, TIOCEXCL);
    return fd;
}

void closeDevice(int fd)
{
    // On a pseudo-terminal the exclusive mode outlives the descriptor while the other
    // end stays open, and would refuse the next connect.
    ioctl(fd, TIOCNXCL);
    ::close(fd);
}

}  // namespace

PosixSerialPort::PosixSerialPort(std::string lockDirectory) : lockDirectory_(std::move(lockDirectory)) {}

bool PosixSerialPort::fail(Failure failure)
{
    lastFailure_ = std::move(failure);
    return false;
}

PortHandle PosixSerialPort::open(const std::string& devicePath)
{
    std::error_code error;
    const std::string device = std::filesystem::canonical(devicePath, error).string();
    if (error) {
        fail({"open", error.value(), {}});
        return InvalidPortHandle;
    }
    // Our lock names the device itself, whichever link the user typed. A terminal program
    // given a link names its lock after the link, so that name counts too.
    const std::string lockPath = lockDirectory_ + "/" + lockFileName(device);
    const std::string typedLockPath = lockDirectory_ + "/" + lockFileName(devicePath);
    for (const std::string& path : {lockPath, typedLockPath})
        if (auto holder = foreignLock(path)) {
            fail(*holder);
            return InvalidPortHandle;
        }
    const int fd = openDevice(device, lastFailure_);
    if (fd < 0)
        return InvalidPortHandle;
    Failure why;
    switch (createOwnLock(lockPath, why)) {
    case OwnLock::Created:
        ownLocks_[fd] = lockPath;
        break;
    case OwnLock::NotPossible:
        // Not a failure: flock and TIOCEXCL still keep the port ours. Terminal programs
        // that look only for lock files do not see it, though, and the user should know.
        writeCauseLine(devicePath + ": opened without a lock file of its own: " + describe(why));
        break;
    case OwnLock::HeldByAnother:
        closeDevice(fd);
        fail(why);
        return InvalidPortHandle;
    }
    return fd;
}

ConfigureOutcome PosixSerialPort::configure(PortHandle port, const SerialLine& line, QueueSizes)
{
    // The tty layer sizes its own queues: there is nothing to recommend.
    termios tio{};
    if (tcgetattr(fd(port), &tio) != 0) {
        fail({"tcgetattr", errno, {}});
        return ConfigureOutcome::SettingsUnreadable;
    }
    if (auto refused = setLine(tio, line)) {
        fail(*refused);
        return ConfigureOutcome::LineRefused;
    }
    if (tcsetattr(fd(port), TCSANOW, &tio) != 0) {
        fail({"tcsetattr", errno, {}});
        return ConfigureOutcome::LineRefused;
    }
    switchOffModemLines(fd(port));
    return ConfigureOutcome::Configured;
}

void PosixSerialPort::purgeBuffers(PortHandle port) { tcflush(fd(port), TCIOFLUSH); }

bool PosixSerialPort::writeAndWait(PortHandle port, const std::uint8_t* data, std::uint32_t count, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto failure = writeAll(fd(port), data, count, deadline, timeoutMs);
    if (!failure)
        failure = drainOutput(fd(port), deadline, timeoutMs);
    return failure ? fail(*failure) : true;
}

std::uint32_t PosixSerialPort::bytesWaiting(PortHandle port)
{
    // The kernel moves received bytes into the read queue that FIONREAD counts on a worker
    // thread of its own, which a busy machine can keep waiting longer than a receive looks.
    // poll waits for that move, so bytes that have arrived are counted.
    pollfd input{fd(port), POLLIN, 0};
    poll(&input, 1, 0);
    int waiting = 0;
    if (ioctl(fd(port), FIONREAD, &waiting) != 0 || waiting < 0)
        return 0;
    return static_cast<std::uint32_t>(waiting);
}

void PosixSerialPort::readWaiting(PortHandle port, std::uint8_t* buffer, std::uint32_t count)
{
    while (count > 0) {
        ssize_t got = read(fd(port), buffer, count);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        buffer += got;
        count -= static_cast<std::uint32_t>(got);
    }
}

void PosixSerialPort::pauseOneMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

void PosixSerialPort::close(PortHandle port)
{
    if (port == InvalidPortHandle)
        return;
    closeDevice(fd(port));
    if (auto lock = ownLocks_.extract(port))
        removeOwnLock(lock.mapped());
}

SerialPort& systemSerialPort()
{
    static PosixSerialPort port(systemLockDirectory());
    return port;
}

}  // namespace platform
