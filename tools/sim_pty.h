// SPDX-License-Identifier: MIT
#pragma once
// The pseudo-terminal that stands in for the serial port: the program opens its
// slave end like a serial device, the simulator reads and writes the master end.
#include <string>

namespace sim {

class PseudoTerminal {
public:
    // Creates the pair and sets the slave raw. Throws std::system_error.
    PseudoTerminal();
    ~PseudoTerminal() { HangUp(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Non-blocking; -1 once hung up.
    int Master() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }

    // Stops or restarts the flow of what the program writes, as the terminal's output
    // flow control does: while held, the program's writes block (or fail with EAGAIN)
    // and its poll for POLLOUT waits. Bytes towards the program still flow.
    void HoldOutput(bool held);

    // Closes both ends that the simulator holds. The terminal goes away: a program
    // that has it open gets EIO from its next write and end-of-file from its reads.
    void HangUp();

private:
    [[noreturn]] void Fail(const char* what);

    int master_ = -1;
    // Held open, without a lock, so that reading the master does not fail while no
    // program has the port open.
    int slave_ = -1;
    std::string slavePath_;
};

// A symbolic link that names the terminal under a path the user chose.
class PortLink {
public:
    // Replaces an existing symbolic link at path, but no other kind of file.
    // Throws std::system_error or std::runtime_error.
    PortLink(const std::string& path, const std::string& target);
    ~PortLink();
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

    // The absolute path of the link.
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string target_;
};

}  // namespace sim
