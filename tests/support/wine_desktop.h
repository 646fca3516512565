// SPDX-License-Identifier: MIT
#pragma once
// kelvomat.exe under Wine on the desktop of tests/windows/desktop-session.sh, for the
// end-to-end tests that run on Linux beside it:
//
//   WineDesktop::Enter();                      // the desktop's variables, for every child
//   TestDriver driver;                         // reads the windows from inside the prefix
//   WineProgram program(WineDesktop::Setting("KELVOMAT_EXE"));  // kelvomat.exe, started
//   driver.Attach();                           // to the program's main window
//   Fields label = driver.Control("main", ReadingLabelId);
//   label.Text("text");                        // its text, in UTF-8
//   PressKeys({"Tab", "Return"});              // real keys through the X server
//
// The desktop is named by KELVOMAT_DESKTOP (its session directory), Wine's loader by
// KELVOMAT_WINE64, the programs by KELVOMAT_EXE and KELVOMAT_TEST_DRIVER. Every wait is
// bounded; failures throw std::runtime_error.
#include "support/helper_process.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace WineDesktop {

// Takes the desktop's variables (DISPLAY, WINEPREFIX, the locale) into this process's
// environment, which every child inherits.
void Enter();
// The value of an environment variable that the test needs; throws when it is unset.
std::string Setting(const char* name);
// The prefix's directory on Linux.
std::string Prefix();
// The session's directory, where the browser's record lies.
std::string SessionDirectory();

}  // namespace WineDesktop

// A COM port of the prefix that leads to a Linux device while this lives, as a link in the
// prefix's dosdevices.
class ComPortMapping {
public:
    ComPortMapping(const std::string& name, const std::string& device);
    ~ComPortMapping();
    ComPortMapping(const ComPortMapping&) = delete;
    ComPortMapping& operator=(const ComPortMapping&) = delete;

private:
    std::string link_;
};

// A Windows program run under Wine's loader; killed at the end if it is still running.
class WineProgram {
public:
    // environment: NAME=VALUE words that change the program's environment from the test's.
    explicit WineProgram(const std::string& program, const std::vector<std::string>& environment = {});
    ~WineProgram();
    WineProgram(const WineProgram&) = delete;
    WineProgram& operator=(const WineProgram&) = delete;

    // The exit code once the program has ended within the limit; nullopt while it runs.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
};

// The answer of the driver: its "key=value" words.
class Fields {
public:
    explicit Fields(const std::string& words);
    const std::string& Word(const std::string& key) const;
    // A text the driver sent as hex, as the bytes it stands for.
    std::string Text(const std::string& key) const;
    int Number(const std::string& key) const;
    bool Flag(const std::string& key) const { return Number(key) != 0; }

private:
    std::map<std::string, std::string> words_;
};

// kelvomat-test-driver.exe. Started before the program, it tells the program's window
// from one of a program that is still ending.
class TestDriver : public HelperProcess {
public:
    TestDriver();
    ~TestDriver();

    // Waits for the main window of the program started since.
    void Attach();

    Fields Window(const std::string& window) { return Fields(Control("window " + window)); }
    Fields Control(const std::string& window, int id);
    // The window ("main", "about", "box", "none") and the control id of the focus.
    std::pair<std::string, int> Focus();
    int OpenBoxes() { return Fields(HelperProcess::Control("boxes")).Number("count"); }
    Fields Box(int index) { return Fields(HelperProcess::Control("box " + std::to_string(index))); }
    void Click(const std::string& window, int id);
    void Type(const std::string& window, int id, const std::string& text);
    void SetDecimalSeparator(char separator);
    // A digest of the screen's pixels where the control is, and how many are dark.
    Fields Pixels(const std::string& window, int id);
    // Paints the window and its controls afresh.
    void Repaint(const std::string& window) { Control("repaint " + window); }
    // The program's ANSI code page.
    int CodePage() { return Fields(Control("codepage")).Number("codepage"); }
    // Holds the program at its end, after all that it closes itself, until ReleaseExit.
    void HoldExit() { Control("hold-exit"); }
    bool ExitHeld() { return Fields(Control("exit-held")).Flag("held"); }
    void ReleaseExit() { Control("release-exit"); }

    using HelperProcess::Control;
};

// A TCP port that nothing listens on at the moment, for the program's server.
std::uint16_t FreePort();

// Real keys and clicks through the X server (xdotool): keys go to the focused window.
void PressKeys(const std::vector<std::string>& keys);
void TypeText(const std::string& text);
void ClickAt(int screenX, int screenY);

// Polls until the condition holds or the limit has passed; whether it held.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
