#include "client/app/memory/MemoryHousekeeping.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/ByteSizes.hpp"
#include "client/world/GeneratedChunkSource.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::GiB;
using Tests::MiB;

// The housekeeping over a heap and working set the test sets, recording releases and lines.
struct HousekeepingFixture {
    std::int64_t Heap = 0;
    std::int64_t WorkingSet = 300 * MiB;
    int Releases = 0;
    std::vector<std::string> Lines;
    MemoryHousekeeping Housekeeping{{[this] { return Heap; }, [this] { return WorkingSet; }, [this] { ++Releases; },
                                     [this](std::string_view text) { Lines.emplace_back(text); }}};

    // One call with the player having moved `distance` voxels along x in the last second.
    void Call(double now, float x) { Housekeeping.Housekeep(now, 1.0, {x, 10.0f, 0.0f}, false, {}, nullptr, nullptr); }
};

TEST(MemoryHousekeepingTest, HeapReliefAsksWhenTheHeapHasGrownFarAndNotMoreThanOnceAMinute)
{
    struct Case {
        const char* Name;
        std::int64_t Heap;
        float SpeedVoxelsPerSecond;
        const char* Line; // nullptr: no request
    };
    const Case cases[] = {
        // Before the first request the baseline is 0: the whole heap counts as growth.
        {"standing with 1.5 GiB grown", GiB + GiB / 2, 0.0f,
         "idle background Gen2 requested at 1536 MB heap (speed 0.0 vox/s)"},
        {"at 20 voxels per second the same heap waits", GiB + GiB / 2, 20.0f, nullptr},
        {"2 GiB asks at any speed", 2 * GiB, 20.0f,
         "at-speed background Gen2 requested at 2048 MB heap (speed 20.0 vox/s)"},
        {"just under 1 GiB waits even standing", GiB - 1, 0.0f, nullptr},
    };
    for (const Case& c : cases) {
        HousekeepingFixture f;
        f.Heap = c.Heap;
        f.Call(59.0, 0.0f);
        EXPECT_EQ(f.Releases, 0) << c.Name << ": not before the first minute";
        f.Lines.clear();
        f.Call(60.0, c.SpeedVoxelsPerSecond);
        std::vector<std::string> relief;
        for (const std::string& line : f.Lines)
            if (line.find("Gen2") != std::string::npos)
                relief.push_back(line);
        if (c.Line == nullptr) {
            EXPECT_EQ(f.Releases, 0) << c.Name;
            EXPECT_TRUE(relief.empty()) << c.Name;
            EXPECT_EQ(f.Housekeeping.HeapBaselineBytes(), 0) << c.Name;
        } else {
            EXPECT_EQ(f.Releases, 1) << c.Name;
            ASSERT_EQ(relief.size(), 1u) << c.Name;
            EXPECT_EQ(relief[0], c.Line) << c.Name;
            EXPECT_EQ(f.Housekeeping.HeapBaselineBytes(), c.Heap) << c.Name;
        }
    }

    // After a request the next waits a minute and measures growth from the new baseline.
    HousekeepingFixture f;
    f.Heap = 2 * GiB;
    f.Call(60.0, 0.0f);
    ASSERT_EQ(f.Releases, 1);
    f.Heap = 4 * GiB;
    f.Call(119.0, 0.0f);
    EXPECT_EQ(f.Releases, 1);
    f.Call(120.0, 0.0f);
    EXPECT_EQ(f.Releases, 2);
    // A heap that shrank lowers the baseline, so growth counts from the lowest point.
    f.Heap = GiB;
    f.Call(180.0, 0.0f);
    EXPECT_EQ(f.Housekeeping.HeapBaselineBytes(), GiB);
    f.Heap = 2 * GiB;
    f.Call(181.0, 0.0f);
    EXPECT_EQ(f.Releases, 3);
}

TEST(MemoryHousekeepingTest, FastTravelNeverAsksForRelief)
{
    HousekeepingFixture f;
    f.Heap = 3 * GiB;
    f.Housekeeping.Housekeep(60.0, 1.0, {0.0f, 0.0f, 0.0f}, true, {}, nullptr, nullptr);
    EXPECT_EQ(f.Releases, 0);
}

TEST(MemoryHousekeepingTest, TheSummaryComesEveryFifteenSecondsWithTheSpeed)
{
    HousekeepingFixture f;
    f.Heap = 700 * MiB;
    // The timer starts at the clock's 0: the first summary comes 15 seconds in.
    f.Call(14.0, 0.0f);
    EXPECT_TRUE(f.Lines.empty());
    f.Call(15.0, 0.0f);
    ASSERT_EQ(f.Lines.size(), 1u);
    EXPECT_EQ(f.Lines[0], "ws 300 MB gcheap 700 MB speed 0 vox/s");
    f.Call(29.0, 12.0f);
    EXPECT_EQ(f.Lines.size(), 1u);
    // 3 voxels in a second on the horizontal; height does not count.
    f.Housekeeping.Housekeep(30.0, 1.0, {15.0f, 90.0f, 0.0f}, false, {}, nullptr, nullptr);
    ASSERT_EQ(f.Lines.size(), 2u);
    EXPECT_EQ(f.Lines[1], "ws 300 MB gcheap 700 MB speed 3 vox/s");
}

// With a composed world the summary tells the chunk cache and the structures stage's retained
// building models.
TEST(MemoryHousekeepingTest, TheSummaryTellsTheCachesOfTheGeneratedWorld)
{
    HousekeepingFixture f;
    f.Heap = 700 * MiB;
    const Core::Worlds::GenChunkCacheOptions noDisk{.Enabled = false, .DiskCap = 0, .ResidentCap = 0};
    const World::GeneratedChunkSource generated(77, 4, 256, 1024 * MiB, noDisk);
    f.Housekeeping.Housekeep(15.0, 1.0, {0.0f, 0.0f, 0.0f}, false, {20, 2 * GiB}, &generated, nullptr);
    ASSERT_EQ(f.Lines.size(), 1u);
    EXPECT_EQ(f.Lines[0], "ws 300 MB gcheap 700 MB cpuCache 0 (0/1024 MB) interiors 0 MB speed 0 vox/s");
}

TEST(MemoryHousekeepingTest, TheEvictionRadiusFollowsTheViewDistance)
{
    // (PeakRadius + 8) chunks: 20 gives (32 + 8) × 32.
    EXPECT_EQ(MemoryHousekeeping::EvictionRadius(20), 1280);
    EXPECT_EQ(MemoryHousekeeping::EvictionRadius(4), (22 + 8) * 32) << "clamped to 10";
    EXPECT_EQ(MemoryHousekeeping::EvictionRadius(32), (40 + 8) * 32);
}

// Every 5 seconds the structures stage drops the zone cells beyond the radius from the player while
// its interiors exceed the budget; a pass that drops nothing says nothing.
TEST(MemoryHousekeepingTest, InteriorsFarFromThePlayerGoEveryFiveSecondsWithALine)
{
    HousekeepingFixture f;
    const Core::Worlds::GenChunkCacheOptions noDisk{.Enabled = false, .DiskCap = 0, .ResidentCap = 0};
    const World::GeneratedChunkSource generated(77, 4, 256, 1024 * MiB, noDisk);
    const auto& structures = *generated.Parts().Structures;
    const auto evictions = [&f] {
        int count = 0;
        for (const std::string& line : f.Lines)
            count += line.rfind("derived eviction", 0) == 0 ? 1 : 0;
        return count;
    };
    // Plan-only cells retain no bytes, so only a budget below 0 lets them go.
    structures.GetZoneEntry(0, 0);
    structures.GetZoneEntry(40, 0);
    const MemoryHousekeeping::Retention fits{20, 2 * GiB};
    f.Housekeeping.Housekeep(10.0, 1.0, {100.0f, 10.0f, 100.0f}, false, fits, &generated, nullptr);
    EXPECT_EQ(evictions(), 0) << "within the budget nothing goes and nothing is said";
    EXPECT_EQ(structures.CachedZones().size(), 2u);

    const MemoryHousekeeping::Retention over{20, -1};
    f.Housekeeping.Housekeep(14.0, 1.0, {100.0f, 10.0f, 100.0f}, false, over, &generated, nullptr);
    EXPECT_EQ(evictions(), 0) << "4 s after the last pass";
    f.Housekeeping.Housekeep(15.0, 1.0, {100.0f, 10.0f, 100.0f}, false, over, &generated, nullptr);
    ASSERT_EQ(evictions(), 1);
    EXPECT_EQ(f.Lines[f.Lines.size() - 2], "derived eviction: -1 zone entries, interiors now 0 MB");
    using Cell = WorldGen::Structures::StructurePopulator::KeepPoint;
    EXPECT_EQ(structures.CachedZones(), (std::vector<Cell>{{0, 0}})) << "the player's own cell stays";

    // Without a generated source nothing is asked, and the timer waits for one.
    structures.GetZoneEntry(40, 0);
    f.Housekeeping.Housekeep(30.0, 1.0, {100.0f, 10.0f, 100.0f}, false, over, nullptr, nullptr);
    EXPECT_EQ(structures.CachedZones().size(), 2u);
    f.Housekeeping.Housekeep(31.0, 1.0, {100.0f, 10.0f, 100.0f}, false, over, &generated, nullptr);
    EXPECT_EQ(evictions(), 2);
}

} // namespace
} // namespace Kestrelmoor::Client
