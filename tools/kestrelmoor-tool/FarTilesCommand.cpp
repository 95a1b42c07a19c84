// Builds N x N far-vista tiles from tile (TX, TZ) as the client's tile builders do and prints, in
// row order, "tile X Z vertices V terrain T water W shells H miny A maxy B" (index counts, heights
// with one decimal), then "digest " + the XXH64 of every tile's vertices (16 bytes each, as laid
// out) and indices (32-bit little-endian), tiles in row order. The digest does not depend on the
// thread count. With OUT, a PNG of the tiles, one pixel per 16 voxels, north up: the covering
// height shaded, water blue, cells cut by a rail line black, building shell tops grey.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "client/rendering/FarTileMesh.hpp"
#include "client/rendering/FarVistaRenderer.hpp"
#include "core/LittleEndian.hpp"
#include "worldgen/generation/StandardWorld.hpp"

namespace Kestrelmoor::Tool {

int RunFarTiles(std::span<const std::string> args);

namespace {

const ToolCommand FarTilesCommand =
    RegisterCommand({"far-tiles", "--seed S --x TX --z TZ --size N [--threads T] [OUT.png]", RunFarTiles});

using Client::Rendering::FarTileMesh;
using Client::Rendering::FarVertex;

constexpr std::int64_t MaxFarTiles = 64;
constexpr std::int64_t FarTilesMaxThreads = 64;
constexpr int CellsPerTile = 16;

using Rgb = std::array<std::uint8_t, 3>;
constexpr Rgb FarWaterColour{30, 90, 255};
constexpr Rgb CutColour{0, 0, 0};
constexpr Rgb ShellTopColour{150, 150, 150};

enum class CellKind : std::uint8_t { Cut, Terrain, Water };

// The kind of each of the tile's 16 x 16 cells, from the corner `a` that starts its two triangles.
std::array<CellKind, CellsPerTile * CellsPerTile> CellKinds(const FarTileMesh& mesh)
{
    std::array<CellKind, CellsPerTile * CellsPerTile> kinds{};
    const auto mark = [&](std::size_t from, std::size_t to, CellKind kind) {
        for (std::size_t i = from; i < to; i += 6) {
            const std::uint32_t a = mesh.Indices[i];
            kinds[(a / 17) * CellsPerTile + a % 17] = kind;
        }
    };
    const auto terrain = static_cast<std::size_t>(mesh.TerrainIndexCount);
    mark(0, terrain, CellKind::Terrain);
    mark(terrain, terrain + static_cast<std::size_t>(mesh.WaterIndexCount), CellKind::Water);
    return kinds;
}

void PaintTile(const FarTileMesh& mesh, std::size_t tileColumn, std::size_t tileRow, std::size_t side,
               std::vector<std::uint8_t>& pixels)
{
    const auto kinds = CellKinds(mesh);
    const auto heightAt = [&](int c, int r) {
        return static_cast<std::int32_t>(mesh.Vertices[static_cast<std::size_t>(r * 17 + c)].Y);
    };
    for (int r = 0; r < CellsPerTile; ++r)
        for (int c = 0; c < CellsPerTile; ++c) {
            const CellKind kind = kinds[static_cast<std::size_t>(r * CellsPerTile + c)];
            Rgb colour = kind == CellKind::Cut     ? CutColour
                         : kind == CellKind::Water ? FarWaterColour
                                                   : ShadeHeight(heightAt(c, r), heightAt(std::max(c - 1, 0), r),
                                                                 heightAt(c, std::max(r - 1, 0)), 16);
            // A shell top covering the cell's centre.
            const float cx = static_cast<float>(c * 16 + 8);
            const float cz = static_cast<float>(r * 16 + 8);
            const std::size_t shellStart = static_cast<std::size_t>(mesh.TerrainIndexCount + mesh.WaterIndexCount);
            for (std::size_t i = shellStart; i < mesh.Indices.size(); i += 6) {
                const FarVertex& a = mesh.Vertices[mesh.Indices[i]];
                const FarVertex& d = mesh.Vertices[mesh.Indices[i + 2]];
                if (a.Normal == 2 && std::min(a.X, d.X) <= cx && cx < std::max(a.X, d.X) && std::min(a.Z, d.Z) <= cz &&
                    cz < std::max(a.Z, d.Z))
                    colour = ShellTopColour;
            }
            const std::size_t px = tileColumn * CellsPerTile + static_cast<std::size_t>(c);
            const std::size_t py = tileRow * CellsPerTile + static_cast<std::size_t>(r);
            std::copy(colour.begin(), colour.end(), pixels.begin() + static_cast<std::ptrdiff_t>((py * side + px) * 3));
        }
}

void AppendTileBytes(const FarTileMesh& mesh, std::vector<std::uint8_t>& bytes)
{
    const std::size_t vertexBytes = mesh.Vertices.size() * sizeof(FarVertex);
    const std::size_t at = bytes.size();
    bytes.resize(at + vertexBytes + mesh.Indices.size() * 4);
    if (vertexBytes > 0)
        std::memcpy(bytes.data() + at, mesh.Vertices.data(), vertexBytes);
    std::uint8_t* out = bytes.data() + at + vertexBytes;
    for (const std::uint32_t index : mesh.Indices) {
        Core::LittleEndian::WriteU32(out, index);
        out += 4;
    }
}

} // namespace

int RunFarTiles(std::span<const std::string> args)
{
    auto parsed = ParseSquareArgs(args, MaxFarTiles, FarTilesMaxThreads, true);
    if (!parsed)
        parsed = ParseSquareArgs(args, MaxFarTiles, FarTilesMaxThreads, false);
    if (!parsed)
        return FarTilesCommand.PrintUsage();
    const SquareOptions& o = *parsed;
    const WorldGen::Generation::StandardWorld::Parts world = WorldGen::Generation::StandardWorld::Compose(o.Seed);

    const auto n = static_cast<std::size_t>(o.Size);
    std::vector<FarTileMesh> tiles(n * n);
    SampleSquare(o, 0x66617274696c65ull, [&](std::size_t cell, std::int64_t x, std::int64_t z) {
        tiles[cell] = Client::Rendering::FarVistaRenderer::BuildTile(*world.Outdoor, world.Structures.get(), x, z);
    });

    std::vector<std::uint8_t> bytes;
    const std::size_t side = n * CellsPerTile;
    std::vector<std::uint8_t> pixels(side * side * 3);
    for (std::size_t k = 0; k < tiles.size(); ++k) {
        const FarTileMesh& mesh = tiles[k];
        fmt::print("tile {} {} vertices {} terrain {} water {} shells {} miny {:.1f} maxy {:.1f}\n",
                   o.X + static_cast<std::int64_t>(k % n), o.Z + static_cast<std::int64_t>(k / n), mesh.Vertices.size(),
                   mesh.TerrainIndexCount, mesh.WaterIndexCount, mesh.ShellIndexCount(), mesh.MinY, mesh.MaxY);
        AppendTileBytes(mesh, bytes);
        if (!o.Out.empty())
            PaintTile(mesh, k % n, k / n, side, pixels);
    }
    if (!o.Out.empty() && !WritePng("far-tiles", o.Out, static_cast<int>(side), pixels))
        return ExitBadInput;
    PrintDigest(bytes);
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
