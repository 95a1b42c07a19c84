// Replays a trace of transit-clock events through the client's clock, applied as the shell applies
// them, and prints what the clock answered:
//   anchor TICK S            the welcome anchors the clock at TICK at local time S (seconds)
//   beacon LOW32 S           a snapshot's low 32 tick bits; prints "beacon TICK", widened
//   advance S                a fixed step or a frame
//   read S                   prints "read S TICK STALLED" (S as written, TICK with three
//                            decimals, STALLED 0 or 1)
//   sweep START END MS S     a time-change message: a plausible one starts a sweep at S while the
//                            clock is synced, an implausible one is ignored
// One event a line; blank lines and lines starting with '#' are skipped. Ends with "digest" and the
// XXH64 of the printed lines, newlines included.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ToolCommand.hpp"
#include "client/scene/TransitClock.hpp"
#include "core/Determinism/Checksum.hpp"
#include "core/NumberText.hpp"
#include "simulation/TimeSweepPlan.hpp"

namespace Kestrelmoor::Tool {

int RunClockReplay(std::span<const std::string> args);

namespace {

const ToolCommand ClockReplayCommand = RegisterCommand({"clock-replay", "FILE", RunClockReplay});

std::optional<double> SecondsOf(const std::string& text)
{
    double value = 0.0;
    if (Core::NumberText::ParseDouble(text, value) != Core::NumberStatus::Ok)
        return std::nullopt;
    return value;
}

// The low 32 bits of a tick, written unsigned (0 ... 4294967295) or signed.
std::optional<std::int32_t> LowTickOf(const std::string& text)
{
    const auto value = Core::NumberText::ParseInteger<std::int64_t>(text);
    if (!value || *value < INT32_MIN || *value > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
}

// Applies one event; false when the line is malformed.
bool Replay(const std::vector<std::string>& words, Client::Scene::TransitClock& clock, std::string& printed)
{
    const std::string& verb = words[0];
    if (verb == "anchor" && words.size() == 3) {
        const auto tick = Core::NumberText::ParseInteger<std::int64_t>(words[1]);
        const auto now = SecondsOf(words[2]);
        if (!tick || !now)
            return false;
        clock.Anchor(*tick, *now);
        return true;
    }
    if (verb == "beacon" && words.size() == 3) {
        const auto low = LowTickOf(words[1]);
        const auto now = SecondsOf(words[2]);
        if (!low || !now)
            return false;
        printed += fmt::format("beacon {}\n", clock.OnBeacon(*low, *now));
        return true;
    }
    if (verb == "advance" && words.size() == 2) {
        const auto now = SecondsOf(words[1]);
        if (!now)
            return false;
        clock.Advance(*now);
        return true;
    }
    if (verb == "read" && words.size() == 2) {
        const auto now = SecondsOf(words[1]);
        if (!now)
            return false;
        const double ticks = clock.TicksNow(*now);
        printed += fmt::format("read {} {:.3f} {}\n", words[1], ticks, clock.Stalled() ? 1 : 0);
        return true;
    }
    if (verb == "sweep" && words.size() == 5) {
        const auto start = Core::NumberText::ParseInteger<std::int64_t>(words[1]);
        const auto end = Core::NumberText::ParseInteger<std::int64_t>(words[2]);
        const auto ms = Core::NumberText::ParseInteger<std::int32_t>(words[3]);
        const auto now = SecondsOf(words[4]);
        if (!start || !end || !ms || !now)
            return false;
        if (const auto plan = Simulation::TimeSweepPlan::FromWire(*start, *end, *ms))
            clock.StartSweep(*plan, *now);
        return true;
    }
    return false;
}

} // namespace

int RunClockReplay(std::span<const std::string> args)
{
    if (args.size() != 1)
        return ClockReplayCommand.PrintUsage();
    std::ifstream in(args[0]);
    if (!in) {
        std::fprintf(stderr, "kestrelmoor-tool clock-replay: cannot read '%s'\n", args[0].c_str());
        return ExitBadInput;
    }
    Client::Scene::TransitClock clock;
    std::string printed;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream split(line);
        std::vector<std::string> words;
        for (std::string word; split >> word;)
            words.push_back(word);
        if (words.empty() || words[0].starts_with('#'))
            continue;
        if (!Replay(words, clock, printed)) {
            std::fprintf(stderr, "kestrelmoor-tool clock-replay: line %d is malformed: '%s'\n", number, line.c_str());
            return ExitBadInput;
        }
    }
    if (in.bad()) {
        std::fprintf(stderr, "kestrelmoor-tool clock-replay: error reading '%s'\n", args[0].c_str());
        return ExitBadInput;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(printed.data());
    fmt::print("{}digest {:016x}\n", printed,
               Core::Determinism::Checksum::Hash(std::span<const std::uint8_t>(bytes, printed.size()), 0));
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
