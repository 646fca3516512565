// SPDX-License-Identifier: MIT
#pragma once
// Port lock files for tests: a directory of their own, so that no test touches the
// system's /run/lock or meets another's locks, and a process to name in a lock.
//
//   LockDirectory locks;
//   platform::PosixSerialPort serial(locks.Path());
//   OtherProgram terminal;
//   WriteFile(locks.File(PtsLockName("/dev/pts/3")), HdbLock(terminal.Pid()));  // held
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class LockDirectory {
public:
    LockDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvomat-locks-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a directory like " + pattern);
        path_ = pattern;
    }
    ~LockDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    LockDirectory(const LockDirectory&) = delete;
    LockDirectory& operator=(const LockDirectory&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::string path_;
};

// The lock that names a pseudo-terminal: LCK..pts_3 for /dev/pts/3.
inline std::string PtsLockName(const std::string& slavePath)
{
    return "LCK..pts_" + slavePath.substr(std::string_view("/dev/pts/").size());
}

// A lock's text as serial programs write it: the pid in ten characters and a newline.
inline std::string HdbLock(pid_t pid)
{
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The file's text, or nothing when there is no such file.
inline std::optional<std::string> FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Another program, alive until End(): a child that sleeps, and dies with the test. Given a
// name, the system shows that as its command name.
class OtherProgram {
public:
    explicit OtherProgram(const char* name = nullptr)
    {
        const pid_t parent = getpid();
        int started[2];
        if (pipe(started) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (name != nullptr)
                prctl(PR_SET_NAME, name);
            close(started[0]);
            close(started[1]);  // the parent's read ends: it has its name
            while (getppid() == parent)
                pause();
            _exit(0);
        }
        close(started[1]);
        char ignored;
        while (read(started[0], &ignored, 1) < 0 && errno == EINTR) {
        }
        close(started[0]);
    }
    ~OtherProgram() { End(); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    pid_t Pid() const { return pid_; }

    // Ends and reaps the child: its pid then names no living process.
    void End()
    {
        if (ended_)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        ended_ = true;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};
