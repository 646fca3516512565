// SPDX-License-Identifier: MIT
#include "descriptor_budget.h"

#ifndef _WIN32
#include <algorithm>
#include <climits>
#include <sys/resource.h>
#endif

namespace platform {

#ifdef _WIN32

// Windows sockets are handles without a small limit; but every socket event is a message
// in the program's queue, which holds at most 10 000, so the server stays well below that.
int socketBudget() { return 1024; }

void raiseDescriptorLimit() {}

#else

namespace {

// The process's soft limit of open descriptors; INT_MAX when there is none to know.
int descriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT_MAX)
        return INT_MAX;
    return static_cast<int>(limit.rlim_cur);
}

}  // namespace

// The limit less a reserve for the rest of the program of a quarter of the limit, at least
// 64 and at most 256 (limit 256: 192; 1024: 768; 20 000: 19 744). Never so few that no
// client fits.
int socketBudget()
{
    constexpr int MinReserve = 64;
    constexpr int MaxReserve = 256;
    constexpr int ListenerAndPollerAndOneClient = 3;
    const int limit = descriptorLimit();
    const int reserve = std::min(MaxReserve, std::max(MinReserve, limit / 4));
    return std::max(ListenerAndPollerAndOneClient, limit - reserve);
}

void raiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

#endif

}  // namespace platform
