// SPDX-License-Identifier: MIT
// One measurement over the gateway, as GatewayLink::measure runs it.
#include "gateway_link.h"
#include "gateway_protocol.h"

// The temperature bytes count only when the outcome is Completed: if the second read fails,
// tempLsb is already filled and tempMsb is still 0. The cause of a failure is left in
// failureCause_ by the step that failed.
Measurement GatewayLink::measure()
{
    Measurement measurement;
    const auto endedWith = [&](MeasurementOutcome outcome) {
        measurement.outcome = outcome;
        return measurement;
    };
    if (!addressSensor(Ds18b20Command::ConvertT))
        return endedWith(MeasurementOutcome::TransmissionFailed);
    if (auto outcome = waitForConversion(); outcome != MeasurementOutcome::Completed)
        return endedWith(outcome);
    if (!addressSensor(Ds18b20Command::ReadScratchpad))
        return endedWith(MeasurementOutcome::TransmissionFailed);
    if (auto outcome = readBusByte(measurement.tempLsb); outcome != MeasurementOutcome::Completed)
        return endedWith(outcome);
    // The read runs before endedWith copies the measurement, so the returned copy includes the
    // high byte.
    return endedWith(readBusByte(measurement.tempMsb));
}

// Reset, SKIP ROM, then one function command for the sensor.
bool GatewayLink::addressSensor(std::uint8_t functionCommand)
{
    // Each step runs only if the one before was sent. For ConvertT the line carries 60, then 61
    // CC, then 61 44.
    return resetBus() && send({GatewayCommand::WriteByte, Ds18b20Command::SkipRom}) &&
           send({GatewayCommand::WriteByte, functionCommand});
}

bool GatewayLink::resetBus()
{
    if (!send({GatewayCommand::BusReset}))
        return false;
    // Leaves the bus a moment for the reset before the next command; no reply to it is read.
    port_.pauseOneMillisecond();
    return true;
}

// Polls until the first byte of a reply is ConversionDone; any other value means another round. A
// gateway that stays silent fails the first receive after its 100 polls, well before the 2000 ms
// limit, which is for one that keeps answering something else.
MeasurementOutcome GatewayLink::waitForConversion()
{
    const auto deadline = std::chrono::steady_clock::now() + ConversionWaitLimit;
    // A ConversionDone left over from an earlier reply must not end the wait before the first poll.
    rxBuffer_[0] = 0x0F;
    while (rxBuffer_[0] != ConversionDone) {
        // Checked only between rounds, so a round begun just before the deadline still runs to its
        // end.
        if (std::chrono::steady_clock::now() >= deadline) {
            noteFailure(device_ + ": the conversion did not end within " + std::to_string(ConversionWaitLimit.count()) +
                        " ms of polls");
            return MeasurementOutcome::ReceptionFailed;
        }
        if (!send({GatewayCommand::PollStatus}))
            return MeasurementOutcome::TransmissionFailed;
        if (!receive())
            return MeasurementOutcome::ReceptionFailed;
    }
    return MeasurementOutcome::Completed;
}

// Takes only the first byte of the reply, and leaves the caller's byte untouched on failure.
MeasurementOutcome GatewayLink::readBusByte(std::uint8_t& byte)
{
    if (!send({GatewayCommand::ReadByte}))
        return MeasurementOutcome::TransmissionFailed;
    if (!receive())
        return MeasurementOutcome::ReceptionFailed;
    byte = rxBuffer_[0];
    return MeasurementOutcome::Completed;
}
