/*
 * Turns the command-line description of one building into the recipe that the placement fixture
 * takes. ParsePlacementArgs reads the two options and hands the text and seed to
 * ParsePlacementText, which splits it into key and value pairs, converts them with the small
 * parsers and then settles the module grid. A failure at any step comes back as an empty optional,
 * with no message, so callers learn only that the input was bad.
 */
#include "PlacementText.hpp"

#include <array>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "ToolOptions.hpp"
#include "core/NumberText.hpp"
#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/ModuleMask.hpp"
#include "worldgen/wfc/Direction.hpp"

namespace Kestrelmoor::Tool {

namespace {

using namespace WorldGen::Structures;
using WorldGen::Wfc::Direction;

// Reads "WxD" with both sides from 1 to most inclusive. With most 4, "2x3" gives {2, 3}, while
// "2x5", "0x3" and "2x3x1" are refused.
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

// Tries the values 0 to count - 1 and compares each one's ToString with the text, so the enum must
// number its values from 0 without gaps and the name must match exactly.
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

} // namespace

std::optional<TestFixtures::PlacementRecipe> ParsePlacementText(std::string_view text, std::uint64_t seed)
{
    // The keys and values are views into text, which must outlive the map. Collecting them first
    // exposes a repeated key, because emplace then reports that nothing was inserted.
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
    // The map yields keys in alphabetical order, so the order in the text has no effect on the
    // result.
    for (const auto& [key, value] : values) {
        if (key == "archetype") {
            const auto archetype = ParseName<BuildingArchetype>(value, BuildingArchetypeCount);
            if (!archetype)
                return std::nullopt;
            recipe.Archetype = *archetype;
            hasArchetype = true;
        } else if (key == "storeys" || key == "style") {
            const auto n = Core::NumberText::ParseInteger<std::int32_t>(value);
            // Both limits fit the 8-bit fields, so the cast below loses nothing.
            if (!n || *n < 0 || *n > (key == "style" ? 5 : 255))
                return std::nullopt;
            (key == "style" ? recipe.Style : recipe.Storeys) = static_cast<std::uint8_t>(*n);
            // The flag has to keep its earlier value: "storeys" sorts before "style", so a plain
            // assignment would clear it again when the style is read.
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
    // Only these two keys are required; the other fields keep the recipe's defaults when their
    // keys are absent. The grid waits until here because it depends on the archetype and tiles,
    // which must be final.
    if (!hasArchetype || !hasStoreys)
        return std::nullopt;
    // Without a grid the building takes the one its parcel of tiles would get.
    const GridPoint grid = modules ? GridPoint{modules->first, modules->second}
                                   : BuildingGeometry::ModuleGrid(recipe.Archetype, recipe.TileW, recipe.TileD, seed);
    recipe.ModulesX = grid.X;
    recipe.ModulesZ = grid.Z;
    return recipe;
}

std::optional<TestFixtures::PlacementRecipe> ParsePlacementArgs(std::span<const std::string> args)
{
    constexpr std::array<std::string_view, 2> names{"seed", "placement"};
    // The same list serves as the accepted and the required names, so both options must be given.
    const auto parsed = ParseOptions(args, names, names, false);
    if (!parsed)
        return std::nullopt;
    const auto seed = ParseSeed(parsed->At("seed"));
    if (!seed)
        return std::nullopt;
    return ParsePlacementText(parsed->At("placement"), *seed);
}

} // namespace Kestrelmoor::Tool
