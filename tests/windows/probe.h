// SPDX-License-Identifier: MIT
#pragma once
// What the driver asks of kelvomat-test-probe.dll, which its hook loads into the program:
// the probe answers on the program's own thread, where the program's fonts can be read.
// The answers pass through a shared memory block named ProbeMemoryName.
#include <windows.h>

inline constexpr char ProbeMessageName[] = "KelvomatTestProbe";
inline constexpr char ProbeMemoryName[] = "KelvomatTestProbeMemory";
inline constexpr char ProbeHookName[] = "probeHook";

// The wParam of the probe message, sent to the window concerned.
enum ProbeRequest : WPARAM {
    // The font of the window and the size of its text in that font: into ProbeMemory.
    DescribeFont = 1,
    // Sets the user's decimal separator to the character in lParam from inside the program,
    // where Wine keeps its own copy of the regional settings.
    SetDecimalSeparator = 2,
};

struct ProbeMemory {
    BOOL answered;
    LOGFONTA font;
    SIZE textExtent;
};
