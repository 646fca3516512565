#pragma once
// The serial link to the gateway and the commands it understands.
#include "platform/serial_port.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Gateway commands. A command is its bytes alone, without any framing.
inline constexpr std::uint8_t gcSetup[] = {0x0A, 0x08, 0x03};
inline constexpr std::uint8_t gcBusReset = 0x60;
inline constexpr std::uint8_t gcWriteByte = 0x61;   // followed by the byte for the 1-Wire bus
inline constexpr std::uint8_t gcReadByte = 0x62;    // answered by the byte read from the bus
inline constexpr std::uint8_t gcPollStatus = 0x64;  // answered by 0x8F once the conversion has ended
inline constexpr std::uint8_t gcConversionDone = 0x8F;

// DS18B20 commands, sent as operands of gcWriteByte.
inline constexpr std::uint8_t SkipRom = 0xCC;
inline constexpr std::uint8_t ConvertT = 0x44;
inline constexpr std::uint8_t ReadScratchpad = 0xBE;

inline constexpr std::size_t LinkBufferSize = 1024;
inline constexpr std::uint32_t RecommendedQueueSize = 1124;
inline constexpr int PortReadPolls = 100;
// A command of at most three bytes leaves the port in 0.3 ms at 115200 baud, so a write
// still pending after 100 ms meets a device that takes no data (a stalled adapter).
// The program waits for each write, so the bound is also how long each can hold it.
inline constexpr int PortWriteTimeoutMs = 100;
inline constexpr std::uint32_t GatewayBaudRate = 115200;

inline constexpr const char* OpenFailedText = "Ошибка открытия порта";
inline constexpr const char* GetSettingsFailedText = "Ошибка получения параметров порта";
inline constexpr const char* SetSettingsFailedText = "Ошибка установки параметров порта";
inline constexpr const char* GatewaySetupFailedText = "Ошибка настройки шлюза";

extern platform::PortHandleType PortHandle;  // InvalidPortHandle while no port is open
extern platform::LineSettings PortDcb;
extern std::uint8_t TxBuffer[LinkBufferSize];
extern std::uint32_t TxCount;
extern std::uint8_t RxBuffer[LinkBufferSize];
extern std::uint32_t RxCount;
// Counts the ports opened so far: a routine that waited behind an error box tells by it
// whether the port it was using is still the open one.
extern std::uint64_t PortSession;

void ConnectPort();
void DisconnectPort();
bool PortWrite();
bool PortRead();

// Sends one command: its bytes go to the start of TxBuffer, then PortWrite.
bool SendCommand(std::initializer_list<std::uint8_t> bytes);

// The line settings the gateway needs, written over those the port reported.
void ApplyGatewayLineSettings(platform::LineSettings& settings);

// The serial backend the link uses; tests put a fake in (nullptr: the system's).
void SetSerialBackend(platform::SerialPort* backend);
platform::SerialPort& SerialBackend();
