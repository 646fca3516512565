// SPDX-License-Identifier: MIT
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

// A lock file's text, or why it cannot be read (an errno; ENOENT: no file there).
struct LockContents {
    int error = 0;
    std::string text;
};

LockContents readLock(const std::string& lockPath)
{
    // O_NONBLOCK: a fifo put there must not stop us.
    const int fd = open(lockPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {errno, {}};
    char text[32];
    const ssize_t got = read(fd, text, sizeof text);
    const int readError = got < 0 ? errno : 0;
    close(fd);
    return {readError, got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string()};
}

// Whether there is anything by that name, a symbolic link that leads nowhere included.
bool present(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// Writes our pid as ten characters and a newline into a lock file just created.
// A lock left empty would count as held for good, so a failed write removes it.
bool writeOwnPid(int fd, const std::string& lockPath, Failure& why)
{
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
    // Readable by all whatever our umask: others must be able to tell whether it is stale.
    const char* failedCall = nullptr;
    if (fchmod(fd, 0644) != 0)
        failedCall = "fchmod";
    else if (write(fd, text, static_cast<std::size_t>(length)) != length)
        failedCall = "write";
    const int error = errno;
    close(fd);
    if (failedCall == nullptr)
        return true;
    why = {failedCall, error, "lock " + lockPath};
    unlink(lockPath.c_str());
    return false;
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
    const LockContents lock = readLock(lockPath);
    // A link that leads nowhere cannot be told from no lock by opening it; anyone may plant
    // one in the world-writable lock directory.
    if ((lock.error == ENOENT || lock.error == ENOTDIR) && !present(lockPath))
        return std::nullopt;
    // A pid of 0 or below would make kill() ask about whole process groups.
    const pid_t holder = lockHolder(lock.text);
    if (holder <= 0)
        return unreadable(lockPath, lock.error);
    if (processAlive(holder))
        return heldBy(holder, lockPath);
    return std::nullopt;
}

OwnLock createOwnLock(const std::string& lockPath, Failure& why)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = open(lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            return writeOwnPid(fd, lockPath, why) ? OwnLock::Created : OwnLock::NotPossible;
        if (errno != EEXIST) {
            why = {"open", errno, "lock " + lockPath};
            return OwnLock::NotPossible;
        }
        if (auto held = foreignLock(lockPath)) {
            why = *held;
            return OwnLock::HeldByAnother;
        }
        // Its process has ended: ours takes its place.
        if (unlink(lockPath.c_str()) != 0 && errno != ENOENT) {
            why = {"unlink", errno, "stale lock " + lockPath};
            return OwnLock::NotPossible;
        }
    }
    why = {{}, 0, "a stale lock " + lockPath + " came back after its removal"};
    return OwnLock::NotPossible;
}

void removeOwnLock(const std::string& lockPath)
{
    if (lockHolder(readLock(lockPath).text) == getpid())
        unlink(lockPath.c_str());
}

}  // namespace platform
