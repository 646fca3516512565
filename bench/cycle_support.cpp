// SPDX-License-Identifier: MIT
#include "cycle_support.h"

#include <algorithm>
#include <cstdio>

void TellFailure(const char* message) { std::fprintf(stderr, "gateway link: %s\n", message); }

bool OpenGateway(GatewayLink& link, const std::string& path) { return link.open(path) && link.setUpGateway(); }

double Percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
    return samples[index];
}
