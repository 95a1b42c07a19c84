#include "client/config/ClientOptions.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client/config/ClientMemoryBudget.hpp"
#include "core/Errors.hpp"
#include "core/NumberText.hpp"
#include "core/RecordText.hpp"

namespace Kestrelmoor::Client {

// Outside the unnamed namespace: the conversion is only named in unevaluated contexts and needs
// no definition.
namespace AggregateShape {

// The number of data members of an aggregate: the most initialisers it takes, one per member
// (exact for members that are not themselves brace-elided aggregates, as here).
struct AnyInitialiser {
    template <typename T>
    operator T() const;
};

template <typename T, std::size_t... I>
constexpr bool TakesInitialisers(std::index_sequence<I...>)
{
    return requires
    {
        T{(void(I), AnyInitialiser{})...};
    };
}

template <typename T, std::size_t N = 0>
constexpr std::size_t AggregateMemberCount()
{
    if constexpr (TakesInitialisers<T>(std::make_index_sequence<N + 1>{}))
        return AggregateMemberCount<T, N + 1>();
    else
        return N;
}

} // namespace AggregateShape

namespace {

using Core::NumberStatus;
using Core::NumberText;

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
    if (status == NumberStatus::Malformed)
        throw Core::ArgumentError(fmt::format("'{}' is not a number (value of {})", text, option), std::string(option));
    if (status == NumberStatus::OutOfRange)
        throw Core::ArgumentOutOfRangeError(
            fmt::format("'{}' is out of range for {} (value of {})", text, typeName, option), std::string(option));
}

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

std::vector<std::string_view> Components(std::string_view text, std::size_t required, std::string_view option)
{
    auto parts = SplitAtCommas(text);
    if (parts.size() < required)
        throw Core::ArgumentError(
            fmt::format("{} needs {} comma-separated values, got {} in '{}'", option, required, parts.size(), text),
            std::string(option));
    return parts;
}

template <std::size_t N>
std::array<float, N> StrictFloats(std::string_view text, std::size_t required, std::string_view option)
{
    const auto parts = Components(text, required, option);
    std::array<float, N> values{};
    for (std::size_t i = 0; i < N && i < parts.size(); ++i)
        values[i] = StrictFloat(parts[i], option);
    return values;
}

bool IsLenientInt32(std::string_view text)
{
    std::int32_t ignored = 0;
    return NumberText::ParseInt32(text, ignored) == NumberStatus::Ok;
}

std::uint64_t ParseFollow(std::string_view value, std::string_view option)
{
    if (value == "auto")
        return 0;
    if (value.size() > 1 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        std::uint64_t id = 0;
        CheckStrict(NumberText::ParseHexUInt64(value.substr(2), id), value, option, "an unsigned 64-bit integer");
        return id;
    }
    return StrictUInt64(value, option);
}

// ---- The option table ----------------------------------------------------------------------
//
// Every stored member of ClientOptions has one row below, in declaration order (the printed
// order), with its group and the command-line options that set it; the computed members stand in
// the printed order too. Parsing, the text form, equality and ScriptedSession all walk this one
// table: a new option is a member in the header and a row here.

// What a group of options asks of a run. Options of the automation, capture and stress groups
// make a run scripted as soon as they hold a value (a switch that is on, an optional value that is
// present, a non-empty list, a number above 0).
enum class OptionGroup {
    Automation,   // probes and scripted start states
    Capture,      // runs that leave evidence: smoke, tick captures, door list, ride log
    Stress,       // load added on purpose
    ProbeSetting, // refines another option of a scripted run, never scripted by itself
    Output,       // where files go
    World,        // which world and how it starts
    Display,      // window, camera, HUD and post-processing
    Budget,       // view distance, workers and memory budgets
    Streaming,    // chunk streaming switches
    Network,      // server and player identity
};

constexpr bool MakesScripted(OptionGroup group)
{
    return group == OptionGroup::Automation || group == OptionGroup::Capture || group == OptionGroup::Stress;
}

enum class ValueKind { None, Optional, Required };

// What the command line gave an option: its name (which refusals quote) and the value after it,
// absent for a switch and for an optional value that was not given.
struct FlagArgument {
    std::string_view Flag;
    std::optional<std::string_view> Value;
};

// One command-line option of a member. Its parser stores the argument into that member; the few
// options whose value also sets a second member (the smoke frame count, the probe modes, the port,
// whether a name was given) set it through the record.
template <typename T>
struct Flag {
    std::string_view Name;
    ValueKind Kind;
    void (*Parse)(T& member, const FlagArgument& argument, ClientOptions& record);
    bool (*Accepts)(std::string_view next) = nullptr; // optional values: whether `next` is the value
};

template <typename T, std::size_t N>
struct StoredField {
    std::string_view Name;
    T ClientOptions::*Member;
    OptionGroup Group;
    std::array<Flag<T>, N> Flags;
};

template <typename F>
struct ComputedField {
    std::string_view Name;
    F Value;
};

template <typename T, std::size_t N>
constexpr StoredField<T, N> Stored(std::string_view name, T ClientOptions::*member, OptionGroup group,
                                   const Flag<std::type_identity_t<T>> (&flags)[N])
{
    return {name, member, group, std::to_array(flags)};
}

// A member that only another option's value sets.
template <typename T>
constexpr StoredField<T, 0> Stored(std::string_view name, T ClientOptions::*member, OptionGroup group)
{
    return {name, member, group, {}};
}

template <typename F>
constexpr auto Computed(std::string_view name, F value)
{
    return ComputedField<decltype(+value)>{name, +value};
}

// ---- Parsers: each stores its option's argument into the row's member ----

void SwitchOn(bool& member, const FlagArgument&, ClientOptions&)
{
    member = true;
}

template <typename T>
void TextValue(T& member, const FlagArgument& a, ClientOptions&)
{
    member = std::string(*a.Value);
}

template <typename T>
void LenientInt32Value(T& member, const FlagArgument& a, ClientOptions&)
{
    member = LenientInt32(*a.Value, a.Flag);
}

template <std::int32_t Low, std::int32_t High>
void LenientClamped(std::int32_t& member, const FlagArgument& a, ClientOptions&)
{
    member = std::clamp(LenientInt32(*a.Value, a.Flag), Low, High);
}

// Zero or less is refused.
void LenientPositiveInt32(std::optional<std::int32_t>& member, const FlagArgument& a, ClientOptions&)
{
    const std::int32_t value = LenientInt32(*a.Value, a.Flag);
    if (value <= 0)
        Refuse(a.Flag);
    member = value;
}

void LenientInt64Value(std::optional<std::int64_t>& member, const FlagArgument& a, ClientOptions&)
{
    member = LenientInt64(*a.Value, a.Flag);
}

void LenientDecimal(double& member, const FlagArgument& a, ClientOptions&)
{
    member = LenientDouble(*a.Value, a.Flag);
}

// Zero or less (and not-a-number) is refused.
void LenientPositiveDecimal(std::optional<double>& member, const FlagArgument& a, ClientOptions&)
{
    const double value = LenientDouble(*a.Value, a.Flag);
    if (!(value > 0.0))
        Refuse(a.Flag);
    member = value;
}

void SeedValue(std::optional<std::uint64_t>& member, const FlagArgument& a, ClientOptions&)
{
    member = StrictSeed(*a.Value, a.Flag);
}

void FollowValue(std::optional<std::uint64_t>& member, const FlagArgument& a, ClientOptions&)
{
    member = ParseFollow(*a.Value, a.Flag);
}

// N comma-separated decimals of which the first `Required` must be there; the rest default to 0.
template <std::size_t N, std::size_t Required>
void StrictDecimals(std::optional<std::array<float, N>>& member, const FlagArgument& a, ClientOptions&)
{
    member = StrictFloats<N>(*a.Value, Required, a.Flag);
}

void TickList(std::vector<std::int64_t>& member, const FlagArgument& a, ClientOptions&)
{
    std::vector<std::int64_t> ticks;
    for (std::string_view part : SplitAtCommas(*a.Value))
        ticks.push_back(StrictInt64(part, a.Flag));
    member = std::move(ticks);
}

using WindowSizeMember = std::optional<std::pair<std::int32_t, std::int32_t>>;

void WindowSizeValue(WindowSizeMember& member, const FlagArgument& a, ClientOptions&)
{
    const auto parts = Components(*a.Value, 2, a.Flag);
    const std::int32_t width = StrictInt32(parts[0], a.Flag);
    const std::int32_t height = StrictInt32(parts[1], a.Flag);
    // A window needs at least one pixel each way.
    if (width < 1 || height < 1)
        Refuse(a.Flag);
    member = std::pair{width, height};
}

// --width/-w and --height/-h change one side and keep the other (1600x900 until set).
void WidthValue(WindowSizeMember& member, const FlagArgument& a, ClientOptions&)
{
    member = std::pair{std::max(LenientInt32(*a.Value, a.Flag), 1), member ? member->second : 900};
}

void HeightValue(WindowSizeMember& member, const FlagArgument& a, ClientOptions&)
{
    member = std::pair{member ? member->first : 1600, std::max(LenientInt32(*a.Value, a.Flag), 1)};
}

void FxValue(Rendering::FxMode& member, const FlagArgument& a, ClientOptions&)
{
    const auto mode = Rendering::FxModes::Parse(*a.Value);
    if (!mode)
        Refuse(a.Flag);
    member = *mode;
}

// Exactly "on" or "off".
void OnOff(bool& member, const FlagArgument& a, ClientOptions&)
{
    if (a.Value != "on" && a.Value != "off")
        Refuse(a.Flag);
    member = a.Value == "on";
}

void SmokeValue(bool& member, const FlagArgument& a, ClientOptions& r)
{
    member = true;
    if (!a.Value)
        return;
    // Zero or fewer frames would never end the run.
    const std::int32_t frames = LenientInt32(*a.Value, a.Flag);
    if (frames < 1)
        Refuse(a.Flag);
    r.SmokeFrames = frames;
}

// A probe switch whose optional word is stored in `Mode`.
template <auto Mode>
void ProbeWithMode(bool& member, const FlagArgument& a, ClientOptions& r)
{
    member = true;
    if (a.Value)
        r.*Mode = std::string(*a.Value);
}

// HOST[:PORT]: the port after the last colon when it reads as a number.
void ConnectValue(std::optional<std::string>& member, const FlagArgument& a, ClientOptions& r)
{
    const std::string_view value = *a.Value;
    const std::size_t colon = value.rfind(':');
    if (colon != std::string_view::npos && colon != 0) {
        std::int32_t port = 0;
        const NumberStatus status = NumberText::ParseInt32(value.substr(colon + 1), port);
        // A port that reads as a number but cannot name a UDP port would only fail at connect time.
        if (status == NumberStatus::OutOfRange || (status == NumberStatus::Ok && (port < 1 || port > 65535)))
            Refuse(a.Flag);
        if (status == NumberStatus::Ok) {
            member = std::string(value.substr(0, colon));
            r.Port = port;
            return;
        }
    }
    member = std::string(value);
}

void NameValue(std::string& member, const FlagArgument& a, ClientOptions& r)
{
    member = std::string(*a.Value);
    r.NameExplicit = true;
}

bool IsBoardMode(std::string_view next)
{
    return next == "rail" || next == "metro" || next == "bus";
}

bool IsStairsMode(std::string_view next)
{
    return next == "descend" || next == "ascend";
}

using enum OptionGroup;
constexpr auto None = ValueKind::None;
constexpr auto Optional = ValueKind::Optional;
constexpr auto Required = ValueKind::Required;
using O = ClientOptions;

constexpr auto Table = std::make_tuple(
    Stored("Smoke", &O::Smoke, Capture, {{"--smoke", Optional, SmokeValue, IsLenientInt32}}),
    Stored("SmokeFrames", &O::SmokeFrames, ProbeSetting), // the value of --smoke
    Stored("ScreenshotPath", &O::ScreenshotPath, Output, {{"--screenshot", Required, TextValue}}),
    Stored("WorldSeed", &O::WorldSeed, World, {{"--world-seed", Required, SeedValue}}),
    Stored("Touch", &O::Touch, Display, {{"--touch", None, SwitchOn}}),
    Stored("God", &O::God, World, {{"--god", None, SwitchOn}}),
    Stored("WipeCache", &O::WipeCache, World, {{"--wipe-cache", None, SwitchOn}}),
    Stored("PathDebug", &O::PathDebug, Display, {{"--path-debug", Required, LenientClamped<0, 2>}}),
    Stored("OpenMap", &O::OpenMap, Automation, {{"--open-map", None, SwitchOn}}),
    Stored("OpenProbePanel", &O::OpenProbePanel, Automation, {{"--open-probe-panel", None, SwitchOn}}),
    Stored("WindowSize", &O::WindowSize, Display,
           {{"--window-size", Required, WindowSizeValue},
            {"--width", Required, WidthValue},
            {"-w", Required, WidthValue},
            {"--height", Required, HeightValue},
            {"-h", Required, HeightValue}}),
    Stored("MinimapZoom", &O::MinimapZoom, Display, {{"--minimap-zoom", Required, LenientInt32Value}}),
    Stored("MapZoom", &O::MapZoom, Display, {{"--map-zoom", Required, LenientInt32Value}}),
    Stored("Pose", &O::Pose, Automation, {{"--pose", Required, StrictDecimals<5, 3>}}),
    Stored("ViewDistance", &O::ViewDistance, Budget, {{"--view-distance", Required, LenientClamped<10, 32>}}),
    Stored("GenWorkers", &O::GenWorkers, Budget, {{"--gen-workers", Required, LenientInt32Value}}),
    Stored("VramBudgetMb", &O::VramBudgetMb, Budget, {{"--vram-budget", Required, LenientInt32Value}}),
    Stored("CpuBudgetMb", &O::CpuBudgetMb, Budget, {{"--cpu-budget", Required, LenientInt32Value}}),
    Stored("MemoryBudgetGiB", &O::MemoryBudgetGiB, Budget, {{"--memory-budget", Required, LenientPositiveDecimal}}),
    Computed("MemoryBudgetBytes", [](const O& o) { return o.MemoryBudgetBytes(); }),
    Computed("ResolvedGenWorkers", [](const O& o) { return o.ResolvedGenWorkers(); }),
    Stored("AutoBoard", &O::AutoBoard, Automation,
           {{"--auto-board", Optional, ProbeWithMode<&O::AutoBoardMode>, IsBoardMode}}),
    Stored("BoardAtEnd", &O::BoardAtEnd, ProbeSetting, {{"--board-at-end", None, SwitchOn}}),
    Stored("AutoBoardMode", &O::AutoBoardMode, ProbeSetting), // the value of --auto-board
    Stored("AutoLift", &O::AutoLift, Automation, {{"--auto-lift", None, SwitchOn}}),
    Stored("AutoStairs", &O::AutoStairs, Automation,
           {{"--auto-stairs", Optional, ProbeWithMode<&O::AutoStairsMode>, IsStairsMode}}),
    Stored("AutoStairsMode", &O::AutoStairsMode, ProbeSetting), // the value of --auto-stairs
    Stored("AutoSwim", &O::AutoSwim, Automation, {{"--swim-probe", None, SwitchOn}}),
    Stored("AutoRoof", &O::AutoRoof, Automation, {{"--auto-roof", None, SwitchOn}}),
    Stored("AutoTaxi", &O::AutoTaxi, Automation, {{"--auto-taxi", None, SwitchOn}}),
    Stored("CaptureAtTicks", &O::CaptureAtTicks, Capture, {{"--capture-at-ticks", Required, TickList}}),
    Stored("Goto", &O::Goto, Automation, {{"--goto", Required, StrictDecimals<3, 3>}}),
    Stored("AutoFly", &O::AutoFly, Automation, {{"--auto-fly", None, SwitchOn}}),
    Stored("FollowActorId", &O::FollowActorId, Automation, {{"--follow", Required, FollowValue}}),
    Stored("Waypoint", &O::Waypoint, Automation, {{"--waypoint", Required, StrictDecimals<2, 2>}}),
    Stored("TimeTicks", &O::TimeTicks, World, {{"--time-ticks", Required, LenientInt64Value}}),
    Stored("Fx", &O::Fx, Display, {{"--fx", Required, FxValue}}),
    Stored("Fxaa", &O::Fxaa, Display, {{"--fxaa", Required, OnOff}}),
    Stored("Ssao", &O::Ssao, Display, {{"--ssao", None, SwitchOn}}),
    Stored("NoHud", &O::NoHud, Display, {{"--no-hud", None, SwitchOn}}),
    Stored("PrintDoors", &O::PrintDoors, Capture, {{"--print-doors", None, SwitchOn}}),
    Stored("FirstPerson", &O::FirstPerson, Display, {{"--first-person", None, SwitchOn}}),
    Stored("StressGen", &O::StressGen, Stress, {{"--stress-gen", Required, LenientInt32Value}}),
    Stored("StressFrameMs", &O::StressFrameMs, Stress, {{"--stress-frame-ms", Required, LenientDecimal}}),
    Stored("SpinProbe", &O::SpinProbe, Automation, {{"--spin-probe", None, SwitchOn}}),
    Stored("HopProbe", &O::HopProbe, Automation, {{"--hop-probe", None, SwitchOn}}),
    Stored("NoOcclusion", &O::NoOcclusion, Streaming, {{"--no-occlusion", None, SwitchOn}}),
    Stored("NoEnvelopeFirst", &O::NoEnvelopeFirst, Streaming, {{"--no-envelope-first", None, SwitchOn}}),
    Stored("NoCorridor", &O::NoCorridor, Streaming, {{"--no-corridor", None, SwitchOn}}),
    Stored("RideLog", &O::RideLog, Capture, {{"--ride-log", Required, TextValue}}),
    Stored("NoPregen", &O::NoPregen, World, {{"--no-pregen", None, SwitchOn}}),
    Stored("PregenRadiusVoxels", &O::PregenRadiusVoxels, World, {{"--pregen-radius", Required, LenientPositiveInt32}}),
    Computed("ScriptedSession", [](const O& o) { return o.ScriptedSession(); }),
    Stored("ConnectHost", &O::ConnectHost, Network, {{"--connect", Required, ConnectValue}}),
    Stored("Port", &O::Port, Network), // the port part of --connect
    Stored("PlayerName", &O::PlayerName, Network, {{"--name", Required, NameValue}}),
    Stored("NameExplicit", &O::NameExplicit, Network), // set by --name
    Computed("Online", [](const O& o) { return o.Online(); }));

template <typename T>
constexpr bool IsStored = false;
template <typename T, std::size_t N>
constexpr bool IsStored<StoredField<T, N>> = true;

// Calls `visit` with every row, in order.
template <typename V>
constexpr void ForEachRow(V&& visit)
{
    std::apply([&](const auto&... row) { (visit(row), ...); }, Table);
}

// Calls `visit` with every stored row, in order.
template <typename V>
constexpr void ForEachStored(V&& visit)
{
    ForEachRow([&](const auto& row) {
        if constexpr (IsStored<std::remove_cvref_t<decltype(row)>>)
            visit(row);
    });
}

constexpr std::size_t StoredRowCount()
{
    std::size_t count = 0;
    ForEachStored([&](const auto&) { ++count; });
    return count;
}

static_assert(StoredRowCount() == AggregateShape::AggregateMemberCount<ClientOptions>(),
              "every stored member of ClientOptions needs its row in the option table");

constexpr bool FlagNamesAreUnique()
{
    std::array<std::string_view, 64> names{};
    std::size_t count = 0;
    bool unique = true;
    ForEachStored([&](const auto& row) {
        for (const auto& flag : row.Flags) {
            for (std::size_t i = 0; i < count; ++i)
                unique = unique && names[i] != flag.Name;
            if (count < names.size())
                names[count++] = flag.Name;
            else
                unique = false;
        }
    });
    return unique;
}

static_assert(FlagNamesAreUnique(), "an option name may stand in one row only");

// Whether a member holds a value that makes its option count: a switch that is on, an optional
// value that is present, a non-empty list or text, a number above 0.
template <typename T>
bool Engaged(const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return value;
    else if constexpr (requires { value.has_value(); })
        return value.has_value();
    else if constexpr (requires { value.empty(); })
        return !value.empty();
    else if constexpr (std::is_arithmetic_v<T>)
        return value > T{0};
    else
        return value != T{};
}

// Text forms of the member types for the printed record.
std::string Text(bool value)
{
    return value ? "True" : "False";
}

template <typename T>
    requires std::is_arithmetic_v<T> std::string Text(T value)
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

template <typename T>
std::string Text(const std::optional<T>& value)
{
    return value ? Text(*value) : std::string();
}

} // namespace

std::optional<std::int64_t> ClientOptions::MemoryBudgetBytes() const
{
    if (!MemoryBudgetGiB)
        return std::nullopt;
    const double bytes = std::trunc(*MemoryBudgetGiB * 1024.0 * 1024.0 * 1024.0);
    // 2^63 is the first double beyond the largest signed 64-bit value.
    if (bytes >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(bytes);
}

std::int32_t ClientOptions::ResolvedGenWorkers() const
{
    return ResolvedGenWorkers(static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency())));
}

std::int32_t ClientOptions::ResolvedGenWorkers(std::int32_t processorCount) const
{
    if (GenWorkers)
        return *GenWorkers <= 0 ? 1 : std::min(*GenWorkers, std::max(processorCount, 1));
    return std::clamp(processorCount - 4, 4, 10);
}

std::vector<ClientOptions::FlagInfo> ClientOptions::Flags()
{
    std::vector<FlagInfo> flags;
    ForEachStored([&](const auto& row) {
        for (const auto& flag : row.Flags)
            flags.push_back({flag.Name, MakesScripted(row.Group)});
    });
    return flags;
}

bool ClientOptions::ScriptedSession() const
{
    bool scripted = false;
    ForEachStored([&](const auto& row) {
        if (MakesScripted(row.Group))
            scripted = scripted || Engaged(this->*row.Member);
    });
    return scripted;
}

std::string ClientOptions::ToString() const
{
    Core::RecordText text("ClientOptions");
    ForEachRow([&](const auto& row) {
        if constexpr (IsStored<std::remove_cvref_t<decltype(row)>>)
            text.Field(row.Name, Text(this->*row.Member));
        else
            text.Field(row.Name, Text(row.Value(*this)));
    });
    return text.Str();
}

bool ClientOptions::operator==(const ClientOptions& other) const
{
    bool equal = true;
    ForEachStored([&](const auto& row) { equal = equal && this->*row.Member == other.*row.Member; });
    return equal;
}

ClientOptions ClientOptions::Parse(std::span<const std::string> args)
{
    ClientOptions r;
    std::size_t i = 0;
    while (i < args.size()) {
        const std::string& argument = args[i];
        bool known = false;
        ForEachStored([&](const auto& row) {
            for (const auto& flag : row.Flags) {
                if (known || flag.Name != argument)
                    continue;
                known = true;
                FlagArgument given{flag.Name, std::nullopt};
                const bool hasNext = i + 1 < args.size();
                if (flag.Kind == ValueKind::Required && !hasNext)
                    Refuse(argument);
                if (flag.Kind == ValueKind::Required ||
                    (flag.Kind == ValueKind::Optional && hasNext && flag.Accepts(args[i + 1])))
                    given.Value = args[i + 1];
                flag.Parse(r.*row.Member, given, r);
                i += given.Value ? 2u : 1u;
            }
        });
        if (!known)
            Refuse(argument);
    }
    if (const auto budget = r.MemoryBudgetBytes()) {
        const std::int32_t ceiling = ClientMemoryBudget::DeriveViewDistanceCeiling(*budget);
        if (ceiling < r.ViewDistance)
            r.ViewDistance = ceiling;
    }
    return r;
}

} // namespace Kestrelmoor::Client
