// SPDX-License-Identifier: MIT
// kelvomat.exe end to end under Wine, as a user meets it: the program on a virtual X display
// in a prefix of its own with a Russian locale (code page 1251, and 1252 where a test says
// so), the gateway simulator behind COM5, real keys through the X server, the windows read
// from inside the prefix by kelvomat-test-driver.exe, and the status server asked from Linux
// with the same table of requests as the Linux build.
// tests/windows/end_to_end.cmake runs each test on the desktop of desktop-session.sh.
#include "support/http_exchanges.h"
#include "support/sim_process.h"
#include "support/test_client.h"
#include "support/wine_desktop.h"
#include "win32/control_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <tuple>
#include <utility>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const std::string MainWindow = "main";
const std::string AboutBox = "about";
const std::string GatewayPort = "COM5";
const std::string MissingPort = "COM9";
// The simulator's 21.5 °C as the Russian locale writes it.
const std::string Reading = "21,5000";
const std::string NoData = "No Data";
// A message box's OK button, IDOK: its text is in the user's language.
constexpr int OkButtonId = 1;
// RUSSIAN_CHARSET, the character set a font for Russian texts asks for.
constexpr int RussianCharset = 204;

// What Linux curl prints for the address: the body, as curl takes it from the answer.
std::string Curl(const std::string& url)
{
    std::string output;
    FILE* pipe = popen(("curl -s --max-time 10 '" + url + "'").c_str(), "r");
    char buffer[4096];
    for (std::size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, count);
    pclose(pipe);
    return output;
}

// Wine's browser launcher hands on an address in its canonical form, in which an address
// without a path ends in "/".
std::string AsWineHandsItOn(std::string address)
{
    const auto host = address.find("://") + 3;
    if (address.find('/', host) == std::string::npos)
        address += '/';
    return address;
}

// The processes other than `except` that have the file open, by their descriptors.
std::vector<pid_t> ProcessesWithOpen(const std::string& path, pid_t except)
{
    std::vector<pid_t> holders;
    for (const auto& process : std::filesystem::directory_iterator("/proc")) {
        const std::string name = process.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == except)
            continue;
        std::error_code error;
        for (const auto& descriptor : std::filesystem::directory_iterator(process.path() / "fd", error)) {
            std::error_code unreadable;
            if (std::filesystem::read_symlink(descriptor.path(), unreadable) == path) {
                holders.push_back(std::stoi(name));
                break;
            }
        }
    }
    return holders;
}

// Where each measurement cycle begins: the bus reset followed by SKIP ROM and CONVERT T.
std::vector<std::size_t> CycleStarts(const std::vector<TimedByte>& events)
{
    static const unsigned Opening[] = {0x60, 0x61, 0xCC, 0x61, 0x44};
    std::vector<std::size_t> fromProgram;
    for (std::size_t at = 0; at < events.size(); ++at)
        if (events[at].fromProgram)
            fromProgram.push_back(at);
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i + std::size(Opening) <= fromProgram.size(); ++i) {
        bool opens = true;
        for (std::size_t k = 0; k < std::size(Opening); ++k)
            opens = opens && events[fromProgram[i + k]].byte == Opening[k];
        if (opens)
            starts.push_back(fromProgram[i]);
    }
    return starts;
}

class Win32EndToEnd : public ::testing::Test {
protected:
    // programEnvironment: NAME=VALUE words for the program's environment.
    explicit Win32EndToEnd(const std::vector<std::string>& programEnvironment = {})
        : program(WineDesktop::Setting("KELVOMAT_EXE"), programEnvironment)
    {
    }

    static void SetUpTestSuite() { WineDesktop::Enter(); }

    // Keys go where the X server's focus is: to the program once its window is in front.
    void SetUp() override
    {
        driver.Attach();
        ASSERT_TRUE(Eventually([this] { return driver.Window(MainWindow).Flag("foreground"); }));
    }

    Fields Control(int id) { return driver.Control(MainWindow, id); }
    std::string Text(int id) { return Control(id).Text("text"); }
    bool Enabled(int id) { return Control(id).Flag("enabled"); }
    bool LabelShows(const std::string& text) { return Text(ReadingLabelId) == text; }

    // Keys alone: Tab to the port name, the name typed over the selected text, back to
    // Connect and Return, which presses the focused button.
    void ConnectByKeys(const std::string& port)
    {
        TabTo(PortNameBoxId);
        TypeText(port);
        PressTab("shift+Tab");
        ASSERT_EQ(driver.Focus(), std::make_pair(MainWindow, int(ConnectButtonId)));
        PressKeys({"Return"});
    }

    // Tab (or shift+Tab), once the program has moved the focus: the key reaches it through
    // the X server a moment after xdotool has sent it, later on a busy machine.
    void PressTab(const std::string& key = "Tab")
    {
        const auto before = driver.Focus();
        PressKeys({key});
        Eventually([&] { return driver.Focus() != before; }, 3s);
    }

    void TabTo(int id)
    {
        for (int presses = 0; presses < 8 && driver.Focus().second != id; ++presses)
            PressTab();
        ASSERT_EQ(driver.Focus(), std::make_pair(MainWindow, id));
    }

    void ConnectAndWaitForTheReading()
    {
        driver.Type(MainWindow, PortNameBoxId, GatewayPort);
        driver.Click(MainWindow, ConnectButtonId);
        ASSERT_TRUE(Eventually([this] { return LabelShows(Reading); })) << Text(ReadingLabelId);
    }

    // Start on a free port; the controls as the server-started state has them.
    void StartServer()
    {
        serverPort = FreePort();
        driver.Type(MainWindow, ServerPortEditId, std::to_string(serverPort));
        driver.Click(MainWindow, StartButtonId);
        ASSERT_TRUE(Eventually([this] { return TestClient().Connect(serverPort); }));
    }

    // A label as wide as its text in its own font, and no wider than the letters reach.
    static void ExpectWideEnoughForItsText(const Fields& label)
    {
        EXPECT_GE(label.Number("width"), label.Number("drawnwidth")) << "its last letter is cut";
        EXPECT_LE(label.Number("width"), std::max(label.Number("textwidth"), label.Number("drawnwidth")));
        EXPECT_EQ(label.Number("height"), label.Number("textheight"));
    }

    // What the screen shows of the reading label, once it has stayed the same for a moment.
    std::string SettledLabelPixels()
    {
        std::string last;
        std::string now = driver.Pixels(MainWindow, ReadingLabelId).Word("digest");
        for (int looks = 0; looks < 50 && now != last; ++looks) {
            std::this_thread::sleep_for(100ms);
            last = std::exchange(now, driver.Pixels(MainWindow, ReadingLabelId).Word("digest"));
        }
        return now;
    }

    // The label's place on the screen shows what a fresh paint of the whole window shows.
    void ExpectTheLabelAsAFreshPaintShowsIt()
    {
        const std::string shown = SettledLabelPixels();
        driver.Repaint(MainWindow);
        EXPECT_EQ(shown, SettledLabelPixels()) << "the reading label was not repainted whole";
        EXPECT_GT(driver.Pixels(MainWindow, ReadingLabelId).Number("dark"), 0) << "no text in the label";
    }

    // The main window is active, as its caption shows, and takes keys: Alt+H A opens About.
    void ExpectTheMainWindowActiveAndTakingKeys()
    {
        EXPECT_TRUE(Eventually([this] { return driver.Window(MainWindow).Flag("active"); }))
            << "the main window is not active";
        PressKeys({"alt+h", "a"});
        EXPECT_TRUE(Eventually([this] { return driver.Window(AboutBox).Flag("visible"); })) << "Alt+H A was ignored";
        PressKeys({"Return"});
        EXPECT_TRUE(Eventually([this] { return !driver.Window(AboutBox).Flag("visible"); }));
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(serverPort) + path; }

    // The open message box, once there is one.
    Fields WaitForBox()
    {
        if (!Eventually([this] { return driver.OpenBoxes() == 1; }))
            throw std::runtime_error("no message box opened");
        return driver.Box(0);
    }

    static std::string FreshRecord()
    {
        const std::string path = WineDesktop::SessionDirectory() + "/gateway-" + std::to_string(getpid()) + ".record";
        std::filesystem::remove(path);
        return path;
    }

    const std::string recordPath = FreshRecord();
    SimProcess gateway{{"--temp", "21.5", "--conversion-ms", "100", "--timed-record", recordPath}};
    ComPortMapping gatewayPort{GatewayPort, gateway.SlavePath()};
    TestDriver driver;
    WineProgram program;
    std::uint16_t serverPort = 0;
};

// The table's places are in the window's client area: the panels' and group boxes' offsets
// added, the reading label one pixel below the top of its panel.
TEST_F(Win32EndToEnd, MainWindowIsLaidOutAsTheUserSeesIt)
{
    const Fields window = driver.Window(MainWindow);
    EXPECT_EQ(window.Text("caption"), "Kelvomat");
    EXPECT_EQ(window.Number("clientwidth"), 249);
    EXPECT_EQ(window.Number("clientheight"), 137);
    EXPECT_TRUE(window.Flag("sysmenu"));
    struct Expected {
        int id;
        const char* kind;
        std::string text;
        int left, top, width, height;
        bool enabled;
    };
    const Expected controls[] = {
        {ConnectButtonId, "Button", "Connect", 104, 16, 65, 25, true},
        {DisconnectButtonId, "Button", "Disconnect", 168, 16, 73, 25, false},
        {PortNameGroupId, "Button", " Port Name ", 8, 2, 89, 45, true},
        {PortNameBoxId, "ComboBox", "COM1", 16, 18, 73, 21, true},
        {ServerPortGroupId, "Button", " Server Port", 8, 53, 89, 45, true},
        {ServerPortEditId, "Edit", "80", 16, 69, 73, 21, true},
        {StartButtonId, "Button", "Start", 104, 67, 65, 25, true},
        {StopButtonId, "Button", "Stop", 168, 67, 73, 25, false},
    };
    for (const auto& expected : controls) {
        SCOPED_TRACE(expected.text);
        const Fields control = Control(expected.id);
        EXPECT_EQ(control.Word("class"), expected.kind);
        EXPECT_EQ(control.Text("text"), expected.text);
        EXPECT_EQ(control.Number("left"), expected.left);
        EXPECT_EQ(control.Number("top"), expected.top);
        EXPECT_EQ(control.Number("width"), expected.width);
        EXPECT_EQ(control.Number("height"), expected.height);
        EXPECT_EQ(control.Flag("enabled"), expected.enabled);
        EXPECT_TRUE(control.Flag("visible"));
        EXPECT_EQ(control.Text("font"), "MS Sans Serif");
        EXPECT_EQ(control.Number("fontheight"), -11);
    }
    EXPECT_FALSE(Control(ServerPortEditId).Flag("readonly"));
    const Fields label = Control(ReadingLabelId);
    EXPECT_EQ(label.Text("text"), NoData);
    EXPECT_EQ(label.Number("left"), 80);
    EXPECT_EQ(label.Number("top"), 103);
    EXPECT_EQ(label.Text("font"), "MS Sans Serif");
    EXPECT_EQ(label.Number("fontheight"), -24);
    ExpectWideEnoughForItsText(label);
    EXPECT_FALSE(driver.Window(AboutBox).Flag("visible"));
}

// Connect, the first control in tab order, has the focus from the start: keys reach the
// controls at once, and Tab Tab, past the disabled Disconnect, reaches the server port.
TEST_F(Win32EndToEnd, ConnectHasTheFocusFromTheStart)
{
    EXPECT_EQ(driver.Focus(), std::make_pair(MainWindow, int(ConnectButtonId)));
    PressTab();
    PressTab();
    EXPECT_EQ(driver.Focus(), std::make_pair(MainWindow, int(ServerPortEditId)));
}

// Disabled controls are passed over; the cycle follows the state of the controls.
TEST_F(Win32EndToEnd, TabVisitsTheEnabledControlsInTabOrder)
{
    const auto expectCycle = [this](const std::vector<int>& cycle) {
        PressTab();
        auto at = std::find(cycle.begin(), cycle.end(), driver.Focus().second);
        ASSERT_NE(at, cycle.end()) << "Tab went to " << driver.Focus().first << " " << driver.Focus().second;
        for (std::size_t step = 1; step <= cycle.size(); ++step) {
            PressTab();
            const int expected = cycle[(static_cast<std::size_t>(at - cycle.begin()) + step) % cycle.size()];
            EXPECT_EQ(driver.Focus(), std::make_pair(MainWindow, expected)) << "Tab " << step;
        }
    };
    {
        SCOPED_TRACE("at start");
        expectCycle({ConnectButtonId, PortNameBoxId, ServerPortEditId, StartButtonId});
    }
    StartServer();
    ConnectAndWaitForTheReading();
    {
        SCOPED_TRACE("connected, server started");
        expectCycle({DisconnectButtonId, PortNameBoxId, ServerPortEditId, StopButtonId});
    }
}

TEST_F(Win32EndToEnd, KeysConnectAndTheLabelShowsTheReadingWithTheDecimalComma)
{
    ConnectByKeys(GatewayPort);
    ASSERT_TRUE(Eventually([this] { return LabelShows(Reading); })) << Text(ReadingLabelId);
    EXPECT_FALSE(Enabled(ConnectButtonId));
    EXPECT_TRUE(Enabled(DisconnectButtonId));
    const Fields label = Control(ReadingLabelId);
    EXPECT_EQ(label.Number("left"), 80);
    ExpectWideEnoughForItsText(label);
    ExpectTheLabelAsAFreshPaintShowsIt();
}

// The label, narrower or wider than before, shows its whole new text as a fresh paint does.
TEST_F(Win32EndToEnd, AfterDisconnectTheLabelIsPaintedWhole)
{
    ConnectAndWaitForTheReading();
    driver.Click(MainWindow, DisconnectButtonId);
    ASSERT_TRUE(Eventually([this] { return LabelShows(NoData); })) << Text(ReadingLabelId);
    ExpectTheLabelAsAFreshPaintShowsIt();
    ExpectWideEnoughForItsText(Control(ReadingLabelId));
}

TEST_F(Win32EndToEnd, OneKeyInThePortNameWhileConnectedDisconnects)
{
    ConnectAndWaitForTheReading();
    TabTo(PortNameBoxId);
    PressKeys({"End", "6"});
    EXPECT_TRUE(Eventually([this] { return LabelShows(NoData); })) << Text(ReadingLabelId);
    EXPECT_TRUE(Enabled(ConnectButtonId));
    EXPECT_FALSE(Enabled(DisconnectButtonId));
    EXPECT_EQ(Text(PortNameBoxId), GatewayPort + "6");
    ExpectTheLabelAsAFreshPaintShowsIt();
}

TEST_F(Win32EndToEnd, ServerAnswersByteForByteAsTheLinuxBuildDoes)
{
    StartServer();
    EXPECT_FALSE(Enabled(StartButtonId));
    EXPECT_TRUE(Enabled(StopButtonId));
    EXPECT_TRUE(Control(ServerPortEditId).Flag("readonly"));
    TabTo(ServerPortEditId);
    TypeText("9");
    EXPECT_EQ(Text(ServerPortEditId), std::to_string(serverPort)) << "a read-only field took a key";

    for (const std::string& reading : {NoData, Reading}) {
        if (reading == Reading)
            ConnectAndWaitForTheReading();
        for (const auto& exchange : HttpExchanges) {
            SCOPED_TRACE(reading + ": " + exchange.request);
            const auto reply = Exchange(serverPort, exchange.request);
            EXPECT_EQ(reply.bytes, AnswerBytes(exchange.answer, reading));
            EXPECT_EQ(reply.end, TestClient::End::Closed);
        }
        EXPECT_EQ(Curl(Url("/?Themperature")), reading);
    }
    const std::string page(StatusPage);
    EXPECT_EQ(Curl(Url("/")), page.substr(page.find("\r\n\r\n") + 4));
}

TEST_F(Win32EndToEnd, StartWithAPortTextThatIsNoNumberShowsTheExceptionBox)
{
    driver.Type(MainWindow, ServerPortEditId, "8x");
    driver.Click(MainWindow, StartButtonId);
    const Fields box = WaitForBox();
    // The program file's name: kelvomat.exe, its first letter as it stands.
    EXPECT_EQ(box.Text("caption"), "kelvomat");
    EXPECT_EQ(box.Text("text"), "'8x' is not a valid integer value.");
    EXPECT_EQ(box.Word("icon"), "stop");
    EXPECT_EQ(box.Word("buttons"), std::to_string(OkButtonId)) << "one OK button";
    EXPECT_FALSE(box.Flag("mainenabled"));
    EXPECT_FALSE(Enabled(StartButtonId));
    EXPECT_TRUE(Enabled(StopButtonId));
    EXPECT_TRUE(Control(ServerPortEditId).Flag("readonly"));

    PressKeys({"Return"});
    ASSERT_TRUE(Eventually([this] { return driver.OpenBoxes() == 0; }));
    EXPECT_TRUE(driver.Window(MainWindow).Flag("enabled"));
    ExpectTheMainWindowActiveAndTakingKeys();
    driver.Click(MainWindow, StopButtonId);
    ASSERT_TRUE(Eventually([this] { return Enabled(StartButtonId); }));
    EXPECT_FALSE(Control(ServerPortEditId).Flag("readonly"));
    StartServer();
    EXPECT_EQ(Exchange(serverPort, ReadingRequest).bytes, ReadingHead + NoData);
}

// The Russian texts read as the Russian words whatever the system's code page: 1251, as on
// Russian Windows, and 1252, as on a Windows whose language for programs without Unicode is
// English. LC_CTYPE gives Wine the code page; the user's locale, which the prefix's regional
// settings follow for every program in it, stays Russian.
struct CodePage {
    int number;
    std::vector<std::string> programEnvironment;
};

class Win32EndToEndInEachCodePage : public Win32EndToEnd, public ::testing::WithParamInterface<CodePage> {
protected:
    Win32EndToEndInEachCodePage() : Win32EndToEnd(GetParam().programEnvironment) {}

    void SetUp() override
    {
        Win32EndToEnd::SetUp();
        ASSERT_EQ(driver.CodePage(), GetParam().number);
    }
};

INSTANTIATE_TEST_SUITE_P(CodePages, Win32EndToEndInEachCodePage,
                         ::testing::Values(CodePage{1251, {}}, CodePage{1252, {"LC_ALL=", "LC_CTYPE=C.UTF-8"}}),
                         [](const auto& codePage) { return "CodePage" + std::to_string(codePage.param.number); });

TEST_P(Win32EndToEndInEachCodePage, AMissingPortShowsTheErrorBoxAndReturnDismissesIt)
{
    ConnectByKeys(MissingPort);
    const Fields box = WaitForBox();
    EXPECT_EQ(box.Text("caption"), "Error");
    EXPECT_EQ(box.Text("text"), "Ошибка открытия порта");
    EXPECT_EQ(box.Word("icon"), "none");
    EXPECT_EQ(box.Word("buttons"), std::to_string(OkButtonId)) << "one OK button";
    EXPECT_FALSE(box.Flag("owned"));
    EXPECT_TRUE(box.Flag("mainenabled"));
    EXPECT_EQ(driver.Focus().first, "box");

    PressKeys({"Return"});
    ASSERT_TRUE(Eventually([this] { return driver.OpenBoxes() == 0; }));
    EXPECT_TRUE(Eventually([this] { return driver.Focus() == std::make_pair(MainWindow, int(ConnectButtonId)); }));
    EXPECT_TRUE(Enabled(ConnectButtonId));
    EXPECT_FALSE(Enabled(DisconnectButtonId));
    EXPECT_EQ(Text(ReadingLabelId), NoData);
    ExpectTheMainWindowActiveAndTakingKeys();
}

// The panel lies at 8, 8 of the box's client area; the labels' places are on the panel.
TEST_P(Win32EndToEndInEachCodePage, AboutBoxShowsItsTextsAndBothLinksReachTheBrowser)
{
    PressKeys({"alt+h", "a"});
    ASSERT_TRUE(Eventually([this] { return driver.Window(AboutBox).Flag("visible"); }));
    const Fields box = driver.Window(AboutBox);
    EXPECT_EQ(box.Text("caption"), "About Kelvomat");
    EXPECT_EQ(box.Number("clientwidth"), 289);
    EXPECT_EQ(box.Number("clientheight"), 213);
    EXPECT_FALSE(box.Flag("sysmenu"));
    EXPECT_FALSE(box.Flag("sizable"));
    EXPECT_TRUE(driver.Window(MainWindow).Flag("enabled"));
    const std::string site = WineDesktop::Setting("KELVOMAT_SITE_ADDRESS");
    struct Expected {
        int id;
        std::string text;
        int left, top;
        bool link;
    };
    const Expected labels[] = {
        {AboutDescriptionLine1Id, "Бесплатная программа для работы с цифровыми", 16, 16, false},
        {AboutDescriptionLine2Id, "термометрами DS18B20 при помощи", 48, 32, false},
        {AboutGatewayLinkId, "шлюза Brindax", 80, 48, true},
        {AboutVersionLabelId, "Версия: 1.0", 112, 120, false},
    };
    for (const auto& expected : labels) {
        SCOPED_TRACE(expected.text);
        const Fields label = driver.Control(AboutBox, expected.id);
        EXPECT_EQ(label.Text("text"), expected.text);
        EXPECT_EQ(label.Number("left"), expected.left);
        EXPECT_EQ(label.Number("top"), expected.top);
        ExpectWideEnoughForItsText(label);
        EXPECT_EQ(label.Text("font"), "MS Sans Serif");
        EXPECT_EQ(label.Number("charset"), RussianCharset) << "a font without Cyrillic letters may be taken";
        EXPECT_EQ(label.Number("fontheight"), -11);
        EXPECT_EQ(label.Flag("underline"), expected.link);
    }
    const Fields siteLink = driver.Control(AboutBox, AboutSiteLinkId);
    EXPECT_EQ(siteLink.Text("text"), site);
    EXPECT_TRUE(siteLink.Flag("underline"));
    ExpectWideEnoughForItsText(siteLink);
    EXPECT_EQ(siteLink.Number("top"), 96);
    EXPECT_EQ(siteLink.Number("left") - 8, (273 - siteLink.Number("width")) / 2) << "centred on the panel";
    const Fields ok = driver.Control(AboutBox, AboutOkButtonId);
    EXPECT_EQ(ok.Text("text"), "OK");
    EXPECT_EQ(std::make_tuple(ok.Number("left"), ok.Number("top"), ok.Number("width"), ok.Number("height")),
              std::make_tuple(105, 180, 75, 25));
    EXPECT_EQ(driver.Focus(), std::make_pair(AboutBox, int(AboutOkButtonId)));

    // One link at a time: each click starts a browser of its own, and they may finish in
    // either order.
    const std::string browsed = WineDesktop::SessionDirectory() + "/browsed";
    const std::pair<int, std::string> links[] = {
        {AboutGatewayLinkId, WineDesktop::Setting("KELVOMAT_GATEWAY_PAGE_ADDRESS")},
        {AboutSiteLinkId, AsWineHandsItOn(site)},
    };
    for (const auto& [link, address] : links) {
        std::filesystem::remove(browsed);
        const Fields label = driver.Control(AboutBox, link);
        ClickAt(label.Number("screenleft") + label.Number("screenwidth") / 2,
                label.Number("screentop") + label.Number("screenheight") / 2);
        std::string recorded;
        EXPECT_TRUE(Eventually([&] {
            std::ifstream file(browsed);
            recorded.assign(std::istreambuf_iterator<char>(file), {});
            return recorded == address + "\n";
        })) << recorded;
    }
    EXPECT_TRUE(driver.Window(AboutBox).Flag("visible"));

    // The links leave the focus where it was: Escape is no key of the box, Return is OK's.
    PressKeys({"Escape"});
    EXPECT_FALSE(Eventually([this] { return !driver.Window(AboutBox).Flag("visible"); }, 500ms));
    PressKeys({"Return"});
    EXPECT_TRUE(Eventually([this] { return !driver.Window(AboutBox).Flag("visible"); }));
    EXPECT_TRUE(Eventually([this] { return driver.Focus().first == MainWindow; }));
}

// Each cycle's first command comes at least 1000 ms after the gateway sent the last answer
// of the cycle before it.
TEST_F(Win32EndToEnd, CyclesBeginAtLeast1000MsAfterThePreviousCycleEnded)
{
    constexpr std::size_t Gaps = 4;
    ConnectAndWaitForTheReading();
    ASSERT_TRUE(Eventually([this] { return CycleStarts(ReadTimedRecord(recordPath)).size() > Gaps; }, 15s));
    const auto events = ReadTimedRecord(recordPath);
    const auto starts = CycleStarts(events);
    for (std::size_t cycle = 1; cycle < starts.size(); ++cycle) {
        std::size_t lastAnswer = starts[cycle];
        while (lastAnswer > starts[cycle - 1] && events[lastAnswer].fromProgram)
            --lastAnswer;
        ASSERT_GT(lastAnswer, starts[cycle - 1]) << "cycle " << cycle - 1 << " had no answer";
        const double gapMs = (events[starts[cycle]].seconds - events[lastAnswer].seconds) * 1000;
        EXPECT_GE(gapMs, 1000.0) << "before cycle " << cycle;
    }
}

// Wine keeps a copy of the regional settings in each process; the driver changes it inside
// the program, then tells every window, as a change in the regional settings does.
TEST_F(Win32EndToEnd, DecimalSeparatorChangedWhileRunningShowsFromTheNextReading)
{
    StartServer();
    ConnectAndWaitForTheReading();
    driver.SetDecimalSeparator('.');
    EXPECT_TRUE(Eventually([this] { return LabelShows("21.5000"); })) << Text(ReadingLabelId);
    EXPECT_EQ(Exchange(serverPort, ReadingRequest).bytes, ReadingHead + "21.5000");
    driver.SetDecimalSeparator(',');
    EXPECT_TRUE(Eventually([this] { return LabelShows(Reading); })) << Text(ReadingLabelId);
}

// Exit closes the port and the server itself: the probe holds the program at its end, after
// what it closed itself and before the system closes what it left open, and meanwhile no
// process but the simulator has the simulator's terminal open, and the server refuses.
TEST_F(Win32EndToEnd, ExitByKeysClosesThePortAndTheServerAndEndsWithCodeZero)
{
    StartServer();
    ConnectAndWaitForTheReading();
    ASSERT_FALSE(ProcessesWithOpen(gateway.SlavePath(), gateway.Pid()).empty()) << "the port is not open";
    driver.HoldExit();
    PressKeys({"alt+f", "x"});
    ASSERT_TRUE(Eventually([this] { return driver.ExitHeld(); })) << "the program did not come to its end";
    EXPECT_FALSE(program.WaitForExit(0ms).has_value()) << "held, the program has ended all the same";
    EXPECT_EQ(ProcessesWithOpen(gateway.SlavePath(), gateway.Pid()), std::vector<pid_t>{}) << "the port is open";
    EXPECT_FALSE(TestClient().Connect(serverPort)) << "the server still listens";
    driver.ReleaseExit();
    EXPECT_EQ(program.WaitForExit(10s), 0);
}

// A gateway that falls silent after a reading: the reception failure's box, while which the
// port stays open, the label keeps the last reading and the server answers with it; after
// it, the port is closed.
TEST_F(Win32EndToEnd, ASilentGatewayShowsTheReceptionFailureWhileTheServerAnswers)
{
    StartServer();
    ConnectAndWaitForTheReading();
    gateway.Control("fault silent");
    const Fields box = WaitForBox();
    EXPECT_EQ(box.Text("caption"), "Error");
    EXPECT_EQ(box.Text("text"), "Ошибка приёма данных");
    EXPECT_EQ(box.Word("icon"), "none");
    EXPECT_EQ(box.Word("buttons"), std::to_string(OkButtonId)) << "one OK button";
    EXPECT_FALSE(box.Flag("owned"));
    EXPECT_TRUE(box.Flag("mainenabled"));
    EXPECT_EQ(Text(ReadingLabelId), Reading);
    EXPECT_TRUE(Enabled(DisconnectButtonId));
    EXPECT_EQ(Exchange(serverPort, ReadingRequest).bytes, ReadingHead + Reading);

    PressKeys({"Return"});
    ASSERT_TRUE(Eventually([this] { return driver.OpenBoxes() == 0; }));
    EXPECT_TRUE(Eventually([this] { return LabelShows(NoData); })) << Text(ReadingLabelId);
    EXPECT_TRUE(Enabled(ConnectButtonId));
    EXPECT_FALSE(Enabled(DisconnectButtonId));
    EXPECT_EQ(Exchange(serverPort, ReadingRequest).bytes, ReadingHead + NoData);
    ExpectTheMainWindowActiveAndTakingKeys();
}

}  // namespace
