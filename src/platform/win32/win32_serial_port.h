// SPDX-License-Identifier: MIT
#pragma once
#include "platform/serial_port.h"

#include <windows.h>

namespace platform {

// Serial ports through the Win32 communications API. A handle is the port's HANDLE,
// opened for exclusive, overlapped use; each operation is complete when it returns.
class Win32SerialPort : public SerialPort {
public:
    PortHandle open(const std::string& devicePath) override;
    ConfigureOutcome configure(PortHandle port, const SerialLine& line, QueueSizes queues) override;
    void purgeBuffers(PortHandle port) override;
    bool writeAndWait(PortHandle port, const std::uint8_t* data, std::uint32_t count, int timeoutMs) override;
    std::uint32_t bytesWaiting(PortHandle port) override;
    void readWaiting(PortHandle port, std::uint8_t* buffer, std::uint32_t count) override;
    void pauseOneMillisecond() override;
    void close(PortHandle port) override;
    Failure lastFailure() const override { return lastFailure_; }

private:
    bool fail(const char* call);

    Failure lastFailure_;
};

// Writes the line into the port's record: its speed and framing, binary mode, no handshake,
// DTR and RTS off, null bytes kept, no abort on a line error. Every other field keeps what
// it held.
void setLineInDcb(DCB& dcb, const SerialLine& line);

}  // namespace platform
