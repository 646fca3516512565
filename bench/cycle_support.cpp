#include "cycle_support.h"

#include "gateway.h"

#include <algorithm>

bool OpenGatewayPort(const std::string& path)
{
    auto& serial = SerialBackend();
    PortHandle = serial.Open(path);
    if (PortHandle == platform::InvalidPortHandle || !serial.GetSettings(PortHandle, PortDcb))
        return false;
    ApplyGatewayLineSettings(PortDcb);
    if (!serial.SetSettings(PortHandle, PortDcb))
        return false;
    serial.PurgeBuffers(PortHandle);
    return SendCommand({gcSetup[0], gcSetup[1], gcSetup[2]});
}

double Percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
    return samples[index];
}
