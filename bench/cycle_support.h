// SPDX-License-Identifier: MIT
#pragma once
// What the measurement-cycle benchmarks share: a gateway link over the system's serial
// port, and percentiles of the timings.
#include "gateway/gateway_link.h"

#include <string>
#include <vector>

// Opens the port as Connect does and sends the setup command; false when a step fails,
// whose cause is told on standard error, as nobody is there to see a box.
bool OpenGateway(GatewayLink& link, const std::string& path);

// The sample at this fraction of the sorted samples (0.5: the median).
double Percentile(std::vector<double> samples, double fraction);
