#pragma once
#include "serial_port.h"

namespace platform {

// Serial ports through the Win32 communications API. A handle is the port's HANDLE,
// opened for exclusive, overlapped use; each operation is complete when it returns.
class Win32SerialPort : public SerialPort {
public:
    PortHandleType Open(const std::string& devicePath) override;
    bool GetSettings(PortHandleType port, LineSettings& settings) override;
    bool SetSettings(PortHandleType port, const LineSettings& settings) override;
    void SetQueueSizes(PortHandleType port, std::uint32_t input, std::uint32_t output) override;
    void PurgeBuffers(PortHandleType port) override;
    bool WriteAndWait(PortHandleType port, const std::uint8_t* data, std::uint32_t count, int timeoutMs) override;
    std::uint32_t BytesWaiting(PortHandleType port) override;
    void ReadWaiting(PortHandleType port, std::uint8_t* buffer, std::uint32_t count) override;
    void PauseOneMillisecond() override;
    void Close(PortHandleType port) override;
};

}  // namespace platform
