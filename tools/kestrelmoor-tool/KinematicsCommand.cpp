// Writes one vehicle's timetable over one cycle as CSV, one row per tick, for plotting: a train
// on a rail route read from a file, or a loop vehicle (bus, metro or truck) on a closed loop given
// on the command line. Columns: tick, arc (fixed units), dock, direction, x, y, z (fixed units,
// 1/256 voxel) and yaw (milliradians from +X towards +Z). A train's dock is its dock code (0
// travelling, 1 first stop, 2 last stop, 3 any other stop); a loop vehicle's is 0 travelling and
// its stop index + 1 while it dwells, and its direction is always 1.
//
// A route file holds one waypoint "X,Y,Z" (voxels) per line, ",stop" after it marking an
// intermediate stop, and the lines "circular" and "cross-country" for the route's flags; blank
// lines and lines starting with "#" are skipped. A loop stops at its first waypoint.
#include <array>
#include <cstdio>
#include <iterator>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "core/Errors.hpp"
#include "core/NumberText.hpp"
#include "simulation/LoopKinematics.hpp"
#include "simulation/SimMath.hpp"
#include "simulation/TrainKinematics.hpp"

namespace Kestrelmoor::Tool {

namespace {

using Core::Worlds::VoxelCoord;
using namespace Simulation;

constexpr std::array<std::string_view, 3> KinematicsOptionNames{"route", "loop", "profile"};
// One hour of rows at most: a longer cycle is not something to plot tick by tick.
constexpr std::int64_t MaxCycleTicks = 3600 * SimMath::TicksPerSecond;

// Whole voxels within the range the kinematics accept.
std::optional<std::int64_t> Coordinate(std::string_view text)
{
    return ParseBounded(std::string(text), -SimMath::MaxPathVoxel, SimMath::MaxPathVoxel);
}

std::optional<std::vector<VoxelCoord>> ParseLoop(std::string_view text)
{
    const auto pairs = ParsePointList(text, SimMath::MaxPathVoxel);
    if (!pairs)
        return std::nullopt;
    std::vector<VoxelCoord> points;
    for (const auto& [x, z] : *pairs)
        points.push_back({x, 0, z});
    return points;
}

struct RouteFile {
    std::vector<VoxelCoord> Waypoints;
    std::vector<std::int32_t> Stops;
    bool Circular = false;
    bool CrossCountry = false;
};

// The route, or an error message naming the line.
std::optional<RouteFile> ReadRoute(const std::string& path, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = fmt::format("cannot read '{}'", path);
        return std::nullopt;
    }
    RouteFile route;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string_view text = line;
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        if (text.empty() || text.front() == '#')
            continue;
        if (text == "circular") {
            route.Circular = true;
            continue;
        }
        if (text == "cross-country") {
            route.CrossCountry = true;
            continue;
        }
        const auto fields = Split(text, ',');
        const bool stop = fields.size() == 4 && fields[3] == "stop";
        std::optional<std::int64_t> x, y, z;
        if (fields.size() == 3 || stop) {
            x = Coordinate(fields[0]);
            y = Coordinate(fields[1]);
            z = Coordinate(fields[2]);
        }
        if (!x || !y || !z) {
            error = fmt::format("{}:{}: expected X,Y,Z[,stop], circular or cross-country", path, number);
            return std::nullopt;
        }
        if (stop)
            route.Stops.push_back(static_cast<std::int32_t>(route.Waypoints.size()));
        route.Waypoints.push_back({*x, *y, *z});
        if (route.Waypoints.size() > 1000000) {
            error = fmt::format("{}: more than 1000000 waypoints", path);
            return std::nullopt;
        }
    }
    if (in.bad()) {
        error = fmt::format("error reading '{}'", path);
        return std::nullopt;
    }
    return route;
}

// Writes the rows of ticks 0 .. cycle - 1 from sample(tick), then reports the file's summary.
template <typename SampleRow>
int WriteCsv(const std::string& out, std::int64_t cycleTicks, SampleRow&& sampleRow)
{
    if (cycleTicks > MaxCycleTicks) {
        std::fprintf(stderr, "kestrelmoor-tool kinematics: the cycle of %lld ticks is longer than one hour\n",
                     static_cast<long long>(cycleTicks));
        return ExitBadInput;
    }
    std::FILE* file = std::fopen(out.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "kestrelmoor-tool kinematics: cannot write '%s'\n", out.c_str());
        return ExitBadInput;
    }
    fmt::memory_buffer buffer;
    fmt::format_to(std::back_inserter(buffer), "tick,arc,dock,direction,x,y,z,yaw\n");
    bool ok = true;
    for (std::int64_t tick = 0; tick < cycleTicks && ok; ++tick) {
        sampleRow(tick, buffer);
        if (buffer.size() >= (1 << 16) || tick + 1 == cycleTicks) {
            ok = std::fwrite(buffer.data(), 1, buffer.size(), file) == buffer.size();
            buffer.clear();
        }
    }
    if (cycleTicks == 0)
        ok = std::fwrite(buffer.data(), 1, buffer.size(), file) == buffer.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "kestrelmoor-tool kinematics: error writing '%s'\n", out.c_str());
        return ExitBadInput;
    }
    return ExitOk;
}

void Row(fmt::memory_buffer& buffer, std::int64_t tick, std::int64_t arc, int dock, int direction, const FixedPos& p,
         std::uint16_t yaw)
{
    fmt::format_to(std::back_inserter(buffer), "{},{},{},{},{},{},{},{}\n", tick, arc, dock, direction, p.X, p.Y, p.Z,
                   yaw);
}

int RunRoute(const std::string& path, const std::string& out)
{
    std::string error;
    const auto route = ReadRoute(path, error);
    if (!route) {
        std::fprintf(stderr, "kestrelmoor-tool kinematics: %s\n", error.c_str());
        return ExitBadInput;
    }
    const TrainKinematics train(route->Waypoints, TrainKinematics::DwellTicksForClass(route->CrossCountry),
                                route->Stops, route->Circular, route->CrossCountry);
    const int status = WriteCsv(out, train.CycleTicks(), [&](std::int64_t tick, fmt::memory_buffer& buffer) {
        const KinSample s = train.Sample(tick);
        Row(buffer, tick, s.Arc, s.DockCode, s.Dir, s.Pos, s.YawMr);
    });
    if (status == ExitOk)
        fmt::print("train cycle={} fleet={} length={} stops={} rows={}\n", train.CycleTicks(), train.FleetUnits(),
                   train.LengthUnits(), train.StopArcs().size(), train.CycleTicks());
    return status;
}

int RunLoop(std::vector<VoxelCoord> waypoints, const VehicleProfile& profile, const std::string& out)
{
    const TransitLine line{0, std::make_shared<const std::vector<VoxelCoord>>(std::move(waypoints)),
                           std::make_shared<const std::vector<TransitStop>>(std::vector<TransitStop>{{0, {}}}), "loop"};
    const LoopKinematics loop(line, profile);
    const int status = WriteCsv(out, loop.CycleTicks(), [&](std::int64_t tick, fmt::memory_buffer& buffer) {
        const LoopSample s = loop.Sample(tick);
        Row(buffer, tick, s.Arc, s.StopIndex + 1, 1, s.Pos, s.YawMr);
    });
    if (status == ExitOk)
        fmt::print("{} cycle={} fleet={} length={} stops={} rows={}\n", profile.Name, loop.CycleTicks(),
                   loop.FleetUnits(), loop.LoopUnits(), loop.StopArcs().size(), loop.CycleTicks());
    return status;
}

} // namespace

int RunKinematics(std::span<const std::string> args);

namespace {

const ToolCommand KinematicsCommand =
    RegisterCommand({"kinematics", "(--route FILE | --loop X,Z;X,Z;...) [--profile NAME] OUT.csv", RunKinematics});

} // namespace

int RunKinematics(std::span<const std::string> args)
{
    const auto parsed = ParseOptions(args, KinematicsOptionNames, {});
    if (!parsed || parsed->Has("route") == parsed->Has("loop") || (parsed->Has("route") && parsed->Has("profile")))
        return KinematicsCommand.PrintUsage();
    try {
        if (parsed->Has("route"))
            return RunRoute(parsed->At("route"), parsed->Out);
        const auto points = ParseLoop(parsed->At("loop"));
        const auto profile = VehicleProfile::ByName(parsed->Has("profile") ? parsed->At("profile") : "bus");
        if (!points || !profile)
            return KinematicsCommand.PrintUsage();
        return RunLoop(*points, *profile, parsed->Out);
    } catch (const Core::ArgumentError& e) {
        // The route or loop is not one the kinematics accept (too few or coincident waypoints, ...).
        std::fprintf(stderr, "kestrelmoor-tool kinematics: %s\n", e.what());
        return ExitBadInput;
    }
}

} // namespace Kestrelmoor::Tool
