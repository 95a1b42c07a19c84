// Prints the plan of every zone cell of a square of N x N cells as the structures stage keeps it
// (the parcel plan after the placement rules): one line per cell in row order with its kind,
// density, accent material, plan form and parcel tiles, then one line per placement in its record
// form, then "digest " + the XXH64 of all lines (each with its newline). With several threads the
// cells are planned by workers in a shuffled order, which must not change a line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

namespace Kestrelmoor::Tool {

int RunBuilding(std::span<const std::string> args);

namespace {

const ToolCommand Command =
    RegisterCommand({"building", "--seed S --x ZX --z ZZ [--size N] [--threads T]", RunBuilding});

constexpr std::int64_t MaxBuildingSquare = 64;
constexpr std::int64_t MaxBuildingThreads = 64;

std::string BuildingCellLines(const WorldGen::Structures::StructurePopulator& structures, std::int64_t zx,
                              std::int64_t zz)
{
    const auto entry = structures.GetZoneEntry(zx, zz);
    const WorldGen::Structures::ZoneParcelPlan& plan = *entry->Plan;
    const bool organic = structures.HasOrganicPlan(zx, zz);
    std::string text = fmt::format("cell {} {} {} density {} accent {} plan {} tiles {}\n", zx, zz,
                                   WorldGen::Tiers::ToString(plan.Zone.Kind), plan.Zone.Density,
                                   Core::Voxels::MaterialRegistry::Get(plan.AccentMaterial).Name,
                                   organic ? "organic" : "parcel", plan.TileRows());
    for (std::size_t i = 0; i < plan.Placements.size(); ++i)
        text += fmt::format("placement {} {}\n", i, plan.Placements[i]->ToString());
    return text;
}

} // namespace

int RunBuilding(std::span<const std::string> args)
{
    static constexpr std::string_view Names[] = {"seed", "x", "z", "size", "threads"};
    static constexpr std::string_view Required[] = {"seed", "x", "z"};
    std::optional<ParsedOptions> parsed = ParseOptions(args, Names, Required, false);
    if (!parsed)
        return Command.PrintUsage();
    parsed->Values.try_emplace("size", std::size_t{1}, '1'); // one cell unless asked
    const auto square = ParseSquare(*parsed, MaxBuildingSquare, MaxBuildingThreads);
    if (!square)
        return Command.PrintUsage();
    const SquareOptions& o = *square;
    const auto outdoor = std::make_shared<const WorldGen::Outdoor::OutdoorWorld>(o.Seed);
    const WorldGen::Structures::StructurePopulator structures(o.Seed, outdoor, nullptr);

    const auto n = static_cast<std::size_t>(o.Size);
    std::vector<std::string> cells(n * n);
    SampleSquare(o, 0x6275696c64ull, [&](std::size_t cell, std::int64_t x, std::int64_t z) {
        cells[cell] = BuildingCellLines(structures, x, z);
    });

    std::string text;
    for (const std::string& lines : cells)
        text += lines;
    fmt::print("{}", text);
    PrintDigest(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
