#include "worldgen/transit/SubwayPopulator.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/IntMath.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/ExpectError.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

namespace Ids = Core::Voxels::MaterialIds;
using Core::Voxels::Chunk32;
using Core::Worlds::ChunkCoord;

constexpr std::uint16_t Stone = Ids::Stone;

// A loop through the centres of zone cells 0 ... 6 with its floor at y 0 and one station on its
// north side, 840 east of the north-west corner (so along-offset 56 starts a chunk), its street
// StreetY voxels up.
SubwayGeom Loop(std::int32_t streetY, std::int32_t tunnelY = 0)
{
    SubwayGeom g;
    g.RectMinX = 128;
    g.RectMinZ = 128;
    g.RectMaxX = 1664;
    g.RectMaxZ = 1664;
    g.TunnelY = tunnelY;
    g.Stations = std::make_shared<const std::vector<SubwayStation>>(
        std::vector<SubwayStation>{SubwayStation{968, 128, true, -1, streetY}});
    return g;
}

// The world the stage leaves in chunks that held only stone, chunk by chunk as asked.
class Carved {
public:
    explicit Carved(SubwayGeom geom) : m_geom(std::move(geom)) {}

    const Chunk32& ChunkAt(const ChunkCoord& c)
    {
        auto& slot = m_chunks[{c.X, c.Y, c.Z}];
        if (!slot) {
            slot = std::make_unique<Chunk32>(c);
            slot->Voxels.fill(Stone);
            slot->IsEmpty = false;
            SubwayPopulator::StampGeom(*slot, m_geom);
        }
        return *slot;
    }

    std::uint16_t At(std::int64_t x, std::int64_t y, std::int64_t z)
    {
        const ChunkCoord c{static_cast<std::int32_t>(Core::FloorDiv(x, 32)),
                           static_cast<std::int32_t>(Core::FloorDiv(y, 32)),
                           static_cast<std::int32_t>(Core::FloorDiv(z, 32))};
        return ChunkAt(c).Get(static_cast<int>(Core::FloorMod(x, 32)), static_cast<int>(Core::FloorMod(y, 32)),
                              static_cast<int>(Core::FloorMod(z, 32)));
    }

    // The station's column a along and b out, at height y.
    std::uint16_t Station(std::int64_t a, std::int64_t b, std::int64_t y)
    {
        const auto [x, z] = (*m_geom.Stations)[0].Column(a, b);
        return At(x, y, z);
    }

    bool Untouched(const ChunkCoord& c)
    {
        for (const std::uint16_t v : ChunkAt(c).Voxels)
            if (v != Stone)
                return false;
        return true;
    }

private:
    SubwayGeom m_geom;
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::unique_ptr<Chunk32>> m_chunks;
};

TEST(SubwayPopulatorTest, AMissingNetworkIsAnArgumentError)
{
    TestFixtures::ExpectError<Core::ArgumentNullError>([] { SubwayPopulator stage(nullptr); }, "Value cannot be null.",
                                                       "network");
}

// The kiosk's air reaches 16 over the street, the tube's floor is the lowest write: chunks wholly
// above MaxSurfaceY (street 20 + 17) or below TunnelY are left alone.
TEST(SubwayPopulatorTest, ChunksOutsideTheMetroHeightsAreUntouched)
{
    Carved world(Loop(20));
    struct Case {
        ChunkCoord Chunk;
        bool Touched;
    };
    // Chunk (31, _, 2) holds the kiosk's roof and shaft; (10, _, 4) the plain tube of the north leg.
    const Case cases[] = {
        {{31, 2, 2}, false}, {{31, 1, 2}, true}, {{31, 0, 2}, true},   {{31, -1, 2}, false},
        {{10, 1, 4}, false}, {{10, 0, 4}, true}, {{10, -1, 4}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!world.Untouched(c.Chunk), c.Touched) << c.Chunk.X << "," << c.Chunk.Y << "," << c.Chunk.Z;
    // The floor a chunk lower: the tube appears in the chunk whose top layer is the floor.
    Carved lower(Loop(20, 31));
    EXPECT_FALSE(lower.Untouched({10, 0, 4}));
    EXPECT_TRUE(lower.Untouched({10, 0, 10}));
}

TEST(SubwayPopulatorTest, TheTubeHasWallsFloorRoofTrackAndLights)
{
    Carved world(Loop(20));
    // The north leg along X at z = 128, away from the station.
    for (const std::int64_t z : {120, 136})
        for (std::int64_t y = 0; y <= 16; ++y)
            EXPECT_EQ(world.At(500, y, z), Ids::Concrete) << z << " " << y;
    EXPECT_EQ(world.At(500, 0, 128), Ids::Concrete);
    EXPECT_EQ(world.At(500, 16, 128), Ids::Concrete);
    EXPECT_EQ(world.At(500, 5, 128), 0);
    EXPECT_EQ(world.At(500, 5, 121), 0);
    EXPECT_EQ(world.At(500, 5, 119), Stone);
    EXPECT_EQ(world.At(500, 1, 126), Ids::Rail);
    EXPECT_EQ(world.At(500, 1, 130), Ids::Rail);
    EXPECT_EQ(world.At(500, 1, 128), 0);
    // Two lights every 16 along the leg.
    for (std::int64_t x = 320; x < 352; ++x)
        EXPECT_EQ(world.At(x, 15, 128), Core::FloorMod(x, 16) <= 1 ? Ids::TunnelLight : 0) << x;
    // The north-west corner: centre (192, 192), radius 64; walls at 56 and 72, rails at 62 and 66.
    EXPECT_EQ(world.At(120, 7, 192), Ids::Concrete);
    EXPECT_EQ(world.At(136, 7, 192), Ids::Concrete);
    EXPECT_EQ(world.At(128, 7, 192), 0);
    EXPECT_EQ(world.At(126, 1, 192), Ids::Rail);
    EXPECT_EQ(world.At(130, 1, 192), Ids::Rail);
    EXPECT_EQ(world.At(128, 15, 192), Ids::TunnelLight) << "(x + z) mod 16 is 0";
    EXPECT_EQ(world.At(128, 15, 191), 0) << "on the radius too, but (x + z) mod 16 is 15";
    EXPECT_EQ(world.At(128, 15, 193), Ids::TunnelLight) << "(x + z) mod 16 is 1";
    EXPECT_EQ(world.At(119, 7, 192), Stone);
    // Outside the corner's sector the arc writes nothing: the corner of the rectangle stays stone.
    EXPECT_EQ(world.At(128, 7, 128), Stone);
}

// The hall, stamped after the tube, turns the tube's outer wall into the platform edge with air
// above; the rails 2 either side of the centre line and the inner wall remain. Lights every 8
// along the hall on the line 12 out.
TEST(SubwayPopulatorTest, TheHallOpensTheOuterWall)
{
    Carved world(Loop(20));
    for (const std::int64_t a : {-64, 0, 40, 55}) {
        EXPECT_EQ(world.Station(a, 8, 0), Ids::Concrete) << a;
        EXPECT_EQ(world.Station(a, 8, 1), Ids::PlatformEdge) << a;
        for (std::int64_t y = 2; y <= 15; ++y)
            EXPECT_EQ(world.Station(a, 8, y), 0) << a << " " << y;
        EXPECT_EQ(world.Station(a, 8, 16), Ids::Concrete) << a;
        EXPECT_EQ(world.Station(a, 20, 1), Ids::PlatformDeck) << a;
        EXPECT_EQ(world.Station(a, 20, 9), 0) << a;
        EXPECT_EQ(world.Station(a, 25, 9), Ids::Concrete) << a << " back wall";
        EXPECT_EQ(world.Station(a, 2, 1), Ids::Rail) << a;
        EXPECT_EQ(world.Station(a, -2, 1), Ids::Rail) << a;
        EXPECT_EQ(world.Station(a, -8, 9), Ids::Concrete) << a << " inner wall";
    }
    for (std::int64_t a = -8; a < 24; ++a)
        EXPECT_EQ(world.Station(a, 12, 16), Core::FloorMod(a + 64, 8) == 0 ? Ids::TunnelLight : Ids::Concrete) << a;
    // The end walls at -65 and 64, in chunks that also reach within 55 of the anchor.
    EXPECT_EQ(world.Station(-65, 15, 8), Ids::Concrete);
    EXPECT_EQ(world.Station(-64, 15, 8), 0);
    EXPECT_EQ(world.Station(-66, 15, 8), Stone);
}

// The chunk x 1024 ... 1055 covers along-offsets 56 ... 87 of the station and none nearer: its
// box of 55 misses the chunk, so the plain tube stays there, without the hall's last columns or
// its end wall at 64.
TEST(SubwayPopulatorTest, AChunkBeyondTheStationBoxKeepsThePlainTube)
{
    Carved world(Loop(20));
    for (const std::int64_t a : {56, 62, 63}) {
        for (std::int64_t y = 1; y <= 15; ++y)
            EXPECT_EQ(world.Station(a, 8, y), Ids::Concrete) << a << " " << y;
        EXPECT_EQ(world.Station(a, 12, 5), Stone) << a;
    }
    EXPECT_EQ(world.Station(64, 12, 5), Stone);
    // Its neighbour to the west reaches within 55 and has the hall up to 55.
    EXPECT_EQ(world.Station(55, 8, 1), Ids::PlatformEdge);
    EXPECT_EQ(world.Station(24, 12, 5), 0);
}

// The passage, stamped after the hall, opens the hall's back wall at 16 ... 23 from T + 2 to
// T + 13 under its roof at T + 14; its side walls at 15 and 24 close it.
TEST(SubwayPopulatorTest, ThePassageOpensTheHallsBackWall)
{
    Carved world(Loop(20));
    for (std::int64_t a = 14; a <= 25; ++a)
        for (std::int64_t y = 0; y <= 16; ++y) {
            const bool open = a >= 16 && a <= 23 && y >= 2 && y <= 13;
            const std::uint16_t expected = open                             ? 0
                                           : (a >= 16 && a <= 23 && y == 1) ? Ids::PlatformDeck
                                                                            : Ids::Concrete;
            EXPECT_EQ(world.Station(a, 25, y), expected) << a << " " << y;
        }
    // Through the passage into the shaft: the side wall at b = 28 stays open below T + 15.
    EXPECT_EQ(world.Station(20, 28, 10), 0);
    EXPECT_EQ(world.Station(20, 28, 15), Ids::Concrete);
    EXPECT_EQ(world.Station(30, 28, 10), Ids::Concrete);
}

// The shaft climbs to the kiosk on a switchback stair when there is room for one; a street only
// 2 over the tube floor (rise 1) gets no stair, but the shaft and kiosk are still built.
TEST(SubwayPopulatorTest, StairsOnlyWhereTheyFit)
{
    struct Case {
        std::int32_t StreetY;
        bool Stairs;
    };
    for (const Case c : {Case{2, false}, Case{3, true}, Case{20, true}, Case{60, true}}) {
        Carved world(Loop(c.StreetY));
        const std::int64_t u = c.StreetY;
        std::int64_t stairs = 0;
        for (std::int64_t a = 16; a <= 53; ++a)
            for (std::int64_t b = 29; b <= 40; ++b)
                for (std::int64_t y = 2; y <= u + 2; ++y)
                    stairs += world.Station(a, b, y) == Ids::StairStone ? 1 : 0;
        EXPECT_EQ(stairs > 0, c.Stairs) << "street " << u;
        // The stair starts above the shaft's floor.
        EXPECT_EQ(world.Station(30, 35, 1), Ids::PlatformDeck) << "street " << u;
        EXPECT_EQ(world.Station(30, 35, 0), Ids::Concrete) << "street " << u;
        // The kiosk: walls to the roof, the canopy, the door, the sign and the forecourt.
        EXPECT_EQ(world.Station(54, 35, u + 5), Ids::Concrete) << "street " << u;
        EXPECT_EQ(world.Station(30, 41, u + 5), Ids::Concrete) << "street " << u;
        EXPECT_EQ(world.Station(30, 35, u + 13), Ids::StationCanopy) << "street " << u;
        EXPECT_EQ(world.Station(30, 35, u + 15), 0) << "street " << u;
        EXPECT_EQ(world.Station(50, 41, u), Ids::PlatformDeck) << "street " << u;
        EXPECT_EQ(world.Station(50, 41, u + 5), 0) << "street " << u;
        EXPECT_EQ(world.Station(50, 41, u + 14), Ids::TransitSign) << "street " << u;
        EXPECT_EQ(world.Station(47, 41, u + 14), 0) << "street " << u;
        EXPECT_EQ(world.Station(50, 45, u), Ids::PlatformDeck) << "street " << u;
        EXPECT_EQ(world.Station(50, 45, u + 12), 0) << "street " << u;
        EXPECT_EQ(world.Station(50, 48, u + 5), Stone) << "street " << u;
    }
    // The stair lands on the street: its top landing (stair a 0 ... 8, at the shaft's far end) at
    // the street's height.
    Carved world(Loop(20));
    EXPECT_EQ(world.Station(50, 35, 20), Ids::PlatformDeck);
    EXPECT_EQ(world.Station(50, 35, 21), 0);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
