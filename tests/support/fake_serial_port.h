#pragma once
// A serial backend that records every call and plays a scripted gateway.
#include "platform/serial_port.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

class FakeSerialPort final : public platform::SerialPort {
public:
    static constexpr platform::PortHandleType FirstHandle = 7;

    // Every call in order: "open <path>", "get", "set", "queues <in> <out>", "purge",
    // "write <hex bytes>", "waiting", "read <count>", "pause", "close <handle>".
    std::vector<std::string> calls;
    std::vector<Bytes> writes;
    std::deque<std::uint8_t> input;  // bytes waiting in the receive queue
    std::deque<Bytes> pollAnswers;   // what arrives after each 0x64
    Bytes everyPollAnswer;           // what arrives after a 0x64 once pollAnswers is empty
    std::deque<Bytes> readAnswers;   // what arrives after each 0x62
    Bytes afterReset;                // what arrives after each 0x60

    bool openFails = false;
    bool getSettingsFails = false;
    bool setSettingsFails = false;
    int failingWrite = -1;            // index of the write that fails, -1 for none
    platform::LineSettings reported;  // what GetSettings reports
    platform::LineSettings applied;   // what SetSettings received
    platform::PortHandleType nextHandle = FirstHandle;
    std::function<void(const std::string& call)> onCall;  // runs after each call is recorded

    platform::PortHandleType Open(const std::string& devicePath) override;
    bool GetSettings(platform::PortHandleType port, platform::LineSettings& settings) override;
    bool SetSettings(platform::PortHandleType port, const platform::LineSettings& settings) override;
    void SetQueueSizes(platform::PortHandleType port, std::uint32_t input, std::uint32_t output) override;
    void PurgeBuffers(platform::PortHandleType port) override;
    bool WriteAndWait(platform::PortHandleType port, const std::uint8_t* data, std::uint32_t count,
                      int timeoutMs) override;
    std::uint32_t BytesWaiting(platform::PortHandleType port) override;
    void ReadWaiting(platform::PortHandleType port, std::uint8_t* buffer, std::uint32_t count) override;
    void PauseOneMillisecond() override;
    void Close(platform::PortHandleType port) override;

    std::size_t Count(const std::string& call) const;

private:
    void Record(std::string call);
    void Arrive(std::deque<Bytes>& answers);
};

std::string Hex(const Bytes& bytes);
