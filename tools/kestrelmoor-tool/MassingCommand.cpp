// Prints the massing that the planner gives one building placement: the placement record, its main
// core with the stair mouth and the storeys its lift serves, the plan's flags and setbacks, every
// volume, bridge, extra core, roof socket, facade socket and street door, then one line per storey
// with its setback inset and its module grid, row by row (north first, rows split by "/"): the
// index of the volume that owns each module ("#" from 10 on), "." for no module.
#include <cstdint>
#include <exception>
#include <span>
#include <string>

#include <fmt/format.h>

#include "PlacementText.hpp"
#include "ToolCommand.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"

namespace Kestrelmoor::Tool {

int RunMassing(std::span<const std::string> args);

namespace {

using namespace WorldGen::Structures;

const ToolCommand MassingCommand = RegisterCommand({"massing", PlacementArguments, RunMassing});

std::string SetbackText(std::int32_t storey)
{
    return storey == MassingPlan::NoSetback ? std::string("none") : fmt::format("{}", storey);
}

// The grid rows of one storey: the owning volume's index per module, "." where none.
std::string StoreyRows(const MassingPlan& plan, std::int32_t storey)
{
    const ModuleMask mask = plan.StoreyMask(storey);
    std::string rows;
    for (std::int32_t z = 0; z < plan.ModulesZ; ++z) {
        if (z > 0)
            rows += '/';
        for (std::int32_t x = 0; x < plan.ModulesX; ++x) {
            const std::int32_t owner = mask.Get(x, z) ? plan.OwnerVolume(storey, x, z) : -1;
            rows += owner < 0 ? '.' : owner < 10 ? static_cast<char>('0' + owner) : '#';
        }
    }
    return rows;
}

std::string MaskRows(const ModuleMask& mask, std::int32_t w, std::int32_t d)
{
    std::string rows;
    for (std::int32_t z = 0; z < d; ++z) {
        if (z > 0)
            rows += '/';
        for (std::int32_t x = 0; x < w; ++x)
            rows += mask.Get(x, z) ? '#' : '.';
    }
    return rows;
}

void PrintMassing(const BuildingPlacement& p)
{
    const MassingPlan& plan = p.Massing;
    const GridPoint core = BuildingGeometry::CorePosition(p.ModulesX, p.ModulesZ);
    const WorldGen::Wfc::Direction mouth = BuildingGeometry::CoreMouthFace(p, core.X, core.Z, 0, p.Storeys);
    fmt::print("placement {}\n", p.ToString());
    fmt::print("core {} {} mouth {} lift {}\n", core.X, core.Z, WorldGen::Wfc::ToString(mouth),
               BuildingGeometry::LiftServedStoreys(p));
    fmt::print("plan MainVolume {} Setbacks {} {} {} {} CrownDrum {} LobbyPathXFirst {} SetbackGardens {}\n",
               plan.MainVolume, SetbackText(plan.Setback1), SetbackText(plan.Setback2), SetbackText(plan.Setback3),
               SetbackText(plan.Setback4), plan.CrownDrum, plan.LobbyPathXFirst ? "True" : "False",
               plan.SetbackGardens ? "True" : "False");
    fmt::print("courtyard {}\n", MaskRows(plan.CourtyardMask, plan.ModulesX, plan.ModulesZ));
    for (std::size_t i = 0; i < plan.Volumes.size(); ++i)
        fmt::print("volume {} {}\n", i, plan.Volumes[i].ToString());
    for (const BridgeLayout& bridge : plan.Bridges)
        fmt::print("bridge {}\n", bridge.ToString());
    for (const CoreLayout& extra : plan.Cores)
        fmt::print("core {}\n", extra.ToString());
    for (const RoofSocket& roof : plan.Roofs)
        fmt::print("roof {}\n", roof.ToString());
    for (const FacadeSocket& socket : plan.Sockets)
        fmt::print("socket {}\n", socket.ToString());
    for (const BuildingPlacement::EntranceLayout& door : p.Entrances())
        fmt::print("entrance {}\n", door.ToString());
    for (std::int32_t s = 0; s < p.Storeys; ++s)
        fmt::print("storey {} inset {} {}\n", s, plan.InsetOf(s), StoreyRows(plan, s));
}

} // namespace

int RunMassing(std::span<const std::string> args)
{
    const auto recipe = ParsePlacementArgs(args);
    if (!recipe)
        return MassingCommand.PrintUsage();
    try {
        PrintMassing(*recipe->Make());
    } catch (const std::exception& e) {
        // Grids the parcel planner never makes (a mega mall three modules deep) are refused by the rules.
        fmt::print(stderr, "massing: {}\n", e.what());
        return ExitBadInput;
    }
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
