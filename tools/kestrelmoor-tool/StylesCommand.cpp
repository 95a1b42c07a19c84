// Prints, for every zone cell of a square of N x N cells, the neighbourhood personality of its
// block and the style each building archetype takes there (StyleRules::Pick with the cell's kind,
// density and seed, and the default city theme, which is what the structures stage builds with),
// one line per cell in row order, then "digest " + the XXH64 of those lines (each with its newline).
// With several threads the cells are asked from workers in a shuffled order, which must not change
// a line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "worldgen/outdoor/OutdoorStack.hpp"
#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/DefaultCityTheme.hpp"
#include "worldgen/structures/Neighborhoods.hpp"
#include "worldgen/structures/StyleRules.hpp"

namespace Kestrelmoor::Tool {

int RunStyles(std::span<const std::string> args);

namespace {

const ToolCommand StylesCommand = RegisterCommand({"styles", "--seed S --x X --z Z --size N [--threads T]", RunStyles});

constexpr std::int64_t StylesMaxSize = 256;
constexpr std::int64_t StylesMaxThreads = 64;

// "cell ZX ZZ KIND density D seed S Personality { ... } styles SmallHouse=4 ... CornerShop=4"
std::string CellLine(const WorldGen::Outdoor::OutdoorStack& world, std::uint64_t seed, std::int64_t zx, std::int64_t zz)
{
    using namespace WorldGen::Structures;
    const WorldGen::Tiers::ZoneCellInfo cell = world.Zones->GetZone(zx, zz);
    const Neighborhoods::Personality personality = Neighborhoods::Of(seed, zx, zz);
    const WorldGen::Tiers::CityTheme& theme = *DefaultCityTheme::Instance();
    std::string line = fmt::format("cell {} {} {} density {} seed {} {} styles", zx, zz, ToString(cell.Kind),
                                   cell.Density, cell.Seed, personality.ToString());
    for (std::int32_t a = 0; a < BuildingArchetypeCount; ++a) {
        const auto archetype = static_cast<BuildingArchetype>(a);
        line += fmt::format(" {}={}", ToString(archetype),
                            StyleRules::Pick(archetype, cell.Kind, cell.Density, cell.Seed, theme));
    }
    line += '\n';
    return line;
}

} // namespace

int RunStyles(std::span<const std::string> args)
{
    const auto square = ParseSquareArgs(args, StylesMaxSize, StylesMaxThreads, false);
    if (!square)
        return StylesCommand.PrintUsage();
    const SquareOptions& o = *square;
    const WorldGen::Outdoor::OutdoorStack world(o.Seed);

    const auto n = static_cast<std::size_t>(o.Size);
    std::vector<std::string> lines(n * n);
    SampleSquare(o, 0x7374796c6573ull, [&](std::size_t cell, std::int64_t x, std::int64_t z) {
        lines[cell] = CellLine(world, o.Seed, x, z);
    });

    std::string text;
    for (const std::string& line : lines)
        text += line;
    fmt::print("{}", text);
    PrintDigest(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
