// SPDX-License-Identifier: MIT
#include "wine_desktop.h"

#include "windows/hex_text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Wine starts a program in about a second; a loaded machine may take several.
constexpr int AttachPatienceMs = 8000;

// The pointers to the words, ending in nullptr, as exec takes them.
std::vector<char*> Pointers(std::vector<std::string>& words)
{
    // The pointers lead into the words' own buffers: the words must outlive them and stay
    // unchanged until the spawn is done.
    std::vector<char*> pointers;
    for (auto& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// This process's environment with the changes: each NAME=VALUE replaces its NAME.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes)
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        // The name keeps its '=' so that only whole names match: a change "PATHEXT=x" replaces
        // PATHEXT but leaves PATH, since it does not start with "PATH=".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(changes.begin(), changes.end(),
                         [&name](const std::string& change) { return change.starts_with(name); }))
            environment.push_back(entry);
    }
    environment.insert(environment.end(), changes.begin(), changes.end());
    return environment;
}

pid_t Spawn(const std::vector<std::string>& words, const std::vector<std::string>& environmentChanges = {})
{
    // posix_spawnp wants writable char pointers, which the const words cannot give. The copies
    // live until it returns, and the child has its own memory by then.
    std::vector<std::string> copies = words;
    std::vector<std::string> environment = EnvironmentWith(environmentChanges);
    const std::vector<char*> argv = Pointers(copies);
    const std::vector<char*> envp = Pointers(environment);
    pid_t pid = -1;
    // The program is looked up in PATH when its name has no slash. The call returns an error
    // number, so anything but 0 is a failure.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start " + words.front());
    return pid;
}

void Run(const std::vector<std::string>& words)
{
    const pid_t pid = Spawn(words);
    int status = 0;
    waitpid(pid, &status, 0);
    // A command ended by a signal has no exit code and counts as failed too. The message quotes
    // the first two words, so a command here has at least two.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(words.front() + " " + words.at(1) + " failed");
}

std::string ComLink(const std::string& name)
{
    std::string link = name;
    // Wine looks for its device links in lower case: "COM3" becomes "com3". The unsigned char
    // keeps tolower's argument in its valid range.
    std::transform(link.begin(), link.end(), link.begin(), [](unsigned char c) { return std::tolower(c); });
    return WineDesktop::Prefix() + "/dosdevices/" + link;
}

}  // namespace

namespace WineDesktop {

std::string Setting(const char* name)
{
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(std::string(name) + " is not set");
    return value;
}

std::string SessionDirectory() { return Setting("KELVOMAT_DESKTOP"); }

std::string Prefix() { return Setting("WINEPREFIX"); }

// Has to run before whatever reads a variable that the session file supplies, such as
// ComPortMapping with WINEPREFIX: Setting asks the environment anew at each call.
void Enter()
{
    std::ifstream variables(SessionDirectory() + "/environment");
    if (!variables)
        throw std::runtime_error("no desktop session in " + SessionDirectory());
    for (std::string line; std::getline(variables, line);) {
        // The first '=' divides the line, so a value may hold more of them: "A=b=c" sets A to
        // "b=c". Lines without one are skipped, and the 1 lets the session's value replace one
        // already set.
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            setenv(line.substr(0, equals).c_str(), line.substr(equals + 1).c_str(), 1);
    }
}

}  // namespace WineDesktop

ComPortMapping::ComPortMapping(const std::string& name, const std::string& device) : link_(ComLink(name))
{
    // A link left by an earlier run would make create_symlink fail. Removing a missing link is no
    // error, and what goes is the link, not the device behind it.
    fs::remove(link_);
    fs::create_symlink(device, link_);
}

ComPortMapping::~ComPortMapping() { fs::remove(link_); }

// The loader is the process started, with the program as its argument, so pid_ is the loader's. If
// Spawn throws, no object exists and the destructor does not run.
WineProgram::WineProgram(const std::string& program, const std::vector<std::string>& environment)
    : pid_(Spawn({WineDesktop::Setting("KELVOMAT_WINE64"), program}, environment))
{
}

WineProgram::~WineProgram()
{
    // WaitForExit sets pid_ to -1 once it has collected the exit. The check matters, as kill(-1)
    // would signal every process the user may reach. The waitpid after the kill leaves no zombie.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> WineProgram::WaitForExit(std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    // The status is asked for before the clock, so even a limit of zero looks once.
    do {
        int status = 0;
        // With WNOHANG waitpid returns 0 while the program runs and its pid once it has ended.
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            // The system may give a collected pid to another process, so it must not be signalled
            // any more.
            pid_ = -1;
            // A program ended by a signal has no exit code and is told as -1.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(10ms);
    } while (Clock::now() < deadline);
    return std::nullopt;
}

Fields::Fields(const std::string& words)
{
    std::istringstream stream(words);
    // Words part at white space: "window=main id=12" gives window and id. A value therefore cannot
    // hold a space, words without '=' are dropped, and a repeated key keeps its last value.
    for (std::string word; stream >> word;) {
        const auto equals = word.find('=');
        if (equals != std::string::npos)
            words_[word.substr(0, equals)] = word.substr(equals + 1);
    }
}

// The reference leads into this object's map, so a caller with a temporary Fields has to copy the
// word before the statement ends.
const std::string& Fields::Word(const std::string& key) const
{
    const auto found = words_.find(key);
    if (found == words_.end())
        throw std::runtime_error("the driver did not tell " + key);
    return found->second;
}

std::string Fields::Text(const std::string& key) const
{
    const auto bytes = bytesOfHex(Word(key));
    if (!bytes)
        throw std::runtime_error("the driver told " + key + " in no hexadecimal text");
    return *bytes;
}

// stoi throws its own exceptions when the word does not begin with a number or the number does not
// fit an int.
int Fields::Number(const std::string& key) const { return std::stoi(Word(key)); }

TestDriver::TestDriver()
    : HelperProcess("test driver", WineDesktop::Setting("KELVOMAT_WINE64"),
                    {WineDesktop::Setting("KELVOMAT_TEST_DRIVER")})
{
    // The base has started the driver by now. Its first line must be read here, or it would be
    // taken for the answer to the first command.
    if (ReadLine() != "ready")
        throw std::runtime_error("the test driver did not start");
}

// The patience travels in the command, as "attach 8000".
void TestDriver::Attach() { Control("attach " + std::to_string(AttachPatienceMs)); }

// Ends the driver by the end of its input, before the helper's stop.
TestDriver::~TestDriver() { CloseControl(); }

Fields TestDriver::Control(const std::string& window, int id)
{
    // The inner call is the base's one-string Control, which the class's using declaration keeps
    // visible beside this overload.
    return Fields(Control("control " + window + " " + std::to_string(id)));
}

std::pair<std::string, int> TestDriver::Focus()
{
    const Fields focus(Control("focus"));
    return {focus.Word("window"), focus.Number("id")};
}

void TestDriver::Click(const std::string& window, int id) { Control("click " + window + " " + std::to_string(id)); }

void TestDriver::Type(const std::string& window, int id, const std::string& text)
{
    // Commands are words parted by spaces; as hex a text with spaces stays one word.
    Control("type " + window + " " + std::to_string(id) + " " + hexOf(text));
}

void TestDriver::SetDecimalSeparator(char separator) { Control(std::string("decimal-separator ") + separator); }

Fields TestDriver::Pixels(const std::string& window, int id)
{
    return Fields(Control("pixels " + window + " " + std::to_string(id)));
}

void PressKeys(const std::vector<std::string>& keys)
{
    // Each entry is one key or chord, pressed in the order given with 50 ms between them.
    std::vector<std::string> words{"xdotool", "key", "--delay", "50"};
    words.insert(words.end(), keys.begin(), keys.end());
    Run(words);
}

void TypeText(const std::string& text) { Run({"xdotool", "type", "--delay", "50", text}); }

void ClickAt(int screenX, int screenY)
{
    Run({"xdotool", "mousemove", std::to_string(screenX), std::to_string(screenY), "click", "1"});
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // The condition is asked before the clock, so it runs at least once, even with a limit of
        // zero, and once more after a sleep that crosses the deadline.
        if (condition())
            return true;
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
}

std::uint16_t FreePort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t size = sizeof address;
    // Port 0, left by the zeroed address, asks the system to choose a free port; getsockname then
    // reads which it was. Once the probe is closed, another process may take the port.
    bind(probe, reinterpret_cast<const sockaddr*>(&address), size);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    close(probe);
    return ntohs(address.sin_port);
}
