// Draws N x N columns of the generated world as a PNG, north (-Z) at the top: per column the colour
// of the top-most material that is not air (--top) or of the material at one level (--y Y), black
// for air. The chunks come from the chunk pipeline. Prints "digest " + the XXH64 of the material
// ids in row order (unsigned 16-bit little-endian each), which does not depend on the thread count.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "core/LittleEndian.hpp"
#include "core/NumberText.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/transit/RailPopulator.hpp"

namespace Kestrelmoor::Tool {

// Turns the parsed square into a grid of 32 x 32 chunk columns and lets SampleCells run one
// callback per chunk column. Each callback fills only its own pixels of the shared material array,
// either from the one chunk that holds the level asked for or by walking chunks downward from an
// upper bound until every pixel has a material. That bound comes from cheap queries for terrain,
// building boxes and rail routes, made before a chunk is generated. Once the sampling is done, one
// plain loop turns the array into digest bytes and image colours, and the PNG is written before
// the digest is printed.
int RunSlice(std::span<const std::string> args);

namespace {

const ToolCommand SliceCommand =
    RegisterCommand({"slice", "--seed S (--top | --y Y) --x X --z Z --size N [--threads T] OUT", RunSlice});

constexpr std::array<std::string_view, 6> SliceOptionNames{"seed", "y", "x", "z", "size", "threads"};
constexpr std::array<std::string_view, 4> SliceRequired{"seed", "x", "z", "size"};
constexpr std::int64_t SliceMaxSize = 4096;
constexpr std::int64_t SliceMaxThreads = 64;
constexpr std::int64_t Edge = std::int64_t{1} << 40;
// Nothing generated but buildings and the railway stands higher above its column's top than this.
constexpr std::int32_t DressingReach = 64;

struct SliceOptions : SquareOptions {
    std::optional<std::int32_t> Y; // none: the top-most material
};

std::optional<SliceOptions> ParseSlice(std::span<const std::string> args)
{
    std::vector<std::string> rest;
    bool top = false;
    for (const std::string& a : args) {
        // A bare flag with no value, so it is taken out here and the remaining arguments go to
        // ParseOptions. Giving it twice is refused.
        if (a == "--top") {
            if (top)
                return std::nullopt;
            top = true;
        } else
            rest.push_back(a);
    }
    const auto parsed = ParseOptions(rest, SliceOptionNames, SliceRequired);
    // Exactly one mode must be chosen: --top with --y compares true with true, neither compares
    // false with false, and both cases are refused.
    if (!parsed || top == parsed->Has("y"))
        return std::nullopt;
    const auto square = ParseSquare(*parsed, SliceMaxSize, SliceMaxThreads);
    if (!square || square->X < -Edge || square->X > Edge || square->Z < -Edge || square->Z > Edge)
        return std::nullopt;
    SliceOptions o{*square, std::nullopt};
    if (!top) {
        o.Y = Core::NumberText::ParseInteger<std::int32_t>(parsed->At("y"));
        // ParseInteger gives nothing for a bad number, so that is tested first. Levels run from
        // -1048576 to 1048576, both ends allowed.
        if (!o.Y || *o.Y < -(1 << 20) || *o.Y > (1 << 20))
            return std::nullopt;
    }
    return o;
}

} // namespace

int RunSlice(std::span<const std::string> args)
{
    const auto parsed = ParseSlice(args);
    if (!parsed)
        return SliceCommand.PrintUsage();
    const SliceOptions& o = *parsed;
    const WorldGen::Generation::StandardWorld::Parts world = WorldGen::Generation::StandardWorld::Compose(o.Seed);
    const WorldGen::Outdoor::WorldPipeline& pipeline = *world.Pipeline;
    const WorldGen::Outdoor::OutdoorWorld& outdoor = *world.Outdoor;

    const auto n = static_cast<std::size_t>(o.Size);
    // The shift by 5 divides by 32 and rounds down, for negative columns too, where a plain
    // division would round towards zero. With X = -10 and Size = 50 the last column is 39, so the
    // chunks run from -1 to 1: three chunk columns.
    const std::int64_t cx0 = o.X >> 5, cz0 = o.Z >> 5;
    const std::int64_t cx1 = (o.X + o.Size - 1) >> 5, cz1 = (o.Z + o.Size - 1) >> 5;
    const auto chunkColumnsX = static_cast<std::size_t>(cx1 - cx0 + 1);
    const std::size_t chunkColumns = chunkColumnsX * static_cast<std::size_t>(cz1 - cz0 + 1);
    std::vector<std::uint16_t> materials(n * n, 0);

    // k counts chunk columns in row order: with three per row, k = 4 is the second column of the
    // second row. Two values of k never share a pixel, so the workers write to materials without a
    // lock.
    SampleCells(chunkColumns, o.Threads, o.Seed ^ 0x736c696365ull, [&](std::size_t k) {
        const std::int64_t cx = cx0 + static_cast<std::int64_t>(k % chunkColumnsX);
        const std::int64_t cz = cz0 + static_cast<std::int64_t>(k / chunkColumnsX);
        // The image columns of this chunk column.
        const std::int64_t x0 = std::max(cx * 32, o.X), x1 = std::min(cx * 32 + 31, o.X + o.Size - 1);
        const std::int64_t z0 = std::max(cz * 32, o.Z), z1 = std::min(cz * 32 + 31, o.Z + o.Size - 1);
        // Expects a column inside the square; the loops below ensure this by running only from x0
        // to x1 and z0 to z1.
        const auto pixel = [&](std::int64_t x, std::int64_t z) -> std::uint16_t& {
            return materials[static_cast<std::size_t>(z - o.Z) * n + static_cast<std::size_t>(x - o.X)];
        };
        const auto coord = [&](std::int64_t cy) {
            return Core::Worlds::ChunkCoord{static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy),
                                            static_cast<std::int32_t>(cz)};
        };
        // One level needs one chunk per column. The low five bits give the place inside the chunk,
        // also below zero: Y = -1 is layer 31 of chunk -1.
        if (o.Y) {
            const auto chunk = pipeline.GenerateChunk(coord(*o.Y >> 5));
            for (std::int64_t z = z0; z <= z1; ++z)
                for (std::int64_t x = x0; x <= x1; ++x)
                    pixel(x, z) = chunk->Get(static_cast<int>(x & 31), *o.Y & 31, static_cast<int>(z & 31));
            return;
        }
        // Both bounds are taken over the whole chunk column, even where the image covers only part
        // of it. The extreme start values let the first sample replace them.
        std::int32_t highest = INT32_MIN, lowest = INT32_MAX;
        for (std::int64_t z = cz * 32; z < cz * 32 + 32; ++z)
            for (std::int64_t x = cx * 32; x < cx * 32 + 32; ++x) {
                const auto s = outdoor.SampleColumn(x, z);
                // The surface is the ground or the water, whichever is higher. Near a river a
                // bridge may stand above both, so its deck level plus 2 counts as well.
                std::int32_t top = std::max(s.Ground, s.WaterY);
                if (s.NearRiver)
                    top = std::max(top, WorldGen::Outdoor::OutdoorWorld::BridgeDeckY(s) + 2);
                highest = std::max(highest, top);
                lowest = std::min(lowest, s.Ground);
            }
        // Buildings rise far above the ground: start at the top of any stamp box over this column.
        std::int64_t startY = std::int64_t{highest} + DressingReach;
        // Zones are 256 columns wide. The neighbours are searched too, because a building listed
        // in one zone may reach over its border: chunk -1 begins at column -32, which is zone -1,
        // so zones -2 to 0 are asked.
        for (std::int64_t zz = (cz * 32 >> 8) - 1; zz <= (cz * 32 >> 8) + 1; ++zz)
            for (std::int64_t zx = (cx * 32 >> 8) - 1; zx <= (cx * 32 >> 8) + 1; ++zx)
                for (const auto& placement : world.Structures->GetZoneEntry(zx, zz)->Plan->Placements) {
                    const auto box = placement->StampBounds();
                    // The box's upper ends are exclusive while x1 and z1 are inclusive, hence the
                    // different comparisons. For the same reason the highest level in the box is
                    // MaxY - 1.
                    if (box.MinX <= x1 && x0 < box.MaxX && box.MinZ <= z1 && z0 < box.MaxZ)
                        startY = std::max(startY, box.MaxY - 1);
                }
        // The railway's towers stand up to 34 over the highest deck of a route.
        const auto& rail = *world.RailNetwork;
        for (const auto& geom : rail.RoutesIntersecting(cx * 32, cz * 32, cx * 32 + 31, cz * 32 + 31))
            startY = std::max<std::int64_t>(startY, std::int64_t{WorldGen::Transit::RouteGeom::MaxDeckTop(
                                                        *rail.ProfileFor(*geom), *rail.HumpsFor(*geom))} +
                                                        WorldGen::Transit::RailPopulator::RouteReachAbove);
        // Pixels still without a material; at zero the descent ends early.
        std::int64_t missing = (x1 - x0 + 1) * (z1 - z0 + 1);
        // Chunks must be visited from the top down, since the first material found wins. A start
        // that is too high only costs extra chunks, while one that is too low would miss what
        // stands above it. The descent ends one chunk below the one holding the lowest ground, and
        // pixels still unset stay 0, which is drawn black.
        for (std::int64_t cy = startY >> 5; missing > 0 && cy >= (lowest >> 5) - 1; --cy) {
            const auto chunk = pipeline.GenerateChunk(coord(cy));
            if (chunk->IsEmpty)
                continue;
            for (std::int64_t z = z0; z <= z1; ++z)
                for (std::int64_t x = x0; x <= x1; ++x) {
                    std::uint16_t& m = pixel(x, z);
                    // Already settled by a higher chunk, so it must not be overwritten.
                    if (m != 0)
                        continue;
                    for (int ly = 31; ly >= 0; --ly)
                        if (const std::uint16_t id = chunk->Get(static_cast<int>(x & 31), ly, static_cast<int>(z & 31));
                            id != 0) {
                            m = id;
                            --missing;
                            break;
                        }
                }
        }
    });

    std::vector<std::uint8_t> bytes(n * n * 2);
    std::vector<std::uint8_t> pixels(n * n * 3);
    for (std::size_t k = 0; k < n * n; ++k) {
        // A fixed byte order keeps the digest the same on every host.
        Core::LittleEndian::WriteU16(bytes.data() + k * 2, materials[k]);
        // Id 0 is air and becomes black without a registry lookup. Red sits in the top byte of
        // Rgba, then green, then blue; the lowest byte is not used.
        const std::uint32_t rgba = materials[k] == 0 ? 0 : Core::Voxels::MaterialRegistry::Get(materials[k]).Rgba;
        pixels[k * 3] = static_cast<std::uint8_t>(rgba >> 24);
        pixels[k * 3 + 1] = static_cast<std::uint8_t>(rgba >> 16);
        pixels[k * 3 + 2] = static_cast<std::uint8_t>(rgba >> 8);
    }
    if (!WritePng("slice", o.Out, static_cast<int>(o.Size), pixels))
        return ExitBadInput;
    PrintDigest(bytes);
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
