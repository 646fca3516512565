#pragma once
// The measurement cycle and the reading it produces.
#include <chrono>
#include <cstdint>
#include <string>

inline constexpr const char* NoDataText = "No Data";
inline constexpr const char* TransmissionFailedText = "Ошибка передачи данных";
inline constexpr const char* ReceptionFailedText = "Ошибка приёма данных";

// The sensor converts in at most 750 ms; a gateway that has not reported the end of
// the conversion after this long never will.
inline constexpr std::chrono::milliseconds ConversionWaitLimit{2000};

extern std::uint8_t TempLsb;
extern std::uint8_t TempMsb;
// The current reading, "No Data" while there is none. Label1 shows it, the HTTP server serves it.
extern std::string ReadingText;

enum class CycleOutcome { Completed, TransmissionFailed, ReceptionFailed };

// One measurement over the gateway: reset, SKIP ROM, CONVERT T, wait for the end of the
// conversion, reset, SKIP ROM, READ SCRATCHPAD, read two bytes into TempLsb and TempMsb.
// Stops at the first write or read that fails.
CycleOutcome MeasureTemperature();

// Turns TempLsb and TempMsb into ReadingText and shows it in Label1.
void ShowReading();

// Takes the decimal separator from the user's regional settings again.
void RefreshDecimalSeparator();
