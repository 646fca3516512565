// SPDX-License-Identifier: MIT
#pragma once
#include "platform/serial_port.h"

#include <map>
#include <string>

namespace platform {

// Serial ports through termios. A handle is the file descriptor.
//
// A port is kept from other programs three ways: flock and TIOCEXCL, and a lock file in
// lockDirectory holding our pid, which terminal programs look for (uucp_lock.h). A lock
// file of another living process refuses the open, under the device's name or under the
// name the port was opened by (a link); one whose process has ended, or that holds our own
// pid, gives way to ours.
// Ours names the device, and is removed at the close while it still holds our pid.
class PosixSerialPort : public SerialPort {
public:
    explicit PosixSerialPort(std::string lockDirectory);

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
    bool fail(Failure failure);

    std::string lockDirectory_;
    std::map<PortHandle, std::string> ownLocks_;  // the lock file each open port created
    Failure lastFailure_;
};

}  // namespace platform
