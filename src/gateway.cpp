/*
 * Opens the serial port named in the form's combo box, sets it up for the gateway and carries
 * command and reply bytes over it. The handle, line settings, buffers and counts are globals, so
 * each send or read replaces what the one before left there. ConnectPort has to succeed before
 * PortWrite, PortRead or SendCommand has a port to work on. Events can still run while an error
 * box is open, so ConnectPort keeps its own copy of the handle and session number and compares
 * them before it closes anything.
 */
#include "gateway.h"

#include "Unit1.h"
#include "message_boxes.h"
#include "port_path.h"
#include "reading.h"

#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <cstring>

using platform::InvalidPortHandle;

platform::PortHandleType PortHandle = InvalidPortHandle;
platform::LineSettings PortDcb;
std::uint8_t TxBuffer[LinkBufferSize];
std::uint32_t TxCount = 0;
std::uint8_t RxBuffer[LinkBufferSize];
std::uint32_t RxCount = 0;
std::uint64_t PortSession = 0;

namespace {

platform::SerialPort* Backend = nullptr;

std::string PortNameText()
{
    return Form1->ComboBox1->currentText().toLocal8Bit().toStdString();
}

platform::PortHandleType OpenNamedPort()
{
    // A name that yields no path counts as a failed open, so ConnectPort shows the same box for
    // both.
    auto path = DevicePathFor(PortNameText());
    return path ? SerialBackend().Open(*path) : InvalidPortHandle;
}

// After a failed configuration: closes the port this connect opened, unless it was
// closed meanwhile (a change of the port name while the box was open).
void ReleaseFailedPort(platform::PortHandleType opened, std::uint64_t session)
{
    // Both tests are needed. DisconnectPort clears the handle but leaves PortSession alone, while
    // a port opened anew may get the same handle value and differs only in its session.
    if (PortSession != session || PortHandle != opened)
        return;
    SerialBackend().Close(opened);
    PortHandle = InvalidPortHandle;
}

} // namespace

void SetSerialBackend(platform::SerialPort* backend) { Backend = backend; }

// The choice is made at each call, so swap backends only while no port is open: a handle must be
// closed by the backend that opened it.
platform::SerialPort& SerialBackend() { return Backend ? *Backend : platform::SystemSerialPort(); }

void ApplyGatewayLineSettings(platform::LineSettings& settings)
{
    // Fields not named here keep what the port reported. With a start bit and two stop bits a byte
    // takes 11 bit times, so three bytes are 33 bits, about 0.29 ms at 115200 baud.
    settings.baudRate = GatewayBaudRate;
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

void ConnectPort()
{
    PortDcb = {};
    PortHandle = OpenNamedPort();
    if (PortHandle == InvalidPortHandle) {
        ShowErrorBox(OpenFailedText);
        return;
    }
    const auto opened = PortHandle;
    // Only a successful open is counted; a failed one returns above with the session unchanged.
    const auto session = ++PortSession;
    if (!SerialBackend().GetSettings(opened, PortDcb)) {
        ShowErrorBox(GetSettingsFailedText);
        ReleaseFailedPort(opened, session);
        return;
    }
    // Must come between reading and writing the settings, so that the port's own values survive in
    // the other fields.
    ApplyGatewayLineSettings(PortDcb);
    if (!SerialBackend().SetSettings(opened, PortDcb)) {
        ShowErrorBox(SetSettingsFailedText);
        ReleaseFailedPort(opened, session);
        return;
    }
    std::memset(TxBuffer, 0, sizeof TxBuffer);
    TxCount = 0;
    SerialBackend().SetQueueSizes(opened, RecommendedQueueSize, RecommendedQueueSize);
    SerialBackend().PurgeBuffers(opened);
    Form1->Button1->setEnabled(false);
    Form1->Button2->setEnabled(true);
    if (!SendCommand({gcSetup[0], gcSetup[1], gcSetup[2]})) {
        ShowErrorBox(GatewaySetupFailedText);
        // If the port was closed behind the box and none opened since, the session still matches;
        // DisconnectPort then finds no handle and only resets the form.
        if (PortSession == session)
            DisconnectPort();
    }
}

void DisconnectPort()
{
    // Also works with no port open: the reading, timer and buttons are reset either way, and only
    // the close is skipped.
    ReadingText = NoDataText;
    Form1->Timer1->SetEnabled(false);
    Form1->SetLabel1Caption(ReadingText);
    if (PortHandle != InvalidPortHandle)
        SerialBackend().Close(PortHandle);
    PortHandle = InvalidPortHandle;
    Form1->Button1->setEnabled(true);
    Form1->Button2->setEnabled(false);
}

bool PortWrite()
{
    const auto count = std::min<std::uint32_t>(TxCount, LinkBufferSize);
    return SerialBackend().WriteAndWait(PortHandle, TxBuffer, count, PortWriteTimeoutMs);
}

bool PortRead()
{
    // Returns at the first poll that finds bytes, so a longer reply may arrive in parts. After 100
    // empty polls RxCount is 0 and RxBuffer still holds the previous reply.
    for (int poll = 0; poll < PortReadPolls; ++poll) {
        RxCount = SerialBackend().BytesWaiting(PortHandle);
        if (RxCount != 0) {
            // More than the buffer holds stays queued for the next read.
            RxCount = std::min<std::uint32_t>(RxCount, LinkBufferSize);
            SerialBackend().ReadWaiting(PortHandle, RxBuffer, RxCount);
            return true;
        }
        SerialBackend().PauseOneMillisecond();
    }
    return false;
}

bool SendCommand(std::initializer_list<std::uint8_t> bytes)
{
    // Bytes past TxCount are leftovers: 0x60 sent after the setup command leaves 60 08 03 in the
    // buffer with TxCount 1, and only the 60 goes out.
    std::copy(bytes.begin(), bytes.end(), TxBuffer);
    TxCount = static_cast<std::uint32_t>(bytes.size());
    return PortWrite();
}
