#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "core/IntMath.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/transit/RailLines.hpp"
#include "worldgen/transit/RailPopulator.hpp"
#include "worldgen/transit/StationGeometry.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

namespace Ids = Core::Voxels::MaterialIds;
using Core::Voxels::Chunk32;
using Core::Worlds::ChunkCoord;
using Concourse = RailPopulator::Concourse;
using Geometry = StationGeometry;

std::shared_ptr<const RailNetworkGen> ConcourseNetwork(std::uint64_t seed)
{
    const auto outdoor = Outdoor::SharedOutdoorWorld(seed);
    return {outdoor, &outdoor->RailGeometry()};
}

// The voxels one concourse stamps, each chunk made from air on first ask.
class StampedConcourse {
public:
    explicit StampedConcourse(Concourse concourse) : m_concourse(std::move(concourse)) {}

    std::uint16_t At(std::int64_t x, std::int64_t y, std::int64_t z)
    {
        const ChunkCoord c{static_cast<std::int32_t>(Core::FloorDiv(x, 32)),
                           static_cast<std::int32_t>(Core::FloorDiv(y, 32)),
                           static_cast<std::int32_t>(Core::FloorDiv(z, 32))};
        const auto key = std::tuple{c.X, c.Y, c.Z};
        auto it = m_chunks.find(key);
        if (it == m_chunks.end()) {
            auto chunk = std::make_unique<Chunk32>(c);
            RailPopulator::StampConcourse(*chunk, m_concourse);
            it = m_chunks.emplace(key, std::move(chunk)).first;
        }
        return it->second->Get(static_cast<int>(Core::FloorMod(x, 32)), static_cast<int>(Core::FloorMod(y, 32)),
                               static_cast<int>(Core::FloorMod(z, 32)));
    }
    // In the concourse frame, y above the hub level.
    std::uint16_t Frame(std::int64_t a, std::int64_t c, std::int64_t dy)
    {
        const auto [x, z] = Geometry::ConcoursePoint(m_concourse.HubX, m_concourse.HubZ, m_concourse.AlongX, a, c);
        return At(x, m_concourse.Level + dy, z);
    }

private:
    Concourse m_concourse;
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::unique_ptr<Chunk32>> m_chunks;
};

// Two lines at a hub at (1000, 2000) of level 40: centred at c = -28 and 28, the hall 54 either way.
Concourse TwoLines(bool alongX)
{
    return {1000, 2000, alongX, 40, {Ids::SignBlue, Ids::SignPink}};
}

} // namespace

// Seed 77's blocks (1, 0) (odd) and (1, 1) (even), neighbours, have eight lines each, all
// arriving at hub level + 1: both get a concourse, turned at right angles to each other; so does
// the spawn city (block 0, 0). Seed 80's spawn city has one line (arriving level), and seed 78's
// block (1, 0) eight lines not all at the hub's level: neither gets one.
TEST(RailConcourseTest, OnlyAHubOfTwoOrMoreLinesAllAtItsLevelGetsAConcourse)
{
    struct Case {
        std::uint64_t Seed;
        std::int64_t Bx, Bz;
        std::size_t Lines;
        bool Level;
        bool Has;
        bool AlongX;
    };
    const Case cases[] = {
        {77, 1, 0, 8, true, true, false},
        {77, 1, 1, 8, true, true, true},
        {77, 0, 0, 8, true, true, true},
        {80, 0, 0, 1, true, false, false},
        {78, 1, 0, 8, false, false, false},
    };
    for (const Case& c : cases) {
        const std::string where = std::to_string(c.Seed) + ": " + std::to_string(c.Bx) + "," + std::to_string(c.Bz);
        const auto network = ConcourseNetwork(c.Seed);
        const RailPopulator stage(network);
        const RailLines::EntryList entries = network->Lines().LinesAtCity(c.Bx, c.Bz);
        ASSERT_EQ(entries->size(), c.Lines) << where;
        ASSERT_EQ(network->HubGroupsLevel(c.Bx, c.Bz), c.Level) << where;
        const std::optional<Concourse> k = stage.ConcourseAt(c.Bx, c.Bz);
        ASSERT_EQ(k.has_value(), c.Has) << where;
        if (!k)
            continue;
        const PlanPoint hub = network->Lines().HubAnchor(c.Bx, c.Bz);
        EXPECT_EQ(k->HubX, hub.X) << where;
        EXPECT_EQ(k->HubZ, hub.Z) << where;
        EXPECT_EQ(k->AlongX, c.AlongX) << where;
        EXPECT_EQ(k->Level, network->HubLevelFor(c.Bx, c.Bz)) << where;
        ASSERT_EQ(k->Colors.size(), entries->size()) << where;
        for (std::size_t i = 0; i < entries->size(); ++i)
            EXPECT_EQ(k->Colors[i], RailPopulator::LineColor((*entries)[i].Line->Id)) << where << " line " << i;
    }
}

// The concourse of block (1, 0) (hub anchor (13440, 4992), level 49, eight lines: a from -56 to 56
// along Z, c from -224 to 224 along X, heights 51 ... 81) reaches the chunks that meet it and no
// others.
TEST(RailConcourseTest, AConcourseReachesOnlyTheChunksMeetingItsBox)
{
    const auto network = ConcourseNetwork(77);
    const RailPopulator stage(network);
    const std::optional<Concourse> k = stage.ConcourseAt(1, 0);
    ASSERT_TRUE(k);
    ASSERT_EQ(k->HubX, 13440);
    ASSERT_EQ(k->HubZ, 4992);
    ASSERT_EQ(k->Level, 49);
    struct Case {
        ChunkCoord Coord;
        bool Meets;
    };
    const Case cases[] = {
        {{420, 2, 156}, true},  // over the hub anchor
        {{420, 2, 157}, true},  // a = 32 ... 63
        {{420, 2, 158}, false}, // a = 64 ...
        {{420, 2, 154}, true},  // a = -64 ... -33
        {{420, 2, 153}, false}, // a = -96 ... -65
        {{427, 2, 156}, true},  // c = 224 ... 255
        {{428, 2, 156}, false}, // c = 256 ...
        {{413, 2, 156}, true},  // c = -224 ... -193
        {{412, 2, 156}, false}, // c = -256 ... -225
        {{420, 1, 156}, true},  // heights 32 ... 63 hold the stairs' feet at 51
        {{420, 0, 156}, false}, // below them
        {{420, 3, 156}, false}, // above the roof at 81
    };
    for (const Case& c : cases) {
        Chunk32 chunk(c.Coord);
        EXPECT_EQ(stage.ConcourseAt(1, 0, &chunk).has_value(), c.Meets) << c.Coord.ToString();
    }
}

// Populate stamps the concourses last: the hall's slab, floor and roof over block (1, 0)'s hub
// anchor, and the line-coloured floor of every stair's opening. A chunk asks the blocks within 512
// of it; the spawn city's hub anchor (128, -1920) lies 1920 outside its own block, so no chunk
// asks for it and its concourse is never stamped: its long wall's glass at (112, 53, -1920) stays
// out.
TEST(RailConcourseTest, PopulateStampsTheConcoursesOfTheBlocksNearTheChunk)
{
    const auto network = ConcourseNetwork(77);
    const RailPopulator stage(network);
    Chunk32 hall({420, 2, 156});
    stage.Populate(hall);
    EXPECT_EQ(hall.Get(0, 68 - 64, 0), Ids::Concrete);
    EXPECT_EQ(hall.Get(0, 69 - 64, 0), Ids::WoodFloor);
    EXPECT_EQ(hall.Get(0, 81 - 64, 0), Ids::RoofSlate);
    const RailLines::EntryList entries = network->Lines().LinesAtCity(1, 0);
    const auto n = static_cast<std::int32_t>(entries->size());
    for (std::int32_t i = 0; i < n; ++i)
        for (const std::int32_t s : RailPopulator::Sides) {
            // The opening's inner column at a = 15 (z = 5007), 17 off the line's centre.
            const std::int64_t x = 13440 + Geometry::ConcourseLineCentre(i, n) + 17 * s;
            Chunk32 chunk({static_cast<std::int32_t>(Core::FloorDiv(x, 32)), 2, 156});
            stage.Populate(chunk);
            EXPECT_EQ(chunk.Get(static_cast<int>(Core::FloorMod(x, 32)), 69 - 64, 15),
                      RailPopulator::LineColor((*entries)[static_cast<std::size_t>(i)].Line->Id))
                << "line " << i << " side " << s;
        }
    ASSERT_TRUE(stage.ConcourseAt(0, 0));
    Chunk32 spawn({3, 1, -60});
    stage.Populate(spawn);
    EXPECT_NE(spawn.Get(112 - 96, 53 - 32, 0), Ids::Glass);
    StampedConcourse wouldBe(*stage.ConcourseAt(0, 0));
    EXPECT_EQ(wouldBe.At(112, 53, -1920), Ids::Glass);
}

TEST(RailConcourseTest, TheHallHasASlabAFloorARoofAndWallsGlazedOnTheLongSides)
{
    StampedConcourse k(TwoLines(true));
    struct Voxel {
        const char* Name;
        std::int64_t A, C, Dy;
        std::uint16_t Material;
    };
    const Voxel voxels[] = {
        {"slab", 0, 0, 19, Ids::Concrete},
        {"floor", 0, 0, 20, Ids::WoodFloor},
        {"room", 0, 0, 21, 0},
        {"room top", 0, 0, 31, 0},
        {"roof", 0, 0, 32, Ids::RoofSlate},
        {"roof at the far corner", 15, -54, 32, Ids::RoofSlate},
        {"nothing under the slab", 0, 0, 18, 0},
        {"nothing over the roof", 0, 0, 33, 0},
        {"near long wall, plinth", -16, 0, 22, Ids::BrickRed},
        {"near long wall, glass from 23", -16, 0, 23, Ids::Glass},
        {"near long wall, glass to 28", -16, 0, 28, Ids::Glass},
        {"near long wall, frieze", -16, 0, 29, Ids::BrickRed},
        {"far long wall between stairs", 15, 0, 25, Ids::Glass},
        {"far long wall, plinth", 15, 30, 21, Ids::BrickRed},
        {"end wall", 0, 54, 25, Ids::BrickRed},
        {"other end wall", 0, -54, 31, Ids::BrickRed},
        {"corner", -16, 54, 25, Ids::BrickRed},
        {"beyond the end", 0, 55, 20, 0},
        {"beyond the near wall", -17, 0, 20, 0},
    };
    for (const Voxel& v : voxels)
        EXPECT_EQ(k.Frame(v.A, v.C, v.Dy), v.Material) << v.Name;
}

// Each line leaves the hall through two openings in the far long wall (floored in its colour at
// a = 15, in wood at 16) onto two 6-wide stairs 15 ... 20 either side of its centre: 19 steps of two
// along positions each, from the floor's level at a = 17, 18 down to 2 over the hub level at
// a = 53, 54, solid underneath, clear for 13 above, hand rails at 14 and 21 off the centre.
TEST(RailConcourseTest, EachLineHasTwoStairsOf19StepsDownFromTheFarWall)
{
    StampedConcourse k(TwoLines(true));
    const std::int64_t centres[] = {-28, 28};
    const std::uint16_t colours[] = {Ids::SignBlue, Ids::SignPink};
    for (std::size_t i = 0; i < 2; ++i)
        for (const std::int64_t s : {1, -1}) {
            const std::string which = "line " + std::to_string(i) + " side " + std::to_string(s);
            const std::int64_t ci = centres[i];
            for (std::int64_t w = 15; w <= 20; ++w) {
                const std::int64_t c = ci + s * w;
                EXPECT_EQ(k.Frame(15, c, 20), colours[i]) << which;
                EXPECT_EQ(k.Frame(15, c, 19), Ids::Concrete) << which;
                EXPECT_EQ(k.Frame(16, c, 20), Ids::WoodFloor) << which;
                for (const std::int64_t a : {15, 16})
                    for (std::int64_t dy = 21; dy <= 31; ++dy)
                        EXPECT_EQ(k.Frame(a, c, dy), 0) << which << " opening at " << a << ", " << dy;
                std::int32_t steps = 0;
                for (std::int64_t a = 17; a <= 54; ++a) {
                    const std::int64_t step = (54 - a) / 2;
                    const std::int64_t top = 2 + step;
                    steps += a % 2 == 0 ? 1 : 0;
                    EXPECT_EQ(k.Frame(a, c, top), step == 18 ? Ids::WoodFloor : Ids::StairStone) << which << " a " << a;
                    for (std::int64_t dy = 2; dy < top; ++dy)
                        EXPECT_EQ(k.Frame(a, c, dy), Ids::Concrete) << which << " a " << a << " under " << dy;
                    for (std::int64_t dy = top + 1; dy <= top + 13; ++dy)
                        EXPECT_EQ(k.Frame(a, c, dy), 0) << which << " a " << a << " over " << dy;
                    EXPECT_EQ(k.Frame(a, c, 1), 0) << which << " a " << a;
                }
                EXPECT_EQ(steps, 19) << which;
                EXPECT_EQ(k.Frame(55, c, 2), 0) << which << " the stair ends at a = 54";
            }
            for (std::int64_t a = 17; a <= 54; ++a) {
                const std::int64_t top = 2 + (54 - a) / 2;
                for (const std::int64_t r : {14, 21}) {
                    EXPECT_EQ(k.Frame(a, ci + s * r, top + 1), Ids::QuayRailing) << which << " rail " << r;
                    EXPECT_EQ(k.Frame(a, ci + s * r, top + 2), Ids::QuayRailing) << which << " rail " << r;
                    EXPECT_EQ(k.Frame(a, ci + s * r, top), 0) << which << " rail " << r;
                    EXPECT_EQ(k.Frame(a, ci + s * r, top + 3), 0) << which << " rail " << r;
                }
                for (const std::int64_t off : {13, 22})
                    EXPECT_EQ(k.Frame(a, ci + s * off, top), 0) << which << " beside the stair";
            }
            // The wall stays whole beside the opening.
            EXPECT_EQ(k.Frame(15, ci + s * 14, 25), Ids::Glass) << which;
            EXPECT_EQ(k.Frame(15, ci + s * 21, 25), Ids::Glass) << which;
        }
}

// A concourse of an odd block is the same building turned: its a runs along Z.
TEST(RailConcourseTest, AConcourseOfTheOtherParityIsTurnedAtRightAngles)
{
    StampedConcourse straight(TwoLines(true));
    StampedConcourse turned(TwoLines(false));
    std::int32_t solids = 0;
    for (std::int64_t a = -20; a <= 58; ++a)
        for (std::int64_t c = -60; c <= 60; ++c)
            for (std::int64_t dy = 0; dy <= 34; ++dy) {
                const std::uint16_t v = straight.At(1000 + a, 40 + dy, 2000 + c);
                ASSERT_EQ(turned.At(1000 + c, 40 + dy, 2000 + a), v) << a << ", " << c << ", " << dy;
                solids += v != 0 ? 1 : 0;
            }
    EXPECT_GT(solids, 0);
    EXPECT_NE(straight.At(1000 + 30, 40 + 14, 2000 + 45), turned.At(1000 + 30, 40 + 14, 2000 + 45))
        << "a stair step of one is not where the other has it";
}

} // namespace Kestrelmoor::WorldGen::Transit
