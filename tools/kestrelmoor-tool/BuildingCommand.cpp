// Prints the plan of every zone cell of a square of N x N cells as the structures stage keeps it
// (the parcel plan after the placement rules): one line per cell in row order with its kind,
// density, accent material, plan form and parcel tiles, then one line per placement in its record
// form and, when the cell has a mega site, "mega ARCHETYPE X Z W D" (its tile block), when it has
// a parking lot "lot X Z SIDE mall 0|1", and per driveway garage "garage" + its thirteen fields; then "digest " + the
// XXH64 of all lines (each with its newline). With several threads the cells are planned by workers in a shuffled
// order, which must not change a line.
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
#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

namespace Kestrelmoor::Tool {

int RunBuilding(std::span<const std::string> args);

namespace {

const ToolCommand BuildingCommand =
    RegisterCommand({"building", "--seed S --x ZX --z ZZ [--size N] [--threads T]", RunBuilding});

constexpr std::int64_t MaxBuildingSquare = 64;
constexpr std::int64_t MaxBuildingThreads = 64;

std::string BuildingCellLines(const WorldGen::Structures::StructurePopulator& structures,
                              const WorldGen::Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz)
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
    const WorldGen::Structures::MegaSites::Site site =
        WorldGen::Structures::MegaSites::TryGetMegaSite(zones, zx, zz, plan.Zone);
    if (site.Found)
        text += fmt::format("mega {} {} {} {} {}\n", WorldGen::Structures::ToString(site.Archetype), site.X, site.Z,
                            site.W, site.D);
    if (const auto& lot = entry->LotOf())
        text += fmt::format("lot {} {} {} mall {}\n", lot->TileX, lot->TileZ, WorldGen::Wfc::ToString(lot->Entrance),
                            lot->ServesMall ? 1 : 0);
    for (const auto& garage : entry->GaragesOf(dynamic_cast<const WorldGen::Outdoor::OutdoorWorld*>(&zones)))
        text += fmt::format("garage {}\n", garage.Fields());
    return text;
}

} // namespace

int RunBuilding(std::span<const std::string> args)
{
    static constexpr std::string_view Names[] = {"seed", "x", "z", "size", "threads"};
    static constexpr std::string_view Required[] = {"seed", "x", "z"};
    std::optional<ParsedOptions> parsed = ParseOptions(args, Names, Required, false);
    if (!parsed)
        return BuildingCommand.PrintUsage();
    parsed->Values.try_emplace("size", std::size_t{1}, '1'); // one cell unless asked
    const auto square = ParseSquare(*parsed, MaxBuildingSquare, MaxBuildingThreads);
    if (!square)
        return BuildingCommand.PrintUsage();
    const SquareOptions& o = *square;
    const auto outdoor = std::make_shared<const WorldGen::Outdoor::OutdoorWorld>(o.Seed);
    const WorldGen::Structures::StructurePopulator structures(o.Seed, outdoor, nullptr);

    const auto n = static_cast<std::size_t>(o.Size);
    std::vector<std::string> cells(n * n);
    SampleSquare(o, 0x6275696c64ull, [&](std::size_t cell, std::int64_t x, std::int64_t z) {
        cells[cell] = BuildingCellLines(structures, *outdoor, x, z);
    });

    std::string text;
    for (const std::string& lines : cells)
        text += lines;
    fmt::print("{}", text);
    PrintDigest(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
