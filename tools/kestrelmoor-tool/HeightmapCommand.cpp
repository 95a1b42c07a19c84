// Draws the natural ground of a square of N x N columns spaced K voxels apart as a PNG (north, -Z,
// at the top): the natural height shaded, river channels in blue and settlements (cities, towns,
// villages) in their own colours. Prints "digest " + the XXH64 of the samples in row order, each
// six bytes: the natural height (signed 32-bit little-endian), 1 for a river channel or 0, and
// the settlement (0 none, 1 city, 2 town, 3 village); then one line per city whose centre lies in
// the square: "city X Z Name". The digest does not depend on the thread count.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "core/LittleEndian.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/seams/WorldScale.hpp"
#include "worldgen/tiers/CityNameGenerator.hpp"

namespace Kestrelmoor::Tool {

int RunHeightmap(std::span<const std::string> args);

namespace {

const ToolCommand HeightmapCommand =
    RegisterCommand({"heightmap", "--seed S --x X --z Z --size N --step K [--threads T] OUT", RunHeightmap});

using namespace WorldGen::Outdoor;
using WorldGen::Seams::WorldScale;

constexpr std::int64_t HeightmapMaxSize = 4096;
constexpr std::int64_t MaxStep = 65536;
constexpr std::int64_t HeightmapMaxThreads = 64;

constexpr std::array<std::string_view, 6> HeightmapOptionNames{"seed", "x", "z", "size", "step", "threads"};
constexpr std::array<std::string_view, 5> HeightmapRequired{"seed", "x", "z", "size", "step"};

enum Settlement : std::uint8_t { NoSettlement = 0, CitySettlement = 1, TownSettlement = 2, VillageSettlement = 3 };

using Rgb = std::array<std::uint8_t, 3>;
constexpr Rgb RiverColour{30, 90, 255};
// By settlement: city, town, village.
constexpr std::array<Rgb, 3> SettlementColours{{{220, 40, 40}, {240, 150, 20}, {250, 230, 60}}};

struct HeightmapOptions : SquareOptions {
    std::int64_t Step = 0;
};

std::optional<HeightmapOptions> ParseHeightmap(std::span<const std::string> args)
{
    const auto parsed = ParseOptions(args, HeightmapOptionNames, HeightmapRequired);
    if (!parsed)
        return std::nullopt;
    const auto square = ParseSquare(*parsed, HeightmapMaxSize, HeightmapMaxThreads);
    const auto step = ParseBounded(parsed->At("step"), 1, MaxStep);
    if (!square || !step)
        return std::nullopt;
    // The far corner must be a real column, not one past the 64-bit edge.
    const __int128 span = static_cast<__int128>(square->Size - 1) * *step;
    const __int128 largest = INT64_MAX;
    if (square->X + span > largest || square->Z + span > largest)
        return std::nullopt;
    return HeightmapOptions{*square, *step};
}

// A settled region cell belongs to a city where a city's (or the spawn's) cone is strong, to a
// town within one cell of the town's centre, and otherwise to a village.
Settlement SettlementAt(const OutdoorWorld& world, std::int64_t rx, std::int64_t rz)
{
    if (!IsSettled(world.Regions().GetCell(rx, rz).Kind))
        return NoSettlement;
    if (world.Regions().CityConeAt(rx, rz).Strength >= TerraceField::CityStrength)
        return CitySettlement;
    return world.Cities().TownOwningRing(rx, rz, 0, 1).Exists ? TownSettlement : VillageSettlement;
}

struct Sample {
    std::int32_t Height = 0;
    bool River = false;
    Settlement Place = NoSettlement;
};

Sample SampleColumn(const OutdoorWorld& world, std::int64_t x, std::int64_t z)
{
    RiverSample river;
    const bool found = world.Rivers().TrySample(x, z, 512, river);
    Sample s;
    s.Height = world.Relief().Natural(x, z, found ? river.Distance : ReliefField::FarFromRiver);
    s.River = found && river.Distance <= river.HalfWidth;
    s.Place = SettlementAt(world, WorldScale::RegionOfVoxel(x), WorldScale::RegionOfVoxel(z));
    return s;
}
} // namespace

int RunHeightmap(std::span<const std::string> args)
{
    const auto parsed = ParseHeightmap(args);
    if (!parsed)
        return HeightmapCommand.PrintUsage();
    const HeightmapOptions& o = *parsed;
    const OutdoorWorld world(o.Seed);

    const auto n = static_cast<std::size_t>(o.Size);
    const std::size_t cells = n * n;
    const auto columnOf = [&](std::int64_t origin, std::size_t i) {
        return origin + static_cast<std::int64_t>(i) * o.Step;
    };
    std::vector<Sample> samples(cells);
    SampleCells(cells, o.Threads, o.Seed ^ 0x6865696768ull, [&](std::size_t cell) {
        samples[cell] = SampleColumn(world, columnOf(o.X, cell % n), columnOf(o.Z, cell / n));
    });

    std::vector<std::uint8_t> bytes(cells * 6);
    std::vector<std::uint8_t> pixels(cells * 3);
    for (std::size_t k = 0; k < cells; ++k) {
        const Sample& s = samples[k];
        std::uint8_t* record = bytes.data() + k * 6;
        Core::LittleEndian::WriteI32(record, s.Height);
        record[4] = s.River ? 1 : 0;
        record[5] = s.Place;

        const std::size_t i = k % n, j = k / n;
        const std::int32_t west = i > 0 ? samples[k - 1].Height : s.Height;
        const std::int32_t north = j > 0 ? samples[k - n].Height : s.Height;
        const Rgb c = s.River                   ? RiverColour
                      : s.Place != NoSettlement ? SettlementColours[s.Place - 1]
                                                : ShadeHeight(s.Height, west, north, o.Step);
        std::copy(c.begin(), c.end(), pixels.begin() + static_cast<std::ptrdiff_t>(k * 3));
    }
    if (!WritePng("heightmap", o.Out, static_cast<int>(o.Size), pixels))
        return ExitBadInput;
    PrintDigest(bytes);

    const std::int64_t lastX = columnOf(o.X, n - 1), lastZ = columnOf(o.Z, n - 1);
    for (std::int64_t bz = WorldScale::CityBlockOfVoxel(o.Z); bz <= WorldScale::CityBlockOfVoxel(lastZ); ++bz)
        for (std::int64_t bx = WorldScale::CityBlockOfVoxel(o.X); bx <= WorldScale::CityBlockOfVoxel(lastX); ++bx) {
            const CityInfo& city = world.Cities().GetCity(bx, bz);
            if (city.Exists && city.CenterX >= o.X && city.CenterX <= lastX && city.CenterZ >= o.Z &&
                city.CenterZ <= lastZ)
                fmt::print("city {} {} {}\n", city.CenterX, city.CenterZ,
                           WorldGen::Tiers::CityNameGenerator::Generate(city.Seed));
        }
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
