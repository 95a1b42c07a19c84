#include "worldgen/transit/BusStopPopulator.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include <gtest/gtest.h>

#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/ExpectError.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/seams/BusLoops.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

namespace Ids = Core::Voxels::MaterialIds;
using Core::Worlds::VoxelCoord;

// Voxels of the generated world by world coordinate, from the chunks of the composed pipeline.
class WorldVoxels {
public:
    explicit WorldVoxels(std::uint64_t seed) : m_world(Generation::StandardWorld::Compose(seed)) {}

    std::uint16_t At(std::int64_t x, std::int64_t y, std::int64_t z)
    {
        const Core::Worlds::ChunkCoord c = VoxelCoord{x, y, z}.ToChunk();
        auto& chunk = m_chunks[std::tuple{c.X, c.Y, c.Z}];
        if (!chunk)
            chunk = m_world.Pipeline->GenerateChunk(c);
        return chunk->Get(static_cast<int>(x & 31), static_cast<int>(y & 31), static_cast<int>(z & 31));
    }

    const Generation::StandardWorld::Parts& World() const { return m_world; }

private:
    Generation::StandardWorld::Parts m_world;
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, Core::Voxels::Chunk32Ptr> m_chunks;
};

// A stop and its frame: a along the kerb, b away from the road.
struct Frame {
    VoxelCoord P;
    std::int64_t OutX = 0, OutZ = 0;

    Frame(const Simulation::TransitLine& line, const Simulation::TransitStop& stop) : P(stop.Point)
    {
        const VoxelCoord& w = (*line.Waypoints)[static_cast<std::size_t>(stop.WaypointIndex)];
        OutX = (P.X > w.X) - (P.X < w.X);
        OutZ = (P.Z > w.Z) - (P.Z < w.Z);
    }
    std::int64_t X(std::int64_t a, std::int64_t b) const { return OutZ != 0 ? P.X + a : P.X + b * OutX; }
    std::int64_t Z(std::int64_t a, std::int64_t b) const { return OutZ != 0 ? P.Z + b * OutZ : P.Z + a; }
};

// What a shelter holds at (a, b) and height e + dy above its stop's ground, over the cleared
// space a -4 ... 4, b 1 ... 5, dy 1 ... 14; posts from their own ground are checked apart.
std::uint16_t ShelterVoxel(std::int64_t a, std::int64_t b, std::int64_t dy)
{
    if (dy == 9 && b >= 2)
        return Ids::StationCanopy;
    if (a == 0 && b == 3 && (dy == 10 || dy == 11))
        return Ids::TransitSign;
    if ((a == -4 || a == 4) && b == 3 && dy <= 8)
        return Ids::Metal;
    if (a >= -3 && a <= 0 && b == 4 && dy == 1)
        return Ids::FurnitureWood;
    if (a >= -3 && a <= 0 && b == 5 && (dy == 1 || dy == 2))
        return Ids::WoodDark;
    if (a == 3 && b == 4)
        return dy == 1 ? Ids::Metal : dy == 2 ? Ids::Graphite : 0;
    return 0;
}

TEST(BusStopPopulatorTest, WhichStopsReachAChunk)
{
    struct Case {
        VoxelCoord Point;
        bool Touches;
    };
    // The chunk at origin (64, 32, -32): columns 64 ... 95 and -32 ... -1, levels 32 ... 63.
    const VoxelCoord origin{64, 32, -32};
    const Case cases[] = {
        {{80, 40, -16}, true},
        // 10 voxels outside in X or Z still reach in, 11 do not.
        {{54, 40, -16}, true},
        {{53, 40, -16}, false},
        {{105, 40, -16}, true},
        {{106, 40, -16}, false},
        {{80, 40, -42}, true},
        {{80, 40, -43}, false},
        {{80, 40, 9}, true},
        {{80, 40, 10}, false},
        {{54, 40, 9}, true},
        // A chunk up to 16 above the stop's ground and down to 4 below it.
        {{80, 16, -16}, true},
        {{80, 15, -16}, false},
        {{80, 67, -16}, true},
        {{80, 68, -16}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BusStopPopulator::MayTouch(origin, c.Point), c.Touches) << c.Point.ToString();
}

// The first stop of seed 77's spawn loop 1, at (-64, 8, -407) on the north side of its ring road:
// the shelter stands north of the kerb across two chunks (x -96 ... -65 and -64 ... -33).
TEST(BusStopPopulatorTest, ShelterInTheGeneratedWorld)
{
    WorldVoxels world(77);
    const auto lines = world.World().BusNetwork->LinesOf(0, 0);
    const Simulation::TransitLine& line = *(*lines)[0];
    const Simulation::TransitStop& stop = (*line.Stops)[0];
    ASSERT_EQ(stop.Point, (VoxelCoord{-64, 8, -407}));
    const Frame f(line, stop);
    ASSERT_EQ(f.OutZ, -1);
    const std::int64_t e = stop.Point.Y;
    for (std::int64_t a = -4; a <= 4; ++a) {
        EXPECT_EQ(world.At(f.X(a, 1), e, f.Z(a, 1)) == Ids::BusStopMark, a >= -2 && a <= 2) << a;
        for (std::int64_t b = 1; b <= 5; ++b)
            for (std::int64_t dy = 1; dy <= 14; ++dy)
                EXPECT_EQ(world.At(f.X(a, b), e + dy, f.Z(a, b)), ShelterVoxel(a, b, dy))
                    << "a " << a << " b " << b << " dy " << dy;
    }
    // The posts stand on their own ground; the road side of the kerb and the space beyond the
    // shelter are left as the terrain made them.
    for (const std::int64_t a : {-4, 4}) {
        const std::int32_t ground = world.World().Outdoor->SampleColumn(f.X(a, 3), f.Z(a, 3)).Ground;
        for (std::int64_t y = ground + 1; y <= e + 8; ++y)
            EXPECT_EQ(world.At(f.X(a, 3), y, f.Z(a, 3)), Ids::Metal) << a << " " << y;
    }
    for (std::int64_t a = -4; a <= 4; ++a)
        EXPECT_NE(world.At(f.X(a, 0), e + 9, f.Z(a, 0)), Ids::StationCanopy);
    EXPECT_NE(world.At(f.X(0, 6), e + 9, f.Z(0, 6)), Ids::StationCanopy);
}

// Seed 2's loop 2 of block (1, 0) has its stop 7 at (12224, 48, 3177) on a slope: the post grounds
// are 49 and 46. The higher post's ground voxel lies in the cleared space and becomes air; the
// lower post reaches down to its own ground.
TEST(BusStopPopulatorTest, PostsOnSlopingGround)
{
    WorldVoxels world(2);
    const Seams::TransitLinePtr line = world.World().BusNetwork->LineById(Seams::BusLoops::EncodeLineId(1, 0, 1));
    ASSERT_NE(line, nullptr);
    const auto found = std::find_if(line->Stops->begin(), line->Stops->end(),
                                    [](const Simulation::TransitStop& s) { return s.WaypointIndex == 7; });
    ASSERT_NE(found, line->Stops->end());
    ASSERT_EQ(found->Point, (VoxelCoord{12224, 48, 3177}));
    const Frame f(*line, *found);
    const auto& outdoor = *world.World().Outdoor;
    ASSERT_EQ(outdoor.SampleColumn(f.X(-4, 3), f.Z(-4, 3)).Ground, 49);
    ASSERT_EQ(outdoor.SampleColumn(f.X(4, 3), f.Z(4, 3)).Ground, 46);
    EXPECT_EQ(world.At(f.X(-4, 3), 49, f.Z(-4, 3)), 0);
    EXPECT_NE(world.At(f.X(4, 3), 46, f.Z(4, 3)), Ids::Metal);
    for (std::int64_t y = 47; y <= 56; ++y) {
        EXPECT_EQ(world.At(f.X(4, 3), y, f.Z(4, 3)), Ids::Metal) << y;
        EXPECT_EQ(world.At(f.X(-4, 3), y, f.Z(-4, 3)) == Ids::Metal, y >= 50) << y;
    }
    EXPECT_NE(world.At(f.X(4, 3), 57, f.Z(4, 3)), Ids::Metal);
}

// A stop seen twice stamps the same shelter twice; chunks far above or below the shelter stay as
// they were.
TEST(BusStopPopulatorTest, StampingIsRepeatableAndStaysNearTheStop)
{
    const Generation::StandardWorld::Parts world = Generation::StandardWorld::Compose(77);
    const BusStopPopulator stage(world.BusNetwork);
    const auto line = (*world.BusNetwork->LinesOf(0, 0))[0];
    const Simulation::TransitStop& stop = (*line->Stops)[0];
    for (const Core::Worlds::ChunkCoord c :
         {Core::Worlds::ChunkCoord{-3, 0, -13}, Core::Worlds::ChunkCoord{-2, 0, -13}}) {
        const auto once = world.Pipeline->GenerateChunk(c);
        Core::Voxels::Chunk32 twice = *once;
        stage.StampShelter(twice, *line, stop);
        stage.Populate(twice);
        EXPECT_EQ(twice.Voxels, once->Voxels);
    }
    // Level 25 is 200 voxels up: sky with no shelter in reach; level -2 lies below e - 4.
    for (const std::int32_t level : {25, -2}) {
        const Core::Worlds::ChunkCoord c{-2, level, -13};
        Core::Voxels::Chunk32 alone(c);
        world.Pipeline->Terrain().Populate(alone);
        Core::Voxels::Chunk32 staged = alone;
        stage.Populate(staged);
        EXPECT_EQ(staged.Voxels, alone.Voxels) << level;
        EXPECT_EQ(staged.IsEmpty, alone.IsEmpty);
    }
    // A shelter stamped into an empty chunk of the sky level that holds it clears IsEmpty.
    Core::Voxels::Chunk32 air(Core::Worlds::ChunkCoord{-2, 0, -13});
    stage.Populate(air);
    EXPECT_FALSE(air.IsEmpty);
    EXPECT_EQ(air.Get(0, 8, (-408) & 31), Ids::BusStopMark);
}

TEST(BusStopPopulatorTest, NeedsANetwork)
{
    TestFixtures::ExpectError<Core::ArgumentNullError>([] { BusStopPopulator stage(nullptr); }, "Value cannot be null.",
                                                       "network");
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
