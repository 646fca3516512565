// SPDX-License-Identifier: MIT
#pragma once
// The identifiers of the main window's controls and menu commands, and of the About box's:
// the window procedures tell them apart by these, and so does the test driver.
enum ControlId : int {
    ConnectButtonId = 101,
    DisconnectButtonId,
    PortNameBoxId,
    ServerPortEditId,
    StartButtonId,
    StopButtonId,
    ReadingLabelId,
    PortNameGroupId,
    ServerPortGroupId,

    ExitCommandId = 201,
    AboutCommandId,

    AboutOkButtonId = 1,  // IDOK: Enter presses it
    AboutDescriptionLine1Id = 301,
    AboutDescriptionLine2Id,
    AboutGatewayLinkId,
    AboutSiteLinkId,
    AboutVersionLabelId,
};

// The window classes, by which the driver finds the windows.
inline constexpr char MainWindowClassName[] = "KelvomatMainWindow";
inline constexpr char AboutBoxClassName[] = "KelvomatAboutBox";
