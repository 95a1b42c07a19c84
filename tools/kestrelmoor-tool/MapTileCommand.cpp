// Draws the map tiles of a square of N x N zone cells as one PNG, 64 pixels per cell, north up,
// built on T workers. With --transit the map data layer's lines and stops around the square's
// centre are drawn over it and counted. The last line is "digest " + the XXH64 of the tile images
// before any overlay (Z outer, X inner, 16,384 bytes each), the same for any thread count.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "client/map/MapDataLayer.hpp"
#include "client/map/MapTileSources.hpp"
#include "worldgen/generation/StandardWorld.hpp"

namespace Kestrelmoor::Tool {

// Builds the tile images in parallel, one slot per cell, and does the rest on the calling thread.
// The raw tile bytes are joined for the digest, their colours are copied into one canvas, and
// transit lines and stop markers are blended over that canvas if asked for. The digest is printed
// only once the PNG is written, so a failed write ends without one. Options count in cells of 256
// voxels, while the overlay works in voxels and turns them into pixels 4 voxels wide.
int RunMapTile(std::span<const std::string> args);

namespace {

const ToolCommand MapTileCommand =
    RegisterCommand({"map-tile", "--seed S --x X --z Z [--size N] [--threads T] [--transit] OUT.png", RunMapTile});

// At this limit the picture is 32 * 64 = 2048 pixels a side, about 12.6 million bytes of RGB.
constexpr std::int64_t MaxMapTiles = 32;
constexpr std::int64_t MaxWorkers = 64;

struct MapTileCanvas {
    std::vector<std::uint8_t> Rgb;
    std::int64_t Side = 0;
    std::int64_t OriginX = 0; // voxels of pixel column 0
    std::int64_t OriginZ = 0;

    // Mixes a colour over a pixel by its alpha c[3]; channels run from 0 to 1. Pixels outside the
    // canvas are dropped here, so callers need not clip. A channel of 0.8 at alpha 0.95 over 100
    // gives 193.8 + 5 = 198.8, stored as 199.
    void Blend(std::int64_t px, std::int64_t py, const std::array<float, 4>& c)
    {
        if (px < 0 || py < 0 || px >= Side || py >= Side)
            return;
        const auto at = static_cast<std::size_t>((py * Side + px) * 3);
        for (std::size_t k = 0; k < 3; ++k)
            Rgb[at + k] = static_cast<std::uint8_t>(
                std::lround(c[k] * 255.0f * c[3] + static_cast<float>(Rgb[at + k]) * (1.0f - c[3])));
    }
    // Rounds down rather than towards zero: a voxel one west of the origin gives -0.25 and so
    // column -1, outside the picture, where integer division would fold it into column 0.
    std::int64_t PixelX(std::int64_t x) const { return static_cast<std::int64_t>(std::floor((x - OriginX) / 4.0)); }
    std::int64_t PixelZ(std::int64_t z) const { return static_cast<std::int64_t>(std::floor((z - OriginZ) / 4.0)); }

    // One pixel wide, every pixel of the segment once.
    void Segment(const Core::Worlds::VoxelCoord& a, const Core::Worlds::VoxelCoord& b, const std::array<float, 4>& c)
    {
        std::int64_t x0 = PixelX(a.X), y0 = PixelZ(a.Z);
        const std::int64_t x1 = PixelX(b.X), y1 = PixelZ(b.Z);
        // dy is kept negative so that one error term, dx + dy, serves every slope and direction.
        const std::int64_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        // Far outside the picture: nothing to draw, and no walk over millions of pixels.
        if (std::max(std::abs(x0), std::abs(y0)) > 4 * Side + 4096 ||
            std::max(std::abs(x1), std::abs(y1)) > 4 * Side + 4096)
            return;
        const std::int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        std::int64_t err = dx + dy;
        for (;;) {
            Blend(x0, y0, c);
            if (x0 == x1 && y0 == y1)
                break;
            // Both tests use the error from before either step, so one pass may move diagonally.
            // From (0,0) to (3,1) the error starts at 2 and the pixels are (0,0), (1,0), (2,1),
            // (3,1).
            const std::int64_t e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
    void Lines(const std::vector<Client::MapDataLayer::Polyline>& lines, const std::array<float, 4>& c)
    {
        for (const auto& line : lines) {
            const auto& p = *line.Points;
            for (std::size_t i = 0; i + 1 < p.size(); ++i)
                Segment(p[i], p[i + 1], c);
            // With only two points the closing segment would retrace the one already drawn.
            if (line.Closed && p.size() > 2)
                Segment(p.back(), p.front(), c);
        }
    }
    // Marks each station with a 3 x 3 pixel square around its own pixel; Blend cuts it off at the
    // picture's edge.
    void Stations(const std::vector<Client::MapDataLayer::Station>& stations, const std::array<float, 4>& c)
    {
        for (const auto& s : stations)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dx = -1; dx <= 1; ++dx)
                    Blend(PixelX(s.X) + dx, PixelZ(s.Z) + dy, c);
    }
};

} // namespace

int RunMapTile(std::span<const std::string> args)
{
    std::vector<std::string> rest;
    bool transit = false;
    // The flag takes no value, so it is removed before the options are parsed. Only the first one
    // is taken; a repeat stays in the list for ParseOptions.
    for (const auto& a : args) {
        if (a == "--transit" && !transit)
            transit = true;
        else
            rest.push_back(a);
    }
    constexpr std::array<std::string_view, 5> names{"seed", "x", "z", "size", "threads"};
    constexpr std::array<std::string_view, 3> required{"seed", "x", "z"};
    auto parsed = ParseOptions(rest, names, required);
    if (!parsed)
        return MapTileCommand.PrintUsage();
    // The default goes in as text, so that ParseSquare reads it just like a size given by the
    // user.
    if (!parsed->Has("size"))
        parsed->Values.emplace("size", "1");
    const auto square = ParseSquare(*parsed, MaxMapTiles, MaxWorkers);
    if (!square)
        return MapTileCommand.PrintUsage();
    const SquareOptions& o = *square;

    const auto parts = WorldGen::Generation::StandardWorld::Compose(o.Seed);
    const auto source = Client::MapTileSources::ForStandardWorld(parts);
    const auto n = static_cast<std::size_t>(o.Size);
    std::vector<Client::MapTileImage> tiles(n * n);
    // Each call writes only its own element of a vector already at full size, so the workers need
    // no lock.
    SampleSquare(o, 0x6d617074696c65ull,
                 [&](std::size_t cell, std::int64_t x, std::int64_t z) { tiles[cell] = source(x, z); });

    std::vector<std::uint8_t> bytes;
    bytes.reserve(tiles.size() * Client::MapTileBytes);
    for (const auto& t : tiles)
        bytes.insert(bytes.end(), t.begin(), t.end());

    MapTileCanvas canvas;
    canvas.Side = o.Size * Client::MapTilePixels;
    canvas.OriginX = o.X * 256;
    canvas.OriginZ = o.Z * 256;
    const auto side = static_cast<std::size_t>(canvas.Side);
    canvas.Rgb.resize(side * side * 3);
    for (std::size_t k = 0; k < tiles.size(); ++k)
        for (std::size_t row = 0; row < 64; ++row)
            for (std::size_t col = 0; col < 64; ++col) {
                // For n = 2, tile 3 is in column 1 of row 1, so its pixel at row 10, col 5 lands
                // at px 69, py 74.
                const std::size_t px = (k % n) * 64 + col, py = (k / n) * 64 + row;
                // A tile pixel has four bytes and a canvas pixel three; the fourth is left out.
                for (std::size_t c = 0; c < 3; ++c)
                    canvas.Rgb[(py * side + px) * 3 + c] = tiles[k][(row * 64 + col) * 4 + c];
            }

    if (transit) {
        const Client::MapDataLayer layer(
            {.Rail = parts.RailNetwork, .Bus = parts.BusNetwork, .Themes = parts.Themes, .Towns = parts.Outdoor});
        // Half the square's side in voxels, which is also the offset from its north-west corner to
        // its centre: 256 for N = 2.
        const std::int64_t reach = 128 * o.Size;
        const auto s = layer.Query(canvas.OriginX + reach, canvas.OriginZ + reach, reach);
        constexpr std::array<float, 4> rail{1.0f, 0.8f, 0.25f, 0.95f}, metro{1.0f, 0.5f, 0.25f, 0.95f},
            bus{0.45f, 0.95f, 0.5f, 0.9f};
        // Later calls cover earlier ones: rail lies over metro and metro over bus, and the markers
        // come after all the lines so that none is hidden by a line.
        canvas.Lines(s.BusLines, bus);
        canvas.Lines(s.SubwayLines, metro);
        canvas.Lines(s.RailLines, rail);
        canvas.Stations(s.BusStops, bus);
        canvas.Stations(s.SubwayStops, metro);
        canvas.Stations(s.RailStations, rail);
        // These count what the query returned, whether or not it fell inside the picture; "stops"
        // adds bus and metro together.
        fmt::print("transit rail {} metro {} bus {} stations {} stops {}\n", s.RailLines.size(), s.SubwayLines.size(),
                   s.BusLines.size(), s.RailStations.size(), s.BusStops.size() + s.SubwayStops.size());
    }
    if (!WritePng("map-tile", o.Out, static_cast<int>(canvas.Side), canvas.Rgb))
        return ExitBadInput;
    PrintDigest(bytes);
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
