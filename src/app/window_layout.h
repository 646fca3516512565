// SPDX-License-Identifier: MIT
#pragma once
// The program's two windows as the user sees them, the same in every front end: each
// control's kind, what it lies on, its place there, its size and its text. Both front ends
// build their windows from these tables. Places and sizes are in pixels: the windows keep
// their pixel sizes on every system, and a system that scales the desktop scales them whole.
#include "about_box_text.h"

#include <cstddef>
#include <cstdlib>

struct Place {
    int left;
    int top;
    int width;   // 0 for a label: it is as wide as its text in its font
    int height;  // 0 for a label: as high as its text
};

enum class ControlKind {
    RaisedPanel,        // an area raised by a one-pixel bevel, that other controls lie on
    EtchedPanel,        // an area inside a lowered one-pixel bevel around a raised one
    GroupBox,           // a frame with its title around the control it holds
    PushButton,         // Enter presses it while it has the focus
    DefaultPushButton,  // Enter presses it wherever the focus is in its window
    PortNameBox,        // a port's name, typed or chosen from a list that drops down
    LineEdit,
    Label,
    LinkLabel,  // a label that opens an address in the browser when clicked
};

// The kinds of control that take the keyboard's focus, and that Tab visits.
constexpr bool takesFocus(ControlKind kind)
{
    return kind == ControlKind::PushButton || kind == ControlKind::DefaultPushButton ||
           kind == ControlKind::PortNameBox || kind == ControlKind::LineEdit;
}

// Where a control's left edge lies: where its place says, or in the middle of what it lies
// on, whatever width its text gives it (a text that is a build setting).
enum class Alignment { AsPlaced, Centred };

template <class Part>
struct ControlLayout {
    Part part;
    Part liesOn;  // Part::ClientArea: straight on the window's client area
    ControlKind kind;
    const char* name;  // the name tests and tools find the control by
    const char* text;  // UTF-8
    Place place;       // on what it lies on
    Alignment alignment = Alignment::AsPlaced;
};

// The font of both windows, and of the reading, by the height of their letters in pixels.
inline constexpr int WindowFontPixelHeight = 11;
inline constexpr int ReadingFontPixelHeight = 24;

// The main window: the port name with Connect and Disconnect, the server port with Start and
// Stop, and the reading beneath them, on three panels one above the other.
enum class MainWindowPart {
    ClientArea,
    PortPanel,
    PortNameGroup,
    ServerPanel,
    ServerPortGroup,
    ReadingPanel,
    ConnectButton,
    DisconnectButton,
    PortNameBox,
    ServerPortEdit,
    StartButton,
    StopButton,
    ReadingLabel,
};

inline constexpr const char* MainWindowCaption = "Kelvomat";
inline constexpr int MainWindowClientWidth = 249;
inline constexpr int MainWindowClientHeight = 137;
// The server-port box takes no more characters than this.
inline constexpr int ServerPortMaxLength = 255;

// What lies on something comes after it; the controls that take the focus come in the order
// in which Tab visits them.
inline constexpr ControlLayout<MainWindowPart> MainWindowLayout[] = {
    {MainWindowPart::PortPanel,
     MainWindowPart::ClientArea,
     ControlKind::RaisedPanel,
     "portPanel",
     "",
     {0, 0, MainWindowClientWidth, 51}},
    {MainWindowPart::PortNameGroup,
     MainWindowPart::PortPanel,
     ControlKind::GroupBox,
     "portNameGroup",
     " Port Name ",
     {8, 2, 89, 45}},
    {MainWindowPart::ServerPanel,
     MainWindowPart::ClientArea,
     ControlKind::RaisedPanel,
     "serverPanel",
     "",
     {0, 51, MainWindowClientWidth, 51}},
    {MainWindowPart::ServerPortGroup,
     MainWindowPart::ServerPanel,
     ControlKind::GroupBox,
     "serverPortGroup",
     " Server Port",
     {8, 2, 89, 45}},
    {MainWindowPart::ReadingPanel,
     MainWindowPart::ClientArea,
     ControlKind::RaisedPanel,
     "readingPanel",
     "",
     {0, 102, MainWindowClientWidth, 35}},
    {MainWindowPart::ConnectButton,
     MainWindowPart::PortPanel,
     ControlKind::PushButton,
     "connectButton",
     "Connect",
     {104, 16, 65, 25}},
    {MainWindowPart::DisconnectButton,
     MainWindowPart::PortPanel,
     ControlKind::PushButton,
     "disconnectButton",
     "Disconnect",
     {168, 16, 73, 25}},
    {MainWindowPart::PortNameBox,
     MainWindowPart::PortNameGroup,
     ControlKind::PortNameBox,
     "portNameBox",
     "",
     {8, 16, 73, 21}},
    {MainWindowPart::ServerPortEdit,
     MainWindowPart::ServerPortGroup,
     ControlKind::LineEdit,
     "serverPortEdit",
     "80",
     {8, 16, 73, 21}},
    {MainWindowPart::StartButton,
     MainWindowPart::ServerPanel,
     ControlKind::PushButton,
     "startButton",
     "Start",
     {104, 16, 65, 25}},
    {MainWindowPart::StopButton,
     MainWindowPart::ServerPanel,
     ControlKind::PushButton,
     "stopButton",
     "Stop",
     {168, 16, 73, 25}},
    {MainWindowPart::ReadingLabel, MainWindowPart::ReadingPanel, ControlKind::Label, "readingLabel", "", {80, 1, 0, 0}},
};

// The About box: one sentence over three lines, the last of them the link to the gateway's
// page, the maker's site and the version on a panel, and OK beneath it.
enum class AboutBoxPart {
    ClientArea,
    Panel,
    DescriptionLine1,
    DescriptionLine2,
    GatewayLink,
    SiteLink,
    VersionLabel,
    OkButton,
};

inline constexpr int AboutBoxClientWidth = 289;
inline constexpr int AboutBoxClientHeight = 213;

inline constexpr ControlLayout<AboutBoxPart> AboutBoxLayout[] = {
    {AboutBoxPart::Panel, AboutBoxPart::ClientArea, ControlKind::EtchedPanel, "panel", "", {8, 8, 273, 161}},
    {AboutBoxPart::DescriptionLine1,
     AboutBoxPart::Panel,
     ControlKind::Label,
     "descriptionLine1",
     AboutDescriptionLine1,
     {8, 8, 0, 0}},
    {AboutBoxPart::DescriptionLine2,
     AboutBoxPart::Panel,
     ControlKind::Label,
     "descriptionLine2",
     AboutDescriptionLine2,
     {40, 24, 0, 0}},
    {AboutBoxPart::GatewayLink,
     AboutBoxPart::Panel,
     ControlKind::LinkLabel,
     "gatewayLink",
     AboutGatewayLinkText,
     {72, 40, 0, 0}},
    {AboutBoxPart::SiteLink,
     AboutBoxPart::Panel,
     ControlKind::LinkLabel,
     "siteLink",
     SiteAddress,
     {0, 88, 0, 0},
     Alignment::Centred},
    {AboutBoxPart::VersionLabel,
     AboutBoxPart::Panel,
     ControlKind::Label,
     "versionLabel",
     AboutVersionText,
     {104, 112, 0, 0}},
    {AboutBoxPart::OkButton,
     AboutBoxPart::ClientArea,
     ControlKind::DefaultPushButton,
     "okButton",
     "OK",
     {105, 180, 75, 25}},
};

// The layout of one part of the window; every part the window has is in its table.
template <class Part, std::size_t Count>
constexpr const ControlLayout<Part>& layoutOf(const ControlLayout<Part> (&layout)[Count], Part part)
{
    for (const auto& control : layout)
        if (control.part == part)
            return control;
    std::abort();  // asked for the client area, which is the window itself
}

// The part's place on the window's client area, for a front end whose controls all lie on
// the window itself: its place moved by those of everything it lies on.
template <class Part, std::size_t Count>
constexpr Place placeOnClientArea(const ControlLayout<Part> (&layout)[Count], Part part)
{
    Place place = layoutOf(layout, part).place;
    for (Part under = layoutOf(layout, part).liesOn; under != Part::ClientArea;
         under = layoutOf(layout, under).liesOn) {
        place.left += layoutOf(layout, under).place.left;
        place.top += layoutOf(layout, under).place.top;
    }
    return place;
}
