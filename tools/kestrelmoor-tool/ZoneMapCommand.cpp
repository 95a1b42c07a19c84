// Draws the zone kinds of a square of N x N zone cells as a PNG, one 8 x 8-pixel tile per cell
// (north, -Z, at the top) with the cell's road edges drawn as streets from its centre to the edge
// middles, and prints "digest " + the XXH64 of two bytes per cell in row order: the kind and the
// road mask. With several threads the cells are asked from workers in a shuffled order, which
// must not change the digest.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/tiers/ZoneKind.hpp"

namespace Kestrelmoor::Tool {

int RunZoneMap(std::span<const std::string> args);

namespace {

const ToolCommand ZoneMapCommand =
    RegisterCommand({"zone-map", "--seed S --x X --z Z --size N [--threads T] OUT", RunZoneMap});

constexpr std::int64_t ZoneMapMaxSize = 512;
constexpr std::int64_t ZoneMapMaxThreads = 64;
constexpr std::size_t TilePixels = 8;

using Rgb = std::array<std::uint8_t, 3>;
// By ZoneKind: Water, Nature, Park, Farmland, SuburbanResidential, HighDensityResidential,
// Commercial, Industrial, Civic, TransportHub, Ruins.
constexpr std::array<Rgb, WorldGen::Tiers::ZoneKindCount> KindColours{{
    {40, 90, 170},
    {60, 120, 50},
    {110, 200, 90},
    {215, 200, 110},
    {240, 190, 150},
    {200, 70, 60},
    {80, 140, 230},
    {150, 110, 160},
    {250, 230, 80},
    {250, 130, 20},
    {120, 100, 80},
}};
constexpr Rgb RoadColour{30, 30, 30};

// Whether pixel (px, py) of a tile lies on the street of one of the mask's arms: a 2-pixel band
// from the tile's centre to the middle of each edge that carries a road.
bool OnRoad(std::uint8_t mask, std::size_t px, std::size_t py)
{
    const bool acrossX = px == 3 || px == 4, acrossY = py == 3 || py == 4;
    return (acrossX && (((mask & 1) != 0 && py <= 4) || ((mask & 4) != 0 && py >= 3))) ||
           (acrossY && (((mask & 8) != 0 && px <= 4) || ((mask & 2) != 0 && px >= 3)));
}

} // namespace

int RunZoneMap(std::span<const std::string> args)
{
    const auto square = ParseSquareArgs(args, ZoneMapMaxSize, ZoneMapMaxThreads);
    if (!square)
        return ZoneMapCommand.PrintUsage();
    const SquareOptions& o = *square;
    const WorldGen::Outdoor::OutdoorWorld world(o.Seed);

    const auto n = static_cast<std::size_t>(o.Size);
    const std::size_t cells = n * n;
    std::vector<std::uint8_t> bytes(cells * 2);
    SampleSquare(o, 0x7a6f6e6573ull, [&](std::size_t cell, std::int64_t x, std::int64_t z) {
        const std::uint16_t surface = world.Zones().GetZoneSurface(x, z);
        bytes[cell * 2] = static_cast<std::uint8_t>(surface & 0xFF);
        bytes[cell * 2 + 1] = static_cast<std::uint8_t>(surface >> 8);
    });

    const std::size_t side = n * TilePixels;
    std::vector<std::uint8_t> pixels(side * side * 3);
    for (std::size_t k = 0; k < cells; ++k) {
        const std::uint8_t kind = bytes[k * 2], mask = bytes[k * 2 + 1];
        for (std::size_t py = 0; py < TilePixels; ++py)
            for (std::size_t px = 0; px < TilePixels; ++px) {
                const Rgb& c = OnRoad(mask, px, py) ? RoadColour : KindColours.at(kind);
                const std::size_t x = (k % n) * TilePixels + px, y = (k / n) * TilePixels + py;
                std::copy(c.begin(), c.end(), pixels.begin() + static_cast<std::ptrdiff_t>((y * side + x) * 3));
            }
    }
    if (!WritePng("zone-map", o.Out, static_cast<int>(side), pixels))
        return ExitBadInput;
    PrintDigest(bytes);
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
