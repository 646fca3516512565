// SPDX-License-Identifier: MIT
#include "sim_options.h"

#include "sim_sensor.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace sim {

// Holds the help text and turns the argument list into an Options object. ParseCommandLine walks
// the arguments, ParseOption recognises each one and fetches its value, and ApplyValue converts
// and stores it. Fault names go on to AddFault, which is also callable on its own, so a fault is
// spelled the same way wherever it is switched on. Failure travels back as false or nullopt, and
// ParseOption words the message. The text is written by hand: a changed default, option or fault
// name must be changed here as well.
const char* const UsageText = R"(Usage: kelvomat-gateway-sim [OPTION]...
Plays the Brindax gateway with one DS18B20 thermometer behind it on a
pseudo-terminal. The first line on stdout is the terminal's path, the serial
port to connect to; stderr says which port name to type in Kelvomat.

Options:
  --temp C             fixed temperature in degrees Celsius, rounded to 1/16
                       (default 23.5; -2048 to 2047.9375, what the sensor's
                       register carries)
  --curve              a slowly changing temperature for demos: a sine around
                       21 C, 4 degrees up and down, over 3 minutes
  --conversion-ms N    duration of a temperature conversion (default 750)
  --link PATH          also make PATH a symbolic link to the terminal (an
                       existing link there is replaced); removed at exit and
                       at hang-up
  --record FILE        append every byte received from the program to FILE
  --timed-record FILE  append to FILE a line for every piece of bytes received
                       from the program and every answer sent to it: the time
                       in seconds on the system's monotonic clock, "in" or
                       "out", and the bytes in hex ("12.345678 in 61 CC")
  --verbose            log every command on stderr
  --fault NAME         play a fault; may be given more than once:
      silent             answer nothing at all
      no-finish          polls never report the end of a conversion (0x8F)
      extra-bytes        follow every answer by one more byte, 0x8F
      stray-after-reset  send one unasked byte, 0x8F, after every bus reset:
                         a program takes it as the answer to its next poll
      late=MS            send every answer MS ms late (order is kept)
      hangup-after=N     handle N commands (the setup command counts as
                         one, an unknown byte as one), then hang up at the
                         first byte of the next one without handling it;
                         hangup-after=0 hangs up at the first byte received
      stall=MS           hold back what the program sends, as a stalled USB
                         adapter or network port does, and let it through
                         for 1 ms once every MS ms (MS more than 1): the
                         program's writes wait for that moment; answers
                         still go out at once
  --help               show this text

Hanging up closes the terminal, so the program's next write fails and its
reads see the hang-up. The simulator then stays until it is stopped, still
answering its control input. It ends on SIGTERM, SIGINT or SIGHUP; the end of
its control input does not end it.

Control input, one command per line on stdin; each answers one line on stdout,
"ok" (with a result for "received") or "error <reason>":
  temp C         set a fixed temperature; it shows from the next conversion
  hangup         hang up now
  fault NAME     play a fault as with --fault
  clear          stop playing all faults (a held-back output flows again)
  send HH...     send these bytes (hex) on the line at once, ignoring faults
  received       "ok" followed by every byte received so far, in hex

Gateway commands understood: 0x0A plus two operands (setup, no answer); 0x60
(1-Wire reset, no answer); 0x61 XX (write XX on the bus, no answer); 0x64
(poll: 0x8F once the conversion has finished, 0x0F while it runs); 0x62 (read
a byte from the bus, 0xFF when the sensor sends nothing). Other bytes are
ignored. After a reset the sensor takes SKIP ROM (0xCC), then CONVERT T (0x44),
which measures at once and shows the result when the conversion time is over,
or READ SCRATCHPAD (0xBE), after which it sends its nine scratchpad bytes:
temperature LSB and MSB in 1/16 C, 0x4B, 0x46, 0x7F, 0xFF, 0x0C, 0x10 and the
CRC. Until its first conversion it holds 85 C, as a real sensor after power-up.
)";

namespace {

// Accepts text only if the whole of it is one number in range for the type. from_chars skips no
// blanks and takes no plus sign, so " 5" and "+5" fail, as does "5ms", where parsing stops before
// the end. For unsigned types a minus sign fails too, and a value too large is reported as an
// error and does not wrap.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text)
{
    Number value{};
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(text.data(), last, value);
    if (text.empty() || error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

// The count is read as 32 bits unsigned, which rules out negative durations and limits one to
// 4294967295 ms, about 49 days.
std::optional<std::chrono::milliseconds> ParseMilliseconds(std::string_view text)
{
    auto count = ParseNumber<std::uint32_t>(text);
    if (!count)
        return std::nullopt;
    return std::chrono::milliseconds(*count);
}

// "name=value" -> value when text starts with "name=".
std::optional<std::string_view> ValueOf(std::string_view text, std::string_view name)
{
    // The size test comes first so that text[name.size()] exists. "late=250" with the name "late"
    // gives "250", "late" alone gives nullopt, and "late=" gives an empty value, which the number
    // parsers then refuse.
    if (text.size() <= name.size() || text.substr(0, name.size()) != name || text[name.size()] != '=')
        return std::nullopt;
    return text.substr(name.size() + 1);
}

// Handles the faults that carry a number. Once a name matches, its branch returns, so a bad value
// is reported as false and is not tried against the other names. A field is written only after its
// value has parsed, so a refused "late=abc" leaves an earlier delay in force.
bool AddValuedFault(Faults& faults, std::string_view name)
{
    if (auto value = ValueOf(name, "late")) {
        auto late = ParseMilliseconds(*value);
        if (late)
            faults.late = *late;
        return late.has_value();
    }
    if (auto value = ValueOf(name, "stall")) {
        auto period = ParseMilliseconds(*value);
        // A period no longer than the release would leave no hold.
        if (!period || *period <= StallRelease)
            return false;
        faults.stallPeriod = period;
        return true;
    }
    // The limit is kept as an optional because 0 is a real setting, hanging up at the first
    // command byte, and must differ from no limit.
    if (auto value = ValueOf(name, "hangup-after")) {
        auto count = ParseNumber<std::uint64_t>(*value);
        if (count)
            faults.hangUpAfter = count;
        return count.has_value();
    }
    return false;
}

// Converts and stores the value of one option that takes a value; false means that the value was
// refused. When an option is repeated, the last accepted value replaces the earlier one, while
// faults add up.
bool ApplyValue(std::string_view option, std::string_view value, Options& options)
{
    if (option == "--temp") {
        auto celsius = ParseCelsius(value);
        // value_or keeps the present setting when parsing fails, so options never holds a
        // half-read number.
        options.celsius = celsius.value_or(options.celsius);
        return celsius.has_value();
    }
    if (option == "--conversion-ms") {
        auto duration = ParseMilliseconds(value);
        options.conversionTime = duration.value_or(options.conversionTime);
        return duration.has_value();
    }
    // The final else takes whatever is left as --fault. That holds because ParseOption lets
    // through only the names in ValueOptions, so a new name there needs its own branch here, or
    // its value would be read as a fault name.
    if (option == "--link")
        options.linkPath = value;
    else if (option == "--record")
        options.recordPath = value;
    else if (option == "--timed-record")
        options.timedRecordPath = value;
    else
        return AddFault(options.faults, value);
    // Reached for the three paths only; an empty path counts as invalid.
    return !value.empty();
}

// Handles the option at index and, if it takes a value, moves index on to that value. The caller's
// loop then steps past it, so index must end on the last argument used, not on the one after.
bool ParseOption(const std::vector<std::string_view>& args, std::size_t& index, Options& options, std::string& error)
{
    static constexpr std::string_view ValueOptions[] = {"--temp",   "--conversion-ms", "--link",
                                                        "--record", "--timed-record",  "--fault"};
    std::string_view option = args[index];
    if (option == "--curve") {
        options.curve = true;
        return true;
    }
    if (option == "--verbose") {
        options.verbose = true;
        return true;
    }
    if (std::find(std::begin(ValueOptions), std::end(ValueOptions), option) == std::end(ValueOptions)) {
        error = "unknown option " + std::string(option);
        return false;
    }
    // The next argument is taken as the value whatever it looks like: "--link --verbose" sets the
    // link path to "--verbose" and leaves verbose off.
    if (++index == args.size()) {
        error = std::string(option) + " needs a value";
        return false;
    }
    if (!ApplyValue(option, args[index], options)) {
        error = "invalid value for " + std::string(option) + ": " + std::string(args[index]);
        return false;
    }
    return true;
}

}  // namespace

// Plain faults are looked up as a pointer to their flag; every other name is tried as name=value.
// "silent=1" therefore matches neither form and gives false. Nothing here switches a flag off.
bool AddFault(Faults& faults, std::string_view name)
{
    bool* flag = name == "silent"              ? &faults.silent
                 : name == "no-finish"         ? &faults.noFinish
                 : name == "extra-bytes"       ? &faults.extraBytes
                 : name == "stray-after-reset" ? &faults.strayAfterReset
                                               : nullptr;
    if (!flag)
        return AddValuedFault(faults, name);
    *flag = true;
    return true;
}

// The upper bound is half a sixteenth above the highest register value. 2047.96 passes, since
// times 16 it is 32767.36 and rounds to 32767; 2047.96875 would give 32767.5, round to 32768 and
// no longer fit in 16 bits.
std::optional<double> ParseCelsius(std::string_view text)
{
    auto celsius = ParseNumber<double>(text);
    // Anything that rounds to a sixteenth the register can carry; NaN fails both tests.
    if (!celsius || !(*celsius >= LowestCelsius && *celsius < HighestCelsius + 1.0 / 32))
        return std::nullopt;
    return celsius;
}

// Needs argc of at least 1, since the program name is skipped. Options are applied from left to
// right as they are read, so after ShowHelp or Invalid the earlier ones have already changed
// options.
CommandLine ParseCommandLine(int argc, const char* const* argv, Options& options, std::string& error)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    for (std::size_t index = 0; index < args.size(); ++index) {
        // Seen only where an option is expected: an invalid option before it is reported first,
        // and in "--link --help" it is the link's path.
        if (args[index] == "--help")
            return CommandLine::ShowHelp;
        if (!ParseOption(args, index, options, error))
            return CommandLine::Invalid;
    }
    return CommandLine::Run;
}

}  // namespace sim
