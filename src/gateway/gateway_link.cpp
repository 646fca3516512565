#include "gateway_link.h"

#include "gateway_protocol.h"
#include "port_names.h"

#include <algorithm>

using platform::InvalidPortHandle;

GatewayLink::GatewayLink(platform::SerialPort& port, FailureReport reportFailure)
    : port_(port), reportFailure_(std::move(reportFailure))
{
}

void ApplyGatewayLineSettings(platform::LineSettings& settings)
{
    settings.baudRate = GatewayLink::BaudRate;
    settings.byteSize = 8;
    settings.parity = platform::Parity::None;
    settings.stopBits = platform::StopBits::Two;
    settings.binary = true;
    settings.outxCtsFlow = false;
    settings.outxDsrFlow = false;
    settings.dtrControl = platform::LineControl::Disable;
    settings.dsrSensitivity = false;
    settings.discardNulls = false;
    settings.rtsControl = platform::LineControl::Disable;
    settings.abortOnError = false;
}

bool GatewayLink::open(const std::string& portName)
{
    platform::LineSettings settings;
    handle_ = openNamed(portName);
    if (handle_ == InvalidPortHandle) {
        reportFailure_(OpenFailedText);
        return false;
    }
    const auto opened = handle_;
    const auto session = ++session_;
    if (!port_.GetSettings(opened, settings)) {
        reportFailure_(GetSettingsFailedText);
        releaseFailedOpen(opened, session);
        return false;
    }
    ApplyGatewayLineSettings(settings);
    if (!port_.SetSettings(opened, settings)) {
        reportFailure_(SetSettingsFailedText);
        releaseFailedOpen(opened, session);
        return false;
    }
    txBuffer_.fill(0);
    txCount_ = 0;
    port_.SetQueueSizes(opened, RecommendedQueueSize, RecommendedQueueSize);
    port_.PurgeBuffers(opened);
    return true;
}

bool GatewayLink::setUpGateway() { return sendBytes(GatewayCommand::Setup, std::size(GatewayCommand::Setup)); }

void GatewayLink::close()
{
    if (handle_ != InvalidPortHandle)
        port_.Close(handle_);
    handle_ = InvalidPortHandle;
}

platform::PortHandleType GatewayLink::openNamed(const std::string& portName)
{
    const auto path = DevicePathFor(portName);
    return path ? port_.Open(*path) : InvalidPortHandle;
}

// The port may have been closed while the failure was shown (a change of the port name),
// and another one opened since: only the port this open made is closed here.
void GatewayLink::releaseFailedOpen(platform::PortHandleType opened, std::uint64_t session)
{
    if (session_ != session || handle_ != opened)
        return;
    port_.Close(opened);
    handle_ = InvalidPortHandle;
}

bool GatewayLink::send(std::initializer_list<std::uint8_t> command)
{
    return sendBytes(command.begin(), command.size());
}

bool GatewayLink::sendBytes(const std::uint8_t* bytes, std::size_t count)
{
    std::copy_n(bytes, count, txBuffer_.begin());
    txCount_ = static_cast<std::uint32_t>(count);
    return port_.WriteAndWait(handle_, txBuffer_.data(), txCount_, SendTimeoutMs);
}

bool GatewayLink::receive()
{
    for (int poll = 0; poll < ReceivePolls; ++poll) {
        rxCount_ = port_.BytesWaiting(handle_);
        if (rxCount_ != 0) {
            // More than the buffer holds stays queued for the next receive.
            rxCount_ = std::min<std::uint32_t>(rxCount_, BufferSize);
            port_.ReadWaiting(handle_, rxBuffer_.data(), rxCount_);
            return true;
        }
        port_.PauseOneMillisecond();
    }
    return false;
}
