// SPDX-License-Identifier: MIT
#pragma once
// The outcome of one measurement cycle and the two temperature bytes it read.
#include <chrono>
#include <cstdint>

// The sensor converts in at most 750 ms; a gateway that has not reported the end of the
// conversion after this long never will.
inline constexpr std::chrono::milliseconds ConversionWaitLimit{2000};

enum class MeasurementOutcome { Completed, TransmissionFailed, ReceptionFailed };

struct Measurement {
    MeasurementOutcome outcome = MeasurementOutcome::Completed;
    std::uint8_t tempLsb = 0;  // scratchpad byte 0, the temperature's low byte
    std::uint8_t tempMsb = 0;  // scratchpad byte 1, its high byte
};
