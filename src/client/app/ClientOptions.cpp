/*
 * Turns the command line into a ClientOptions record and prints that record back as text. Parse
 * looks each argument up in the Options table, whose entry says whether a value follows and holds
 * the function that stores it. These functions run in command-line order on one record, so the
 * last write to a member wins. Numbers go through lenient helpers, which refuse with the option's
 * name, or strict ones, whose error also quotes the text. After the last argument a memory budget
 * may lower the view distance. The other methods derive values from the finished record without
 * changing it.
 */
#include "client/app/ClientOptions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "client/app/ClientMemoryBudget.hpp"
#include "core/Errors.hpp"
#include "core/NumberText.hpp"
#include "core/RecordText.hpp"

namespace Kestrelmoor::Client {

namespace {

using Core::NumberStatus;
using Core::NumberText;

// Ends parsing by throwing. Callers rely on it not returning: they go on to use the parsed value
// or the table entry without a further test.
[[noreturn]] void Refuse(std::string_view argument)
{
    throw Core::ArgumentError(fmt::format("Unknown or malformed client argument '{}' \u2014 refusing to run a "
                                          "misconfigured scripted session. See ClientOptions for the flag list.",
                                          argument),
                              "args");
}

// Lenient values refuse the option when they do not parse.
std::int32_t LenientInt32(std::string_view value, std::string_view option)
{
    std::int32_t parsed = 0;
    // Malformed and out-of-range text end the same way here: the message carries the option's name
    // but not the value.
    if (NumberText::ParseInt32(value, parsed) != NumberStatus::Ok)
        Refuse(option);
    return parsed;
}

std::int64_t LenientInt64(std::string_view value, std::string_view option)
{
    std::int64_t parsed = 0;
    if (NumberText::ParseInt64(value, parsed) != NumberStatus::Ok)
        Refuse(option);
    return parsed;
}

double LenientDouble(std::string_view value, std::string_view option)
{
    double parsed = 0.0;
    if (NumberText::ParseDouble(value, parsed) != NumberStatus::Ok)
        Refuse(option);
    return parsed;
}

// Strict values stop start-up with an error that names the offending text.
void CheckStrict(NumberStatus status, std::string_view text, std::string_view option, std::string_view typeName)
{
    // Any status other than the two tested here returns normally, and the caller then uses the
    // parsed value. The two are kept apart so that a range error can name the type that was
    // exceeded.
    if (status == NumberStatus::Malformed)
        throw Core::ArgumentError(fmt::format("'{}' is not a number (value of {})", text, option), std::string(option));
    if (status == NumberStatus::OutOfRange)
        throw Core::ArgumentOutOfRangeError(
            fmt::format("'{}' is out of range for {} (value of {})", text, typeName, option), std::string(option));
}

// The pattern of the strict helpers: the parser fills the local value while the arguments of
// CheckStrict are evaluated, and CheckStrict throws on a bad status, so the return is not reached
// with a value that failed to parse.
std::int32_t StrictInt32(std::string_view text, std::string_view option)
{
    std::int32_t value = 0;
    CheckStrict(NumberText::ParseInt32(text, value), text, option, "a signed 32-bit integer");
    return value;
}

std::int64_t StrictInt64(std::string_view text, std::string_view option)
{
    std::int64_t value = 0;
    CheckStrict(NumberText::ParseInt64(text, value), text, option, "a signed 64-bit integer");
    return value;
}

std::uint64_t StrictUInt64(std::string_view text, std::string_view option)
{
    std::uint64_t value = 0;
    CheckStrict(NumberText::ParseUInt64(text, value), text, option, "an unsigned 64-bit integer");
    return value;
}

// Seeds go through their own parser, ParseSeed, instead of ParseUInt64, but a failure is worded as
// for other unsigned 64-bit values.
std::uint64_t StrictSeed(std::string_view text, std::string_view option)
{
    std::uint64_t value = 0;
    CheckStrict(NumberText::ParseSeed(text, value), text, option, "an unsigned 64-bit integer");
    return value;
}

float StrictFloat(std::string_view text, std::string_view option)
{
    float value = 0.0f;
    CheckStrict(NumberText::ParseFloat(text, value), text, option, "a single-precision number");
    return value;
}

// Empty parts are kept: "1,,2" gives three parts, "5," gives "5" and an empty one, and empty text
// gives a single empty part. The views point into the given text and must not outlive it.
std::vector<std::string_view> SplitAtCommas(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// Checks the lower bound alone, so the result may hold more parts than required and a caller must
// pick the ones it wants by index.
std::vector<std::string_view> Components(std::string_view text, std::size_t required, std::string_view option)
{
    auto parts = SplitAtCommas(text);
    if (parts.size() < required)
        throw Core::ArgumentError(fmt::format("{} needs {} comma-separated values, got {} in '{}'", option, required,
                                              parts.size(), text),
                                  std::string(option));
    return parts;
}

// `required` may be smaller than N: missing trailing values stay zero, and parts beyond N are not
// read. With N = 5 and required = 3, as for --pose, "1,2,3" gives (1, 2, 3, 0, 0).
template <std::size_t N>
std::array<float, N> StrictFloats(std::string_view text, std::size_t required, std::string_view option)
{
    const auto parts = Components(text, required, option);
    std::array<float, N> values{};
    for (std::size_t i = 0; i < N && i < parts.size(); ++i)
        values[i] = StrictFloat(parts[i], option);
    return values;
}

// Decides whether the argument after --smoke is its frame count. Text that does not parse, such as
// the next option, is left for Parse to look up on its own.
bool IsLenientInt32(std::string_view text)
{
    std::int32_t ignored = 0;
    return NumberText::ParseInt32(text, ignored) == NumberStatus::Ok;
}

std::int32_t CurrentWidth(const ClientOptions& r)
{
    return r.WindowSize ? r.WindowSize->first : 1600;
}

std::int32_t CurrentHeight(const ClientOptions& r)
{
    return r.WindowSize ? r.WindowSize->second : 900;
}

// --width/-w and --height/-h change one side and keep the other (1600x900 until set).
void ApplyWidth(ClientOptions& r, std::string_view value, std::string_view option)
{
    // A value below 1 is raised to 1 here, whereas --window-size refuses it. On a fresh record
    // --width 0 gives 1x900, and a following --height 600 reads the stored width back and gives
    // 1x600.
    r.WindowSize = std::pair{std::max(LenientInt32(value, option), 1), CurrentHeight(r)};
}

void ApplyHeight(ClientOptions& r, std::string_view value, std::string_view option)
{
    r.WindowSize = std::pair{CurrentWidth(r), std::max(LenientInt32(value, option), 1)};
}

// Splits at the last colon if a port number follows it: "host:7000" sets ConnectHost to "host" and
// Port to 7000. A number outside 1 to 65535, such as "host:70000", refuses the option.
void ApplyConnect(ClientOptions& r, std::string_view value, std::string_view option)
{
    const std::size_t colon = value.rfind(':');
    if (colon != std::string_view::npos && colon != 0) {
        std::int32_t port = 0;
        const NumberStatus status = NumberText::ParseInt32(value.substr(colon + 1), port);
        // A port that reads as a number but cannot name a UDP port would only fail at connect time.
        if (status == NumberStatus::OutOfRange || (status == NumberStatus::Ok && (port < 1 || port > 65535)))
            Refuse(option);
        if (status == NumberStatus::Ok) {
            r.ConnectHost = std::string(value.substr(0, colon));
            r.Port = port;
            return;
        }
    }
    // Reached when there is no colon to split at or the text after it is not a number. The whole
    // value becomes the host, and Port keeps whatever it held before.
    r.ConnectHost = std::string(value);
}

// "auto" gives 0, which is still stored as a present FollowActorId, so presence and not the number
// tells whether following was asked for. A 0x or 0X prefix selects hexadecimal: "0x1F" gives 31.
std::uint64_t ParseFollow(std::string_view value, std::string_view option)
{
    if (value == "auto")
        return 0;
    if (value.size() > 1 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        std::uint64_t id = 0;
        // The parser gets the digits without their prefix, while an error quotes the value as it
        // was typed.
        CheckStrict(NumberText::ParseHexUInt64(value.substr(2), id), value, option, "an unsigned 64-bit integer");
        return id;
    }
    return StrictUInt64(value, option);
}

// Tells Parse how many arguments an option uses up: None one, Optional one or two, Required two. A
// required value is taken without a look at its form, so in "--screenshot --god" the second
// argument becomes the path.
enum class ValueKind { None, Optional, Required };

// `value` is the option's argument; an optional value that is absent comes as a view without data.
using ApplyFn = void (*)(ClientOptions& r, std::string_view value, std::string_view option);
using AcceptsFn = bool (*)(std::string_view next);

// One row of the option table. Both functions are stored as plain pointers, so a lambda used in a
// row must not capture anything; what it needs arrives through its parameters.
struct OptionEntry {
    std::string_view Name;
    ValueKind Kind;
    ApplyFn Apply;
    // Parse calls this for an Optional entry without a null test, so each such row has to supply
    // it.
    AcceptsFn Accepts = nullptr; // for optional values: whether the next argument is this option's value
};

constexpr auto None = ValueKind::None;
constexpr auto Optional = ValueKind::Optional;
constexpr auto Required = ValueKind::Required;

// Every option the client accepts, with the member it sets.
constexpr std::array<OptionEntry, 53> Options{{
    {"--smoke", Optional,
     [](ClientOptions& r, std::string_view v, std::string_view o) {
         // Set before the value is looked at, so --smoke alone switches the mode on and leaves
         // SmokeFrames as it was.
         r.Smoke = true;
         if (v.data() == nullptr)
             return;
         // Zero or fewer frames would never end the run.
         const std::int32_t frames = LenientInt32(v, o);
         // IsLenientInt32 lets such a number through as the value, so "--smoke 0" is stopped here
         // and not treated as --smoke without a count.
         if (frames < 1)
             Refuse(o);
         r.SmokeFrames = frames;
     },
     IsLenientInt32},
    {"--screenshot", Required, [](ClientOptions& r, std::string_view v, std::string_view) { r.ScreenshotPath = std::string(v); }},
    {"--world-seed", Required, [](ClientOptions& r, std::string_view v, std::string_view o) { r.WorldSeed = StrictSeed(v, o); }},
    {"--touch", None, [](ClientOptions& r, std::string_view, std::string_view) { r.Touch = true; }},
    {"--god", None, [](ClientOptions& r, std::string_view, std::string_view) { r.God = true; }},
    {"--wipe-cache", None, [](ClientOptions& r, std::string_view, std::string_view) { r.WipeCache = true; }},
    {"--path-debug", Required,
     [](ClientOptions& r, std::string_view v, std::string_view o) { r.PathDebug = std::clamp(LenientInt32(v, o), 0, 2); }},
    {"--open-map", None, [](ClientOptions& r, std::string_view, std::string_view) { r.OpenMap = true; }},
    {"--open-probe-panel", None, [](ClientOptions& r, std::string_view, std::string_view) { r.OpenProbePanel = true; }},
    {"--window-size", Required,
     [](ClientOptions& r, std::string_view v, std::string_view o) {
         // Both sides are parsed and checked before either is stored, so WindowSize is replaced as
         // a whole or not at all.
         const auto parts = Components(v, 2, o);
         const std::int32_t width = StrictInt32(parts[0], o);
         const std::int32_t height = StrictInt32(parts[1], o);
         // A window needs at least one pixel each way.
         if (width < 1 || height < 1)
             Refuse(o);
         r.WindowSize = std::pair{width, height};
     }},
    {"--width", Required, ApplyWidth},
    {"-w", Required, ApplyWidth},
    {"--height", Required, ApplyHeight},
    {"-h", Required, ApplyHeight},
    {"--minimap-zoom", Required, [](ClientOptions& r, std::string_view v, std::string_view o) { r.MinimapZoom = LenientInt32(v, o); }},
    {"--map-zoom", Required, [](ClientOptions& r, std::string_view v, std::string_view o) { r.MapZoom = LenientInt32(v, o); }},
    {"--pose", Required, [](ClientOptions& r, std::string_view v, std::string_view o) { r.Pose = StrictFloats<5>(v, 3, o); }},
    {"--view-distance", Required,
     [](ClientOptions& r, std::string_view v, std::string_view o) { r.ViewDistance = std::clamp(LenientInt32(v, o), 10, 32); }},
    {"--gen-workers", Required, [](ClientOptions& r, std::string_view v, std::string_view o) { r.GenWorkers = LenientInt32(v, o); }},
    {"--vram-budget", Required, [](ClientOptions& r, std::string_view v, std::string_view o) { r.VramBudgetMb = LenientInt32(v, o); }},
    {"--cpu-budget", Required, [](ClientOptions& r, std::string_view v, std::string_view o) { r.CpuBudgetMb = LenientInt32(v, o); }},
    {"--memory-budget", Required,
     [](ClientOptions& r, std::string_view v, std::string_view o) {
         const double gib = LenientDouble(v, o);
         // The negated comparison also refuses NaN, for which every ordering comparison is false;
         // `gib <= 0.0` would let it pass.
         if (!(gib > 0.0))
             Refuse(o);
         r.MemoryBudgetGiB = gib;
     }},
    {"--auto-board", Optional,
     [](ClientOptions& r, std::string_view v, std::string_view) {
         // Without a mode word the flag is set and AutoBoardMode stays as it was. The row's last
         // function accepts just the three words it lists, so any other text is read as the next
         // option.
         r.AutoBoard = true;
         if (v.data() != nullptr)
             r.AutoBoardMode = std::string(v);
     },
     [](std::string_view next) { return next == "rail" || next == "metro" || next == "bus"; }},
    {"--board-at-end", None, [](ClientOptions& r, std::string_view, std::string_view) { r.BoardAtEnd = true; }},
    {"--auto-lift", None, [](ClientOptions& r, std::string_view, std::string_view) { r.AutoLift = true; }},
    {"--auto-stairs", Optional,
     [](ClientOptions& r, std::string_view v, std::string_view) {
         r.AutoStairs = true;
         if (v.data() != nullptr)
             r.AutoStairsMode = std::string(v);
     },
     [](std::string_view next) { return next == "descend" || next == "ascend"; }},
    {"--swim-probe", None, [](ClientOptions& r, std::string_view, std::string_view) { r.AutoSwim = true; }},
    {"--auto-roof", None, [](ClientOptions& r, std::string_view, std::string_view) { r.AutoRoof = true; }},
    {"--auto-taxi", None, [](ClientOptions& r, std::string_view, std::string_view) { r.AutoTaxi = true; }},
    {"--capture-at-ticks", Required,
     [](ClientOptions& r, std::string_view v, std::string_view o) {
         // Collected in a local list and moved in at the end, so a repeated option replaces the
         // earlier ticks instead of adding to them. Order and duplicates stay as typed, and one
         // bad part rejects the whole list.
         std::vector<std::int64_t> ticks;
         for (std::string_view part : SplitAtCommas(v))
             ticks.push_back(StrictInt64(part, o));
         r.CaptureAtTicks = std::move(ticks);
     }},
    {"--goto", Required, [](ClientOptions& r, std::string_view v, std::string_view o) { r.Goto = StrictFloats<3>(v, 3, o); }},
    {"--auto-fly", None, [](ClientOptions& r, std::string_view, std::string_view) { r.AutoFly = true; }},
    {"--follow", Required, [](ClientOptions& r, std::string_view v, std::string_view o) { r.FollowActorId = ParseFollow(v, o); }},
    {"--waypoint", Required, [](ClientOptions& r, std::string_view v, std::string_view o) { r.Waypoint = StrictFloats<2>(v, 2, o); }},
    {"--time-ticks", Required, [](ClientOptions& r, std::string_view v, std::string_view o) { r.TimeTicks = LenientInt64(v, o); }},
    {"--fx", Required,
     [](ClientOptions& r, std::string_view v, std::string_view o) {
         const auto mode = Rendering::FxModes::Parse(v);
         if (!mode)
             Refuse(o);
         r.Fx = *mode;
     }},
    {"--fxaa", Required,
     [](ClientOptions& r, std::string_view v, std::string_view o) {
         // Tested first because the comparison below would take any other word for "off".
         if (v != "on" && v != "off")
             Refuse(o);
         r.Fxaa = v == "on";
     }},
    {"--ssao", None, [](ClientOptions& r, std::string_view, std::string_view) { r.Ssao = true; }},
    {"--no-hud", None, [](ClientOptions& r, std::string_view, std::string_view) { r.NoHud = true; }},
    {"--print-doors", None, [](ClientOptions& r, std::string_view, std::string_view) { r.PrintDoors = true; }},
    {"--first-person", None, [](ClientOptions& r, std::string_view, std::string_view) { r.FirstPerson = true; }},
    {"--stress-gen", Required, [](ClientOptions& r, std::string_view v, std::string_view o) { r.StressGen = LenientInt32(v, o); }},
    {"--stress-frame-ms", Required,
     [](ClientOptions& r, std::string_view v, std::string_view o) { r.StressFrameMs = LenientDouble(v, o); }},
    {"--spin-probe", None, [](ClientOptions& r, std::string_view, std::string_view) { r.SpinProbe = true; }},
    {"--hop-probe", None, [](ClientOptions& r, std::string_view, std::string_view) { r.HopProbe = true; }},
    {"--no-occlusion", None, [](ClientOptions& r, std::string_view, std::string_view) { r.NoOcclusion = true; }},
    {"--no-envelope-first", None, [](ClientOptions& r, std::string_view, std::string_view) { r.NoEnvelopeFirst = true; }},
    {"--no-corridor", None, [](ClientOptions& r, std::string_view, std::string_view) { r.NoCorridor = true; }},
    {"--ride-log", Required, [](ClientOptions& r, std::string_view v, std::string_view) { r.RideLog = std::string(v); }},
    {"--no-pregen", None, [](ClientOptions& r, std::string_view, std::string_view) { r.NoPregen = true; }},
    {"--pregen-radius", Required,
     [](ClientOptions& r, std::string_view v, std::string_view o) {
         const std::int32_t radius = LenientInt32(v, o);
         if (radius <= 0)
             Refuse(o);
         r.PregenRadiusVoxels = radius;
     }},
    {"--connect", Required, ApplyConnect},
    {"--name", Required,
     [](ClientOptions& r, std::string_view v, std::string_view) {
         r.PlayerName = std::string(v);
         // Records that the name was given on the command line, which the text of PlayerName alone
         // cannot show.
         r.NameExplicit = true;
     }},
}};

// Compares whole names with case, so neither "--Smoke" nor "--smoke=5" is found, and Parse refuses
// both. The pointer leads into the constant table and stays valid for the whole run; null means no
// match.
const OptionEntry* FindOption(std::string_view name)
{
    for (const OptionEntry& entry : Options)
        if (entry.Name == name)
            return &entry;
    return nullptr;
}

// Text forms of the member types for the printed record.
std::string Text(bool value)
{
    return value ? "True" : "False";
}

// bool is arithmetic too, but the plain overload above wins over a template that matches equally
// well. Without that overload flags would print in lower case.
template <typename T>
    requires std::is_arithmetic_v<T>
std::string Text(T value)
{
    return fmt::format("{}", value);
}

std::string Text(const std::string& value)
{
    return value;
}

std::string Text(Rendering::FxMode mode)
{
    switch (mode) {
    case Rendering::FxMode::Off: return "Off";
    case Rendering::FxMode::Low: return "Low";
    case Rendering::FxMode::Full: return "Full";
    }
    // A value outside the named modes prints as its number, so the record can still be written.
    return fmt::format("{}", static_cast<std::int32_t>(mode));
}

template <typename A, typename B>
std::string Text(const std::pair<A, B>& value)
{
    return fmt::format("({}, {})", value.first, value.second);
}

template <typename T, std::size_t N>
std::string Text(const std::array<T, N>& values)
{
    return fmt::format("({})", fmt::join(values, ", "));
}

template <typename T>
std::string Text(const std::vector<T>& values)
{
    return fmt::format("[{}]", fmt::join(values, ", "));
}

// An absent value prints as empty text, which looks the same as an empty string in the record.
// This template stands after the other overloads because, for standard library types, the inner
// call finds only those declared before it.
template <typename T>
std::string Text(const std::optional<T>& value)
{
    return value ? Text(*value) : std::string();
}

} // namespace

// Without a set budget there is no result, and Parse then leaves the view distance alone. The
// product is cut to whole bytes: 1.5 GiB gives 1610612736.
std::optional<std::int64_t> ClientOptions::MemoryBudgetBytes() const
{
    if (!MemoryBudgetGiB)
        return std::nullopt;
    const double bytes = std::trunc(*MemoryBudgetGiB * 1024.0 * 1024.0 * 1024.0);
    // 2^63 is the first double beyond the largest signed 64-bit value.
    if (bytes >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    // Converting a double that does not fit the integer type is undefined in C++; the test above
    // keeps large budgets, infinity included, away from this cast.
    return static_cast<std::int64_t>(bytes);
}

std::int32_t ClientOptions::ResolvedGenWorkers() const
{
    // hardware_concurrency returns 0 when the count is not known. It is raised to 1, which leads
    // to four workers when no count was set.
    return ResolvedGenWorkers(static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency())));
}

// An explicit count is limited to the processor count, and zero or less gives 1; the inner max
// keeps that limit at 1 or more. Without one, the processor count less four is held within 4 to
// 10: 8 processors give 4, 12 give 8 and 32 give 10.
std::int32_t ClientOptions::ResolvedGenWorkers(std::int32_t processorCount) const
{
    if (GenWorkers)
        return *GenWorkers <= 0 ? 1 : std::min(*GenWorkers, std::max(processorCount, 1));
    return std::clamp(processorCount - 4, 4, 10);
}

// One listed option in effect is enough. Optional members count by presence, so --follow auto
// counts although it stores 0, while the stress values count by size, so --stress-gen 0 does not.
// A new automation option has no effect on this result until it is added to the list.
bool ClientOptions::ScriptedSession() const
{
    return Smoke || AutoBoard || AutoLift || AutoStairs || AutoSwim || AutoTaxi || AutoRoof || AutoFly || HopProbe ||
           SpinProbe || OpenProbePanel || PrintDoors || OpenMap || FollowActorId.has_value() || Pose.has_value() ||
           Goto.has_value() || Waypoint.has_value() || !CaptureAtTicks.empty() || StressGen > 0 || StressFrameMs > 0.0 ||
           RideLog.has_value();
}

// Besides stored members the record shows values worked out during the call, such as
// MemoryBudgetBytes, ResolvedGenWorkers and ScriptedSession, so the same options can print a
// different worker count on another machine. A new member appears here only once it gets its own
// Field call.
std::string ClientOptions::ToString() const
{
    Core::RecordText text("ClientOptions");
    text.Field("Smoke", Text(Smoke))
        .Field("SmokeFrames", Text(SmokeFrames))
        .Field("ScreenshotPath", Text(ScreenshotPath))
        .Field("WorldSeed", Text(WorldSeed))
        .Field("Touch", Text(Touch))
        .Field("God", Text(God))
        .Field("WipeCache", Text(WipeCache))
        .Field("PathDebug", Text(PathDebug))
        .Field("OpenMap", Text(OpenMap))
        .Field("OpenProbePanel", Text(OpenProbePanel))
        .Field("WindowSize", Text(WindowSize))
        .Field("MinimapZoom", Text(MinimapZoom))
        .Field("MapZoom", Text(MapZoom))
        .Field("Pose", Text(Pose))
        .Field("ViewDistance", Text(ViewDistance))
        .Field("GenWorkers", Text(GenWorkers))
        .Field("VramBudgetMb", Text(VramBudgetMb))
        .Field("CpuBudgetMb", Text(CpuBudgetMb))
        .Field("MemoryBudgetGiB", Text(MemoryBudgetGiB))
        .Field("MemoryBudgetBytes", Text(MemoryBudgetBytes()))
        .Field("ResolvedGenWorkers", Text(ResolvedGenWorkers()))
        .Field("AutoBoard", Text(AutoBoard))
        .Field("BoardAtEnd", Text(BoardAtEnd))
        .Field("AutoBoardMode", Text(AutoBoardMode))
        .Field("AutoLift", Text(AutoLift))
        .Field("AutoStairs", Text(AutoStairs))
        .Field("AutoStairsMode", Text(AutoStairsMode))
        .Field("AutoSwim", Text(AutoSwim))
        .Field("AutoRoof", Text(AutoRoof))
        .Field("AutoTaxi", Text(AutoTaxi))
        .Field("CaptureAtTicks", Text(CaptureAtTicks))
        .Field("Goto", Text(Goto))
        .Field("AutoFly", Text(AutoFly))
        .Field("FollowActorId", Text(FollowActorId))
        .Field("Waypoint", Text(Waypoint))
        .Field("TimeTicks", Text(TimeTicks))
        .Field("Fx", Text(Fx))
        .Field("Fxaa", Text(Fxaa))
        .Field("Ssao", Text(Ssao))
        .Field("NoHud", Text(NoHud))
        .Field("PrintDoors", Text(PrintDoors))
        .Field("FirstPerson", Text(FirstPerson))
        .Field("StressGen", Text(StressGen))
        .Field("StressFrameMs", Text(StressFrameMs))
        .Field("SpinProbe", Text(SpinProbe))
        .Field("HopProbe", Text(HopProbe))
        .Field("NoOcclusion", Text(NoOcclusion))
        .Field("NoEnvelopeFirst", Text(NoEnvelopeFirst))
        .Field("NoCorridor", Text(NoCorridor))
        .Field("RideLog", Text(RideLog))
        .Field("NoPregen", Text(NoPregen))
        .Field("PregenRadiusVoxels", Text(PregenRadiusVoxels))
        .Field("ScriptedSession", Text(ScriptedSession()))
        .Field("ConnectHost", Text(ConnectHost))
        .Field("Port", Text(Port))
        .Field("PlayerName", Text(PlayerName))
        .Field("NameExplicit", Text(NameExplicit))
        .Field("Online", Text(Online()));
    return text.Str();
}

// Walks the arguments from left to right, using up one or two in each round. A bad argument throws
// and the partly filled record is dropped, so a caller gets complete options or an exception.
ClientOptions ClientOptions::Parse(std::span<const std::string> args)
{
    ClientOptions r;
    std::size_t i = 0;
    while (i < args.size()) {
        const std::string& argument = args[i];
        const OptionEntry* entry = FindOption(argument);
        if (entry == nullptr)
            Refuse(argument);
        switch (entry->Kind) {
        case ValueKind::None:
            entry->Apply(r, {}, entry->Name);
            i += 1;
            break;
        case ValueKind::Optional:
            // A declined argument stays in place: in "--auto-board --god" the second is looked up
            // as an option in the next round, while "--auto-board rail" uses up both.
            if (i + 1 < args.size() && entry->Accepts(args[i + 1])) {
                entry->Apply(r, args[i + 1], entry->Name);
                i += 2;
            } else {
                // The default view has a null data pointer, which is how the function sees that no
                // value came. A view of an empty std::string has a non-null one, so the two cases
                // stay distinct.
                entry->Apply(r, {}, entry->Name);
                i += 1;
            }
            break;
        case ValueKind::Required:
            // Refuses an option whose value would lie past the end, which keeps the index below in
            // range.
            if (i + 1 >= args.size())
                Refuse(argument);
            entry->Apply(r, args[i + 1], entry->Name);
            i += 2;
            break;
        }
    }
    // Runs after the loop so that the limit holds in whichever order --memory-budget and
    // --view-distance were given. It can only lower the distance: 8 GiB gives a ceiling of 15, so
    // 32 becomes 15 while 12 stays. The ceiling is at least 10, so the lower bound of
    // --view-distance still holds.
    if (const auto budget = r.MemoryBudgetBytes()) {
        const std::int32_t ceiling = ClientMemoryBudget::DeriveViewDistanceCeiling(*budget);
        if (ceiling < r.ViewDistance)
            r.ViewDistance = ceiling;
    }
    return r;
}

} // namespace Kestrelmoor::Client
