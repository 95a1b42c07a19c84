// Unpacks one message payload given as hexadecimal text (id byte, then body) and prints the
// message's text form; prints "dropped" and fails when the payload does not unpack.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ToolCommand.hpp"
#include "core/Hex.hpp"
#include "protocol/MessageSerializer.hpp"

namespace Kestrelmoor::Tool {

int RunDecode(std::span<const std::string> args);

namespace {

const ToolCommand DecodeCommand = RegisterCommand({"decode", "HEX", RunDecode});

// Pairs of hex digits; spaces between bytes are allowed.
std::optional<std::vector<std::uint8_t>> ParseHex(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        if (c == ' ' && high < 0)
            continue;
        const int digit = Core::HexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    if (high >= 0)
        return std::nullopt;
    return bytes;
}

} // namespace

int RunDecode(std::span<const std::string> args)
{
    if (args.size() != 1)
        return DecodeCommand.PrintUsage();
    const auto bytes = ParseHex(args[0]);
    if (!bytes) {
        std::fprintf(stderr, "kestrelmoor-tool decode: '%s' is not hexadecimal bytes\n", args[0].c_str());
        return ExitBadInput;
    }
    Protocol::NetDataReader reader(*bytes);
    std::unique_ptr<Protocol::INetMessage> message;
    if (!Protocol::MessageSerializer::TryUnpack(reader, message)) {
        fmt::print("dropped\n");
        return ExitBadInput;
    }
    fmt::print("{}\n", message->ToString());
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
