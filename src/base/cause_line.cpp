#include "cause_line.h"

#include <cstdio>
#include <string>

void writeCauseLine(std::string_view cause)
{
    // One write, so that lines of concurrent writers never interleave.
    const std::string line = "kelvomat: " + std::string(cause) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
