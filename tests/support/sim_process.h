// SPDX-License-Identifier: MIT
#pragma once
// Runs the gateway simulator (kelvomat-gateway-sim) as a child process for tests, driven
// line by line as a HelperProcess.
//
//   SimProcess sim({"--temp", "-10.125", "--conversion-ms", "0"});
//   int fd = open(sim.SlavePath().c_str(), O_RDWR | O_NOCTTY);  // the "serial port"
//   ...the code under test talks to the gateway on fd...
//   sim.Control("temp 25");            // shows from the next conversion on
//   sim.Control("hangup");             // the port is gone once this returns
//   std::vector<std::uint8_t> line = sim.Received();  // every byte sent to the gateway
//
// Control() takes any line of the simulator's control input (see its --help):
// "temp C", "hangup", "fault NAME", "clear", "send HH...", "received".
// The simulator's stderr goes to the test's stderr. Every wait is bounded; failures
// (cannot start, no answer in time, an "error" answer) throw std::runtime_error.
// The destructor stops the simulator (SIGTERM, then SIGKILL if need be) and reaps it.
#include "helper_process.h"

#include <cstdint>
#include <string>
#include <vector>

class SimProcess : public HelperProcess {
public:
    // Starts the simulator with these arguments and waits for the terminal's path.
    explicit SimProcess(const std::vector<std::string>& arguments = {});

    // The pseudo-terminal to open as the serial port, e.g. "/dev/pts/5".
    const std::string& SlavePath() const { return slavePath_; }
    // All bytes the simulator has received on the line so far.
    std::vector<std::uint8_t> Received();

private:
    std::string slavePath_;
};

// One byte of the simulator's timed record (--timed-record): when it crossed the line, in
// seconds of the system clock, and which way.
struct TimedByte {
    double seconds;
    bool fromProgram;  // "in": sent to the gateway; "out": its answer
    std::uint8_t byte;
};

// The timed record's lines ("<seconds> in|out HH HH ..."), one event a byte, in order.
std::vector<TimedByte> ReadTimedRecord(const std::string& path);
