#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

const Generation::StandardWorld::Parts& StationWalkWorld()
{
    static const Generation::StandardWorld::Parts parts = Generation::StandardWorld::Compose(77);
    return parts;
}

// A platform to walk from: its name and the feet cell in the middle of it.
struct Start {
    std::string Name;
    VoxelCoord Feet;
};

// The standable cell on the platform at across b, level p, nearest to along 0 (along 0, 1, -1, 2,
// -2, ...: another route's supports may stand on a platform), the middle when none is.
VoxelCoord PlatformCell(const WalkableBox& box, const StationHalf& h, std::int64_t b, std::int64_t p)
{
    for (std::int64_t k = 0; k <= 120; ++k) {
        const std::int64_t a = (k + 1) / 2 * (k % 2 == 1 ? 1 : -1);
        const auto [x, z] = Geometry::Column(h, a, b);
        if (box.Standable({x, p + 1, z}))
            return {x, p + 1, z};
    }
    const auto [x, z] = Geometry::Column(h, 0, b);
    return {x, p + 1, z};
}

// Both platforms (across 18 either side, as near along 0 as they stand free) of every station half
// at the complex (x, z) (a city block, or a town's coordinates), for the routes that meet the columns.
std::vector<Start> ComplexPlatforms(const RailNetworkGen& net, const WalkableBox& box, std::int64_t x, std::int64_t z,
                                    bool town, const RailRect& area)
{
    std::vector<Start> starts;
    for (const RouteGeomPtr& g : net.RoutesIntersecting(area.MinX, area.MinZ, area.MaxX, area.MaxZ)) {
        if (net.EdgeCulled(*g))
            continue;
        const RailNetworkGen::ProfilePtr profile = net.ProfileFor(*g);
        for (const bool atF : {true, false}) {
            const StationHalf& h = atF ? g->F : g->S;
            if (!RailNetworkGen::HalfAtComplex(*g, x, z, town) || h.Town != town || h.Site.BlockX != x ||
                h.Site.BlockZ != z)
                continue;
            const std::int64_t p = atF ? profile->LevelF() : profile->LevelS();
            for (const std::int32_t s : RailPopulator::Sides) {
                starts.push_back({(net.IsServiceTerminus(*g, atF) ? "terminal " : "through hub ") + g->Order.ToString() +
                                      (atF ? " F" : " S") + " slot " + std::to_string(h.Site.Dir) + " side " +
                                      std::to_string(s),
                                  PlatformCell(box, h, 18 * s, p)});
            }
        }
    }
    return starts;
}

// Walks from every start to open ground, never climbing more than `climb` over the start; the
// starts that do not get there.
std::vector<std::string> DeadEnds(const WalkableBox& box, const std::vector<Start>& starts,
                                  std::int64_t climb = WalkableBox::NoCeiling)
{
    std::vector<std::string> dead;
    for (const Start& s : starts) {
        const WalkableBox::Walk walk =
            box.WalkToOpenGround(s.Feet, climb == WalkableBox::NoCeiling ? climb : s.Feet.Y + climb);
        std::cout << s.Name << " at " << s.Feet.ToString() << ": " << walk.ToString() << "\n";
        if (!walk.Reached)
            dead.push_back(s.Name);
    }
    return dead;
}

} // namespace

// Seed 77's block (1, 0), Karton: its concourse (hub anchor (13440, 4992), level 49, eight lines, a
// along Z) over the platforms of its through hub and seven terminals, in the generated chunks. From
// the middle of the hall's floor a walk reaches the foot of both stairs of every line, 2 over the
// hub level at 53 and 54 along, and steps off it onto that line's platform beyond (along 55 ... 63,
// 14 ... 23 off the line's centre on the stair's side); and it reaches open ground.
TEST(RailStationWalkTest, EveryStairOfAConcourseLeadsFromTheHallDownToItsPlatform)
{
    const auto& world = StationWalkWorld();
    const auto& stage = dynamic_cast<const RailPopulator&>(*world.Pipeline->Stages()[2]);
    const std::optional<RailPopulator::Concourse> k = stage.ConcourseAt(1, 0);
    ASSERT_TRUE(k);
    ASSERT_FALSE(k->AlongX);
    const std::int64_t f = k->Level;
    const WalkableBox box(*world.Pipeline, {412, 0, 147}, {428, 2, 164});
    const auto n = static_cast<std::int32_t>(k->Colors.size());
    const auto frame = [&](std::int64_t a, std::int64_t c, std::int64_t y) {
        const auto [x, z] = Geometry::ConcoursePoint(k->HubX, k->HubZ, k->AlongX, a, c);
        return VoxelCoord{x, y, z};
    };
    const VoxelCoord hall = frame(0, 0, f + 21);
    ASSERT_TRUE(box.Standable(hall)) << hall.ToString();
    for (std::int32_t i = 0; i < n; ++i)
        for (const std::int32_t s : RailPopulator::Sides) {
            const std::string which = "line " + std::to_string(i) + " side " + std::to_string(s);
            const std::int64_t ci = Geometry::ConcourseLineCentre(i, n);
            // Along a and across (towards the stair's side) from the line's centre.
            const auto at = [&](const VoxelCoord& feet) {
                return std::pair{feet.Z - k->HubZ, (feet.X - k->HubX - ci) * s};
            };
            const WalkableBox::Walk foot = box.WalkFrom(hall, [&](const VoxelCoord& feet) {
                const auto [a, c] = at(feet);
                return feet.Y == f + 3 && a >= 53 && a <= 54 && c >= 15 && c <= 20;
            });
            EXPECT_TRUE(foot.Reached) << which << ": " << foot.ToString();
            if (!foot.Reached)
                continue;
            const WalkableBox::Walk platform = box.WalkFrom(*foot.Reached, [&](const VoxelCoord& feet) {
                const auto [a, c] = at(feet);
                return feet.Y == f + 2 && a >= 55 && a <= 63 && c >= 14 && c <= 23;
            });
            EXPECT_TRUE(platform.Reached) << which << ": " << platform.ToString();
        }
    const WalkableBox::Walk out = box.WalkToOpenGround(hall);
    std::cout << "concourse hall at " << hall.ToString() << ": " << out.ToString() << "\n";
    EXPECT_TRUE(out.Reached);
}

} // namespace Kestrelmoor::WorldGen::Transit

namespace Kestrelmoor::WorldGen::Transit {

// Every platform of seed 77's block (1, 0): a through hub in slot 0 (two routes pass through it)
// and terminals in slots 1 ... 7 (the town branches ending there), all under the concourse, with
// their stair towers, head houses and front steps. From the middle of each platform a walk reaches
// open ground, also without ever climbing above the platforms (so not through the concourse).
TEST(RailStationWalkTest, EveryPlatformOfAHubComplexReachesOpenGround)
{
    const auto& world = StationWalkWorld();
    const WalkableBox box(*world.Pipeline, {412, 0, 147}, {428, 2, 164});
    const std::vector<Start> starts = ComplexPlatforms(*world.RailNetwork, box, 1, 0, false, {13184, 4704, 13727, 5279});
    ASSERT_EQ(starts.size(), 18u);
    EXPECT_EQ(DeadEnds(box, starts), std::vector<std::string>{});
    EXPECT_EQ(DeadEnds(box, starts, 0), std::vector<std::string>{});
}

// The town halt (17, -11) of seed 77, at the far ends of two town branches: two terminals side by
// side (slots 0 and 1, platforms 22 over the ground at 1), with their joined sheds, head houses,
// front steps and the stair towers at their far ends. A viaduct passes over slot 0's tracks, its
// portal frames (beams at 38 and 39) standing with their legs on both of slot 0's platforms, one of
// them at along 0, so the walk starts beside it. From each platform a walk reaches open
// ground without climbing.
TEST(RailStationWalkTest, EveryPlatformOfATownHaltReachesOpenGround)
{
    const auto& world = StationWalkWorld();
    const WalkableBox box(*world.Pipeline, {552, 0, -339}, {567, 1, -334});
    const std::vector<Start> starts = ComplexPlatforms(*world.RailNetwork, box, 17, -11, true, {17664, -10848, 18175, -10657});
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_EQ(DeadEnds(box, starts, 0), std::vector<std::string>{});
}

// Seed 77's stop at (18944, -2004) on the cross-country line east of the spawn city: its platform
// 22 over the ground at 1, so it has two stair towers at its east end. From the middle of both
// platforms a walk reaches open ground.
TEST(RailStationWalkTest, BothPlatformsOfAnIntermediateStationWithTowersReachOpenGround)
{
    const auto& world = StationWalkWorld();
    const RailNetworkGen& net = *world.RailNetwork;
    std::vector<Start> starts;
    for (const RouteGeomPtr& g : net.RoutesIntersecting(18944, -2004, 18944, -2004))
        for (const RouteStop& stop : *net.StopsFor(*g)) {
            const RouteLeg& leg = g->Leg(stop.Leg);
            if (!leg.AlongX || stop.Along != 18944 || leg.Cross != -2004)
                continue;
            const std::int64_t p = std::int64_t{net.ProfileFor(*g)->At(stop.Leg, stop.Along)} + 1;
            ASSERT_EQ(p, 22);
            ASSERT_FALSE(stop.Interchange);
            for (const std::int32_t s : RailPopulator::Sides) {
                const auto [x, z] = Geometry::StopColumn(leg, stop.Along, 0, 18 * s);
                starts.push_back({"stop side " + std::to_string(s), {x, p + 1, z}});
            }
        }
    ASSERT_EQ(starts.size(), 2u);
    const WalkableBox box(*world.Pipeline, {586, 0, -66}, {597, 1, -61});
    EXPECT_EQ(DeadEnds(box, starts), std::vector<std::string>{});
}

} // namespace Kestrelmoor::WorldGen::Transit
