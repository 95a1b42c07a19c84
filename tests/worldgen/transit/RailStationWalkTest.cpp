#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/WalkableBox.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/transit/RailLines.hpp"
#include "worldgen/transit/RailPopulator.hpp"
#include "worldgen/transit/StationGeometry.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

using Core::Worlds::ChunkCoord;
using Core::Worlds::VoxelCoord;
using Geometry = StationGeometry;
using TestFixtures::WalkableBox;

const Generation::StandardWorld::Parts& World()
{
    static const Generation::StandardWorld::Parts parts = Generation::StandardWorld::Compose(77);
    return parts;
}

} // namespace

// Seed 77's block (1, 0): its concourse (hub anchor (13440, 4992), level 49, eight lines, a along
// Z) in the generated chunks. From the middle of the hall's floor a walk reaches the foot of both
// stairs of every line, 2 over the hub level, 53 and 54 along.
TEST(RailStationWalkTest, EveryStairOfAConcourseLeadsFromTheHallDownToItsFoot)
{
    const auto& world = World();
    const auto& stage = dynamic_cast<const RailPopulator&>(*world.Pipeline->Stages()[2]);
    const std::optional<RailPopulator::Concourse> k = stage.ConcourseAt(1, 0);
    ASSERT_TRUE(k);
    ASSERT_FALSE(k->AlongX);
    const std::int64_t f = k->Level;
    const WalkableBox box(*world.Pipeline, {412, 0, 154}, {428, 2, 157});
    const auto n = static_cast<std::int32_t>(k->Colors.size());
    const auto frame = [&](std::int64_t a, std::int64_t c, std::int64_t y) {
        const auto [x, z] = Geometry::ConcoursePoint(k->HubX, k->HubZ, k->AlongX, a, c);
        return VoxelCoord{x, y, z};
    };
    const VoxelCoord hall = frame(0, 0, f + 21);
    ASSERT_TRUE(box.Standable(hall)) << hall.ToString();
    for (std::int32_t i = 0; i < n; ++i)
        for (const std::int32_t s : RailPopulator::Sides) {
            const std::int64_t ci = Geometry::ConcourseLineCentre(i, n);
            const auto foot = [&](const VoxelCoord& feet) {
                const std::int64_t a = feet.Z - k->HubZ, c = (feet.X - k->HubX - ci) * s;
                return feet.Y == f + 3 && a >= 53 && a <= 54 && c >= 15 && c <= 20;
            };
            const WalkableBox::Walk walk = box.WalkFrom(hall, foot);
            EXPECT_TRUE(walk.Reached) << "line " << i << " side " << s << ": " << walk.ToString();
        }
}

} // namespace Kestrelmoor::WorldGen::Transit
