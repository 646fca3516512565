// SPDX-License-Identifier: MIT
#pragma once
#include "platform/serial_port.h"

namespace platform {

// Serial ports through the Win32 communications API. A handle is the port's HANDLE,
// opened for exclusive, overlapped use; each operation is complete when it returns.
class Win32SerialPort : public SerialPort {
public:
    PortHandle open(const std::string& devicePath) override;
    bool getSettings(PortHandle port, LineSettings& settings) override;
    bool setSettings(PortHandle port, const LineSettings& settings) override;
    void setQueueSizes(PortHandle port, std::uint32_t input, std::uint32_t output) override;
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

}  // namespace platform
