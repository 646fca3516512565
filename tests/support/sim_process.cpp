// SPDX-License-Identifier: MIT
#include "sim_process.h"

#include <fstream>
#include <sstream>

#ifndef KELVOMAT_SIM_PATH
#error "KELVOMAT_SIM_PATH must name the kelvomat-gateway-sim executable"
#endif

// Starts the simulator and turns its text output into bytes and events. The base class is
// constructed first, so the process exists when ReadLine fetches the terminal's path.
SimProcess::SimProcess(const std::vector<std::string>& arguments)
    : HelperProcess("gateway simulator", KELVOMAT_SIM_PATH, arguments), slavePath_(ReadLine())
{
}

std::vector<std::uint8_t> SimProcess::Received()
{
    std::vector<std::uint8_t> bytes;
    std::string hex = Control("received");
    // Each byte takes two digits and a separator: "0a 1f" gives 10 at 0 and 31 at 3.
    for (std::size_t at = 0; at + 1 < hex.size(); at += 3)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)));
    return bytes;
}

std::vector<TimedByte> ReadTimedRecord(const std::string& path)
{
    std::vector<TimedByte> events;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        double seconds = 0;
        std::string direction;
        words >> seconds >> direction;
        // Read as unsigned, since >> into a uint8_t would take a single character. "12.5 in 01 ff"
        // gives two events at 12.5, with bytes 1 and 255.
        for (unsigned byte; words >> std::hex >> byte;)
            events.push_back({seconds, direction == "in", static_cast<std::uint8_t>(byte)});
    }
    return events;
}
