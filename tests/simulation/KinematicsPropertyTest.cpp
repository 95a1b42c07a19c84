// Properties of the train and loop timetables over random routes and loops: within a leg the arc
// never runs backwards, speeds stay within the profile, each leg ends where the next dwell stands,
// and a sample depends on its tick alone, not on what was sampled before.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/DeterministicRng.hpp"
#include "core/Errors.hpp"
#include "simulation/LoopKinematics.hpp"
#include "simulation/TrainKinematics.hpp"

namespace Kestrelmoor::Simulation {
namespace {

using Core::Determinism::DeterministicRng;
using Core::Worlds::VoxelCoord;

struct RandomRoute {
    std::vector<VoxelCoord> Waypoints;
    std::vector<std::int32_t> Stops;
    bool Circular = false;
    bool CrossCountry = false;
    std::int64_t Dwell = 0;
};

// A wandering polyline: mostly axis-aligned runs with some diagonal ones, small climbs, now and
// then a repeated waypoint; stops at random waypoints (some invalid, which the route ignores).
RandomRoute MakeRoute(DeterministicRng& rng)
{
    RandomRoute r;
    const std::int32_t count = 2 + rng.NextInt(12);
    VoxelCoord p{rng.NextInt(2001) - 1000, 40 + rng.NextInt(20), rng.NextInt(2001) - 1000};
    r.Waypoints.push_back(p);
    for (std::int32_t i = 1; i < count; ++i) {
        if (rng.NextInt(10) == 0) {
            r.Waypoints.push_back(p); // repeated
            continue;
        }
        const std::int64_t run = 5 + rng.NextInt(900);
        switch (rng.NextInt(5)) {
        case 0: p.X += run; break;
        case 1: p.X -= run; break;
        case 2: p.Z += run; break;
        case 3: p.Z -= run; break;
        default:
            p.X += run;
            p.Z += rng.NextInt(2) ? run : -run;
            break;
        }
        p.Y += rng.NextInt(7) - 3;
        r.Waypoints.push_back(p);
    }
    r.Circular = rng.NextInt(4) == 0;
    if (r.Circular)
        r.Waypoints.push_back(r.Waypoints.front());
    for (std::int32_t s = rng.NextInt(5); s > 0; --s)
        r.Stops.push_back(rng.NextInt(static_cast<std::int32_t>(r.Waypoints.size()) + 2) - 1);
    r.CrossCountry = rng.NextInt(3) == 0;
    r.Dwell = rng.NextInt(3) == 0 ? 0 : TrainKinematics::DwellTicksForClass(r.CrossCountry) + rng.NextInt(100);
    return r;
}

std::unique_ptr<TrainKinematics> Build(const RandomRoute& r)
{
    return std::make_unique<TrainKinematics>(r.Waypoints, r.Dwell, r.Stops, r.Circular, r.CrossCountry);
}

TEST(KinematicsPropertyTest, TrainLegsRunForwardWithinTheirSpeedsAndMeetTheirStops)
{
    DeterministicRng rng(1109);
    int built = 0;
    for (int routeIndex = 0; routeIndex < 60; ++routeIndex) {
        const RandomRoute r = MakeRoute(rng);
        std::unique_ptr<TrainKinematics> t;
        try {
            t = Build(r);
        } catch (const Core::ArgumentError&) {
            continue; // all waypoints coincident
        }
        ++built;
        const std::int64_t cap = r.CrossCountry ? 450560 : 28160;
        for (std::size_t p = 0; p < t->PhaseCount(); ++p) {
            const std::int64_t start = t->PhaseStart()[p];
            const std::int64_t end = p + 1 < t->PhaseCount() ? t->PhaseStart()[p + 1] : t->CycleTicks();
            const std::int32_t dir = t->PhaseDir()[p];
            if (start == end)
                continue; // a dwell of 0 ticks is never sampled
            const KinSample first = t->Sample(start);
            if (t->PhaseDwell(p)) {
                const auto stop = static_cast<std::size_t>(t->PhaseStop()[p]);
                EXPECT_EQ(first.StopIndex, t->PhaseStop()[p]);
                EXPECT_EQ(first.Arc, t->StopArcs()[stop]);
                EXPECT_EQ(t->Sample(end - 1).Arc, first.Arc);
                continue;
            }
            // A travel phase leaves from the stop it starts at and arrives at the next one.
            const auto leg = static_cast<std::size_t>(t->PhaseLeg()[p]);
            const std::int64_t from = t->StopArcs()[dir > 0 ? leg : leg + 1];
            const std::int64_t to = t->StopArcs()[dir > 0 ? leg + 1 : leg];
            EXPECT_EQ(first.Arc, from) << routeIndex << " phase " << p;
            EXPECT_EQ(t->Sample(end).Arc, to == t->StopArcs().back() && t->Circular() ? 0 : to)
                << routeIndex << " phase " << p;
            std::int64_t previous = first.Arc;
            for (std::int64_t tick = start + 1; tick <= end; ++tick) {
                const std::int64_t arc = tick == end ? to : t->Sample(tick).Arc;
                const std::int64_t step = (arc - previous) * dir;
                ASSERT_GE(step, 0) << routeIndex << " tick " << tick;
                // Speeds are per second; one tick is 1/240 s, plus one unit of rounding.
                ASSERT_LE(step * 240, cap + 240) << routeIndex << " tick " << tick;
                previous = arc;
            }
        }
    }
    EXPECT_GT(built, 50);
}

TEST(KinematicsPropertyTest, TrainSamplesDependOnTheTickAlone)
{
    DeterministicRng rng(2109);
    for (int routeIndex = 0; routeIndex < 20; ++routeIndex) {
        const RandomRoute r = MakeRoute(rng);
        std::unique_ptr<TrainKinematics> a;
        try {
            a = Build(r);
        } catch (const Core::ArgumentError&) {
            continue;
        }
        const auto b = Build(r);
        std::vector<std::int64_t> ticks;
        for (int i = 0; i < 400; ++i)
            ticks.push_back(static_cast<std::int64_t>(rng.NextUInt64() % 4000000) - 2000000);
        std::vector<KinSample> inOrder;
        for (const std::int64_t tick : ticks)
            inOrder.push_back(a->Sample(tick));
        // Another instance, sampled in shuffled order, one cycle later.
        std::vector<std::size_t> order(ticks.size());
        std::iota(order.begin(), order.end(), 0);
        for (std::size_t i = order.size(); i > 1; --i)
            std::swap(order[i - 1], order[static_cast<std::size_t>(rng.NextInt(static_cast<std::int32_t>(i)))]);
        for (const std::size_t i : order) {
            ASSERT_EQ(b->Sample(ticks[i] + b->CycleTicks()), inOrder[i]) << routeIndex;
            ASSERT_EQ(a->Sample(ticks[i]), inOrder[i]) << routeIndex;
        }
    }
}

// A random closed polygon around a centre and its stops.
TransitLine MakeLoop(DeterministicRng& rng)
{
    std::vector<VoxelCoord> waypoints;
    const std::int32_t count = 3 + rng.NextInt(10);
    VoxelCoord p{0, 30, 0};
    for (std::int32_t i = 0; i < count; ++i) {
        waypoints.push_back(p);
        if (rng.NextInt(8) == 0)
            waypoints.push_back(p);
        // Runs of at least 80 voxels: a corner envelope over a leg shorter than its node spacing
        // (64 voxels) has only its two resting ends, and such legs do not occur on real lines.
        const std::int64_t run = 80 + rng.NextInt(500);
        switch (i % 4) {
        case 0: p.X += run; break;
        case 1: p.Z += run; break;
        case 2: p.X -= run; break;
        default: p.Z -= run; break;
        }
        p.Y += rng.NextInt(3) - 1;
    }
    std::vector<TransitStop> stops;
    for (std::size_t w = 0; w < waypoints.size(); ++w)
        if (w == 0 || rng.NextInt(3) == 0)
            stops.push_back({static_cast<std::int32_t>(w), {}});
    return {7, std::make_shared<const std::vector<VoxelCoord>>(std::move(waypoints)),
            std::make_shared<const std::vector<TransitStop>>(std::move(stops)), "Random"};
}

TEST(KinematicsPropertyTest, LoopLegsRunForwardWithinCruiseAndMeetTheirStops)
{
    DeterministicRng rng(1110);
    int built = 0;
    for (int loopIndex = 0; loopIndex < 60; ++loopIndex) {
        const TransitLine line = MakeLoop(rng);
        const VehicleProfile& profile = VehicleProfile::All()[static_cast<std::size_t>(rng.NextInt(3))];
        std::unique_ptr<LoopKinematics> k;
        try {
            k = std::make_unique<LoopKinematics>(line, profile);
        } catch (const Core::ArgumentError&) {
            continue; // two stops on one arc
        }
        ++built;
        std::int64_t tick = 0;
        for (std::size_t stop = 0; stop < k->StopArcs().size(); ++stop) {
            EXPECT_EQ(k->DwellStartOffsetTicks(static_cast<std::int32_t>(stop)), tick);
            for (std::int64_t d = 0; d < k->DwellTicks(); d += 97)
                ASSERT_EQ(k->Sample(tick + d).Arc, k->StopArcs()[stop]);
            tick += k->DwellTicks();
            // Distance travelled from the stop, unwrapped.
            std::int64_t previous = 0;
            for (std::int64_t e = 1; e <= k->LegTicks()[stop]; ++e) {
                const LoopSample s = k->Sample(tick + e);
                std::int64_t travelled = e == k->LegTicks()[stop]
                                             ? k->LegUnits()[stop]
                                             : (s.Arc - k->StopArcs()[stop] + k->LoopUnits()) % k->LoopUnits();
                // A one-stop loop's leg is the whole loop: its end wraps onto its start.
                if (travelled < previous && k->LegUnits()[stop] == k->LoopUnits())
                    travelled += k->LoopUnits();
                ASSERT_GE(travelled, previous) << loopIndex << " stop " << stop << " tick " << e;
                ASSERT_LE((travelled - previous) * 240, k->CruiseUnits() + 240)
                    << loopIndex << " stop " << stop << " tick " << e;
                previous = travelled;
            }
            tick += k->LegTicks()[stop];
            // The leg's end is the next stop's dwell.
            const std::size_t next = (stop + 1) % k->StopArcs().size();
            ASSERT_EQ(k->Sample(tick).StopIndex, static_cast<std::int32_t>(next));
            ASSERT_EQ(k->Sample(tick).Arc, k->StopArcs()[next]);
        }
        EXPECT_EQ(tick, k->CycleTicks());
        // The pose at a tick does not depend on the ticks sampled before.
        const LoopKinematics fresh(line, profile);
        for (int i = 0; i < 200; ++i) {
            const auto t = static_cast<std::int64_t>(rng.NextUInt64() % 2000000) - 1000000;
            ASSERT_EQ(fresh.Sample(t), k->Sample(t));
            ASSERT_EQ(fresh.Sample(t), k->Sample(t - 3 * k->CycleTicks()));
        }
    }
    EXPECT_GT(built, 30);
}

} // namespace
} // namespace Kestrelmoor::Simulation
