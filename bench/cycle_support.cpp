// SPDX-License-Identifier: MIT
#include "cycle_support.h"

#include <algorithm>
#include <cstdio>

bool OpenGateway(GatewayLink& link, const std::string& path)
{
    // The short circuit sends the setup command only on an opened port; either failure reaches the
    // close below.
    if (link.open(path) == OpenOutcome::Opened && link.setUpGateway())
        return true;
    std::fprintf(stderr, "gateway link: %s\n", link.failureCause().c_str());
    link.close();
    return false;
}

double Percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    // Rounds down to a real sample, without interpolating: 0.5 of four samples gives index 1, 0.99
    // of 1000 gives 989. Needs at least one sample.
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
    return samples[index];
}
