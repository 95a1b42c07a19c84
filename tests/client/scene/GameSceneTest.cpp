/*
 * Checks the client's set of actors and its world clock. Snapshots create actors or extend them, a
 * despawn starts a fade, and pruning removes those whose fade has ended. The vehicle being ridden
 * is the exception: its despawn is held until the ride is resolved or a newer snapshot cancels it.
 * Simulation ticks and a time scale give the clock, and both clock and tick counter stop at the
 * 64-bit limits.
 */
#include "client/scene/GameScene.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client::Scene {
namespace {

using Protocol::Messages::ActorState;

// Positions are in 1/256 voxel, so the fixed Y and Z stand for 1 and -2 voxels. Only the id, X and
// kind matter to the tests.
ActorState State(std::int64_t id, std::int64_t x, std::uint8_t kind)
{
    ActorState s;
    s.ActorId = id;
    s.X = x;
    s.Y = 256;
    s.Z = -512;
    s.YawMr = 100;
    s.Anim = 3;
    s.Kind = kind;
    return s;
}

TEST(GameSceneTest, SnapshotsCreateActorsWithTheirKind)
{
    GameScene scene;
    const std::vector<ActorState> states{State(1, 256, 1), State(2, 512, 3)};
    scene.ApplySnapshot(4.0, 960, states);
    // Actor 2 is absent from this snapshot and must stay: absence alone does not remove an actor.
    scene.ApplySnapshot(4.05, 972, std::vector<ActorState>{State(1, 768, 7)});
    ASSERT_EQ(scene.Actors().size(), 2u);
    const ActorVisual* one = scene.Find(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->Kind(), 1); // the kind of the first snapshot stays
    EXPECT_EQ(one->SnapshotCount(), 2);
    EXPECT_EQ(one->X(), 768);
    EXPECT_EQ(one->LastTime(), 4.05);
    EXPECT_EQ(scene.Find(2)->Kind(), 3);
    EXPECT_EQ(scene.Find(2)->SampleAt(4.0).Position, (glm::vec3{2.0f, 1.0f, -2.0f}));
    EXPECT_EQ(scene.Find(3), nullptr);
}

TEST(GameSceneTest, DespawnsFadeAndArePrunedAfterTheirFade)
{
    GameScene scene;
    scene.ApplySnapshot(0.0, 0, std::vector<ActorState>{State(1, 0, 0), State(2, 0, 0), State(3, 0, 0)});
    // The last argument is the id of the ridden vehicle, with 0 for no ride.
    scene.BeginDespawn(1, 10.0, 0);
    scene.BeginDespawn(2, 10.0, 0);
    scene.BeginDespawn(2, 10.1, 0);  // a second despawn keeps the first start
    scene.BeginDespawn(99, 10.0, 0); // unknown ids are ignored
    EXPECT_EQ(scene.Find(2)->DespawnStart(), 10.0);

    std::vector<std::int64_t> removed;
    const auto note = [&removed](std::int64_t id) { removed.push_back(id); };
    // A fade lasts 0.2 s, so both actors are still held just before 10.2. Had the second despawn
    // moved actor 2's start to 10.1, it would outlast the next call as well.
    scene.PruneFaded(10.1999, note);
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(scene.Actors().size(), 3u);
    scene.PruneFaded(10.2001, note);
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(scene.Actors().size(), 1u);
    EXPECT_NE(scene.Find(3), nullptr);
    // Pruning without a callback works too.
    scene.BeginDespawn(3, 11.0, 0);
    scene.PruneFaded(12.0);
    EXPECT_TRUE(scene.Actors().empty());
}

TEST(GameSceneTest, PruneThresholdIsTheSinglePrecisionFifth)
{
    GameScene scene;
    scene.ApplySnapshot(0.0, 0, std::vector<ActorState>{State(1, 0, 0)});
    scene.BeginDespawn(1, 0.0, 0);
    scene.PruneFaded(0.2);
    EXPECT_EQ(scene.Actors().size(), 1u); // 0.2 (double) is below 0.2f
    // Exactly the threshold is enough, since the comparison includes it. A start of 0 keeps the
    // subtraction free of rounding.
    scene.PruneFaded(static_cast<double>(0.2f));
    EXPECT_TRUE(scene.Actors().empty());
}

TEST(GameSceneTest, TheRiddenVehicleStaysUntilTheRideEnds)
{
    GameScene scene;
    scene.ApplySnapshot(0.0, 0, std::vector<ActorState>{State(50, 0, 2)});
    // The despawned id equals the ridden one, so the despawn is only noted: the actor stays fully
    // visible and pruning passes over it.
    scene.BeginDespawn(50, 1.0, 50);
    EXPECT_TRUE(scene.IsRideDespawnHeld(50));
    EXPECT_FALSE(scene.Find(50)->IsDespawning());
    EXPECT_EQ(scene.Find(50)->FadeAt(5.0), 1.0f);
    scene.PruneFaded(5.0);
    ASSERT_NE(scene.Find(50), nullptr);

    scene.ResolveHeldRideDespawns(6.0);
    EXPECT_FALSE(scene.IsRideDespawnHeld(50));
    // The fade starts when the ride ends and not at the held time of 1.0, so the vehicle does not
    // vanish at once.
    EXPECT_EQ(scene.Find(50)->DespawnStart(), 6.0);
    scene.PruneFaded(6.25);
    EXPECT_EQ(scene.Find(50), nullptr);

    // Id 0 is never held, and a fresh snapshot cancels a held despawn.
    scene.ApplySnapshot(7.0, 0, std::vector<ActorState>{State(0, 0, 1), State(51, 0, 2)});
    // Both ids are 0 here, which would look like a ridden vehicle if 0 were not excluded.
    scene.BeginDespawn(0, 7.0, 0);
    EXPECT_TRUE(scene.Find(0)->IsDespawning());
    scene.BeginDespawn(51, 7.0, 51);
    scene.ApplySnapshot(7.1, 0, std::vector<ActorState>{State(51, 10, 2)});
    EXPECT_FALSE(scene.IsRideDespawnHeld(51));
    // The snapshot dropped the hold, so resolving finds nothing to start for this actor.
    scene.ResolveHeldRideDespawns(8.0);
    EXPECT_FALSE(scene.Find(51)->IsDespawning());
}

TEST(GameSceneTest, ADespawnThatBeganKeepsFadingThroughNewSnapshots)
{
    GameScene scene;
    scene.ApplySnapshot(0.0, 0, std::vector<ActorState>{State(5, 0, 0)});
    scene.BeginDespawn(5, 1.0, 0);
    // Unlike a held despawn, one that has begun is neither cancelled nor restarted by a snapshot.
    scene.ApplySnapshot(1.1, 0, std::vector<ActorState>{State(5, 0, 0)});
    EXPECT_EQ(scene.Find(5)->DespawnStart(), 1.0);
}

TEST(GameSceneTest, WorldClockFromSimulationTicksAndTimeScale)
{
    struct Case {
        std::int64_t sim;
        std::int64_t scale;
        std::int64_t clock;
    };
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    // The clock is ticks times scale divided by 24. For -100 ticks at scale 1, rounding down would
    // give -5 instead of -4. In the last case the product passes 64 bits but the result, max - 1,
    // fits, so the limit must apply to the quotient and not to the product.
    const Case cases[] = {
        {432'000, 24, 432'000},                                // a new scene starts at noon
        {432'000, 48, 864'000}, {100, 1, 4},    {-100, 1, -4}, // truncating toward zero
        {max, 48, max},         {min, 48, min},                // saturated instead of overflowing
        {max / 2, 48, max - 1},
    };
    for (const auto& c : cases) {
        GameScene scene;
        scene.SetSimTimeTicks(c.sim);
        scene.SetTimeScale(c.scale);
        EXPECT_EQ(scene.ClockTimeTicks(), c.clock) << c.sim << " x " << c.scale;
    }
    GameScene fresh;
    EXPECT_EQ(fresh.SimTimeTicks(), 432'000);
    EXPECT_EQ(fresh.TimeScale(), 24);
    EXPECT_EQ(fresh.ClockTimeTicks(), 432'000);
    // Advancing adds raw simulation ticks; the time scale affects only the clock.
    fresh.AdvanceSimTimeTicks(4);
    EXPECT_EQ(fresh.SimTimeTicks(), 432'004);
    fresh.SetSimTimeTicks(max - 1);
    // One below the maximum plus 4 stops at the maximum instead of wrapping to a negative time.
    fresh.AdvanceSimTimeTicks(4);
    EXPECT_EQ(fresh.SimTimeTicks(), max);
}

TEST(GameSceneTest, ActorsAreEnumeratedInTheOrderTheyCame)
{
    GameScene scene;
    // The ids are out of numeric order, so neither sorting nor hashing would be likely to give the
    // expected sequence.
    for (const std::int64_t id : {50, -3, 7, 1000, 2})
        scene.GetOrAddActor(id, 0);
    // Seen again, an actor keeps its place; one that left and came back goes to the end.
    scene.GetOrAddActor(7, 0);
    scene.BeginDespawn(-3, 0.0, 0);
    scene.PruneFaded(1.0);
    // The pruned actor is created from scratch, so it takes the new kind 3 and the last place.
    scene.GetOrAddActor(-3, 3);
    std::vector<std::int64_t> order;
    for (const auto& [id, actor] : scene.Actors()) {
        // Removing an entry from the middle must leave each remaining id paired with its own
        // actor.
        EXPECT_EQ(actor.Id(), id);
        order.push_back(id);
    }
    EXPECT_EQ(order, (std::vector<std::int64_t>{50, 7, 1000, 2, -3}));
    EXPECT_EQ(scene.Find(-3)->Kind(), 3);
    EXPECT_EQ(scene.Actors().find(99), scene.Actors().end());

    // A copy finds its own actors, in the same order, after the original lost them.
    GameScene copy;
    // Assigned over an existing scene, then the source loses an actor. Lookups in the copy must
    // lead to its own storage, or finding 7 would fail here.
    copy = scene;
    scene.BeginDespawn(7, 0.0, 0);
    scene.PruneFaded(1.0);
    ASSERT_NE(copy.Find(7), nullptr);
    EXPECT_EQ(copy.Find(7)->Id(), 7);
    std::vector<std::int64_t> copied;
    for (const auto& entry : copy.Actors())
        copied.push_back(entry.first);
    EXPECT_EQ(copied, order);
    EXPECT_EQ(scene.Find(7), nullptr);
}

} // namespace
} // namespace Kestrelmoor::Client::Scene
