/*
 * Checks the coarse meshes that stand in for distant terrain: the tile arithmetic of FarTileGrid
 * and the geometry FarTileMesher builds from a height function. A build samples the heights, lays
 * a sheet of 17 x 17 vertices, sorts its cells into terrain, water or nothing, and adds box
 * shells. The tests feed it small synthetic landscapes and read the vertices, index ranges and
 * height bounds back. Vertex order, winding and the position of each index range are part of the
 * contract, since the tests address the arrays by computed offsets.
 */
#include "client/rendering/FarTileMesh.hpp"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include "core/Voxels/MaterialIds.hpp"

namespace {

using Kestrelmoor::Client::Rendering::FarTileGrid;
using Kestrelmoor::Client::Rendering::FarTileMesh;
using Kestrelmoor::Client::Rendering::FarTileMesher;
using Kestrelmoor::Client::Rendering::FarVertex;
using Kestrelmoor::WorldGen::Tiers::ZoneKind;
namespace Ids = Kestrelmoor::Core::Voxels::MaterialIds;

constexpr std::uint16_t Ground = Ids::Grass;

// Runs a build with grass as the ground material everywhere. Despite the name, h decides the shape
// of the ground. Without the last two arguments there are no shells, and the empty cut function
// removes no cells.
FarTileMesh BuildFlat(std::int64_t tx, std::int64_t tz, const FarTileMesher::HeightFn& h,
                      std::vector<FarTileMesher::Shell> shells = {}, FarTileMesher::RailCutFn cut = {})
{
    return FarTileMesher::Build(tx, tz, h, Ground, shells, cut);
}

glm::vec3 FarPositionOf(const FarVertex& v)
{
    return {v.X, v.Y, v.Z};
}

TEST(FarTileGridTest, TilesAndDistances)
{
    struct Case {
        std::int64_t X;
        std::int64_t Tile;
    };
    // Tiles are 256 voxels wide and the division rounds down: -256 is still in tile -1 and -257
    // falls in -2. Truncation towards zero would put -1 into tile 0.
    for (const Case c : {Case{-1, -1}, Case{256, 1}, Case{0, 0}, Case{255, 0}, Case{-256, -1}, Case{-257, -2}}) {
        EXPECT_EQ(FarTileGrid::TileOf(c.X), c.Tile) << c.X;
        // The middle of a voxel must land in the same tile as its integer coordinate, so both
        // overloads have to agree.
        EXPECT_EQ(FarTileGrid::TileOf(static_cast<double>(c.X) + 0.5), c.Tile) << c.X;
    }
    EXPECT_EQ(FarTileGrid::TileOf(-0.25), -1);

    // Inside the tile: 0; beyond its east edge by 10 and its south edge by 20.
    EXPECT_EQ(FarTileGrid::DistanceSqToTile(2, -1, 600.0, -100.0), 0.0);
    // Tile (2, -1) spans x 512 to 768 and z -256 to 0. The point (778, 20) is 10 and 20 outside
    // it, and the squares add up.
    EXPECT_EQ(FarTileGrid::DistanceSqToTile(2, -1, 778.0, 20.0), 100.0 + 400.0);
    EXPECT_EQ(FarTileGrid::DistanceSqToTile(2, -1, 500.0, -256.0), 144.0);
    // The farthest corner from the centre lies 128 away on both axes.
    EXPECT_EQ(FarTileGrid::FarthestDistanceSqToTile(2, -1, 640.0, -128.0), 2.0 * 128.0 * 128.0);
    // The far corner of tile (0, 0) is (256, 256), which is 266 away in x and 256 in z.
    EXPECT_EQ(FarTileGrid::FarthestDistanceSqToTile(0, 0, -10.0, 0.0), 266.0 * 266.0 + 256.0 * 256.0);
}

TEST(FarTileMesherTest, GroundMaterialOfEveryZoneKind)
{
    const std::pair<ZoneKind, std::uint16_t> table[] = {
        {ZoneKind::Water, Ids::Sand},
        {ZoneKind::Nature, Ids::Grass},
        {ZoneKind::Park, Ids::Grass},
        {ZoneKind::Farmland, Ids::Crop},
        {ZoneKind::SuburbanResidential, Ids::Grass},
        {ZoneKind::HighDensityResidential, Ids::Asphalt},
        {ZoneKind::Commercial, Ids::Asphalt},
        {ZoneKind::Industrial, Ids::Concrete},
        {ZoneKind::Civic, Ids::Sidewalk},
        {ZoneKind::TransportHub, Ids::Asphalt},
        {ZoneKind::Ruins, Ids::Rubble},
    };
    for (const auto& [kind, material] : table)
        EXPECT_EQ(FarTileMesher::MaterialFor(kind), material) << static_cast<int>(kind);
}

TEST(FarTileMesherTest, FlatGroundGivesTheFullSheetInGridOrder)
{
    // Tile (3, -2) is away from the origin on purpose: the vertex checked below is still at x = 48
    // and z = 80, so positions are relative to the tile's own corner.
    const FarTileMesh mesh = BuildFlat(3, -2, [](std::int64_t, std::int64_t) { return 40; });
    ASSERT_EQ(mesh.Vertices.size(), 289u);
    EXPECT_EQ(mesh.TerrainIndexCount, 16 * 16 * 6);
    EXPECT_EQ(mesh.WaterIndexCount, 0);
    EXPECT_EQ(mesh.ShellIndexCount(), 0);
    // Vertex r * 17 + c at (16c, h, 16r), facing up, in the ground material.
    const FarVertex& v = mesh.Vertices[5 * 17 + 3];
    // Normal 2 is the code for up. Column 3 and row 5 at 16 voxels a step give 48 and 80.
    EXPECT_EQ(v, (FarVertex{48.0f, 40.0f, 80.0f, 2, 0, Ground}));
    // The first cell: (a, b, d) and (a, d, e).
    const std::vector<std::uint32_t> first(mesh.Indices.begin(), mesh.Indices.begin() + 6);
    EXPECT_EQ(first, (std::vector<std::uint32_t>{0, 17, 18, 0, 18, 1}));
    // Counter-clockwise seen from above: every triangle's normal points up.
    for (std::size_t i = 0; i < mesh.Indices.size(); i += 3) {
        const glm::vec3 a = FarPositionOf(mesh.Vertices[mesh.Indices[i]]);
        // The cross product of two edges points to the side from which the corners run
        // counter-clockwise, so a positive y proves the winding.
        const glm::vec3 n = glm::cross(FarPositionOf(mesh.Vertices[mesh.Indices[i + 1]]) - a,
                                       FarPositionOf(mesh.Vertices[mesh.Indices[i + 2]]) - a);
        ASSERT_GT(n.y, 0.0f) << i;
    }
    EXPECT_EQ(mesh.MinY, 40.0f);
    EXPECT_EQ(mesh.MaxY, 40.0f);
}

// Each vertex takes the lowest height within 16 voxels on either axis, sampled every 4: 9 x 9 = 81
// samples. The coarse sheet thus stays at or below the sampled ground. Neighbouring vertices share
// most of their samples, so the lattice is read once, with a 16-voxel margin around the tile: (256
// + 32) / 4 + 1 = 73 per side.
TEST(FarTileMesherTest, CoveringHeightIsTheLowestOfTheEightyOneSamplesAndEachColumnIsAskedOnce)
{
    // One pit 12 voxels west and 16 north of grid point (c 4, r 6) of tile (1, 1); the grid point
    // under it and every grid point within 16 voxels of it take the pit's depth.
    const std::int64_t x0 = 256;
    const std::int64_t z0 = 256;
    // The pit is at offset (52, 80), both multiples of 4, so the lattice hits it exactly.
    const std::int64_t pitX = x0 + 64 - 12;
    const std::int64_t pitZ = z0 + 96 - 16;
    std::set<std::pair<std::int64_t, std::int64_t>> asked;
    std::int32_t calls = 0;
    const FarTileMesh mesh = BuildFlat(1, 1, [&](std::int64_t x, std::int64_t z) {
        ++calls;
        asked.insert({x, z});
        return x == pitX && z == pitZ ? 3 : 50;
    });
    // The call count and the number of distinct columns must match; a repeated query would raise
    // the first alone.
    EXPECT_EQ(calls, 73 * 73);
    EXPECT_EQ(asked.size(), 73u * 73u);
    for (std::int32_t r = 0; r < 17; ++r)
        for (std::int32_t c = 0; c < 17; ++c) {
            const std::int64_t gx = x0 + 16 * c;
            const std::int64_t gz = z0 + 16 * r;
            // The pit reaches columns 3 and 4 (x 48 and 64) and rows 4 to 6 (z 64, 80 and 96), so
            // six vertices drop to 3.
            const bool covers = std::abs(gx - pitX) <= 16 && std::abs(gz - pitZ) <= 16;
            EXPECT_EQ(mesh.Vertices[static_cast<std::size_t>(r * 17 + c)].Y, covers ? 3.0f : 50.0f) << r << " " << c;
        }
    EXPECT_EQ(mesh.MinY, 3.0f);
    EXPECT_EQ(mesh.MaxY, 50.0f);
}

// A vertex is water when the height at its own column is below zero; it then lies at level 0. A
// low sample nearby only lowers a dry vertex and leaves its material alone. One water corner is
// enough to make a whole cell water.
TEST(FarTileMesherTest, WaterPointsAndCellsWithOneWaterCorner)
{
    // Ground -1 exactly at grid point (c 2, r 3) only; its neighbours in the lattice stay dry.
    const FarTileMesh mesh =
        BuildFlat(0, 0, [](std::int64_t x, std::int64_t z) { return x == 32 && z == 48 ? -1 : 10; });
    const FarVertex& wet = mesh.Vertices[3 * 17 + 2];
    EXPECT_EQ(wet, (FarVertex{32.0f, 0.0f, 48.0f, 2, 0, Ids::Water}));
    // The dry points around it cover the -1 sample.
    EXPECT_EQ(mesh.Vertices[3 * 17 + 3].Y, -1.0f);
    EXPECT_EQ(mesh.Vertices[3 * 17 + 3].Material, Ground);
    // The four cells around the point are water, every other cell terrain; the water comes last.
    EXPECT_EQ(mesh.WaterIndexCount, 4 * 6);
    EXPECT_EQ(mesh.TerrainIndexCount, (256 - 4) * 6);
    // Water indices follow the terrain indices. Reading to the end of the array is valid here
    // because this mesh has no shells.
    std::set<std::uint32_t> waterCorners(mesh.Indices.begin() + mesh.TerrainIndexCount, mesh.Indices.end());
    // Four cells around one point share a 3 x 3 block of vertices.
    EXPECT_EQ(waterCorners.size(), 9u);
    EXPECT_TRUE(waterCorners.contains(3 * 17 + 2));
    EXPECT_EQ(mesh.MinY, -1.0f);
    EXPECT_EQ(mesh.MaxY, 10.0f);
}

TEST(FarTileMesherTest, RailCutCellsGetNoTriangles)
{
    // The cut marks one column in the middle of cell (c 5, r 7) and one on the corner shared by
    // cells (c 9..10, r 1..2): one cell, then four cells lose their triangles.
    const auto cut = [](std::int64_t x, std::int64_t z) { return (x == 88 && z == 120) || (x == 160 && z == 32); };
    const FarTileMesh mesh = BuildFlat(
        0, 0, [](std::int64_t, std::int64_t) { return 5; }, {}, cut);
    EXPECT_EQ(mesh.TerrainIndexCount, (256 - 5) * 6);
    // A cut function that marks nothing must yield the same full sheet as passing no function.
    const FarTileMesh uncut = BuildFlat(
        0, 0, [](std::int64_t, std::int64_t) { return 5; }, {}, [](std::int64_t, std::int64_t) { return false; });
    EXPECT_EQ(uncut.TerrainIndexCount, 256 * 6);
}

// A shell is a box pulled in by 0.4 at its sides and top and sunk by 2 at its base. Here x 10 to
// 34 becomes 10.4 to 33.6, the top goes from 60 to 59.6 and the base from 20 to 18. With no bottom
// face, five quads remain: 20 vertices and 30 indices.
TEST(FarTileMesherTest, ShellsAreInsetSunkOpenBelowAndFaceOutward)
{
    const std::int64_t x0 = -512;
    const std::int64_t z0 = 256;
    std::vector<FarTileMesher::Shell> shells{
        {x0 + 10, 20, z0 + 30, x0 + 34, 60, z0 + 40, Ids::Concrete},
        {x0 + 50, 20, z0 + 50, x0 + 51, 90, z0 + 70, Ids::Concrete}, // 1 voxel wide: skipped
        {x0 + 80, 20, z0 + 80, x0 + 80, 90, z0 + 90, Ids::Concrete}, // empty: skipped
    };
    const FarTileMesh mesh = BuildFlat(
        -2, 1, [](std::int64_t, std::int64_t) { return 20; }, shells);
    ASSERT_EQ(mesh.Vertices.size(), 289u + 20u);
    ASSERT_EQ(mesh.ShellIndexCount(), 30);
    EXPECT_EQ(mesh.TerrainIndexCount, 256 * 6);
    // Face codes in the order the quads are emitted: up, +X, -X, +Z, -Z. Code 3 is absent because
    // the underside is open. The normals below follow the same order.
    const std::uint8_t faces[] = {2, 0, 1, 4, 5};
    const glm::vec3 normals[] = {{0, 1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    for (std::size_t q = 0; q < 5; ++q) {
        // Shell vertices come after the 289 of the sheet, four per quad, so a change to the
        // sheet's size shifts these offsets.
        const std::size_t base = 289 + q * 4;
        for (std::size_t k = 0; k < 4; ++k) {
            const FarVertex& v = mesh.Vertices[base + k];
            EXPECT_EQ(v.Normal, faces[q]);
            EXPECT_EQ(v.Material, Ids::Concrete);
            EXPECT_TRUE(v.X == 10.4f || v.X == 33.6f) << v.ToString();
            EXPECT_TRUE(v.Z == 30.4f || v.Z == 39.6f) << v.ToString();
            EXPECT_TRUE(v.Y == 18.0f || v.Y == 59.6f) << v.ToString();
        }
        const std::size_t i = static_cast<std::size_t>(mesh.TerrainIndexCount) + q * 6;
        EXPECT_EQ(mesh.Indices[i], base);
        EXPECT_EQ(mesh.Indices[i + 5], base + 3);
        // Both triangles of a quad are checked, since either could be wound the wrong way on its
        // own.
        for (std::size_t t = 0; t < 6; t += 3) {
            const glm::vec3 a = FarPositionOf(mesh.Vertices[mesh.Indices[i + t]]);
            const glm::vec3 n = glm::cross(FarPositionOf(mesh.Vertices[mesh.Indices[i + t + 1]]) - a,
                                           FarPositionOf(mesh.Vertices[mesh.Indices[i + t + 2]]) - a);
            EXPECT_GT(glm::dot(n, normals[q]), 0.0f) << "quad " << q;
        }
    }
    // The sunk base lies below the ground at 20, so the bounds must take in the shells as well as
    // the sheet.
    EXPECT_EQ(mesh.MinY, 18.0f);
    EXPECT_FLOAT_EQ(mesh.MaxY, 59.6f);
}

TEST(FarTileMesherTest, EmptyMeshIsShared)
{
    // Compares the pointers and not the contents: repeated calls must return the same object.
    EXPECT_EQ(FarTileMesh::Empty(), FarTileMesh::Empty());
    EXPECT_TRUE(FarTileMesh::Empty()->Vertices.empty());
    EXPECT_EQ(FarTileMesh::Empty()->ShellIndexCount(), 0);
}

} // namespace
