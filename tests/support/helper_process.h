// SPDX-License-Identifier: MIT
#pragma once
// Runs a test helper program as a child process that is driven line by line: its standard
// input and output are one end of a socket pair; each line the test sends is answered with
// one line, "ok", "ok <result>" or "error <reason>".
//
//   HelperProcess helper("client crowd", KELVOMAT_CLIENT_CROWD_PATH, {});
//   std::string result = helper.Control("connect 8080 300");   // what follows "ok"
//
// The helper's stderr goes to the test's stderr. Every wait is bounded; failures (cannot
// start, no answer in time, an "error" answer) throw std::runtime_error, named by the
// helper's name. The destructor stops the helper (SIGTERM, then SIGKILL if need be) and
// reaps it.
#include <string>
#include <sys/types.h>
#include <vector>

class HelperProcess {
public:
    HelperProcess(std::string name, const std::string& program, const std::vector<std::string>& arguments);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    pid_t Pid() const { return pid_; }

    // Sends one control line and waits for its answer; returns what follows "ok"
    // (usually nothing). Throws on an "error ..." answer.
    std::string Control(const std::string& line);
    // Ends the control input, as when the helper runs with stdin from /dev/null.
    // Control() cannot be used afterwards.
    void CloseControl();

protected:
    // The next line the helper writes, without its line end.
    std::string ReadLine();

private:
    [[noreturn]] void Fail(const std::string& what) const;
    void Stop();

    std::string name_;
    pid_t pid_ = -1;
    int control_ = -1;  // our end of the socket pair that is the helper's stdin and stdout
    std::string unread_;
};
