// SPDX-License-Identifier: MIT
#pragma once
// What the driver asks of kelvomat-test-probe.dll, which its hook loads into the program:
// the probe answers on the program's own thread, where the program's fonts, icons and
// regional settings can be read. The answers pass through a shared memory block named
// ProbeMemoryName.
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
    // Which of the system's icons the window, a message box's icon, shows: into iconName.
    DescribeIcon = 3,
    // The program's ANSI code page: into codePage.
    DescribeCodePage = 4,
    // Paints the window and all its children afresh, at once.
    Repaint = 5,
    // Holds the program's process, once it ends, until the driver lets it go (or for 20 s):
    // what the program did before its end can then be seen while it still runs.
    HoldAtExit = 6,
};

struct ProbeMemory {
    BOOL answered;
    LOGFONTA font;
    SIZE textExtent;  // of the window's text in its font, by GetTextExtentPoint32W
    LONG drawnWidth;  // how far the text's letters reach when drawn in that font
    char iconName[16];
    UINT codePage;
    DWORD holdProcessId;  // the process to hold at its end, 0 for none
    BOOL held;            // it is being held
    BOOL released;        // the driver lets it go
};
