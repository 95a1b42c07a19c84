// Prints the massing that the planner gives one building placement: the placement record, its main
// core with the stair mouth and the storeys its lift serves, the plan's flags and setbacks, every
// volume, bridge, extra core, roof socket, facade socket and street door, then one line per storey
// with its setback inset and its module grid, row by row (north first, rows split by "/"): the
// index of the volume that owns each module ("#" from 10 on), "." for no module.
#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "core/NumberText.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"

namespace Kestrelmoor::Tool {

int RunMassing(std::span<const std::string> args);

namespace {

using namespace WorldGen::Structures;
using WorldGen::Wfc::Direction;

const ToolCommand Command = RegisterCommand(
    {"massing",
     "--seed S --placement archetype=NAME,storeys=N[,style=0-5][,tiles=WxD][,modules=WxD][,entrance=SIDE]"
     "[,street=0|1][,ruined=0|1]",
     RunMassing});

constexpr std::array<std::string_view, 2> OptionNames{"seed", "placement"};

std::optional<std::pair<std::int32_t, std::int32_t>> ParseSize(std::string_view text, std::int32_t most)
{
    const std::vector<std::string_view> parts = Split(text, 'x');
    if (parts.size() != 2)
        return std::nullopt;
    const auto w = Core::NumberText::ParseInteger<std::int32_t>(parts[0]);
    const auto d = Core::NumberText::ParseInteger<std::int32_t>(parts[1]);
    if (!w || !d || *w < 1 || *d < 1 || *w > most || *d > most)
        return std::nullopt;
    return std::pair{*w, *d};
}

template <typename Enum>
std::optional<Enum> ParseName(std::string_view text, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i)
        if (ToString(static_cast<Enum>(i)) == text)
            return static_cast<Enum>(i);
    return std::nullopt;
}

std::optional<bool> ParseFlag(std::string_view text)
{
    if (text == "0" || text == "1")
        return text == "1";
    return std::nullopt;
}

// The placement text as a recipe; none for an unknown or repeated key or a bad value.
std::optional<TestFixtures::PlacementRecipe> ParsePlacement(std::string_view text, std::uint64_t seed)
{
    std::map<std::string_view, std::string_view> values;
    for (std::string_view item : Split(text, ',')) {
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos || !values.emplace(item.substr(0, eq), item.substr(eq + 1)).second)
            return std::nullopt;
    }
    TestFixtures::PlacementRecipe recipe;
    recipe.Seed = static_cast<std::int64_t>(seed);
    std::optional<std::pair<std::int32_t, std::int32_t>> modules;
    bool hasArchetype = false, hasStoreys = false;
    for (const auto& [key, value] : values) {
        if (key == "archetype") {
            const auto archetype = ParseName<BuildingArchetype>(value, BuildingArchetypeCount);
            if (!archetype)
                return std::nullopt;
            recipe.Archetype = *archetype;
            hasArchetype = true;
        } else if (key == "storeys" || key == "style") {
            const auto n = Core::NumberText::ParseInteger<std::int32_t>(value);
            if (!n || *n < 0 || *n > (key == "style" ? 5 : 255))
                return std::nullopt;
            (key == "style" ? recipe.Style : recipe.Storeys) = static_cast<std::uint8_t>(*n);
            hasStoreys = hasStoreys || key == "storeys";
        } else if (key == "tiles") {
            const auto tiles = ParseSize(value, 4);
            if (!tiles)
                return std::nullopt;
            std::tie(recipe.TileW, recipe.TileD) = *tiles;
        } else if (key == "modules") {
            modules = ParseSize(value, ModuleMask::Side);
            if (!modules)
                return std::nullopt;
        } else if (key == "entrance") {
            const auto side = ParseName<Direction>(value, 4);
            if (!side)
                return std::nullopt;
            recipe.EntranceSide = *side;
        } else if (key == "street" || key == "ruined") {
            const auto flag = ParseFlag(value);
            if (!flag)
                return std::nullopt;
            (key == "street" ? recipe.FacesStreet : recipe.Ruined) = *flag;
        } else {
            return std::nullopt;
        }
    }
    if (!hasArchetype || !hasStoreys)
        return std::nullopt;
    // Without a grid the building takes the one its parcel of tiles would get.
    const GridPoint grid = modules ? GridPoint{modules->first, modules->second}
                                   : BuildingGeometry::ModuleGrid(recipe.Archetype, recipe.TileW, recipe.TileD, seed);
    recipe.ModulesX = grid.X;
    recipe.ModulesZ = grid.Z;
    return recipe;
}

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
    const Direction mouth = BuildingGeometry::CoreMouthFace(p, core.X, core.Z, 0, p.Storeys);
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
    const auto parsed = ParseOptions(args, OptionNames, OptionNames, false);
    if (!parsed)
        return Command.PrintUsage();
    const auto seed = ParseSeed(parsed->At("seed"));
    if (!seed)
        return Command.PrintUsage();
    const auto recipe = ParsePlacement(parsed->At("placement"), *seed);
    if (!recipe)
        return Command.PrintUsage();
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
