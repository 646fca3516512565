// SPDX-License-Identifier: MIT
#include "box_texts.h"

#include "gateway/gateway_link.h"
#include "gateway/measurement.h"
#include "platform/failure.h"
#include "server/server_failure.h"

// Turns what the lower layers report into the words of the message boxes. The two switches return
// fixed texts, with nullptr for success, while the other functions build a new string from the
// failure's details.
const char* errorBoxText(OpenOutcome outcome)
{
    switch (outcome) {
    case OpenOutcome::OpenFailed:
        return OpenFailedText;
    case OpenOutcome::GetSettingsFailed:
        return GetSettingsFailedText;
    case OpenOutcome::SetSettingsFailed:
        return SetSettingsFailedText;
    case OpenOutcome::Opened:
        break;
    }
    return nullptr;
}

const char* errorBoxText(MeasurementOutcome outcome)
{
    switch (outcome) {
    case MeasurementOutcome::TransmissionFailed:
        return TransmissionFailedText;
    case MeasurementOutcome::ReceptionFailed:
        return ReceptionFailedText;
    case MeasurementOutcome::Completed:
        break;
    }
    return nullptr;
}

std::string exceptionBoxText(const ServerFailure& failure)
{
    const auto step = failure.step();
    // Without a step there is no call to name, so the number alone is given.
    if (!step)
        return "Asynchronous socket error " + std::to_string(failure.code());
    // This case leaves out the error number, so it must come before the general form below.
    if (*step == platform::SocketCall::Socket)
        return "Can't create new socket";
    return "Windows socket error: " + platform::systemErrorText(failure.code()) + " (" +
           std::to_string(failure.code()) + "), on API '" + platform::nameOf(*step) + "'";
}

std::string notAnIntegerText(const std::string& text) { return "'" + text + "' is not a valid integer value"; }

std::string windowNotCreatedText(const std::string& window, const std::string& systemReason)
{
    std::string text = "Cannot create " + window;
    // With no reason the text ends at the window's name, as in "Cannot create the main window",
    // with no dangling colon.
    if (!systemReason.empty())
        text += ": " + systemReason;
    return text;
}
