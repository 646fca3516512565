// SPDX-License-Identifier: MIT
#include "helper_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts a program with one end of a socket pair as its stdin and stdout, and talks to it through
// the other. Control() sends a line and takes the answer from ReadLine(), which keeps surplus
// bytes in unread_ for the next call. Stop() ends the child and closes the socket; the constructor
// calls it too when the start fails.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Generous, for sanitizer builds on a loaded machine.
constexpr auto AnswerTimeout = 10s;
constexpr auto ExitTimeout = 5s;

// The child's pid, or -1 when it cannot be started.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments, int childControl)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of words, so words must be complete before this and
    // outlive posix_spawn.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies that dup2 makes are not close-on-exec, so they survive into the program while the
    // SOCK_CLOEXEC originals close.
    posix_spawn_file_actions_adddup2(&actions, childControl, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childControl, STDOUT_FILENO);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

bool Reaped(pid_t pid, Clock::duration patience)
{
    auto deadline = Clock::now() + patience;
    do {
        // 0 means the child still runs; its pid (now reaped) or -1 (nothing to wait for) ends the
        // wait.
        if (waitpid(pid, nullptr, WNOHANG) != 0)
            return true;
        std::this_thread::sleep_for(5ms);
    } while (Clock::now() < deadline);
    return false;
}

}  // namespace

HelperProcess::HelperProcess(std::string name, const std::string& program, const std::vector<std::string>& arguments)
    : name_(std::move(name))
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        Fail("socketpair failed");
    control_ = ends[0];
    pid_ = Spawn(program, arguments, ends[1]);
    // If the parent kept the child's end open, ReadLine() would not see the stream end when the
    // helper dies.
    close(ends[1]);
    if (pid_ < 0) {
        // A constructor that throws gets no destructor call, so control_ must be closed here.
        Stop();
        Fail("cannot start " + program);
    }
}

HelperProcess::~HelperProcess() { Stop(); }

void HelperProcess::Fail(const std::string& what) const { throw std::runtime_error(name_ + ": " + what); }

std::string HelperProcess::Control(const std::string& line)
{
    std::string text = line + "\n";
    // MSG_NOSIGNAL: a helper that died must fail the test, not kill it with SIGPIPE.
    if (send(control_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
        Fail("cannot send \"" + line + "\"");
    std::string answer = ReadLine();
    if (answer == "ok")
        return "";
    // "ok 42" returns "42"; an answer such as "okay" matches neither form and throws.
    if (answer.rfind("ok ", 0) == 0)
        return answer.substr(3);
    Fail("\"" + line + "\" answered \"" + answer + "\"");
}

void HelperProcess::CloseControl() { shutdown(control_, SHUT_WR); }

std::string HelperProcess::ReadLine()
{
    // Set once for the whole line, so that bytes arriving without a newline do not renew the time.
    auto deadline = Clock::now() + AnswerTimeout;
    for (auto end = unread_.find('\n'); end == std::string::npos; end = unread_.find('\n')) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{control_, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) == 0)
            Fail("no answer in time");
        char buffer[4096];
        ssize_t count = read(control_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            Fail("ended unexpectedly");
        unread_.append(buffer, static_cast<std::size_t>(count));
    }
    // With "ok\nok 7\n" in unread_, this returns "ok" and leaves "ok 7\n" for the next call.
    auto end = unread_.find('\n');
    std::string line = unread_.substr(0, end);
    unread_.erase(0, end + 1);
    return line;
}

void HelperProcess::Stop()
{
    // Without a child pid_ is -1, and kill() with -1 would signal every process it may.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        if (!Reaped(pid_, ExitTimeout)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    if (control_ >= 0)
        close(control_);
    control_ = -1;
}
