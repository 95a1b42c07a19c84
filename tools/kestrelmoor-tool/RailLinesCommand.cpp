// Prints the rail line plan over a square of N x N city blocks: for each block with a city (rows
// outer) "city BX BZ NAME" and one line per entry of its line list, then for each town of the
// square's 4096-voxel cells (rows outer) its parent, whether it is connected, its platform ladder,
// its children and its branch line; then "digest " + the XXH64 of those lines (each with its
// newline). With several threads the blocks and towns are asked from workers in a shuffled order,
// which must not change a line.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/tiers/CityNameGenerator.hpp"
#include "worldgen/transit/RailLines.hpp"

namespace Kestrelmoor::Tool {

int RunRailLines(std::span<const std::string> args);

namespace {

const ToolCommand RailLinesCommand =
    RegisterCommand({"rail-lines", "--seed S --x BX --z BZ --size N [--threads T]", RunRailLines});

constexpr std::int64_t RailLinesMaxSize = 64;
constexpr std::int64_t RailLinesMaxThreads = 64;
// Blocks this far from the origin keep every voxel coordinate of the plan far from the 64-bit edge.
constexpr std::int64_t RailLinesMaxBlock = std::int64_t{1} << 40;

using WorldGen::Transit::PlanPoint;
using WorldGen::Transit::RailLines;

std::string PointsText(const std::vector<PlanPoint>& points)
{
    std::string text;
    for (const PlanPoint& p : points)
        text += fmt::format("{}{},{}", text.empty() ? "" : ";", p.X, p.Z);
    return text;
}

// "city BX BZ NAME", then "line ID KIND slot E index K circular True|False cities X,Z;..." per entry.
std::string CityText(const RailLines& plan, std::int64_t bx, std::int64_t bz)
{
    const auto& city = plan.Cities().GetCity(bx, bz);
    if (!city.Exists)
        return {};
    std::string text = fmt::format("city {} {} {}\n", bx, bz, WorldGen::Tiers::CityNameGenerator::Generate(city.Seed));
    for (const RailLines::LineEntry& entry : *plan.LinesAtCity(bx, bz))
        text += fmt::format("line {} {} slot {} index {} circular {} cities {}\n", entry.Line->Id,
                            EnumName(entry.Line->Kind), entry.Slot, entry.CityIndex,
                            entry.Line->Circular ? "True" : "False", PointsText(*entry.Line->Cities));
    return text;
}

// "town CX CZ parent KIND AX AZ connected True|False ladder N children X,Z;... branch ID|none".
std::string TownText(const RailLines& plan, std::int64_t gx, std::int64_t gz)
{
    const auto& town = plan.Cities().GetTown(gx, gz);
    if (!town.Exists)
        return {};
    const std::int64_t tx = town.CellX, tz = town.CellZ;
    const RailLines::TownParent parent = plan.TownParentOf(tx, tz);
    const auto branch = plan.TownBranchLine(tx, tz);
    return fmt::format("town {} {} parent {} {} {} connected {} ladder {} children {} branch {}\n", tx, tz,
                       EnumName(parent.Kind), parent.Ax, parent.Az, plan.TownConnected(tx, tz) ? "True" : "False",
                       plan.TownLadderCount(tx, tz), PointsText(*plan.TownChildren(tx, tz)),
                       branch ? std::to_string(branch->Id) : std::string("none"));
}

} // namespace

int RunRailLines(std::span<const std::string> args)
{
    const auto square = ParseSquareArgs(args, RailLinesMaxSize, RailLinesMaxThreads, false);
    if (!square || std::abs(square->X) > RailLinesMaxBlock || std::abs(square->Z) > RailLinesMaxBlock)
        return RailLinesCommand.PrintUsage();
    const SquareOptions& o = *square;
    const RailLines plan(std::make_shared<const WorldGen::Outdoor::OutdoorWorld>(o.Seed));

    // The blocks first, then the town cells (two per block on each axis), in one shuffled pass.
    const auto n = static_cast<std::size_t>(o.Size);
    const std::size_t blocks = n * n;
    std::vector<std::string> lines(blocks + 4 * blocks);
    SampleCells(lines.size(), o.Threads, o.Seed ^ 0x7261696c6c696e65ull, [&](std::size_t k) {
        if (k < blocks) {
            lines[k] = CityText(plan, o.X + static_cast<std::int64_t>(k % n), o.Z + static_cast<std::int64_t>(k / n));
            return;
        }
        const std::size_t cell = k - blocks;
        lines[k] = TownText(plan, 2 * o.X + static_cast<std::int64_t>(cell % (2 * n)),
                            2 * o.Z + static_cast<std::int64_t>(cell / (2 * n)));
    });

    std::string text;
    for (const std::string& line : lines)
        text += line;
    fmt::print("{}", text);
    PrintDigest(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
