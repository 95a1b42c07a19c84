/*
 * Checks how the transit index lists nearby rail stations and bus and metro stops, and how it
 * refreshes that list on a background task. EnsureFresh may start a task, the task queries the
 * networks, and its result appears through Latest as a shared snapshot, while Query does the same
 * work directly on the calling thread. The threaded tests control the timing through a rail
 * network that can block, count and fail its station query. They follow one order: hold the query,
 * start a task, wait until the call count shows it is inside, act, then release the hold and wait
 * for IsBuilding to fall.
 */
#include "client/world/TransitIndex.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/TransitNetworks.hpp"
#include "fixtures/WaitUntil.hpp"

namespace Kestrelmoor::Client::World {
namespace {

using Core::Worlds::VoxelCoord;
using Marker = TransitIndex::Marker;
using TestFixtures::FixtureLoopNetwork;
using TestFixtures::FixtureRailNetwork;
using TestFixtures::MakeRailRoute;
using TestFixtures::MakeSquareLoop;

// Every station built here has its platform at height 40, which the marker comparisons rely on.
Simulation::RailStation Station(std::int32_t id, std::int64_t x, std::int64_t z, std::string name)
{
    Simulation::RailStation s;
    s.Id = id;
    s.Platform = VoxelCoord(x, 40, z);
    s.Name = std::move(name);
    return s;
}

// A rail network whose station query can be held inside the call, counted and told to fail.
class GatedRail final : public WorldGen::Seams::IRailNetwork {
public:
    // The real data lives here and is filled before any task starts. Only StationsNear goes
    // through the gate; the other queries pass straight to it.
    FixtureRailNetwork Inner;

    std::vector<Simulation::RailStation> StationsNear(std::int64_t x, std::int64_t z,
                                                      std::int64_t radius) const override
    {
        // A unique_lock is needed because the wait below has to release the mutex, so that Calls
        // and SetHold can still get in while a query is held.
        std::unique_lock lock(m_mutex);
        // Counted before the wait, so a test can see that a task has entered the query while it is
        // still blocked there. Failed calls and direct calls to Query count too.
        ++m_calls;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_hold; });
        // Checked after the hold ends, so a message set while a query is blocked still applies to
        // that query.
        if (!m_failure.empty())
            throw std::runtime_error(m_failure);
        // The lock is held until the inner query returns, so station queries from different
        // threads run one after another.
        return Inner.StationsNear(x, z, radius);
    }
    std::optional<Simulation::RailStation> StationById(std::int32_t id) const override { return Inner.StationById(id); }
    WorldGen::Seams::RailRouteList RoutesFrom(std::int32_t id) const override { return Inner.RoutesFrom(id); }
    std::vector<Simulation::RailRoute> RoutesInBox(std::int64_t a, std::int64_t b, std::int64_t c,
                                                   std::int64_t d) const override
    {
        return Inner.RoutesInBox(a, b, c, d);
    }

    void SetHold(bool hold)
    {
        const std::lock_guard lock(m_mutex);
        m_hold = hold;
        // Wakes queries blocked in StationsNear, which test m_hold again before going on.
        m_changed.notify_all();
    }
    void SetFailure(std::string message)
    {
        const std::lock_guard lock(m_mutex);
        m_failure = std::move(message);
    }
    int Calls() const
    {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    // Mutable because StationsNear is const in the interface but still has to lock, wait and
    // count.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable int m_calls = 0;
    bool m_hold = false;
    std::string m_failure;
};

// Waits for a condition another thread makes true; fails instead of hanging when it never does.
void WaitUntil(const std::function<bool()>& done)
{
    // ASSERT_TRUE in a helper returns from the helper only. On a timeout the failure is recorded
    // and the calling test carries on, so it still reaches later steps such as joining its thread.
    ASSERT_TRUE(TestFixtures::WaitUntil(done, "the transit index's build thread"));
}

// Station 1 is served by a route that stays near the origin, station 2 only by one that runs far
// east, station 3 by both, station 4 by none and station 5 only by a route without geometry.
struct IndexNetworks {
    // Shared pointers let an index and its running task own the networks together with the test,
    // and their use count shows when a task has let go.
    std::shared_ptr<GatedRail> Rail = std::make_shared<GatedRail>();
    std::shared_ptr<FixtureLoopNetwork> Bus = std::make_shared<FixtureLoopNetwork>();
    std::shared_ptr<FixtureLoopNetwork> Metro = std::make_shared<FixtureLoopNetwork>();

    IndexNetworks()
    {
        Rail->Inner.Add(Station(1, 100, 0, "Ashgate"));
        Rail->Inner.Add(Station(2, 300, 0, "Brinkford"));
        Rail->Inner.Add(Station(3, -200, 50, "Coldharbour"));
        Rail->Inner.Add(Station(4, 0, 900, "Dunmere"));
        Rail->Inner.Add(Station(5, 0, -900, "Eastwick"));
        // Lies beyond the reach of 2256 voxels for a query near the origin, so it must be missing
        // from the lists expected there.
        Rail->Inner.Add(Station(6, 5000, 0, "Faraway"));
        Rail->Inner.Add(MakeRailRoute(10, 1, 3, {VoxelCoord(100, 40, 0), VoxelCoord(-200, 40, 50)}, {}));
        // Starts at x 300 but runs to x 9000, so a border of 1000 around the origin contains
        // station 2 and not its only route.
        Rail->Inner.Add(MakeRailRoute(11, 2, 3, {VoxelCoord(300, 40, 0), VoxelCoord(9000, 40, 0)}, {}));
        // A single point makes no segment, so this route has no path that could leave a border.
        Rail->Inner.Add(MakeRailRoute(12, 5, 5, {VoxelCoord(0, 40, -900)}, {}));
        Bus->Add(MakeSquareLoop(100, 0, 20, 0, 64));
        // Far out of reach of the queries in these tests, so just the two stops of loop 100 may
        // show up in bus lists.
        Bus->Add(MakeSquareLoop(101, 40000, 20, 0, 64));
        Metro->Add(MakeSquareLoop(200, -500, 5, -500, 128, {0, 1, 2}));
    }

    std::shared_ptr<TransitIndex> Index() const { return std::make_shared<TransitIndex>(Rail, Bus, Metro); }
};

// Keeps the order of the markers, so comparing names also checks the order of the list.
std::vector<std::string> Names(const std::vector<Marker>& markers)
{
    std::vector<std::string> names;
    for (const Marker& m : markers)
        names.push_back(m.Name);
    return names;
}

TEST(TransitIndexTest, QueryListsStationsAndStopsNearTheCentre)
{
    const IndexNetworks n;
    const auto bus0 = n.Bus->LineById(100);
    const TransitIndex index(n.Rail, n.Bus, n.Metro);
    // The fractional centre must come back unchanged in the snapshot, not rounded to whole voxels.
    const TransitIndex::Snapshot s = index.Query(glm::vec3(10.7f, 3.0f, -0.9f));
    EXPECT_EQ(s.Center, glm::vec3(10.7f, 3.0f, -0.9f));
    // No border: every station within 2256 is listed, in the network's order.
    EXPECT_EQ(Names(s.Rail), (std::vector<std::string>{"Ashgate", "Brinkford", "Coldharbour", "Dunmere", "Eastwick"}));
    EXPECT_EQ(s.Rail[0], (Marker{100, 40, 0, "Ashgate"}));
    ASSERT_EQ(s.Bus.size(), 2u);
    const auto& stops = *bus0->Stops;
    // A stop's marker carries the name of its line, so both stops of one loop share a name and
    // differ by position.
    EXPECT_EQ(s.Bus[0], (Marker{stops[0].Point.X, stops[0].Point.Y, stops[0].Point.Z, bus0->Name}));
    EXPECT_EQ(s.Bus[1], (Marker{stops[1].Point.X, stops[1].Point.Y, stops[1].Point.Z, bus0->Name}));
    EXPECT_EQ(s.Metro.size(), 3u);

    // Without networks the lists are empty.
    const TransitIndex empty(nullptr, nullptr, nullptr);
    const TransitIndex::Snapshot e = empty.Query(glm::vec3(0.0f));
    EXPECT_TRUE(e.Rail.empty() && e.Bus.empty() && e.Metro.empty());
    EXPECT_TRUE(TransitIndex::StopsOf(nullptr, 0, 0, 100).empty());
}

TEST(TransitIndexTest, AStationWhoseEveryRouteLeavesTheBorderIsLeftOut)
{
    const IndexNetworks n;
    TransitIndex index(n.Rail, n.Bus, n.Metro);
    struct Case {
        std::int32_t Station;
        bool Served;
    };
    // One route inside the border is enough, which keeps station 3 although route 11 leaves it.
    // Stations 4 and 5 count as served because they have no route that is known to leave.
    const Case withBorder[] = {{1, true}, {2, false}, {3, true}, {4, true}, {5, true}};
    index.SetBorder(0, 0, 1000);
    for (const Case& c : withBorder)
        EXPECT_EQ(index.HasAnyServedRoute(c.Station), c.Served) << c.Station;
    // Station 2 is dropped although it stands at x 300, well inside the border: its route decides,
    // not its position.
    EXPECT_EQ(Names(index.Query(glm::vec3(0.0f)).Rail),
              (std::vector<std::string>{"Ashgate", "Coldharbour", "Dunmere", "Eastwick"}));
    // A border wide enough for the eastern route serves station 2 again; no border serves all.
    index.SetBorder(4000, 0, 5000);
    EXPECT_TRUE(index.HasAnyServedRoute(2));
    // A size of zero or less means no border at all, not one that shuts everything out.
    index.SetBorder(0, 0, 0);
    EXPECT_TRUE(index.HasAnyServedRoute(2));
    index.SetBorder(0, 0, -5);
    EXPECT_TRUE(index.HasAnyServedRoute(2));
}

TEST(TransitIndexTest, NearestTakesTheLastOfEquallyNearMarkersWithin2000Voxels)
{
    const glm::vec3 at(0.0f, 99.0f, 0.0f);
    EXPECT_FALSE(TransitIndex::Nearest({}, at).has_value());
    struct Case {
        std::vector<Marker> Markers;
        std::optional<std::string> Expected;
    };
    // Distance is horizontal and the limit of 2000 is inclusive: 2000 counts, 2001 does not, and
    // (1500, 1500) is about 2121 away. (30, 40) and (-50, 0) are both 50 away, so the later one in
    // the list wins. The marker at height 900 shows that height is ignored.
    const Case cases[] = {
        {{{2001, 0, 0, "far"}, {0, 0, -2001, "farther"}, {1500, 0, 1500, "diagonal"}}, std::nullopt},
        {{{2000, 0, 0, "edge"}}, "edge"},
        {{{0, 0, 2000, "edge"}, {0, 0, 1999, "inside"}}, "inside"},
        {{{30, 0, 40, "first"}, {-50, 0, 0, "second"}, {0, 0, 60, "farther"}}, "second"},
        {{{-50, 0, 0, "first"}, {30, 0, 40, "second"}}, "second"},
        {{{10, 900, 10, "low"}, {500, 0, 0, "far"}}, "low"},
    };
    for (const Case& c : cases) {
        const auto nearest = TransitIndex::Nearest(c.Markers, at);
        ASSERT_EQ(nearest.has_value(), c.Expected.has_value()) << c.Markers.front().Name;
        if (!nearest)
            continue;
        EXPECT_EQ(nearest->Name, *c.Expected);
        // Names are unique within a case, so this finds the expected marker and lets the position
        // be checked as well as the name.
        const auto m =
            std::find_if(c.Markers.begin(), c.Markers.end(), [&](const Marker& x) { return x.Name == *c.Expected; });
        EXPECT_EQ((TransitIndex::NearestMarker{m->Name, m->X, m->Y, m->Z}), *nearest);
    }
}

TEST(TransitIndexThreadsTest, FirstEnsureFreshBuildsAndMovesOf256VoxelsRebuild)
{
    const IndexNetworks n;
    const auto index = n.Index();
    EXPECT_EQ(index->Latest(), nullptr);
    n.Rail->SetHold(true);
    index->EnsureFresh(glm::vec3(0.0f, 10.0f, 0.0f));
    // Once the call is counted the task is blocked inside the query, so the checks that follow
    // cannot race with its end.
    WaitUntil([&] { return n.Rail->Calls() == 1; });
    // Until the task ends there is no snapshot.
    EXPECT_EQ(index->Latest(), nullptr);
    EXPECT_TRUE(index->IsBuilding());
    // The hold must be off before Query is called below, as that runs the same station query on
    // this thread and would block it.
    n.Rail->SetHold(false);
    WaitUntil([&] { return !index->IsBuilding(); });
    const TransitIndex::SnapshotPtr first = index->Latest();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, index->Query(glm::vec3(0.0f, 10.0f, 0.0f)));

    struct Step {
        glm::vec3 Focus;
        bool Rebuilds;
    };
    // The limit is inclusive: exactly 256 from the last centre rebuilds. After the move to x 256,
    // x 300 is just 44 away and starts nothing.
    const Step steps[] = {
        {{255.9f, 0.0f, 0.0f}, false},   {{0.0f, 900.0f, -255.9f}, false}, // height plays no part
        {{181.0f, 0.0f, 181.0f}, false},                                   // 255.97 away
        {{256.0f, 0.0f, 0.0f}, true},    {{300.0f, 0.0f, 0.0f}, false},    // measured from the new centre
        {{256.0f, 0.0f, -256.0f}, true},
    };
    glm::vec3 centre(0.0f, 10.0f, 0.0f);
    int calls = n.Rail->Calls() - 1; // Query above asked once more
    for (const Step& s : steps) {
        index->EnsureFresh(s.Focus);
        // Relies on IsBuilding being true by the time EnsureFresh returns; otherwise this wait
        // could end before a started task had run.
        WaitUntil([&] { return !index->IsBuilding(); });
        if (s.Rebuilds) {
            ++calls;
            // A call that starts nothing leaves the centre alone, so small steps add up until they
            // reach 256 from the last build.
            centre = s.Focus;
        }
        EXPECT_EQ(n.Rail->Calls() - 1, calls) << s.Focus.x << ", " << s.Focus.z;
        EXPECT_EQ(index->Latest()->Center, centre);
    }
}

TEST(TransitIndexThreadsTest, RunsOneTaskAtATimeAndOutlivesItsIndex)
{
    const IndexNetworks n;
    auto index = n.Index();
    n.Rail->SetHold(true);
    index->EnsureFresh(glm::vec3(0.0f));
    WaitUntil([&] { return n.Rail->Calls() == 1; });
    // Far away, but a task runs: nothing starts.
    index->EnsureFresh(glm::vec3(1000.0f, 0.0f, 0.0f));
    index->EnsureFresh(glm::vec3(3000.0f, 0.0f, 0.0f));
    n.Rail->SetHold(false);
    WaitUntil([&] { return !index->IsBuilding(); });
    // A single call shows that the two requests made during the build were dropped, not queued for
    // later.
    EXPECT_EQ(n.Rail->Calls(), 1);
    EXPECT_EQ(index->Latest()->Center, glm::vec3(0.0f));
    // The next call after it finished starts one.
    index->EnsureFresh(glm::vec3(1000.0f, 0.0f, 0.0f));
    WaitUntil([&] { return !index->IsBuilding(); });
    EXPECT_EQ(n.Rail->Calls(), 2);
    EXPECT_EQ(index->Latest()->Center, glm::vec3(1000.0f, 0.0f, 0.0f));

    // An index dropped while its task runs: the task keeps the networks and finishes.
    n.Rail->SetHold(true);
    index->EnsureFresh(glm::vec3(-3000.0f, 0.0f, 0.0f));
    // The task must be inside the query before the index is dropped, or the test would not cover a
    // task that outlives its index.
    WaitUntil([&] { return n.Rail->Calls() == 3; });
    const std::weak_ptr<GatedRail> rail = n.Rail;
    index.reset();
    // The test holds one reference and the index is gone, so anything above one belongs to the
    // running task.
    const long users = n.Rail.use_count();
    EXPECT_GT(users, 1);
    n.Rail->SetHold(false);
    // The count falls back to one when the task finishes and gives up its networks.
    WaitUntil([&] { return n.Rail.use_count() == 1; });
}

TEST(TransitIndexThreadsTest, AFailedQueryLogsAndKeepsTheSnapshot)
{
    const IndexNetworks n;
    const auto index = n.Index();
    n.Rail->SetFailure("rail survey failed");
    // Capture starts before the task does, because the message is written from the task's thread.
    // It must also be written before IsBuilding falls, as the text is read right after the wait.
    testing::internal::CaptureStdout();
    index->EnsureFresh(glm::vec3(0.0f));
    WaitUntil([&] { return !index->IsBuilding(); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[compass] transit query failed: rail survey failed\n");
    EXPECT_EQ(index->Latest(), nullptr);

    n.Rail->SetFailure("");
    // The same focus is tried again at once: the failed query left no snapshot to measure a
    // distance from.
    index->EnsureFresh(glm::vec3(0.0f));
    WaitUntil([&] { return !index->IsBuilding(); });
    const TransitIndex::SnapshotPtr good = index->Latest();
    ASSERT_NE(good, nullptr);

    n.Rail->SetFailure("again");
    testing::internal::CaptureStdout();
    index->EnsureFresh(glm::vec3(600.0f, 0.0f, 0.0f));
    WaitUntil([&] { return !index->IsBuilding(); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[compass] transit query failed: again\n");
    // Compares pointers, so the earlier snapshot itself must survive, not an equal copy.
    EXPECT_EQ(index->Latest(), good);
}

TEST(TransitIndexThreadsTest, ANewBorderDropsTheSnapshotAndATaskOfTheOldBorderPublishesNothing)
{
    const IndexNetworks n;
    const auto index = n.Index();
    index->EnsureFresh(glm::vec3(0.0f));
    WaitUntil([&] { return !index->IsBuilding() && index->Latest() != nullptr; });
    EXPECT_EQ(index->Latest()->Rail.size(), 5u);

    index->SetBorder(0, 0, 1000);
    EXPECT_EQ(index->Latest(), nullptr);
    // A task begun before the border changes would list station 2: it is discarded.
    n.Rail->SetHold(true);
    // Takes the border off again, so the held task starts under rules that would let station 2
    // through.
    index->SetBorder(0, 0, 0);
    index->EnsureFresh(glm::vec3(0.0f));
    // This is the second query of the test. Waiting for it makes sure the task began before the
    // border changes.
    WaitUntil([&] { return n.Rail->Calls() == 2; });
    index->SetBorder(0, 0, 1000);
    n.Rail->SetHold(false);
    // A discarded task still has to clear IsBuilding, or the next EnsureFresh could never start a
    // build.
    WaitUntil([&] { return !index->IsBuilding(); });
    EXPECT_EQ(index->Latest(), nullptr);
    index->EnsureFresh(glm::vec3(0.0f));
    WaitUntil([&] { return !index->IsBuilding(); });
    ASSERT_NE(index->Latest(), nullptr);
    EXPECT_EQ(Names(index->Latest()->Rail),
              (std::vector<std::string>{"Ashgate", "Coldharbour", "Dunmere", "Eastwick"}));
}

TEST(TransitIndexThreadsTest, ReadersOnOtherThreadsSeeWholeSnapshots)
{
    const IndexNetworks n;
    const auto index = n.Index();
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // The shared pointer keeps this snapshot alive while it is read, even if a new one is
            // published meanwhile.
            if (const TransitIndex::SnapshotPtr s = index->Latest()) {
                // A snapshot is seen whole: one taken at the origin lists both stops of its loop.
                if (s->Center.x == 0.0f && s->Bus.size() != 2u)
                    ADD_FAILURE() << "torn snapshot";
                seen.fetch_add(1);
            }
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 20; ++i) {
        // The two centres are 3000 apart, far over the limit of 256, so each round replaces the
        // snapshot under the reader.
        index->EnsureFresh(glm::vec3(i % 2 == 0 ? 0.0f : 3000.0f, 0.0f, 0.0f));
        WaitUntil([&] { return !index->IsBuilding(); });
    }
    // Without this wait the test could pass before the reader had looked at a single snapshot. The
    // last one stays published, so the reader will find it.
    WaitUntil([&] { return seen.load() > 0; });
    stop.store(true);
    // The reader uses locals of this test by reference, so it must end before they go out of
    // scope.
    reader.join();
}

} // namespace
} // namespace Kestrelmoor::Client::World
