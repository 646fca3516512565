// SPDX-License-Identifier: MIT
// The windows' layout tables, which both front ends build from: every part once, each
// after what it lies on and inside it, the tab order, and the places on the client area
// that a front end without nested controls puts them at.
#include "app/window_layout.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Takes the table as an array reference, so that Part and Count are deduced and one check serves
// both windows. It walks the entries in table order, keeping the set of parts met so far.
template <class Part, std::size_t Count>
void expectEachPartOnceAndAfterWhatItLiesOn(const ControlLayout<Part> (&layout)[Count])
{
    // No entry has to make the client area: it counts as there from the start, and an entry for it
    // would be reported as a second one.
    std::set<Part> made{Part::ClientArea};
    for (const auto& control : layout) {
        // Looked up before the part itself is inserted, so a control that lies on itself fails
        // too.
        EXPECT_TRUE(made.contains(control.liesOn)) << control.name << " comes before what it lies on";
        EXPECT_TRUE(made.insert(control.part).second) << control.name << " is in the table twice";
    }
}

// A place is relative to what the control lies on, so only the width and height of that area
// matter here, not its own left and top.
template <class Part, std::size_t Count>
void expectEachControlInsideWhatItLiesOn(const ControlLayout<Part> (&layout)[Count], int clientWidth, int clientHeight)
{
    for (const auto& control : layout) {
        // The client area's size comes from the arguments, and layoutOf is asked only about other
        // parts.
        const Place area = control.liesOn == Part::ClientArea ? Place{0, 0, clientWidth, clientHeight}
                                                              : layoutOf(layout, control.liesOn).place;
        const Place& place = control.place;
        EXPECT_GE(place.left, 0) << control.name;
        EXPECT_GE(place.top, 0) << control.name;
        // Ending exactly at the edge is allowed; for a place of width and height 0 only the corner
        // is checked.
        EXPECT_LE(place.left + place.width, area.width) << control.name;
        EXPECT_LE(place.top + place.height, area.height) << control.name;
    }
}

TEST(WindowLayout, EachPartComesOnceAfterWhatItLiesOnAndInsideIt)
{
    expectEachPartOnceAndAfterWhatItLiesOn(MainWindowLayout);
    expectEachPartOnceAndAfterWhatItLiesOn(AboutBoxLayout);
    expectEachControlInsideWhatItLiesOn(MainWindowLayout, MainWindowClientWidth, MainWindowClientHeight);
    expectEachControlInsideWhatItLiesOn(AboutBoxLayout, AboutBoxClientWidth, AboutBoxClientHeight);
}

// The order of the table is the tab order, so moving an entry that takes the focus changes what
// Tab does and fails here, as does adding or dropping one.
TEST(WindowLayout, TabVisitsTheMainWindowsControlsInTheOrderOfTheForm)
{
    std::vector<std::string> tabOrder;
    for (const auto& control : MainWindowLayout)
        if (takesFocus(control.kind))
            tabOrder.emplace_back(control.name);
    EXPECT_EQ(tabOrder, (std::vector<std::string>{"connectButton", "disconnectButton", "portNameBox", "serverPortEdit",
                                                  "startButton", "stopButton"}));
}

// For example, a port name box lying on the group at 8, 2 needs the place 8, 16 in the table to
// come out at 16, 18.
TEST(WindowLayout, PlacesOnTheClientAreaAddUpWhatEachControlLiesOn)
{
    const struct {
        const char* name;
        Place place;
        Place expected;
    } cases[] = {
        {"port panel", placeOnClientArea(MainWindowLayout, MainWindowPart::PortPanel), {0, 0, 249, 51}},
        {"Connect", placeOnClientArea(MainWindowLayout, MainWindowPart::ConnectButton), {104, 16, 65, 25}},
        {"port name group", placeOnClientArea(MainWindowLayout, MainWindowPart::PortNameGroup), {8, 2, 89, 45}},
        {"port name", placeOnClientArea(MainWindowLayout, MainWindowPart::PortNameBox), {16, 18, 73, 21}},
        {"server port", placeOnClientArea(MainWindowLayout, MainWindowPart::ServerPortEdit), {16, 69, 73, 21}},
        {"Stop", placeOnClientArea(MainWindowLayout, MainWindowPart::StopButton), {168, 67, 73, 25}},
        {"reading", placeOnClientArea(MainWindowLayout, MainWindowPart::ReadingLabel), {80, 103, 0, 0}},
        {"description", placeOnClientArea(AboutBoxLayout, AboutBoxPart::DescriptionLine2), {48, 32, 0, 0}},
        {"version", placeOnClientArea(AboutBoxLayout, AboutBoxPart::VersionLabel), {112, 120, 0, 0}},
        {"OK", placeOnClientArea(AboutBoxLayout, AboutBoxPart::OkButton), {105, 180, 75, 25}},
    };
    for (const auto& c : cases) {
        // Compared field by field, so that a failure shows which number of which control is off.
        EXPECT_EQ(c.place.left, c.expected.left) << c.name;
        EXPECT_EQ(c.place.top, c.expected.top) << c.name;
        EXPECT_EQ(c.place.width, c.expected.width) << c.name;
        EXPECT_EQ(c.place.height, c.expected.height) << c.name;
    }
}

}  // namespace
