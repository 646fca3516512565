#pragma once
// What the measurement-cycle benchmarks share: the gateway's port opened as Connect
// opens it, and percentiles of the timings.
#include <string>
#include <vector>

// Opens the port through the serial backend the link uses, gives it the gateway's line
// settings, empties its buffers and sends the setup command; false when a step fails.
bool OpenGatewayPort(const std::string& path);

// The sample at this fraction of the sorted samples (0.5: the median).
double Percentile(std::vector<double> samples, double fraction);
