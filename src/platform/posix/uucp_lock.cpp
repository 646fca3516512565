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
#include <functional>
#include <optional>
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

Failure heldByWhatIsThere(const std::string& lockPath, const std::string& what, int code = 0)
{
    return {{}, code, "held: lock " + lockPath + " " + what};
}

// What is found by a lock's name: nothing (ENOENT), a regular file and its text, or why it
// counts as held as it stands.
struct LockContents {
    int error = 0;
    std::optional<Failure> held;
    std::string text;
};

// Anyone may put anything by a lock's name into the world-writable lock directory: a link
// to another user's terminal, which an open would make our controlling terminal, to a
// serial port whose lines an open pulses, or to a watchdog that an open arms; a fifo, whose
// open would wait for a writer. So a link is never followed, no terminal becomes ours and
// nothing is waited for, and only a regular file is read.
LockContents readLock(const std::string& lockPath)
{
    const int fd = open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return {error, {}, {}};
        if (error == ELOOP)
            return {error, heldByWhatIsThere(lockPath, "is a symbolic link"), {}};
        return {error, heldByWhatIsThere(lockPath, "cannot be read", error), {}};
    }
    LockContents lock;
    struct stat status {};
    char text[32];
    ssize_t got = 0;
    if (fstat(fd, &status) != 0)
        lock.held = heldByWhatIsThere(lockPath, "cannot be read", errno);
    else if (!S_ISREG(status.st_mode))
        lock.held = heldByWhatIsThere(lockPath, "is no regular file");
    else if ((got = read(fd, text, sizeof text)) < 0)
        lock.held = heldByWhatIsThere(lockPath, "cannot be read", errno);
    close(fd);
    if (got > 0)
        lock.text.assign(text, static_cast<std::size_t>(got));
    return lock;
}

// Who keeps the device from us by the lock found: none when there is no lock, when its
// process has ended, or when it holds our own pid (left by an earlier program that had our
// pid and was killed, or ours).
std::optional<Failure> holderOf(const LockContents& lock, const std::string& lockPath)
{
    if (lock.error == ENOENT || lock.error == ENOTDIR)
        return std::nullopt;
    if (lock.held)
        return lock.held;
    // A pid of 0 or below would make kill() ask about whole process groups.
    const pid_t holder = lockHolder(lock.text);
    if (holder <= 0)
        return heldByWhatIsThere(lockPath, "cannot be read");
    if (holder != getpid() && processAlive(holder))
        return heldBy(holder, lockPath);
    return std::nullopt;
}

bool holdsOurPid(const LockContents& lock) { return !lock.held && lockHolder(lock.text) == getpid(); }

std::function<void(const std::string&)> beforeLockRemoval;

// Another program may have put its own lock in place of the one we looked at, since we
// looked. So the lock is first moved aside, to a name no other program looks for, and
// looked at again there, where nothing changes it any more: it is removed only if it is
// still one to remove, and else put back, unless yet another lock has taken its place.
// What stopped us, when it could not even be moved.
std::optional<Failure> removeLockIf(const std::string& lockPath,
                                    bool (*stillToRemove)(const LockContents&, const std::string&))
{
    if (beforeLockRemoval)
        beforeLockRemoval(lockPath);
    const std::string aside = lockPath + ".kelvomat-" + std::to_string(getpid());
    if (rename(lockPath.c_str(), aside.c_str()) != 0)
        return errno == ENOENT ? std::nullopt : std::optional<Failure>({"rename", errno, "stale lock " + lockPath});
    if (stillToRemove(readLock(aside), aside))
        unlink(aside.c_str());
    else if (renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, lockPath.c_str(), RENAME_NOREPLACE) != 0)
        unlink(aside.c_str());
    return std::nullopt;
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

std::optional<Failure> foreignLock(const std::string& lockPath) { return holderOf(readLock(lockPath), lockPath); }

OwnLock createOwnLock(const std::string& lockPath, Failure& why)
{
    const auto givesWay = [](const LockContents& lock, const std::string& path) { return !holderOf(lock, path); };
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
        // Its process has ended, or it is ours: ours takes its place. One that came in its
        // place meanwhile is looked at on the next attempt.
        if (auto failure = removeLockIf(lockPath, givesWay)) {
            why = *failure;
            return OwnLock::NotPossible;
        }
    }
    why = {{}, 0, "a stale lock " + lockPath + " came back after its removal"};
    return OwnLock::NotPossible;
}

void removeOwnLock(const std::string& lockPath)
{
    const auto stillOurs = [](const LockContents& lock, const std::string&) { return holdsOurPid(lock); };
    if (holdsOurPid(readLock(lockPath)))
        removeLockIf(lockPath, stillOurs);
}

void setBeforeLockRemoval(std::function<void(const std::string& lockPath)> hook)
{
    beforeLockRemoval = std::move(hook);
}

}  // namespace platform
