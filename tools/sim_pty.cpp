// SPDX-License-Identifier: MIT
#include "sim_pty.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

void CloseIfOpen(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

bool SetNonBlockingCloseOnExec(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// Raw before the program opens the slave, so that no echo or line editing touches
// bytes in either direction until the program sets the port up itself.
bool MakeRaw(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return false;
    cfmakeraw(&settings);
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

std::string LinkTarget(const std::string& path)
{
    std::error_code error;
    return std::filesystem::read_symlink(path, error).string();
}

}  // namespace

PseudoTerminal::PseudoTerminal()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0)
        Fail("posix_openpt");
    if (!SetNonBlockingCloseOnExec(master_) || grantpt(master_) != 0 || unlockpt(master_) != 0)
        Fail("preparing the pseudo-terminal");
    const char* name = ptsname(master_);
    if (!name)
        Fail("ptsname");
    slavePath_ = name;
    slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0 || !MakeRaw(slave_))
        Fail(slavePath_.c_str());
}

void PseudoTerminal::HoldOutput(bool held)
{
    // On the slave, whose output is what the program writes; the flow state belongs to
    // the terminal, so it also holds the program's own descriptor.
    if (slave_ >= 0)
        tcflow(slave_, held ? TCOOFF : TCOON);
}

void PseudoTerminal::HangUp()
{
    CloseIfOpen(master_);
    CloseIfOpen(slave_);
}

void PseudoTerminal::Fail(const char* what)
{
    int error = errno;
    HangUp();
    throw std::system_error(error, std::generic_category(), what);
}

PortLink::PortLink(const std::string& path, const std::string& target)
    : path_(std::filesystem::absolute(path).lexically_normal().string()), target_(target)
{
    struct stat existing {};
    if (lstat(path_.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode))
            throw std::runtime_error(path_ + " exists and is no symbolic link; not replacing it");
        unlink(path_.c_str());
    }
    if (symlink(target_.c_str(), path_.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), path_);
}

PortLink::~PortLink()
{
    // Someone may have put another link there meanwhile; leave that one alone.
    if (LinkTarget(path_) == target_)
        unlink(path_.c_str());
}

}  // namespace sim
