/*
 * Checks the colours that the map rasterizer gives to tiles of 64 by 64 pixels. A tile covers 256
 * voxels a side, so a pixel covers 4 by 4 and is sampled at offset 2: column j of tile X looks at
 * world x = 256 X + 4 j + 2. The tests look at one layer at a time by leaving out the rest: an
 * empty shell list, null for the street planner or the zone query, an empty function for the
 * water. Tests on a generated world use fixed seeds.
 */
#include "client/map/MapTileRasterizer.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/Voxels/MaterialIds.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"

namespace Kestrelmoor::Client {
namespace {

using WorldGen::Structures::BuildingShell;
using WorldGen::Tiers::RoadGeometry;
using WorldGen::Tiers::ZoneCellInfo;
using WorldGen::Tiers::ZoneKind;
using Raster = MapTileRasterizer;

ZoneCellInfo CellInfo(ZoneKind kind, std::uint8_t roads = 0)
{
    return ZoneCellInfo{.Kind = kind, .Seed = 7, .RoadEdges = roads};
}

std::int32_t CountTileColor(const MapTileImage& image, std::uint32_t color)
{
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < MapTilePixels; ++i)
        for (std::int32_t j = 0; j < MapTilePixels; ++j)
            n += Raster::PixelAt(image, j, i) == color ? 1 : 0;
    return n;
}

TEST(MapTileRasterizerTest, PixelsAreStoredRedFirstAndReadBack)
{
    MapTileImage image{};
    Raster::WritePixel(image, 3, 2, 0x11223344u);
    // Rows follow each other with 4 bytes a pixel: (3 + 128) * 4 = 524. The colour's highest byte,
    // red, comes first whatever the machine's byte order, and alpha last.
    const std::size_t at = (3 + 64 * 2) * 4;
    EXPECT_EQ(image[at], 0x11);
    EXPECT_EQ(image[at + 1], 0x22);
    EXPECT_EQ(image[at + 2], 0x33);
    EXPECT_EQ(image[at + 3], 0x44);
    EXPECT_EQ(Raster::PixelAt(image, 3, 2), 0x11223344u);
}

TEST(MapTileRasterizerTest, ColoursOfZonesSurfacesAndShells)
{
    EXPECT_EQ(Raster::BaseColorOf(ZoneKind::Water), 0x2E7BD6FFu);
    EXPECT_EQ(Raster::BaseColorOf(ZoneKind::Civic), 0xD8D2C4FFu);
    EXPECT_EQ(Raster::BaseColorOf(ZoneKind::Ruins), 0x8A8378FFu);
    EXPECT_EQ(Raster::BaseColorOf(static_cast<ZoneKind>(200)), 0x6FAF58FFu);
    const std::uint32_t stone = Core::Voxels::MaterialRegistry::Get(Core::Voxels::MaterialIds::Stone).Rgba;
    EXPECT_EQ(Raster::SurfaceColorOf(Core::Voxels::MaterialIds::Stone), stone | 0xFFu);
    // Red, green and blue are cut to three quarters in integer arithmetic, so 101 becomes 303 / 4
    // = 75; alpha is left out of the loop because it stays at 0xFF.
    const std::uint32_t dimmed = Raster::ShellColorOf(Core::Voxels::MaterialIds::Stone);
    for (int shift : {24, 16, 8})
        EXPECT_EQ((dimmed >> shift) & 0xFFu, ((stone >> shift) & 0xFFu) * 3u / 4u) << shift;
    EXPECT_EQ(dimmed & 0xFFu, 0xFFu);
}

TEST(MapTileRasterizerTest, WaterShoreAndRoads)
{
    const std::uint32_t park = Raster::BaseColorOf(ZoneKind::Park);
    // Tile 5 starts at x = 1280 and the water ends at 1408: column 31 samples 1406 and is wet,
    // column 32 samples 1410 and is dry.
    const auto westHalfWet = [](std::int64_t x, std::int64_t) { return x < 5 * 256 + 128; };

    // A water cell is water throughout, with no shore inside it, except where a street runs.
    const MapTileImage water = Raster::Rasterize(CellInfo(ZoneKind::Water), {}, 5, -3, nullptr, nullptr, {});
    EXPECT_EQ(CountTileColor(water, Raster::WaterColor), 64 * 64);
    const std::uint8_t ns = RoadGeometry::North | RoadGeometry::South;
    const MapTileImage bridged = Raster::Rasterize(CellInfo(ZoneKind::Water, ns), {}, 5, -3, nullptr, nullptr, {});
    // Column 32 samples lx = 130, the carriageway: the road shows over the water.
    EXPECT_EQ(Raster::PixelAt(bridged, 32, 10), Raster::SurfaceColorOf(RoadGeometry::Surface(ns, 130, 42)));
    EXPECT_EQ(Raster::PixelAt(bridged, 5, 10), Raster::WaterColor);
    EXPECT_EQ(CountTileColor(bridged, Raster::ShoreColor), 0);

    // Land beside water inside the tile turns to shore, one pixel deep.
    const MapTileImage shore = Raster::Rasterize(CellInfo(ZoneKind::Park), {}, 5, 0, nullptr, nullptr, westHalfWet);
    EXPECT_EQ(Raster::PixelAt(shore, 31, 7), Raster::WaterColor);
    EXPECT_EQ(Raster::PixelAt(shore, 32, 7), Raster::ShoreColor);
    EXPECT_EQ(Raster::PixelAt(shore, 33, 7), park);
    EXPECT_EQ(CountTileColor(shore, Raster::ShoreColor), 64);

    // Water only in the neighbouring tile to the west: column 0 is no shore.
    const auto westOfTile = [](std::int64_t x, std::int64_t) { return x < 6 * 256; };
    // Tile 6 starts at x = 1536, and its first column samples 1538. The wet voxels just west of it
    // belong to another tile and are not taken into account, so column 0 stays park although water
    // touches it.
    const MapTileImage edge = Raster::Rasterize(CellInfo(ZoneKind::Park), {}, 6, 0, nullptr, nullptr, westOfTile);
    EXPECT_EQ(CountTileColor(edge, park), 64 * 64);

    // A street beside water keeps its own colour: only pixels still in the zone colour become shore.
    const std::uint8_t we = RoadGeometry::West | RoadGeometry::East;
    // Rows up to 22 (z = 90) are wet; row 23 (z = 94) is the street's pavement.
    const auto northWet = [](std::int64_t, std::int64_t z) { return z < 94; };
    const MapTileImage street = Raster::Rasterize(CellInfo(ZoneKind::Park, we), {}, 0, 0, nullptr, nullptr, northWet);
    EXPECT_EQ(Raster::PixelAt(street, 10, 22), Raster::WaterColor);
    EXPECT_EQ(Raster::PixelAt(street, 10, 23), Raster::SurfaceColorOf(RoadGeometry::Surface(we, 42, 94)));
    // Surface gives 0 where there is no street; without this check the comparison above could hold
    // for a pixel that is not street at all.
    EXPECT_NE(RoadGeometry::Surface(we, 42, 94), 0);
    EXPECT_EQ(CountTileColor(street, Raster::ShoreColor), 0);
    EXPECT_EQ(Raster::PixelAt(street, 10, 30), Raster::SurfaceColorOf(RoadGeometry::Surface(we, 42, 122)));
}

TEST(MapTileRasterizerTest, ShellsAreClippedToTheTileAndEmptyOnesSkipped)
{
    // Tile (-1, 2): voxels -256 ... -1 by 512 ... 767.
    const std::int64_t x0 = -256, z0 = 512;
    const std::uint16_t roof = Core::Voxels::MaterialIds::Stone;
    const std::uint32_t shell = Raster::ShellColorOf(roof);
    struct Case {
        const char* Name;
        WorldGen::Structures::VoxelBox Box;
        // The cases that paint nothing use 1 to 0, which makes expected false for all pixels and
        // the area 0.
        std::int32_t C0, C1, R0, R1; // painted columns and rows, inclusive; C0 > C1 for none
    };
    // A box runs from its lower corner to an upper corner that is not included, and a pixel is
    // painted if the shell covers any voxel of it. In the first case local x 8 to 23 gives columns
    // 8 / 4 = 2 to 23 / 4 = 5, and z 16 to 19 gives row 4. In the fourth, z 100 alone paints row
    // 25 although that row's centre is at 102.
    const Case cases[] = {
        {"inside", {x0 + 8, 0, z0 + 16, x0 + 24, 10, z0 + 20}, 2, 5, 4, 4},
        {"starts left of the cell", {x0 - 40, 0, z0, x0 + 10, 10, z0 + 4}, 0, 2, 0, 0},
        {"ends beyond the cell", {x0 + 240, 0, z0 + 250, x0 + 400, 10, z0 + 300}, 60, 63, 62, 63},
        // Truncation toward zero: local -3 gives column 0, not -1.
        {"a few voxels left", {x0 - 3, 0, z0 + 100, x0 + 2, 10, z0 + 101}, 0, 0, 25, 25},
        {"empty", {x0 + 8, 0, z0 + 8, x0 + 8, 10, z0 + 40}, 1, 0, 1, 0},
        {"wholly east of the cell", {x0 + 300, 0, z0, x0 + 400, 10, z0 + 40}, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const std::vector<BuildingShell> shells{{c.Box, roof, 0}};
        const MapTileImage image =
            Raster::Rasterize(CellInfo(ZoneKind::Industrial), shells, -1, 2, nullptr, nullptr, {});
        std::int32_t painted = 0;
        for (std::int32_t i = 0; i < 64; ++i)
            for (std::int32_t j = 0; j < 64; ++j) {
                const bool expected = j >= c.C0 && j <= c.C1 && i >= c.R0 && i <= c.R1;
                // Counts shell-coloured pixels outside the expected block too, so paint that
                // spills over shows up against area. This needs the zone colour to differ from the
                // shell colour.
                painted += Raster::PixelAt(image, j, i) == shell ? 1 : 0;
                if (expected) {
                    EXPECT_EQ(Raster::PixelAt(image, j, i), shell) << c.Name << " " << j << "," << i;
                }
            }
        const std::int32_t area = c.C0 > c.C1 ? 0 : (c.C1 - c.C0 + 1) * (c.R1 - c.R0 + 1);
        EXPECT_EQ(painted, area) << c.Name;
    }
    // Later shells paint over earlier ones.
    const std::uint16_t other = Core::Voxels::MaterialIds::Asphalt;
    // The first shell covers columns and rows 0 to 15 and the second 8 to 15, so pixel (2, 2) has
    // the first alone and (10, 10) has both; the order in the list decides.
    const std::vector<BuildingShell> both{{{x0, 0, z0, x0 + 64, 5, z0 + 64}, roof, 0},
                                          {{x0 + 32, 0, z0 + 32, x0 + 64, 5, z0 + 64}, other, 1}};
    const MapTileImage layered = Raster::Rasterize(CellInfo(ZoneKind::Industrial), both, -1, 2, nullptr, nullptr, {});
    EXPECT_EQ(Raster::PixelAt(layered, 2, 2), shell);
    EXPECT_EQ(Raster::PixelAt(layered, 10, 10), Raster::ShellColorOf(other));
}

TEST(MapTileRasterizerTest, SurfaceTilesSampleEachPixelCentre)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> asked;
    const MapTileImage image = Raster::RasterizeSurface(-2, 1, [&](std::int64_t x, std::int64_t z) -> std::uint16_t {
        // Recording the calls checks their order as well as their places: row by row, one call a
        // pixel, so entry 65 is row 1, column 1.
        asked.emplace_back(x, z);
        // Columns 0 to 31 get stone, as column 31 samples -386 and the limit is -384; the others
        // get 0, which stands for no surface.
        return x < -512 + 128 ? Core::Voxels::MaterialIds::Stone : 0;
    });
    ASSERT_EQ(asked.size(), 4096u);
    EXPECT_EQ(asked.front(), (std::pair<std::int64_t, std::int64_t>{-512 + 2, 256 + 2}));
    EXPECT_EQ(asked[65], (std::pair<std::int64_t, std::int64_t>{-512 + 6, 256 + 6}));
    EXPECT_EQ(Raster::PixelAt(image, 0, 0), Raster::SurfaceColorOf(Core::Voxels::MaterialIds::Stone));
    EXPECT_EQ(Raster::PixelAt(image, 40, 0), Raster::NoSurfaceColor);
}

TEST(MapTileRasterizerTest, OrganicCellsDrawTheirOverlayStreets)
{
    // A city of a fixed seed: some organic cell near the origin paints street surface that the
    // square grid would not.
    const WorldGen::Outdoor::OutdoorWorld world(1337);
    bool found = false;
    for (std::int64_t z = -8; z <= 8 && !found; ++z)
        for (std::int64_t x = -8; x <= 8 && !found; ++x) {
            // Cells without organic streets prove nothing here, so the search goes on; found ends
            // all four loops at the first pixel that has street material.
            if (!world.StreetPlanner().Verdict(x, z).Organic)
                continue;
            const ZoneCellInfo zone = world.GetZone(x, z);
            const MapTileImage organic = Raster::Rasterize(zone, {}, x, z, &world.StreetPlanner(), nullptr, {});
            // The overlay is asked for the same 256-voxel square as the tile and then read at the
            // pixel centres, so materials and pixels can be compared one to one.
            const auto overlay = world.GetOverlay(x * 256, z * 256, 256);
            for (std::int32_t i = 0; i < 64 && !found; ++i)
                for (std::int32_t j = 0; j < 64 && !found; ++j) {
                    const std::uint16_t s = overlay->SurfaceMaterialAt(x * 256 + 4 * j + 2, z * 256 + 4 * i + 2);
                    if (s != 0) {
                        EXPECT_EQ(Raster::PixelAt(organic, j, i), Raster::SurfaceColorOf(s));
                        found = true;
                    }
                }
        }
    // Without this the test would pass even if the 17 by 17 cells searched held no organic street
    // at all.
    EXPECT_TRUE(found);
}

// With a zone query, a mall's block of parcel tiles is painted pink over its shells, an arcology's
// or landmark's orange, and other mega sites (works, residential blocks, retail parks' other
// buildings) paint nothing; without one, nothing is painted.
TEST(MapTileRasterizerTest, MegaSitesPaintTheirBlocks)
{
    using WorldGen::Structures::BuildingArchetype;
    const WorldGen::Outdoor::OutdoorWorld world(77);
    std::int32_t malls = 0, crowns = 0, others = 0;
    for (std::int64_t z = -24; z < 24; ++z)
        for (std::int64_t x = -24; x < 24; ++x) {
            const ZoneCellInfo zone = world.GetZone(x, z);
            const auto site = WorldGen::Structures::MegaSites::TryGetMegaSite(world, x, z, zone);
            if (!site.Found)
                continue;
            // A shell over the whole cell, to be painted over.
            const std::vector<BuildingShell> shells{
                {{x * 256, 0, z * 256, x * 256 + 256, 10, z * 256 + 256}, Core::Voxels::MaterialIds::Stone, 0}};
            // The two tiles differ in one argument, the zone query, so a pixel that changes
            // between them was changed by the mega-site step.
            const MapTileImage plain = Raster::Rasterize(zone, shells, x, z, nullptr, nullptr, {});
            const MapTileImage painted = Raster::Rasterize(zone, shells, x, z, nullptr, &world, {});
            const bool mall = site.Archetype == BuildingArchetype::Mall;
            const bool crown =
                site.Archetype == BuildingArchetype::Arcology || site.Archetype == BuildingArchetype::Landmark;
            (mall ? malls : crown ? crowns : others) += 1;
            for (std::int32_t i = 0; i < 64; ++i)
                for (std::int32_t j = 0; j < 64; ++j) {
                    // The site's place and size are in units of 16 pixels, or 64 voxels, within
                    // the cell: X = 1 and W = 2 paint columns 16 to 47.
                    const bool inBlock = j >= site.X * 16 && j < (site.X + site.W) * 16 && i >= site.Z * 16 &&
                                         i < (site.Z + site.D) * 16;
                    const std::uint32_t expected = !inBlock ? Raster::PixelAt(plain, j, i)
                                                   : mall   ? Raster::MallColor
                                                   : crown  ? Raster::CrownColor
                                                            : Raster::PixelAt(plain, j, i);
                    ASSERT_EQ(Raster::PixelAt(painted, j, i), expected)
                        << x << "," << z << " " << ToString(site.Archetype) << " " << j << "," << i;
                }
        }
    // The three counters show that each group of sites did occur among the 48 by 48 cells, so no
    // branch of the expected colour went untested.
    EXPECT_GT(malls, 0);
    EXPECT_GT(crowns, 0);
    EXPECT_GT(others, 0);
    EXPECT_EQ(Raster::MallColor, 0xE838C8FFu);
    EXPECT_EQ(Raster::CrownColor, 0xFFA028FFu);
}

} // namespace
} // namespace Kestrelmoor::Client
