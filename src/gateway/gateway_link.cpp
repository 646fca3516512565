// SPDX-License-Identifier: MIT
#include "gateway_link.h"

#include "gateway_protocol.h"
#include "port_names.h"

#include <algorithm>

using platform::InvalidPortHandle;

GatewayLink::GatewayLink(platform::SerialPort& port) : port_(port) {}

// Any earlier port must be closed first, because handle_ is overwritten here. The session number
// grows only once the port has opened, even if configuring it then fails.
OpenOutcome GatewayLink::open(const std::string& portName)
{
    handle_ = openNamed(portName);
    if (handle_ == InvalidPortHandle)
        return OpenOutcome::OpenFailed;
    const auto opened = handle_;
    ++session_;
    if (const auto configured = port_.configure(opened, Line, RecommendedQueues);
        configured != platform::ConfigureOutcome::Configured) {
        // The reason is fetched right after the failing call, before another port call could
        // replace it.
        noteFailure(device_ + ": " + platform::describe(port_.lastFailure()));
        return configured == platform::ConfigureOutcome::SettingsUnreadable ? OpenOutcome::GetSettingsFailed
                                                                            : OpenOutcome::SetSettingsFailed;
    }
    txBuffer_.fill(0);
    txCount_ = 0;
    // Drops bytes queued before this session, so that the first receive does not take them for a
    // reply.
    port_.purgeBuffers(opened);
    return OpenOutcome::Opened;
}

bool GatewayLink::setUpGateway() { return sendBytes(GatewayCommand::Setup, std::size(GatewayCommand::Setup)); }

void GatewayLink::close()
{
    if (handle_ != InvalidPortHandle) {
        // The purge has to precede the close, which would otherwise wait for the queued bytes to
        // leave.
        if (outputMayBeQueued_)
            port_.purgeBuffers(handle_);
        port_.close(handle_);
    }
    handle_ = InvalidPortHandle;
    outputMayBeQueued_ = false;
}

void GatewayLink::closeIfSendFailed()
{
    // The flag stays set from a failed send until close, even if later sends succeed.
    if (outputMayBeQueued_)
        close();
}

platform::PortHandle GatewayLink::openNamed(const std::string& portName)
{
    const auto path = devicePathFor(portName);
    if (!path) {
        // Uses the name as typed, since device_ still holds the path of an earlier port at this
        // point.
        noteFailure(portName + ": longer than " + std::to_string(MaxPortNameLength) + " characters");
        return InvalidPortHandle;
    }
    device_ = *path;
    const auto handle = port_.open(device_);
    if (handle == InvalidPortHandle)
        noteFailure(device_ + ": " + platform::describe(port_.lastFailure()));
    return handle;
}

// Always returns false, so that a failing step can record its cause and report failure in one
// return statement.
bool GatewayLink::noteFailure(std::string cause)
{
    failureCause_ = std::move(cause);
    return false;
}

bool GatewayLink::send(std::initializer_list<std::uint8_t> command)
{
    return sendBytes(command.begin(), command.size());
}

// The bytes must fit in txBuffer_, as count is not checked here; the longest command, Setup, has
// three. A failure marks the output as possibly still queued, which close and closeIfSendFailed
// act on.
bool GatewayLink::sendBytes(const std::uint8_t* bytes, std::size_t count)
{
    std::copy_n(bytes, count, txBuffer_.begin());
    txCount_ = static_cast<std::uint32_t>(count);
    if (port_.writeAndWait(handle_, txBuffer_.data(), txCount_, SendTimeoutMs))
        return true;
    outputMayBeQueued_ = true;
    return noteFailure(device_ + ": " + platform::describe(port_.lastFailure()));
}

// Blocks the caller for about 100 ms or more when nothing comes. rxCount_ is then 0, while
// rxBuffer_ keeps its old bytes.
bool GatewayLink::receive()
{
    for (int poll = 0; poll < ReceivePolls; ++poll) {
        rxCount_ = port_.bytesWaiting(handle_);
        if (rxCount_ != 0) {
            // More than the buffer holds stays queued for the next receive.
            rxCount_ = std::min<std::uint32_t>(rxCount_, BufferSize);
            port_.readWaiting(handle_, rxBuffer_.data(), rxCount_);
            return true;
        }
        port_.pauseOneMillisecond();
    }
    return noteFailure(device_ + ": no reply within " + std::to_string(ReceivePolls) + " polls 1 ms apart");
}
