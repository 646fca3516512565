// SPDX-License-Identifier: MIT
#pragma once
// Every text that the program's message boxes show, in one place: the error boxes of the
// gateway link and the messages of the exception box. The layers beneath report what
// failed; these are the words the user reads.
#include <string>

enum class OpenOutcome;
enum class MeasurementOutcome;
class ServerFailure;

// The caption of the program's own error boxes.
inline constexpr const char* ErrorBoxCaption = "Error";

// The error boxes of the gateway link.
inline constexpr const char* OpenFailedText = "Ошибка открытия порта";
inline constexpr const char* GetSettingsFailedText = "Ошибка получения параметров порта";
inline constexpr const char* SetSettingsFailedText = "Ошибка установки параметров порта";
inline constexpr const char* GatewaySetupFailedText = "Ошибка настройки шлюза";
inline constexpr const char* TransmissionFailedText = "Ошибка передачи данных";
inline constexpr const char* ReceptionFailedText = "Ошибка приёма данных";

// The error box of a connect whose port failed to open or to take its settings, and of a
// measurement that failed; nullptr for an outcome that is no failure.
const char* errorBoxText(OpenOutcome outcome);
const char* errorBoxText(MeasurementOutcome outcome);

// The exception box's message for a failure of the status server:
//   "Can't create new socket" (no socket to listen on),
//   "Windows socket error: <the system's words> (<number>), on API '<call>'" (a step that
//   failed: "bind", "listen", "recv", "send"),
//   "Asynchronous socket error <number>" (the error came with a connection's notification).
std::string exceptionBoxText(const ServerFailure& failure);

// The exception box's message for a server-port text that is no number.
std::string notAnIntegerText(const std::string& text);

// The exception box's message for a window that could not be made ("the main window"),
// with the system's words for why, where it gave any.
std::string windowNotCreatedText(const std::string& window, const std::string& systemReason);
