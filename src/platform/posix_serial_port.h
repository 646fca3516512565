#pragma once
#include "serial_port.h"

#include <map>
#include <string>

namespace platform {

// The name of the lock file that tells serial programs a device is in use: "LCK.."
// and the device's name under /dev, each '/' replaced by '_' (/dev/ttyUSB0 gives
// LCK..ttyUSB0, /dev/pts/3 gives LCK..pts_3); a device elsewhere gives its base name.
// devicePath is resolved already: a symbolic link would name the link, not the device.
std::string LockFileName(const std::string& devicePath);

// Serial ports through termios. A handle is the file descriptor.
//
// A port is kept from other programs three ways: flock and TIOCEXCL, and a lock file
// in lockDirectory holding our pid, which terminal programs look for. A lock file of
// another living process refuses the open; one whose process has ended is removed.
class PosixSerialPort : public SerialPort {
public:
    explicit PosixSerialPort(std::string lockDirectory);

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

private:
    std::string lockDirectory_;
    std::map<PortHandleType, std::string> ownLocks_;  // the lock file each open port created
};

}  // namespace platform
