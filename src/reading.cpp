/*
 * Takes a temperature from the sensor through the gateway and turns the two raw bytes into the
 * text on show. Commands go out with SendCommand, and replies are picked up from the shared
 * RxBuffer after PortRead. MeasureTemperature leaves its result in TempLsb and TempMsb, which
 * ShowReading formats without checking, so it belongs after a cycle that returned Completed. The
 * cycle blocks its caller while it polls for the end of the conversion.
 */
#include "reading.h"

#include "Unit1.h"
#include "gateway.h"
#include "reading_text.h"

#include <QLocale>

std::uint8_t TempLsb = 0;
std::uint8_t TempMsb = 0;
std::string ReadingText;

namespace {

char DecimalSeparator = '.';

// A separator that is not one 8-bit character cannot go into the reading text.
char SeparatorOfLocale(const QLocale& locale)
{
    const QString point = locale.decimalPoint();
    // A comma passes through as it is; the Arabic separator U+066B lies outside ASCII and becomes
    // a point.
    if (point.size() == 1 && point.at(0).unicode() < 0x80)
        return static_cast<char>(point.at(0).unicode());
    return '.';
}

CycleOutcome WaitForConversion()
{
    // The steady clock keeps the limit right when the system time is changed. It is checked only
    // between polls, so a slow read can overrun it.
    const auto deadline = std::chrono::steady_clock::now() + ConversionWaitLimit;
    // A 0x8F left over from an earlier read must not end the wait before the first poll.
    RxBuffer[0] = 0x0F;
    while (RxBuffer[0] != gcConversionDone) {
        if (std::chrono::steady_clock::now() >= deadline)
            return CycleOutcome::ReceptionFailed;
        if (!SendCommand({gcPollStatus}))
            return CycleOutcome::TransmissionFailed;
        if (!PortRead())
            return CycleOutcome::ReceptionFailed;
    }
    return CycleOutcome::Completed;
}

CycleOutcome ReadBusByte(std::uint8_t& byte)
{
    if (!SendCommand({gcReadByte}))
        return CycleOutcome::TransmissionFailed;
    if (!PortRead())
        return CycleOutcome::ReceptionFailed;
    // Written only after a successful read, so a failure leaves the caller's byte as it was.
    byte = RxBuffer[0];
    return CycleOutcome::Completed;
}

bool ResetBus()
{
    if (!SendCommand({gcBusReset}))
        return false;
    SerialBackend().PauseOneMillisecond();
    return true;
}

// Reset, SKIP ROM, then one function command for the sensor.
bool AddressSensor(std::uint8_t functionCommand)
{
    return ResetBus() && SendCommand({gcWriteByte, SkipRom}) &&
           SendCommand({gcWriteByte, functionCommand});
}

} // namespace

CycleOutcome MeasureTemperature()
{
    if (!AddressSensor(ConvertT))
        return CycleOutcome::TransmissionFailed;
    if (auto outcome = WaitForConversion(); outcome != CycleOutcome::Completed)
        return outcome;
    // The sensor accepts a function command only after a fresh reset and ROM command, so the whole
    // addressing sequence is repeated.
    if (!AddressSensor(ReadScratchpad))
        return CycleOutcome::TransmissionFailed;
    // The scratchpad sends the low byte first. If the second read then fails, TempLsb is new while
    // TempMsb is still from the previous cycle, so the pair must not be shown.
    if (auto outcome = ReadBusByte(TempLsb); outcome != CycleOutcome::Completed)
        return outcome;
    return ReadBusByte(TempMsb);
}

void RefreshDecimalSeparator()
{
    DecimalSeparator = SeparatorOfLocale(QLocale());
}

void ShowReading()
{
    // For example, 0x91 and 0x01 form 0x0191, which is 401 sixteenths, or 25.0625 degrees.
    ReadingText = FormatReading(TempLsb, TempMsb, DecimalSeparator);
    Form1->SetLabel1Caption(ReadingText);
}
