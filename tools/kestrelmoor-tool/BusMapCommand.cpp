// Draws the bus loops of one city over its ground as a PNG, one pixel per 4 x 4 columns (north, -Z,
// at the top): the ground shaded by height, water in blue, each loop's closed path in the colour of
// its loop number and its stops as white squares. Prints "city X Z Name", one line per kept loop
// ("line Id waypoints N stops M Name"), then "digest " + the XXH64 of the loops in order, each
// written as its Id (signed 64-bit), its waypoint count (unsigned 32-bit) and waypoints (X, Y, Z,
// signed 64-bit each), its stop count (unsigned 32-bit) and stops (WaypointIndex signed 32-bit, then
// the point's X, Y, Z), all little-endian. The ground is sampled on T threads in a shuffled order,
// which changes nothing.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "core/LittleEndian.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/seams/BusLoops.hpp"
#include "worldgen/tiers/CityNameGenerator.hpp"

namespace Kestrelmoor::Tool {

int RunBusMap(std::span<const std::string> args);

namespace {

const ToolCommand BusMapCommand = RegisterCommand({"bus-map", "--seed S --city X,Z [--threads T] OUT", RunBusMap});

constexpr std::array<std::string_view, 3> BusMapOptionNames{"seed", "city", "threads"};
constexpr std::array<std::string_view, 2> BusMapRequired{"seed", "city"};
constexpr std::int64_t BusMapMaxThreads = 64;
constexpr std::int64_t Step = 4;
constexpr std::int64_t BusMapCellSize = 256;
// City blocks this far from the origin still have centres far from the 64-bit edge.
constexpr std::int64_t BusMapMaxBlock = std::int64_t{1} << 40;
// Spurs reach at most a few cells beyond the outermost ring; a map wider than this is refused.
constexpr std::int64_t MaxSide = 8192;

using Rgb = std::array<std::uint8_t, 3>;
constexpr Rgb BusMapWaterColour{40, 90, 220};
constexpr Rgb StopColour{255, 255, 255};
constexpr Rgb StopEdge{0, 0, 0};
// By loop index 0-3.
constexpr std::array<Rgb, 4> LoopColours{{{230, 30, 30}, {250, 160, 0}, {160, 40, 220}, {0, 200, 220}}};

class BusMapCanvas {
public:
    BusMapCanvas(std::int64_t x0, std::int64_t z0, std::size_t side)
        : m_x0(x0),
          m_z0(z0),
          m_side(side),
          m_pixels(side * side * 3)
    {}

    std::span<const std::uint8_t> Pixels() const { return m_pixels; }

    void Put(std::int64_t px, std::int64_t pz, const Rgb& c)
    {
        if (px < 0 || pz < 0 || px >= static_cast<std::int64_t>(m_side) || pz >= static_cast<std::int64_t>(m_side))
            return;
        const auto at = (static_cast<std::size_t>(pz) * m_side + static_cast<std::size_t>(px)) * 3;
        std::copy(c.begin(), c.end(), m_pixels.begin() + static_cast<std::ptrdiff_t>(at));
    }
    std::int64_t PixelX(std::int64_t x) const { return (x - m_x0) / Step; }
    std::int64_t PixelZ(std::int64_t z) const { return (z - m_z0) / Step; }

    // A straight line between two world columns, two pixels wide.
    void Line(std::int64_t xa, std::int64_t za, std::int64_t xb, std::int64_t zb, const Rgb& c)
    {
        std::int64_t x = PixelX(xa), z = PixelZ(za);
        const std::int64_t x1 = PixelX(xb), z1 = PixelZ(zb);
        const std::int64_t dx = std::abs(x1 - x), dz = -std::abs(z1 - z);
        const std::int64_t sx = x < x1 ? 1 : -1, sz = z < z1 ? 1 : -1;
        std::int64_t err = dx + dz;
        for (;;) {
            Put(x, z, c);
            Put(x + 1, z, c);
            Put(x, z + 1, c);
            if (x == x1 && z == z1)
                return;
            const std::int64_t e2 = 2 * err;
            if (e2 >= dz) {
                err += dz;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                z += sz;
            }
        }
    }

    // A filled square with a dark rim around a world column.
    void Marker(std::int64_t x, std::int64_t z, const Rgb& fill, const Rgb& rim)
    {
        const std::int64_t px = PixelX(x), pz = PixelZ(z);
        for (std::int64_t b = -3; b <= 3; ++b)
            for (std::int64_t a = -3; a <= 3; ++a)
                Put(px + a, pz + b, std::max(std::abs(a), std::abs(b)) == 3 ? rim : fill);
    }

private:
    std::int64_t m_x0;
    std::int64_t m_z0;
    std::size_t m_side;
    std::vector<std::uint8_t> m_pixels;
};

void AppendI64(std::vector<std::uint8_t>& bytes, std::int64_t v)
{
    const std::size_t at = bytes.size();
    bytes.resize(at + 8);
    Core::LittleEndian::Write(bytes.data() + at, v);
}

void AppendU32(std::vector<std::uint8_t>& bytes, std::uint32_t v)
{
    const std::size_t at = bytes.size();
    bytes.resize(at + 4);
    Core::LittleEndian::WriteU32(bytes.data() + at, v);
}

} // namespace

int RunBusMap(std::span<const std::string> args)
{
    const auto parsed = ParseOptions(args, BusMapOptionNames, BusMapRequired);
    if (!parsed)
        return BusMapCommand.PrintUsage();
    const auto seed = ParseSeed(parsed->At("seed"));
    const auto block = ParseIntegerPair(parsed->At("city"));
    const auto threads = parsed->Has("threads") ? ParseBounded(parsed->At("threads"), 1, BusMapMaxThreads)
                                                : std::optional<std::int64_t>(1);
    if (!seed || !block || !threads || std::abs(block->first) > BusMapMaxBlock ||
        std::abs(block->second) > BusMapMaxBlock)
        return BusMapCommand.PrintUsage();
    const auto [bx, bz] = *block;

    const WorldGen::Generation::StandardWorld::Parts world = WorldGen::Generation::StandardWorld::Compose(*seed);
    const WorldGen::Outdoor::OutdoorWorld& outdoor = *world.Outdoor;
    const WorldGen::Outdoor::CityInfo& city = outdoor.Cities().GetCity(bx, bz);
    if (!city.Exists) {
        fmt::print(stderr, "bus-map: city block {},{} has no city\n", bx, bz);
        return ExitBadInput;
    }
    const auto lines = world.BusNetwork->LinesOf(bx, bz);

    // Every ring the city may lay, one cell beyond, and whatever a spur adds.
    const std::int64_t cx = city.CenterX >> 8, cz = city.CenterZ >> 8;
    const std::int64_t reach = 2 * WorldGen::Seams::BusLoops::LoopCount(city.Seed) + 1;
    std::int64_t minX = (cx - reach) * BusMapCellSize, maxX = (cx + reach + 1) * BusMapCellSize - 1;
    std::int64_t minZ = (cz - reach) * BusMapCellSize, maxZ = (cz + reach + 1) * BusMapCellSize - 1;
    const auto cover = [&](const Core::Worlds::VoxelCoord& p) {
        minX = std::min(minX, p.X - BusMapCellSize);
        maxX = std::max(maxX, p.X + BusMapCellSize);
        minZ = std::min(minZ, p.Z - BusMapCellSize);
        maxZ = std::max(maxZ, p.Z + BusMapCellSize);
    };
    for (const auto& line : *lines) {
        for (const auto& w : *line->Waypoints)
            cover(w);
        for (const auto& s : *line->Stops)
            cover(s.Point);
    }
    const std::int64_t sideColumns = std::max(maxX - minX, maxZ - minZ) + 1;
    const std::int64_t side = (sideColumns + Step - 1) / Step;
    if (side > MaxSide) {
        fmt::print(stderr, "bus-map: the loops of block {},{} span {} columns, more than a map can show\n", bx, bz,
                   sideColumns);
        return ExitBadInput;
    }

    const auto n = static_cast<std::size_t>(side);
    std::vector<WorldGen::Outdoor::ColumnSample> ground(n * n);
    SampleCells(n * n, *threads, *seed ^ 0x6275736d6170ull, [&](std::size_t k) {
        ground[k] = outdoor.SampleColumn(minX + static_cast<std::int64_t>(k % n) * Step,
                                         minZ + static_cast<std::int64_t>(k / n) * Step);
    });
    BusMapCanvas canvas(minX, minZ, n);
    for (std::size_t k = 0; k < n * n; ++k) {
        const std::size_t i = k % n, j = k / n;
        const auto& s = ground[k];
        const std::int32_t west = i > 0 ? ground[k - 1].Ground : s.Ground;
        const std::int32_t north = j > 0 ? ground[k - n].Ground : s.Ground;
        canvas.Put(static_cast<std::int64_t>(i), static_cast<std::int64_t>(j),
                   s.HasWater() ? BusMapWaterColour : ShadeHeight(s.Ground, west, north, Step));
    }

    std::vector<std::uint8_t> bytes;
    fmt::print("city {} {} {}\n", city.CenterX, city.CenterZ, WorldGen::Tiers::CityNameGenerator::Generate(city.Seed));
    for (const auto& line : *lines) {
        const auto& waypoints = *line->Waypoints;
        const auto& stops = *line->Stops;
        const std::int32_t loop = WorldGen::Seams::BusLoops::DecodeLineId(line->Id).Loop;
        const Rgb colour = LoopColours[static_cast<std::size_t>(loop) % LoopColours.size()];
        for (std::size_t k = 0; k < waypoints.size(); ++k) {
            const auto& a = waypoints[k];
            const auto& b = waypoints[(k + 1) % waypoints.size()];
            canvas.Line(a.X, a.Z, b.X, b.Z, colour);
        }
        fmt::print("line {} waypoints {} stops {} {}\n", line->Id, waypoints.size(), stops.size(), line->Name);
        AppendI64(bytes, line->Id);
        AppendU32(bytes, static_cast<std::uint32_t>(waypoints.size()));
        for (const auto& w : waypoints)
            for (const std::int64_t v : {w.X, w.Y, w.Z})
                AppendI64(bytes, v);
        AppendU32(bytes, static_cast<std::uint32_t>(stops.size()));
        for (const auto& s : stops) {
            AppendU32(bytes, static_cast<std::uint32_t>(s.WaypointIndex));
            for (const std::int64_t v : {s.Point.X, s.Point.Y, s.Point.Z})
                AppendI64(bytes, v);
        }
    }
    // Stops over every path, so a stop on a shared road stays visible.
    for (const auto& line : *lines)
        for (const auto& s : *line->Stops)
            canvas.Marker(s.Point.X, s.Point.Z, StopColour, StopEdge);

    if (!WritePng("bus-map", parsed->Out, static_cast<int>(side), canvas.Pixels()))
        return ExitBadInput;
    PrintDigest(bytes);
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
