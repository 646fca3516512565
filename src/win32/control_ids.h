// SPDX-License-Identifier: MIT
#pragma once
// The identifiers of the main window's controls and menu commands, and of the About box's:
// the window procedures tell them apart by these, and so does the test driver.
#include "app/window_layout.h"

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

// The identifier of each of the main window's controls; the panels are no windows of
// their own and have none.
constexpr int controlIdOf(MainWindowPart part)
{
    switch (part) {
    case MainWindowPart::ConnectButton:
        return ConnectButtonId;
    case MainWindowPart::DisconnectButton:
        return DisconnectButtonId;
    case MainWindowPart::PortNameBox:
        return PortNameBoxId;
    case MainWindowPart::ServerPortEdit:
        return ServerPortEditId;
    case MainWindowPart::StartButton:
        return StartButtonId;
    case MainWindowPart::StopButton:
        return StopButtonId;
    case MainWindowPart::ReadingLabel:
        return ReadingLabelId;
    case MainWindowPart::PortNameGroup:
        return PortNameGroupId;
    case MainWindowPart::ServerPortGroup:
        return ServerPortGroupId;
    case MainWindowPart::ClientArea:
    case MainWindowPart::PortPanel:
    case MainWindowPart::ServerPanel:
    case MainWindowPart::ReadingPanel:
        break;
    }
    return 0;
}

constexpr int controlIdOf(AboutBoxPart part)
{
    switch (part) {
    case AboutBoxPart::DescriptionLine1:
        return AboutDescriptionLine1Id;
    case AboutBoxPart::DescriptionLine2:
        return AboutDescriptionLine2Id;
    case AboutBoxPart::GatewayLink:
        return AboutGatewayLinkId;
    case AboutBoxPart::SiteLink:
        return AboutSiteLinkId;
    case AboutBoxPart::VersionLabel:
        return AboutVersionLabelId;
    case AboutBoxPart::OkButton:
        return AboutOkButtonId;
    case AboutBoxPart::ClientArea:
    case AboutBoxPart::Panel:
        break;
    }
    return 0;
}

// The window classes, by which the driver finds the windows.
inline constexpr char MainWindowClassName[] = "KelvomatMainWindow";
inline constexpr char AboutBoxClassName[] = "KelvomatAboutBox";
