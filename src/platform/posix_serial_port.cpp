#include "posix_serial_port.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string_view>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

int Fd(PortHandleType port) { return static_cast<int>(port); }

struct BaudRate {
    speed_t code;
    std::uint32_t bitsPerSecond;
};

constexpr BaudRate BaudRates[] = {
    {B1200, 1200},   {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
    {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

std::uint32_t BitsPerSecond(speed_t code)
{
    for (const auto& rate : BaudRates)
        if (rate.code == code)
            return rate.bitsPerSecond;
    return 0;
}

bool SpeedCode(std::uint32_t bitsPerSecond, speed_t& code)
{
    for (const auto& rate : BaudRates)
        if (rate.bitsPerSecond == bitsPerSecond) {
            code = rate.code;
            return true;
        }
    return false;
}

tcflag_t CharacterSize(std::uint8_t byteSize)
{
    switch (byteSize) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

std::uint8_t ByteSize(tcflag_t cflag)
{
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

// Sets or clears DTR and RTS. A pseudo-terminal has neither line and refuses; that
// is harmless, so the result is ignored.
void DriveModemLines(int fd, const LineSettings& settings)
{
    int on = 0;
    int off = 0;
    (settings.dtrControl == LineControl::Disable ? off : on) |= TIOCM_DTR;
    (settings.rtsControl == LineControl::Disable ? off : on) |= TIOCM_RTS;
    if (off)
        ioctl(fd, TIOCMBIC, &off);
    if (on)
        ioctl(fd, TIOCMBIS, &on);
}

int MillisecondsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool WriteAll(int fd, const std::uint8_t* data, std::uint32_t count, Clock::time_point deadline)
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
            return false;
        pollfd pfd{fd, POLLOUT, 0};
        int timeout = MillisecondsLeft(deadline);
        if (timeout == 0 || poll(&pfd, 1, timeout) <= 0 || (pfd.revents & (POLLERR | POLLHUP)))
            return false;
    }
    return true;
}

// tcdrain has no time limit, so wait for the driver's queue to empty first and let
// tcdrain cover only the last bytes in the transmitter.
bool DrainOutput(int fd, Clock::time_point deadline)
{
    for (;;) {
        int queued = 0;
        if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued == 0)
            break;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return tcdrain(fd) == 0;
}

// -1 when the device cannot be opened or another program holds it with flock.
int OpenDevice(const std::string& path)
{
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // TIOCEXCL keeps out other programs but not a privileged one; flock keeps out
    // every program that flocks the port as well.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    ioctl(fd, TIOCEXCL);
    return fd;
}

void CloseDevice(int fd)
{
    // On a pseudo-terminal the exclusive mode outlives the descriptor while the other
    // end stays open, and would refuse the next connect.
    ioctl(fd, TIOCNXCL);
    close(fd);
}

// The pid that a lock file's text names: a decimal number after optional spaces, as
// in "      1234\n"; 0 when there is none.
pid_t LockHolder(std::string_view text)
{
    const auto start = std::min(text.find_first_not_of(' '), text.size());
    pid_t pid = 0;
    const auto parsed = std::from_chars(text.data() + start, text.data() + text.size(), pid);
    return parsed.ec == std::errc{} ? pid : 0;
}

// A process we may not signal is alive all the same.
bool ProcessAlive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// Whether a lock file keeps the device from us. The lock of a process that has ended
// is removed on the way; one that cannot be read or names no process counts as held,
// as a pid of 0 or below would make kill() ask about whole process groups.
bool LockedByAnother(const std::string& lockPath)
{
    // O_NONBLOCK: a fifo put there must not stop us.
    const int fd = open(lockPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT && errno != ENOTDIR;
    char text[32];
    const ssize_t got = read(fd, text, sizeof text);
    close(fd);
    const pid_t holder = got > 0 ? LockHolder({text, static_cast<std::size_t>(got)}) : 0;
    if (holder <= 0 || ProcessAlive(holder))
        return true;
    unlink(lockPath.c_str());
    return false;
}

// Writes our pid as ten characters and a newline into a lock file just created.
// A lock left empty would count as held for good, so a failed write removes it.
bool WriteOwnPid(int fd, const std::string& lockPath)
{
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
    // Readable by all whatever our umask: others must be able to tell whether it is stale.
    const bool written = fchmod(fd, 0644) == 0 && write(fd, text, static_cast<std::size_t>(length)) == length;
    close(fd);
    if (!written)
        unlink(lockPath.c_str());
    return written;
}

enum class OwnLock { Created, NotPossible, HeldByAnother };

// Another program may have created the lock since we looked; then its holder decides,
// and a stale one is removed and the creation tried once more.
OwnLock CreateOwnLock(const std::string& lockPath)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = open(lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            return WriteOwnPid(fd, lockPath) ? OwnLock::Created : OwnLock::NotPossible;
        if (errno != EEXIST)
            return OwnLock::NotPossible;  // a directory we may not write, or none at all
        if (LockedByAnother(lockPath))
            return OwnLock::HeldByAnother;
    }
    return OwnLock::NotPossible;
}

std::string SystemLockDirectory()
{
    std::error_code error;
    return std::filesystem::is_directory("/run/lock", error) ? "/run/lock" : "/var/lock";
}

}  // namespace

std::string LockFileName(const std::string& devicePath)
{
    constexpr std::string_view devices = "/dev/";
    std::string name = devicePath.starts_with(devices) ? devicePath.substr(devices.size())
                                                       : std::filesystem::path(devicePath).filename().string();
    std::replace(name.begin(), name.end(), '/', '_');
    return "LCK.." + name;
}

PosixSerialPort::PosixSerialPort(std::string lockDirectory) : lockDirectory_(std::move(lockDirectory)) {}

PortHandleType PosixSerialPort::Open(const std::string& devicePath)
{
    // The lock names the device itself, whichever link the user typed.
    std::error_code error;
    const std::string device = std::filesystem::canonical(devicePath, error).string();
    if (error)
        return InvalidPortHandle;
    const std::string lockPath = lockDirectory_ + "/" + LockFileName(device);
    if (LockedByAnother(lockPath))
        return InvalidPortHandle;
    const int fd = OpenDevice(device);
    if (fd < 0)
        return InvalidPortHandle;
    switch (CreateOwnLock(lockPath)) {
    case OwnLock::Created:
        ownLocks_[fd] = lockPath;
        break;
    case OwnLock::NotPossible:
        break;
    case OwnLock::HeldByAnother:
        CloseDevice(fd);
        return InvalidPortHandle;
    }
    return fd;
}

bool PosixSerialPort::GetSettings(PortHandleType port, LineSettings& settings)
{
    termios tio{};
    if (tcgetattr(Fd(port), &tio) != 0)
        return false;
    settings.baudRate = BitsPerSecond(cfgetospeed(&tio));
    settings.byteSize = ByteSize(tio.c_cflag);
    settings.parity = (tio.c_cflag & PARENB) ? ((tio.c_cflag & PARODD) ? Parity::Odd : Parity::Even) : Parity::None;
    settings.stopBits = (tio.c_cflag & CSTOPB) ? StopBits::Two : StopBits::One;
    settings.binary = true;
    settings.outxCtsFlow = (tio.c_cflag & CRTSCTS) != 0;
    settings.outxDsrFlow = false;
    settings.dsrSensitivity = false;
    settings.discardNulls = false;
    settings.abortOnError = false;
    int lines = 0;
    if (ioctl(Fd(port), TIOCMGET, &lines) == 0) {
        settings.dtrControl = (lines & TIOCM_DTR) ? LineControl::Enable : LineControl::Disable;
        settings.rtsControl = (lines & TIOCM_RTS) ? LineControl::Enable : LineControl::Disable;
    }
    return true;
}

bool PosixSerialPort::SetSettings(PortHandleType port, const LineSettings& settings)
{
    int fd = Fd(port);
    termios tio{};
    speed_t speed{};
    if (tcgetattr(fd, &tio) != 0 || !SpeedCode(settings.baudRate, speed))
        return false;
    cfmakeraw(&tio);
    cfsetspeed(&tio, speed);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CharacterSize(settings.byteSize) | CLOCAL | CREAD;
    if (settings.parity == Parity::Odd || settings.parity == Parity::Even)
        tio.c_cflag |= PARENB | (settings.parity == Parity::Odd ? PARODD : 0);
    if (settings.stopBits != StopBits::One)
        tio.c_cflag |= CSTOPB;
    if (settings.outxCtsFlow || settings.rtsControl == LineControl::Handshake)
        tio.c_cflag |= CRTSCTS;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        return false;
    DriveModemLines(fd, settings);
    return true;
}

void PosixSerialPort::SetQueueSizes(PortHandleType, std::uint32_t, std::uint32_t)
{
    // The tty layer sizes its own buffers; there is nothing to recommend.
}

void PosixSerialPort::PurgeBuffers(PortHandleType port) { tcflush(Fd(port), TCIOFLUSH); }

bool PosixSerialPort::WriteAndWait(PortHandleType port, const std::uint8_t* data, std::uint32_t count, int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    return WriteAll(Fd(port), data, count, deadline) && DrainOutput(Fd(port), deadline);
}

std::uint32_t PosixSerialPort::BytesWaiting(PortHandleType port)
{
    // The kernel moves received bytes into the read queue that FIONREAD counts on a worker
    // thread of its own, which a busy machine can keep waiting longer than a receive looks.
    // poll waits for that move, so bytes that have arrived are counted.
    pollfd input{Fd(port), POLLIN, 0};
    poll(&input, 1, 0);
    int waiting = 0;
    if (ioctl(Fd(port), FIONREAD, &waiting) != 0 || waiting < 0)
        return 0;
    return static_cast<std::uint32_t>(waiting);
}

void PosixSerialPort::ReadWaiting(PortHandleType port, std::uint8_t* buffer, std::uint32_t count)
{
    while (count > 0) {
        ssize_t got = read(Fd(port), buffer, count);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        buffer += got;
        count -= static_cast<std::uint32_t>(got);
    }
}

void PosixSerialPort::PauseOneMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

void PosixSerialPort::Close(PortHandleType port)
{
    if (port == InvalidPortHandle)
        return;
    CloseDevice(Fd(port));
    if (auto lock = ownLocks_.extract(port))
        unlink(lock.mapped().c_str());
}

SerialPort& SystemSerialPort()
{
    static PosixSerialPort port(SystemLockDirectory());
    return port;
}

}  // namespace platform
