// Draws the organic streets of one city as a PNG, one pixel per column (north, -Z, at the top):
// the overlay surface codes of every zone cell of the square that holds the city's organic cells,
// with the city's building lots outlined, and prints "digest " + the XXH64 of the overlay codes of
// that square in row order. The overlays are asked one zone cell at a time, as the generators ask
// them; with several threads the cells go to workers in a shuffled order, which must not change
// the digest.
#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "core/IntMath.hpp"
#include "worldgen/outdoor/OrganicStreetPlanner.hpp"
#include "worldgen/outdoor/OutdoorStack.hpp"

namespace Kestrelmoor::Tool {

// Finds the bounding box of one city's organic cells, widens it to a square and fetches the street
// overlay and building lots of each cell in it through SampleCells. Every callback fills its own
// block of the code array and its own slot in the lot list, so the result does not hang on the
// order of the calls. Afterwards a single thread colours the codes, draws the lot outlines over
// them and writes the PNG. The digest is taken from the codes, so colours and outlines have no
// effect on it.
int RunStreetMap(std::span<const std::string> args);

namespace {

const ToolCommand StreetMapCommand =
    RegisterCommand({"street-map", "--seed S --city X,Z [--threads T] OUT", RunStreetMap});

constexpr std::int64_t StreetMapMaxThreads = 64;
constexpr std::int64_t StreetMapCellSize = 256;

constexpr std::array<std::string_view, 3> StreetMapOptionNames{"seed", "city", "threads"};
constexpr std::array<std::string_view, 2> StreetMapRequired{"seed", "city"};

using Rgb = std::array<std::uint8_t, 3>;
// For columns whose code lacks the organic bit.
constexpr Rgb SquareGrid{50, 50, 60};
// By surface: open organic ground, sidewalk, asphalt, road paint.
constexpr std::array<Rgb, 4> SurfaceColours{{{150, 190, 120}, {200, 200, 200}, {70, 70, 70}, {250, 250, 250}}};
constexpr Rgb TreeColour{20, 110, 20};
constexpr Rgb LampColour{255, 220, 0};
constexpr Rgb SignalColour{230, 30, 30};
constexpr Rgb LotColour{255, 120, 0};

// One code can carry a surface in its low two bits and an object in the bits above. Objects win
// over the surface, in the order signal, lamp, tree: an organic code with bit 8 and surface 1 is
// drawn as a lamp, not as sidewalk, and with surface 2 alone it is asphalt.
Rgb ColourOf(std::uint8_t code)
{
    if ((code & WorldGen::Seams::OrganicOverlay::OrganicBit) == 0)
        return SquareGrid;
    if ((code & 16) != 0)
        return SignalColour;
    if ((code & 8) != 0)
        return LampColour;
    if ((code & 4) != 0)
        return TreeColour;
    return SurfaceColours[code & 3];
}

} // namespace

int RunStreetMap(std::span<const std::string> args)
{
    const auto parsed = ParseOptions(args, StreetMapOptionNames, StreetMapRequired);
    if (!parsed)
        return StreetMapCommand.PrintUsage();
    const auto seed = ParseSeed(parsed->At("seed"));
    const auto block = ParseIntegerPair(parsed->At("city"));
    std::int64_t threads = 1;
    if (parsed->Has("threads")) {
        const auto t = ParseBounded(parsed->At("threads"), 1, StreetMapMaxThreads);
        if (!t)
            return StreetMapCommand.PrintUsage();
        threads = *t;
    }
    if (!seed || !block)
        return StreetMapCommand.PrintUsage();
    const auto [bx, bz] = *block;

    const WorldGen::Outdoor::OutdoorStack world(*seed);
    const WorldGen::Outdoor::OrganicStreetPlanner planner(world.Regions, world.Zones, world.Cities, world.Rivers);
    // Used only to learn whether the block has a city; the streets themselves come from GetOverlay
    // below.
    const auto plan = planner.PlanFor(bx, bz);
    if (!plan) {
        std::cerr << "street-map: city block " << bx << "," << bz << " has no city\n";
        return ExitBadInput;
    }

    // The square of zone cells that holds every organic cell of the city.
    const WorldGen::Outdoor::CityInfo& city = world.Cities->GetCity(bx, bz);
    // The shift by 8 turns a column into its 256-wide zone cell, rounding down for negative
    // centres too.
    const std::int64_t cx = city.CenterX >> 8, cz = city.CenterZ >> 8;
    const std::int64_t half = WorldGen::Outdoor::OrganicStreetPlanner::WindowHalf;
    // A maximum below the minimum marks an empty box, both for the first hit and for the check
    // after the loops.
    std::int64_t minX = 0, minZ = 0, maxX = -1, maxZ = -1;
    for (std::int64_t z = cz - half; z <= cz + half; ++z)
        for (std::int64_t x = cx - half; x <= cx + half; ++x) {
            const auto v = planner.Verdict(x, z);
            // The window can also hold organic cells of another city, so the verdict must name
            // this block.
            if (!v.Organic || v.Bx != bx || v.Bz != bz)
                continue;
            // The first hit sets all four bounds. Widening from the start values instead would
            // pull cell 0 into the box of a city that lies at cells 40 to 44.
            if (maxX < minX) {
                minX = maxX = x;
                minZ = maxZ = z;
            }
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minZ = std::min(minZ, z);
            maxZ = std::max(maxZ, z);
        }
    if (maxX < minX) {
        std::cerr << "street-map: the city of block " << bx << "," << bz << " has no organic streets\n";
        return ExitBadInput;
    }
    // The longer side decides. For cells 3 to 7 in X and 2 to 4 in Z this gives 5 x 5 cells, or
    // 1280 x 1280 pixels. The smallest corner stays fixed, so the extra cells are added to the
    // south or east.
    const auto cells = static_cast<std::size_t>(std::max(maxX - minX, maxZ - minZ) + 1);
    const std::size_t side = cells * StreetMapCellSize;

    std::vector<std::uint8_t> codes(side * side, 0);
    std::vector<WorldGen::Seams::IStreetPlanProvider::LotList> lots(cells * cells);
    // k is the cell in row order: with 5 cells a side, k = 7 is column 2 of row 1, and its block
    // starts at pixel 512, 256.
    SampleCells(cells * cells, threads, *seed ^ 0x737472656574ull, [&](std::size_t k) {
        const std::int64_t zx = minX + static_cast<std::int64_t>(k % cells);
        const std::int64_t zz = minZ + static_cast<std::int64_t>(k / cells);
        const auto overlay = planner.GetOverlay(zx * StreetMapCellSize, zz * StreetMapCellSize,
                                                static_cast<std::int32_t>(StreetMapCellSize));
        const std::size_t x0 = (k % cells) * StreetMapCellSize, z0 = (k / cells) * StreetMapCellSize;
        for (std::size_t dz = 0; dz < StreetMapCellSize; ++dz)
            for (std::size_t dx = 0; dx < StreetMapCellSize; ++dx)
                codes[(z0 + dz) * side + x0 + dx] = overlay->At(zx * StreetMapCellSize + static_cast<std::int64_t>(dx),
                                                                zz * StreetMapCellSize + static_cast<std::int64_t>(dz));
        lots[k] = planner.GetLots(zx, zz);
    });

    std::vector<std::uint8_t> pixels(side * side * 3);
    // Does no bounds check; x and z are pixels counted from the north-west corner of the square
    // and must be below side.
    const auto paint = [&](std::size_t x, std::size_t z, const Rgb& c) {
        std::copy(c.begin(), c.end(), pixels.begin() + static_cast<std::ptrdiff_t>((z * side + x) * 3));
    };
    // The surfaces go first, so that the outlines painted later stay visible.
    for (std::size_t i = 0; i < codes.size(); ++i)
        paint(i % side, i / side, ColourOf(codes[i]));
    std::size_t lotCount = 0;
    for (const auto& list : lots)
        for (const auto& lot : *list) {
            ++lotCount;
            // Lot origins are world columns; taking off the square's corner makes them pixels.
            const auto x0 = static_cast<std::size_t>(lot.OriginX - minX * StreetMapCellSize);
            const auto z0 = static_cast<std::size_t>(lot.OriginZ - minZ * StreetMapCellSize);
            // A module is 24 columns wide and the far edge is inclusive: three modules cover 72
            // columns, so x1 is x0 + 71.
            const std::size_t x1 = x0 + static_cast<std::size_t>(24 * lot.ModulesX) - 1;
            const std::size_t z1 = z0 + static_cast<std::size_t>(24 * lot.ModulesZ) - 1;
            for (std::size_t x = x0; x <= x1; ++x) {
                paint(x, z0, LotColour);
                paint(x, z1, LotColour);
            }
            for (std::size_t z = z0; z <= z1; ++z) {
                paint(x0, z, LotColour);
                paint(x1, z, LotColour);
            }
        }

    // On a failed write neither the summary nor the digest is printed.
    if (!WritePng("street-map", parsed->Out, static_cast<int>(side), pixels))
        return ExitBadInput;
    std::cout << "cells " << minX << "," << minZ << " " << cells << "x" << cells << " lots " << lotCount << "\n";
    PrintDigest(codes);
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
