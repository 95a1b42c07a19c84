// Draws the walk graph of N x N zone cells from (CX, CZ) as an SVG, one unit a voxel, north (-Z)
// up: every edge once in the path-debug view's colour of its kind, nodes as dots. Prints
// "tile CX CZ nodes N edges E" per tile in row order, then "digest " + the XXH64 of the tiles in
// that order, each as its nodes (X i64, Y i32, Z i64, kind u8) and edges (from, to and canonical
// key u64, kind u8, width u8, cost i32, point count u32, points as X i64, Y i32, Z i64), all
// little-endian. The tiles are built on T threads in a shuffled order, which changes nothing.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "client/world/WalkGraphOverlay.hpp"
#include "core/LittleEndian.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/paths/WalkGraphSource.hpp"

namespace Kestrelmoor::Tool {

// Declared ahead of the registration below, which takes its address.
int RunWalkGraph(std::span<const std::string> args);

namespace {

const ToolCommand WalkGraphCommand =
    RegisterCommand({"walk-graph", "--seed S --cell CX,CZ [--size N] [--threads T] OUT.svg", RunWalkGraph});

constexpr std::array<std::string_view, 4> WalkGraphOptionNames{"seed", "cell", "size", "threads"};
// ParseOptions guarantees these two, so RunWalkGraph reads them without asking Has first; size and
// threads need that test.
constexpr std::array<std::string_view, 2> WalkGraphRequired{"seed", "cell"};
constexpr std::int64_t WalkGraphMaxThreads = 64;
// Cells along one side, so at most 256 tiles are built and held at once.
constexpr std::int64_t WalkGraphMaxSize = 16;
constexpr std::int64_t DefaultSize = 3;
// Cells this far out keep every voxel coordinate of their tiles far from the 64-bit edge.
constexpr std::int64_t MaxCell = std::int64_t{1} << 40;

using WorldGen::Paths::PathEdge;
using WorldGen::Paths::PathGraphTile;
using WorldGen::Paths::PathGraphTilePtr;
using WorldGen::Paths::PathPoint;

// Appends v with its lowest byte first, sizeof(T) bytes in all, whatever the byte order of the
// machine. The type of the argument thus fixes the digest layout, and changing a field's type
// changes the digest. Going through the unsigned type gives negative values their two's complement
// bytes: a 32-bit -2 becomes FE FF FF FF.
template <typename T>
void AppendLe(std::vector<std::uint8_t>& bytes, T v)
{
    using U = std::make_unsigned_t<T>;
    auto u = static_cast<U>(v);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFFu));
        // A single byte has nothing left to shift in after the push.
        if constexpr (sizeof(T) > 1)
            u = static_cast<U>(u >> 8);
    }
}

void AppendPoint(std::vector<std::uint8_t>& bytes, std::int64_t x, std::int32_t y, std::int64_t z)
{
    AppendLe(bytes, x);
    AppendLe(bytes, y);
    AppendLe(bytes, z);
}

// The numbers of nodes and edges are not written, only the number of points of each edge. Any
// change of order or width here changes the digest of every tile that has nodes or edges.
void AppendTile(std::vector<std::uint8_t>& bytes, const PathGraphTile& tile)
{
    for (const auto& n : tile.Nodes) {
        AppendPoint(bytes, n.X, n.Y, n.Z);
        AppendLe(bytes, static_cast<std::uint8_t>(n.Kind));
    }
    for (const PathEdge& e : tile.Edges) {
        AppendLe(bytes, e.FromKey());
        AppendLe(bytes, e.ToKey());
        AppendLe(bytes, e.CanonicalKey());
        AppendLe(bytes, static_cast<std::uint8_t>(e.Kind()));
        AppendLe(bytes, e.Width());
        AppendLe(bytes, e.Cost());
        // Cast to a fixed width, since size_t differs between platforms.
        AppendLe(bytes, static_cast<std::uint32_t>(e.Points().size()));
        for (const PathPoint& p : e.Points())
            AppendPoint(bytes, p.X, p.Y, p.Z);
    }
}

// Clamping first keeps each channel within two hex digits: 0.5 gives 127.5, rounded to 128 and
// written as 80, while 1.2 is written as ff.
std::string Hex(const Client::World::WalkGraphOverlay::Rgb& c)
{
    const auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return fmt::format("#{:02x}{:02x}{:02x}", byte(c.R), byte(c.G), byte(c.B));
}

// x0 and z0 are the voxel coordinates of the north-west corner and are subtracted from each point,
// so the drawing starts at 0,0. Height is dropped. The tile pointers are dereferenced unchecked,
// so every slot must be filled before the call.
std::string WalkGraphSvg(const std::vector<PathGraphTilePtr>& tiles, std::int64_t x0, std::int64_t z0,
                         std::int64_t side)
{
    fmt::memory_buffer out;
    auto put = std::back_inserter(out);
    fmt::format_to(put,
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 {0} {0}\" width=\"{0}\" height=\"{0}\">\n"
                   "<rect x=\"0\" y=\"0\" width=\"{0}\" height=\"{0}\" fill=\"#1c1c1c\"/>\n"
                   "<g stroke=\"#3a3a3a\" stroke-width=\"1\">\n",
                   side);
    // The end is included to draw the closing border: three cells a side give four lines each way.
    for (std::int64_t k = 0; k <= side; k += WorldGen::Paths::WalkGraphSource::CellSize) {
        fmt::format_to(put, "<line x1=\"{0}\" y1=\"0\" x2=\"{0}\" y2=\"{1}\"/>\n", k, side);
        fmt::format_to(put, "<line x1=\"0\" y1=\"{0}\" x2=\"{1}\" y2=\"{0}\"/>\n", k, side);
    }
    fmt::format_to(put, "</g>\n<g stroke-width=\"1.5\" stroke-linecap=\"round\" fill=\"none\">\n");
    // An edge whose canonical key was met before, in this tile or an earlier one, is skipped. The
    // first one met supplies the points, so the drawing depends on the order of the tiles in the
    // vector, not on the order they were built in.
    std::unordered_set<std::uint64_t> seen;
    for (const auto& tile : tiles)
        for (const PathEdge& e : tile->Edges) {
            if (!seen.insert(e.CanonicalKey()).second)
                continue;
            fmt::format_to(put, "<polyline stroke=\"{}\" points=\"",
                           Hex(Client::World::WalkGraphOverlay::Palette(static_cast<std::uint8_t>(e.Kind()))));
            bool first = true;
            for (const PathPoint& p : e.Points()) {
                fmt::format_to(put, "{}{},{}", first ? "" : " ", p.X - x0, p.Z - z0);
                first = false;
            }
            fmt::format_to(put, "\"/>\n");
        }
    fmt::format_to(put, "</g>\n<g fill=\"#ffffff\">\n");
    // Nodes are likewise drawn once per key. Their group comes after the edges because SVG paints
    // later elements over earlier ones.
    std::unordered_set<std::uint64_t> dotted;
    for (const auto& tile : tiles)
        for (const auto& n : tile->Nodes)
            if (dotted.insert(n.Key()).second)
                fmt::format_to(put, "<circle cx=\"{}\" cy=\"{}\" r=\"1.2\"/>\n", n.X - x0, n.Z - z0);
    fmt::format_to(put, "</g>\n</svg>\n");
    return fmt::to_string(out);
}

} // namespace

int RunWalkGraph(std::span<const std::string> args)
{
    const auto parsed = ParseOptions(args, WalkGraphOptionNames, WalkGraphRequired);
    if (!parsed)
        return WalkGraphCommand.PrintUsage();
    const auto seed = ParseSeed(parsed->At("seed"));
    const auto cell = ParseIntegerPair(parsed->At("cell"));
    const auto size = parsed->Has("size") ? ParseBounded(parsed->At("size"), 1, WalkGraphMaxSize)
                                          : std::optional<std::int64_t>(DefaultSize);
    const auto threads = parsed->Has("threads") ? ParseBounded(parsed->At("threads"), 1, WalkGraphMaxThreads)
                                                : std::optional<std::int64_t>(1);
    if (!seed || !cell || !size || !threads || std::abs(cell->first) > MaxCell || std::abs(cell->second) > MaxCell)
        return WalkGraphCommand.PrintUsage();
    const auto [cx, cz] = *cell;
    const std::int64_t n = *size;

    const WorldGen::Generation::StandardWorld::Parts world = WorldGen::Generation::StandardWorld::Compose(*seed);
    // Declared after world, so the parts it was given outlive it.
    const WorldGen::Paths::WalkGraphSource source(world.Outdoor, world.Structures, world.BusNetwork, world.RailNetwork);
    const auto count = static_cast<std::size_t>(n * n);
    // Sized before sampling, so each call fills only its own slot and the vector never grows while
    // workers write to it. With several threads GetTile runs concurrently on the one source.
    std::vector<PathGraphTilePtr> tiles(count);
    SampleCells(count, *threads, *seed ^ 0x77616c6b67726170ull, [&](std::size_t k) {
        const auto i = static_cast<std::int64_t>(k);
        // Row order, x fastest: with n = 3, k = 5 is column 2 of row 1, the cell (cx + 2, cz + 1).
        tiles[k] = source.GetTile(cx + i % n, cz + i / n);
    });

    const std::string svg =
        WalkGraphSvg(tiles, cx * WorldGen::Paths::WalkGraphSource::CellSize,
                     cz * WorldGen::Paths::WalkGraphSource::CellSize, n * WorldGen::Paths::WalkGraphSource::CellSize);
    // Binary mode keeps line ends as they are on every platform.
    std::FILE* file = std::fopen(parsed->Out.c_str(), "wb");
    if (file == nullptr) {
        fmt::print(stderr, "walk-graph: cannot write '{}'\n", parsed->Out);
        return ExitBadInput;
    }
    // The result is kept so that the file is closed after a short write too. fclose comes first in
    // the test below for the same reason, and its own result matters because buffered bytes may
    // fail only when they are flushed there.
    const bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
    if (std::fclose(file) != 0 || !written) {
        fmt::print(stderr, "walk-graph: error writing '{}'\n", parsed->Out);
        return ExitBadInput;
    }
    // Reached only once the SVG is written, so a failed write prints no tile lines and no digest.
    // The digest covers the tiles and not the drawing, so edges shared between tiles count each
    // time they occur.
    std::vector<std::uint8_t> bytes;
    for (const auto& tile : tiles) {
        fmt::print("tile {} {} nodes {} edges {}\n", tile->Cx, tile->Cz, tile->Nodes.size(), tile->Edges.size());
        AppendTile(bytes, *tile);
    }
    PrintDigest(bytes);
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
