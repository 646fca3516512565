#include "posix_serial_port.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

int Fd(PortHandleType port) { return static_cast<int>(port); }

struct BaudRate {
    speed_t code;
    std::uint32_t bitsPerSecond;
};

constexpr BaudRate BaudRates[] = {
    {B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},
    {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
    {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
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
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

std::uint8_t ByteSize(tcflag_t cflag)
{
    switch (cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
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

} // namespace

PortHandleType PosixSerialPort::Open(const std::string& devicePath)
{
    int fd = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return InvalidPortHandle;
    // TIOCEXCL keeps out other programs but not a privileged one; the lock keeps out
    // every program that locks the port as well.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return InvalidPortHandle;
    }
    ioctl(fd, TIOCEXCL);
    return fd;
}

bool PosixSerialPort::GetSettings(PortHandleType port, LineSettings& settings)
{
    termios tio{};
    if (tcgetattr(Fd(port), &tio) != 0)
        return false;
    settings.baudRate = BitsPerSecond(cfgetospeed(&tio));
    settings.byteSize = ByteSize(tio.c_cflag);
    settings.parity = (tio.c_cflag & PARENB) ? ((tio.c_cflag & PARODD) ? Parity::Odd : Parity::Even)
                                             : Parity::None;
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

bool PosixSerialPort::WriteAndWait(PortHandleType port, const std::uint8_t* data,
                                   std::uint32_t count, int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    return WriteAll(Fd(port), data, count, deadline) && DrainOutput(Fd(port), deadline);
}

std::uint32_t PosixSerialPort::BytesWaiting(PortHandleType port)
{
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
    // On a pseudo-terminal the exclusive mode outlives the descriptor while the other
    // end stays open, and would refuse the next connect.
    ioctl(Fd(port), TIOCNXCL);
    close(Fd(port));
}

SerialPort& SystemSerialPort()
{
    static PosixSerialPort port;
    return port;
}

} // namespace platform
