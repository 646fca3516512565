#include "uucp_lock.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The pid that a lock file's text names: a decimal number after optional spaces, as
// in "      1234\n"; 0 when there is none.
pid_t lockHolder(std::string_view text)
{
    const auto start = std::min(text.find_first_not_of(' '), text.size());
    pid_t pid = 0;
    const auto parsed = std::from_chars(text.data() + start, text.data() + text.size(), pid);
    return parsed.ec == std::errc{} ? pid : 0;
}

// A process we may not signal is alive all the same.
bool processAlive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// The process's command name where /proc shows it, for telling the user who holds a port.
std::string commandName(pid_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

Failure heldBy(pid_t pid, const std::string& lockPath)
{
    std::string holder = "held by pid " + std::to_string(pid);
    if (const std::string name = commandName(pid); !name.empty())
        holder += " (" + name + ")";
    return {{}, 0, holder + ", lock " + lockPath};
}

Failure unreadable(const std::string& lockPath, int code)
{
    return {{}, code, "held: lock " + lockPath + " cannot be read"};
}

// Writes our pid as ten characters and a newline into a lock file just created.
// A lock left empty would count as held for good, so a failed write removes it.
bool writeOwnPid(int fd, const std::string& lockPath)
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

}  // namespace

std::string lockFileName(const std::string& devicePath)
{
    constexpr std::string_view devices = "/dev/";
    std::string name = devicePath.starts_with(devices) ? devicePath.substr(devices.size())
                                                       : std::filesystem::path(devicePath).filename().string();
    std::replace(name.begin(), name.end(), '/', '_');
    return "LCK.." + name;
}

std::string systemLockDirectory()
{
    std::error_code error;
    return std::filesystem::is_directory("/run/lock", error) ? "/run/lock" : "/var/lock";
}

std::optional<Failure> foreignLock(const std::string& lockPath)
{
    // O_NONBLOCK: a fifo put there must not stop us.
    const int fd = open(lockPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        return unreadable(lockPath, errno);
    }
    char text[32];
    const ssize_t got = read(fd, text, sizeof text);
    const int readError = got < 0 ? errno : 0;
    close(fd);
    // A pid of 0 or below would make kill() ask about whole process groups.
    const pid_t holder = got > 0 ? lockHolder({text, static_cast<std::size_t>(got)}) : 0;
    if (holder <= 0)
        return unreadable(lockPath, readError);
    if (processAlive(holder))
        return heldBy(holder, lockPath);
    unlink(lockPath.c_str());
    return std::nullopt;
}

OwnLock createOwnLock(const std::string& lockPath, Failure& holder)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = open(lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            return writeOwnPid(fd, lockPath) ? OwnLock::Created : OwnLock::NotPossible;
        if (errno != EEXIST)
            return OwnLock::NotPossible;
        if (auto held = foreignLock(lockPath)) {
            holder = *held;
            return OwnLock::HeldByAnother;
        }
    }
    return OwnLock::NotPossible;
}

void removeOwnLock(const std::string& lockPath) { unlink(lockPath.c_str()); }

}  // namespace platform
