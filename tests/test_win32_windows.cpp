// SPDX-License-Identifier: MIT
// The Win32 windows in this process under Wine, on the desktop of desktop-session.sh: what
// their boxes show whatever the system's code page (the tests run under 1251 and 1252), a
// failure that escapes a handler shown in the exception box instead of unwinding through
// the system, a window that cannot be made failing with the system's reason, and the window
// that was active before a box active again after it. The main window works over the fake
// serial port; a watcher on a thread of its own reads each box and presses OK.
#include "app/about_box_text.h"
#include "app/box_texts.h"
#include "base/exception.h"
#include "platform/failure.h"
#include "platform/win32/win32_event_loop.h"
#include "support/fake_serial_port.h"
#include "support/message_box_watcher.h"
#include "win32/about_box.h"
#include "win32/control_ids.h"
#include "win32/main_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::vector<int> OkButtonOnly = {IDOK};

class Win32WindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        SetForegroundWindow(window.handle());
        ASSERT_EQ(GetActiveWindow(), window.handle());
    }

    // A click on one of the main window's buttons or menu commands, handled at once.
    void Command(int id) { SendMessageA(window.handle(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    HINSTANCE instance = GetModuleHandleA(nullptr);
    FakeSerialPort serialPort;
    platform::Win32EventLoop eventLoop;
    MainWindow window{instance, serialPort, eventLoop};
};

// The tests run under the code page that ctest asks for.
TEST_F(Win32WindowsTest, TheSystemsCodePageIsTheOneAsked)
{
    const char* asked = std::getenv("KELVOMAT_CODE_PAGE");
    ASSERT_NE(asked, nullptr) << "KELVOMAT_CODE_PAGE is not set";
    EXPECT_EQ(GetACP(), static_cast<UINT>(std::stoul(asked)));
}

// A failure that escapes the About command's handler, of each kind, stops at the window
// procedure: the exception box shows its message (empty for a failure that is not the
// program's own), with the stop icon and one OK button, and the window lives on.
TEST_F(Win32WindowsTest, AFailureThatEscapesAHandlerIsShownInTheExceptionBox)
{
    struct Case {
        const char* kind;
        std::function<void()> fail;
        std::string text;
    };
    const Case cases[] = {
        {"the program's own", [] { throw Exception("Port 80 is in use", "port 80: bind: in use"); },
         "Port 80 is in use."},
        {"out_of_range", [] { throw std::out_of_range("vector::at"); }, ""},
        {"bad_alloc", [] { throw std::bad_alloc(); }, ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.kind);
        window.setAboutRequested(testCase.fail);
        MessageBoxWatcher watcher;
        Command(AboutCommandId);
        const auto box = watcher.Seen();
        ASSERT_TRUE(box.has_value()) << "no exception box";
        EXPECT_EQ(box->text, testCase.text);
        EXPECT_EQ(box->caption, "win32_window_tests");
        EXPECT_EQ(box->icon, "stop");
        EXPECT_EQ(box->buttonIds, OkButtonOnly);
        EXPECT_TRUE(IsWindow(window.handle()));
        EXPECT_TRUE(IsWindowEnabled(window.handle()));
        EXPECT_EQ(GetActiveWindow(), window.handle()) << "the main window is not active again";
    }
}

// The error box's Russian text reads as the Russian words whatever the system's code page.
TEST_F(Win32WindowsTest, TheErrorBoxShowsItsRussianTextInAnyCodePage)
{
    serialPort.openFails = true;
    MessageBoxWatcher watcher;
    Command(ConnectButtonId);
    const auto box = watcher.Seen();
    ASSERT_TRUE(box.has_value()) << "no error box";
    EXPECT_EQ(box->text, OpenFailedText);
    EXPECT_EQ(box->caption, "Error");
    EXPECT_EQ(box->icon, "none");
    EXPECT_EQ(box->buttonIds, OkButtonOnly);
    EXPECT_FALSE(box->owned);
    EXPECT_EQ(GetActiveWindow(), window.handle()) << "the main window is not active again";
}

// An owner that is no window: CreateWindowExA fails, and the failure is the program's own
// exception, with the system's reason in its message and the call in its cause.
TEST_F(Win32WindowsTest, AWindowThatCannotBeMadeFailsWithTheSystemsReason)
{
    const auto noWindow = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7FFF0000));
    try {
        AboutBox aboutBox(instance, noWindow);
        FAIL() << "the About box was made with an owner that is no window";
    } catch (const Exception& failure) {
        const std::string reason = platform::systemErrorText(ERROR_INVALID_WINDOW_HANDLE);
        EXPECT_EQ(std::string(failure.what()), "Cannot create the About box: " + reason);
        EXPECT_EQ(failure.cause(), "CreateWindowExA: the About box: " + reason);
    }
}

// Each control lies above whatever frame or panel surrounds it, so that it is painted on
// top: the topmost child at the middle of each control is the control itself.
TEST_F(Win32WindowsTest, EachControlLiesAboveTheFrameAroundIt)
{
    AboutBox aboutBox(instance, window.handle());
    const std::pair<HWND, int> controls[] = {
        {window.handle(), ConnectButtonId},       {window.handle(), DisconnectButtonId},
        {window.handle(), PortNameBoxId},         {window.handle(), ServerPortEditId},
        {window.handle(), StartButtonId},         {window.handle(), StopButtonId},
        {window.handle(), ReadingLabelId},        {aboutBox.handle(), AboutDescriptionLine1Id},
        {aboutBox.handle(), AboutGatewayLinkId},  {aboutBox.handle(), AboutSiteLinkId},
        {aboutBox.handle(), AboutVersionLabelId}, {aboutBox.handle(), IDOK},
    };
    for (const auto& [parent, id] : controls) {
        HWND control = GetDlgItem(parent, id);
        RECT place{};
        GetWindowRect(control, &place);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
        const POINT middle{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
        EXPECT_EQ(ChildWindowFromPointEx(parent, middle, CWP_ALL), control) << "control " << id;
    }
}

// The About box's labels read as their words whatever the system's code page.
TEST_F(Win32WindowsTest, AboutBoxLabelsReadAsTheirWordsInAnyCodePage)
{
    AboutBox aboutBox(instance, window.handle());
    const std::pair<int, const char*> labels[] = {
        {AboutDescriptionLine1Id, AboutDescriptionLine1}, {AboutDescriptionLine2Id, AboutDescriptionLine2},
        {AboutGatewayLinkId, AboutGatewayLinkText},       {AboutSiteLinkId, SiteAddress},
        {AboutVersionLabelId, AboutVersionText},
    };
    for (const auto& [id, text] : labels)
        EXPECT_EQ(WindowTextUtf8(GetDlgItem(aboutBox.handle(), id)), text);
}

}  // namespace
