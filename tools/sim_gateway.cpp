// SPDX-License-Identifier: MIT
#include "sim_gateway.h"

#include <charconv>
#include <sstream>

namespace sim {

namespace {

// Turns a stream of single bytes into sensor operations and replies. Receive uses awaiting_ to
// tell whether a byte is an operand of the command before it or starts a new one, which goes to
// BeginCommand. Replies are built through Unasked, directly or by way of Answer, so the silent
// fault covers them all. HexBytes and ParseHexBytes convert between bytes and the text form used
// in the log.
std::string Hex(std::uint8_t byte) { return HexBytes({byte}); }

}  // namespace

// Operands are taken before any command lookup, so 61 60 writes 0x60 on the bus and does not reset
// it.
Response Gateway::Receive(std::uint8_t byte, Clock::time_point now)
{
    switch (awaiting_) {
    case Awaiting::SetupOperand:
        firstSetupOperand_ = byte;
        awaiting_ = Awaiting::SecondSetupOperand;
        return {};
    case Awaiting::SecondSetupOperand:
        log_("setup " + Hex(firstSetupOperand_) + " " + Hex(byte));
        awaiting_ = Awaiting::Command;
        return {};
    case Awaiting::WriteOperand:
        log_("write " + Hex(byte));
        sensor_.Write(byte, now);
        awaiting_ = Awaiting::Command;
        return {};
    case Awaiting::Command:
        break;
    }
    return BeginCommand(byte, now);
}

Response Gateway::BeginCommand(std::uint8_t command, Clock::time_point now)
{
    // Tested before counting and only on command bytes: with a limit of 1, 61 CC is handled in
    // full and the next byte hangs up. The count then stays put, so later bytes get the same
    // response.
    if (faults_.hangUpAfter && commandsBegun_ >= *faults_.hangUpAfter) {
        log_("hanging up at byte " + Hex(command) + " after " + std::to_string(commandsBegun_) + " commands");
        return {{}, true};
    }
    ++commandsBegun_;
    switch (command) {
    case SetupCommand:
        awaiting_ = Awaiting::SetupOperand;
        return {};
    case WriteByteCommand:
        awaiting_ = Awaiting::WriteOperand;
        return {};
    case BusResetCommand:
        log_("bus reset");
        sensor_.Reset();
        // Goes through Unasked, not Answer, so extraBytes adds nothing to the stray byte.
        return faults_.strayAfterReset ? Unasked(MisleadingByte) : Response{};
    case PollStatusCommand: {
        bool finished = !faults_.noFinish && !sensor_.Converting(now);
        log_(std::string("poll: ") + (finished ? "finished" : "converting"));
        return Answer(finished ? ConversionFinished : ConversionRunning);
    }
    case ReadByteCommand: {
        std::uint8_t byte = sensor_.Read(now);
        log_("read " + Hex(byte));
        return Answer(byte);
    }
    default:
        log_("unknown byte " + Hex(command) + " ignored");
        return {};
    }
}

Response Gateway::Answer(std::uint8_t byte) const
{
    Response response = Unasked(byte);
    // Under the silent fault the response is empty, and an extra byte on its own would break the
    // silence.
    if (faults_.extraBytes && !response.bytes.empty())
        response.bytes.push_back(MisleadingByte);
    return response;
}

Response Gateway::Unasked(std::uint8_t byte) const
{
    if (faults_.silent)
        return {};
    return {{byte}, false};
}

std::string HexBytes(const std::vector<std::uint8_t>& bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t byte : bytes) {
        if (!text.empty())
            text += ' ';
        text += Digits[byte >> 4];
        text += Digits[byte & 0x0F];
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    std::istringstream words{std::string(text)};
    for (std::string word; words >> word;) {
        std::uint8_t byte = 0;
        const char* last = word.data() + word.size();
        auto [end, error] = std::from_chars(word.data(), last, byte, 16);
        // The length test is needed because from_chars would accept 00A as 0x0A; the end test
        // refuses 4G, where parsing stops after the 4.
        if (word.size() > 2 || error != std::errc() || end != last)
            return std::nullopt;
        bytes.push_back(byte);
    }
    return bytes;
}

}  // namespace sim
