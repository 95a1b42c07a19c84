#include "client/scene/LiftWorld.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "fixtures/DenseTown.hpp"
#include "protocol/Messages/LiftStateMsg.hpp"

namespace Kestrelmoor::Client::Scene {
namespace {

using Physics::BarrierBox;
using Protocol::Messages::LiftStateEntry;
using Protocol::Messages::LiftStateMsg;
using Simulation::LiftSample;
using WorldGen::Structures::LiftLayout;

LiftLayout HandMadeLift(std::uint64_t id, bool alongX, std::int32_t outX, std::int32_t outZ)
{
    return LiftLayout(id, 11, 100, 105, 200, 205, 42, 20, 6, 99, 199, alongX, 5, 10, outX, outZ);
}

LiftStateMsg TripOf(std::int64_t id, std::uint8_t from, std::uint8_t to, std::int64_t depart)
{
    LiftStateMsg m;
    m.Entries.push_back({id, from, to, depart});
    return m;
}

TEST(LiftWorldTest, NeedsAStructuresStage)
{
    EXPECT_THROW(LiftWorld(nullptr), Core::ArgumentNullError);
}

TEST(LiftWorldTest, UnannouncedLiftsRestAtFloorZeroOpen)
{
    const LiftWorld lifts(TestFixtures::DenseTownStructures());
    const LiftLayout lift = HandMadeLift(5, true, 0, 1);
    for (const double t : {-1e30, 0.0, 12345.6, 1e30})
        EXPECT_EQ(lifts.SampleOf(lift, t), (LiftSample{0, 1000, 0, true})) << t;
}

TEST(LiftWorldTest, TheLatestTripOfEveryLiftIsKept)
{
    LiftWorld lifts(TestFixtures::DenseTownStructures());
    // An id above 2^63 travels the wire as a negative number.
    const LiftLayout high = HandMadeLift(0xF000000000000001ull, true, 0, 1);
    const LiftLayout low = HandMadeLift(7, true, 0, 1);
    LiftStateMsg both;
    both.Entries = {{static_cast<std::int64_t>(high.LiftId), 0, 3, 1000}, {7, 2, 2, 0}, {7, 0, 1, 5000}};
    lifts.Apply(both);
    EXPECT_EQ(lifts.TripCount(), 2u);
    // Sampled at the whole tick below now.
    EXPECT_EQ(lifts.SampleOf(high, 1240.9), (LiftSample{0, 500, 0, false}));
    EXPECT_EQ(lifts.SampleOf(high, 1480.0 + 900.0), (LiftSample{7680, 0, -1, false}));
    EXPECT_EQ(lifts.SampleOf(low, 5000.0), (LiftSample{0, 1000, 0, false}));
    // A later message replaces the trip; an ancient departure has long arrived.
    lifts.Apply(TripOf(7, 0, 4, std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(lifts.SampleOf(low, 1e300), (LiftSample{20480, 1000, 4, true}));
    EXPECT_EQ(lifts.SampleOf(low, std::nan("")), (LiftSample{20480, 1000, 4, true}));
    EXPECT_EQ(lifts.TripCount(), 2u);
}

TEST(LiftWorldTest, FloorTickSaturates)
{
    EXPECT_EQ(LiftWorld::FloorTick(-0.5), -1);
    EXPECT_EQ(LiftWorld::FloorTick(7.999), 7);
    EXPECT_EQ(LiftWorld::FloorTick(1e19), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(LiftWorld::FloorTick(-1e19), std::numeric_limits<std::int64_t>::min());
}

TEST(LiftWorldTest, ApertureFrontOfEachDoorLine)
{
    struct Case {
        bool AlongX;
        std::int32_t OutX, OutZ;
        glm::vec2 Front;
    };
    const Case cases[] = {
        {true, 0, -1, {101.5f, 197.5f}},
        {true, 0, 1, {101.5f, 201.5f}},
        {false, -1, 0, {97.5f, 201.5f}},
        {false, 1, 0, {101.5f, 201.5f}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiftWorld::ApertureFront(HandMadeLift(1, c.AlongX, c.OutX, c.OutZ)), c.Front) << c.AlongX;
}

TEST(LiftWorldTest, EnsureFreshReloadsAfterSixtyFourVoxels)
{
    LiftWorld lifts(TestFixtures::DenseTownStructures());
    EXPECT_FALSE(lifts.HasRefreshPoint());
    lifts.EnsureFresh({0, 40, 0});
    ASSERT_FALSE(lifts.Lifts().empty());
    EXPECT_EQ(lifts.Lifts(), WorldGen::Structures::LiftRegistry::LiftsNear(*TestFixtures::DenseTownStructures(), 0, 0,
                                                                           LiftWorld::NearRadius));
    const LiftLayout& first = lifts.Lifts().front();
    EXPECT_EQ(lifts.Find(static_cast<std::int64_t>(first.LiftId)), &first);
    EXPECT_EQ(lifts.Find(12345), nullptr);

    // At x = 900 the 384-voxel square reaches only water; at 836 it reaches the town's cells at
    // x = 1. The list follows only once the player has moved 64 voxels.
    lifts.EnsureFresh({900, 40, 0});
    EXPECT_TRUE(lifts.Lifts().empty());
    lifts.EnsureFresh({836.5f, 40, 0});
    EXPECT_TRUE(lifts.Lifts().empty());
    lifts.EnsureFresh({900, 40, 63.9f});
    EXPECT_TRUE(lifts.Lifts().empty());
    lifts.EnsureFresh({836, 40, 0});
    EXPECT_FALSE(lifts.Lifts().empty());
    EXPECT_TRUE(std::ranges::all_of(lifts.Lifts(), [](const LiftLayout& l) { return l.MinX >= 256; }));
}

// The lift world around the town's centre.
LiftWorld TownLifts()
{
    LiftWorld world(TestFixtures::DenseTownStructures());
    world.EnsureFresh({0, 40, 0});
    EXPECT_FALSE(world.Lifts().empty());
    return world;
}

std::uint64_t IdOf(const LiftLayout* lift)
{
    return lift == nullptr ? 0 : lift->LiftId;
}

TEST(LiftWorldTest, NearestApertureNeedsALandingLevelAndTheReach)
{
    const LiftWorld world = TownLifts();
    ASSERT_FALSE(world.Lifts().empty());
    const LiftLayout& lift = world.Lifts().front();
    const glm::vec2 front = LiftWorld::ApertureFront(lift);
    const auto landing = [&](std::int32_t f) { return static_cast<float>(lift.BaseY + f * lift.StoreyHeight - 1); };
    std::int32_t floor = -1;

    const glm::vec3 atFloor2(front.x, landing(2), front.y);
    EXPECT_EQ(IdOf(world.NearestAperture(atFloor2, 6.0f, floor)), lift.LiftId);
    EXPECT_EQ(floor, 2);
    // Five voxels above the landing still counts; more does not.
    EXPECT_EQ(IdOf(world.NearestAperture(atFloor2 + glm::vec3(0, 5, 0), 6.0f, floor)), lift.LiftId);
    floor = -1;
    EXPECT_NE(IdOf(world.NearestAperture(atFloor2 + glm::vec3(0, 5.5f, 0), 6.0f, floor)), lift.LiftId);
    // Below the ground floor and above the top the nearest served floor is taken.
    EXPECT_EQ(IdOf(world.NearestAperture(glm::vec3(front.x, landing(0) - 4, front.y), 6.0f, floor)), lift.LiftId);
    EXPECT_EQ(floor, 0);
    EXPECT_EQ(IdOf(world.NearestAperture(glm::vec3(front.x, landing(lift.Floors - 1) + 3, front.y), 6.0f, floor)),
              lift.LiftId);
    EXPECT_EQ(floor, lift.Floors - 1);
    // The reach is strict and measured by the larger axis.
    EXPECT_EQ(IdOf(world.NearestAperture(atFloor2 + glm::vec3(5.9f, 0, -5.9f), 6.0f, floor)), lift.LiftId);
    EXPECT_NE(IdOf(world.NearestAperture(atFloor2 + glm::vec3(6.0f, 0, 0), 6.0f, floor)), lift.LiftId);
}

TEST(LiftWorldTest, NearestAperturePrefersTheCloserFront)
{
    const LiftWorld world = TownLifts();
    // Between two lifts whose landings both lie level with a point, the nearer front wins.
    std::size_t pairs = 0;
    for (const LiftLayout& a : world.Lifts()) {
        for (const LiftLayout& b : world.Lifts()) {
            const glm::vec2 fa = LiftWorld::ApertureFront(a), fb = LiftWorld::ApertureFront(b);
            const float y = static_cast<float>(a.BaseY - 1);
            const double levelB = std::nearbyint((y - static_cast<double>(b.BaseY - 1)) / b.StoreyHeight);
            const double landingB =
                static_cast<double>(b.BaseY - 1) + std::clamp(levelB, 0.0, b.Floors - 1.0) * b.StoreyHeight;
            if (&a == &b || std::abs(y - landingB) > 5.0 || fa == fb)
                continue;
            // A point a third of the way from a's front to b's, and two thirds.
            std::int32_t floor = -1;
            const glm::vec2 nearA = fa + (fb - fa) / 3.0f, nearB = fa + (fb - fa) * (2.0f / 3.0f);
            const float reach = 1000.0f;
            const LiftLayout* atA = world.NearestAperture(glm::vec3(nearA.x, y, nearA.y), reach, floor);
            const LiftLayout* atB = world.NearestAperture(glm::vec3(nearB.x, y, nearB.y), reach, floor);
            // A third lift may lie nearer still, but a never wins on b's side nor b on a's.
            EXPECT_NE(IdOf(atA), b.LiftId);
            EXPECT_NE(IdOf(atB), a.LiftId);
            pairs += IdOf(atA) == a.LiftId && IdOf(atB) == b.LiftId ? 1u : 0u;
        }
    }
    EXPECT_GT(pairs, 0u) << "no two lifts share a landing level";
}

std::vector<BarrierBox> BoxesOf(const LiftWorld& world, const LiftLayout& lift, const glm::vec3& feet, double now)
{
    std::vector<BarrierBox> boxes;
    world.AppendBarriers(feet, now, boxes);
    // Only the boxes of this lift: within its shaft or its door column.
    std::erase_if(boxes, [&](const BarrierBox& b) {
        const bool inShaft = b.MinX == lift.MinX && b.MaxX == lift.MaxX && b.MinZ == lift.MinZ && b.MaxZ == lift.MaxZ;
        const bool door =
            b.MinX == lift.DoorX && b.MinZ == lift.DoorZ && b.MaxX - b.MinX + b.MaxZ - b.MinZ == lift.DoorWidth - 1;
        return !inShaft && !door;
    });
    return boxes;
}

BarrierBox DoorwayOf(const LiftLayout& lift, std::int32_t f)
{
    const std::int64_t y = lift.DoorGapMinY(f);
    return lift.DoorAlongX ? BarrierBox{lift.DoorX, y, lift.DoorZ, lift.DoorX + 4, y + 9, lift.DoorZ}
                           : BarrierBox{lift.DoorX, y, lift.DoorZ, lift.DoorX, y + 9, lift.DoorZ + 4};
}

TEST(LiftWorldTest, BarriersCloseEveryDoorwayButTheOpenOne)
{
    LiftWorld world = TownLifts();
    ASSERT_FALSE(world.Lifts().empty());
    const LiftLayout lift = world.Lifts().front();
    const glm::vec3 feet(static_cast<float>(lift.MinX) + 3, 50, static_cast<float>(lift.MinZ) - 60);

    // Resting at floor 0 with open doors: the other floors' doorways and the car floor at 0.
    std::vector<BarrierBox> expected;
    for (std::int32_t f = 1; f < lift.Floors; ++f)
        expected.push_back(DoorwayOf(lift, f));
    expected.push_back({lift.MinX, lift.BaseY - 1, lift.MinZ, lift.MaxX, lift.BaseY - 1, lift.MaxZ});
    EXPECT_EQ(BoxesOf(world, lift, feet, 0.0), expected);

    // Travelling: every doorway and no car floor.
    world.Apply(TripOf(static_cast<std::int64_t>(lift.LiftId), 0, 2, 1000));
    expected.clear();
    for (std::int32_t f = 0; f < lift.Floors; ++f)
        expected.push_back(DoorwayOf(lift, f));
    EXPECT_EQ(BoxesOf(world, lift, feet, 1600.0), expected);
    // Arrived at floor 2 with the doors below half open: still every doorway, and the car floor.
    const double arrival = 1000.0 + 480.0 + 2.0 * lift.StoreyHeight * 30.0;
    expected.push_back(
        {lift.MinX, lift.CarFloorTopY(2) - 1, lift.MinZ, lift.MaxX, lift.CarFloorTopY(2) - 1, lift.MaxZ});
    EXPECT_EQ(BoxesOf(world, lift, feet, arrival + 100.0), expected);
    // Half open: floor 2's doorway opens.
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(BoxesOf(world, lift, feet, arrival + 120.0), expected);

    // Beyond 64 voxels of the shaft corner the lift adds nothing.
    EXPECT_TRUE(BoxesOf(world, lift, feet + glm::vec3(0, 0, -5), 0.0).empty());
}

} // namespace
} // namespace Kestrelmoor::Client::Scene
