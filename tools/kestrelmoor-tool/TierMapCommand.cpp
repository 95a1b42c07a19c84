// Draws the cell kinds of one tier over a square of cells as a PNG, one pixel per cell (north,
// -Z, at the top), and prints "digest " + the XXH64 of the kind bytes in row order. With several
// threads the cells are asked from workers in a shuffled order, which must not change the digest.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "worldgen/outdoor/ContinentTier.hpp"
#include "worldgen/outdoor/TerrainTier.hpp"

namespace Kestrelmoor::Tool {

int RunTierMap(std::span<const std::string> args);

namespace {

const ToolCommand TierMapCommand = RegisterCommand(
    {"tier-map", "--seed S --tier continent|terrain --x X --z Z --size N [--threads T] OUT", RunTierMap});

using WorldGen::Outdoor::ContinentTier;
using WorldGen::Outdoor::TerrainTier;

constexpr std::int64_t TierMapMaxSize = 4096;
constexpr std::int64_t TierMapMaxThreads = 64;

using Rgb = std::array<std::uint8_t, 3>;

// By continent kind: open water (deep, shallow), coast, lowland, upland, high ground.
constexpr std::array<Rgb, 6> ContinentColours{{
    {16, 40, 96},
    {32, 80, 160},
    {220, 200, 140},
    {110, 170, 80},
    {150, 130, 80},
    {235, 235, 235},
}};
// By TerrainKind: Water, Beach, FloodPlain, Rolling, Foothill, Peak, Lake.
constexpr std::array<Rgb, 7> TerrainColours{{
    {40, 90, 170},
    {230, 215, 150},
    {150, 200, 110},
    {90, 150, 70},
    {140, 115, 80},
    {240, 240, 240},
    {80, 160, 210},
}};

constexpr std::array<std::string_view, 6> TierMapOptionNames{"seed", "tier", "x", "z", "size", "threads"};
constexpr std::array<std::string_view, 5> TierMapRequired{"seed", "tier", "x", "z", "size"};

struct TierMapOptions : SquareOptions {
    bool Terrain = false;
};

std::optional<TierMapOptions> ParseTierMap(std::span<const std::string> args)
{
    const auto parsed = ParseOptions(args, TierMapOptionNames, TierMapRequired);
    if (!parsed)
        return std::nullopt;
    const auto square = ParseSquare(*parsed, TierMapMaxSize, TierMapMaxThreads);
    const std::string& tier = parsed->At("tier");
    if (!square || (tier != "continent" && tier != "terrain"))
        return std::nullopt;
    return TierMapOptions{*square, tier == "terrain"};
}

} // namespace

int RunTierMap(std::span<const std::string> args)
{
    const auto parsed = ParseTierMap(args);
    if (!parsed)
        return TierMapCommand.PrintUsage();
    const TierMapOptions& o = *parsed;

    const auto continent = std::make_shared<const ContinentTier>(o.Seed);
    const auto terrain = o.Terrain ? std::make_unique<const TerrainTier>(o.Seed, continent) : nullptr;
    const auto kindAt = [&](std::int64_t x, std::int64_t z) {
        return terrain ? static_cast<std::uint8_t>(terrain->GetCell(x, z).Kind) : continent->GetCell(x, z).Kind;
    };

    const auto n = static_cast<std::size_t>(o.Size);
    const std::size_t cells = n * n;
    std::vector<std::uint8_t> kinds(cells);
    SampleSquare(o, 0x7469657273ull,
                 [&](std::size_t cell, std::int64_t x, std::int64_t z) { kinds[cell] = kindAt(x, z); });

    std::vector<std::uint8_t> pixels(cells * 3);
    for (std::size_t k = 0; k < cells; ++k) {
        const Rgb& c = o.Terrain ? TerrainColours.at(kinds[k]) : ContinentColours.at(kinds[k]);
        std::copy(c.begin(), c.end(), pixels.begin() + static_cast<std::ptrdiff_t>(k * 3));
    }
    if (!WritePng("tier-map", o.Out, static_cast<int>(o.Size), pixels))
        return ExitBadInput;
    PrintDigest(kinds);
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
