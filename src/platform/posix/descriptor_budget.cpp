// SPDX-License-Identifier: MIT
// The TCP server's socket budget where descriptors are limited per process.
#include "platform/descriptor_budget.h"

#include <algorithm>
#include <climits>
#include <sys/resource.h>

namespace platform {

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

}  // namespace platform
