/*
 * Exercises a chunk cache that creates chunks through a factory and drops them again to stay
 * within a byte budget. Insertions are counted, and after every interval a sweep removes chunks
 * outside the keep radius around the focus, farthest first and then least recently used, until the
 * budget is met. The constructor takes the keep radius, the interval and the budget in that order,
 * and most tests pick extreme values to isolate one of these rules. The last test runs lookups,
 * insertions and sweeps from several threads at once.
 */
#include "client/world/BoundedChunkCache.hpp"

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/config/ViewScaling.hpp"
#include "core/Errors.hpp"

namespace Kestrelmoor::Client::World {
namespace {

using Core::Voxels::Chunk32;
using Core::Voxels::Chunk32Ptr;
using Core::Worlds::ChunkCoord;

// Budgets below are written as multiples of this, so they read as a number of chunks.
constexpr std::int64_t Chunk = BoundedChunkCache::BytesPerChunk;

// A factory that makes empty chunks and counts its calls.
struct CountingFactory {
    // Shared with the functions returned by Fn, which hold their own reference. Their calls are
    // counted here even when the cache works with a copy of the function.
    std::shared_ptr<std::atomic<int>> Calls = std::make_shared<std::atomic<int>>(0);
    BoundedChunkCache::Factory Fn() const
    {
        return [calls = Calls](const ChunkCoord& c) {
            ++*calls;
            return std::make_shared<Chunk32>(c);
        };
    }
};

// Returns those of the given coordinates that are in the cache. As a set, the result can be
// compared without regard to order.
std::set<ChunkCoord> Held(BoundedChunkCache& cache, const std::vector<ChunkCoord>& coords)
{
    std::set<ChunkCoord> held;
    for (const ChunkCoord& c : coords)
        if (cache.Contains(c))
            held.insert(c);
    return held;
}

TEST(BoundedChunkCacheTest, EveryChunkCountsAsItsVoxelsPlusAnAllowance)
{
    EXPECT_EQ(Chunk, 73728);
    EXPECT_EQ(Chunk, Chunk32::ByteCount + 8192);
    // A budget of 1 << 30 bytes has room for more than 14000 chunks, so tests that use it never go
    // over.
    BoundedChunkCache cache(4, 256, 1 << 30);
    CountingFactory factory;
    for (int i = 0; i < 5; ++i)
        cache.GetOrAdd({i, 0, 0}, factory.Fn());
    EXPECT_EQ(cache.EstimatedBytes(), 5 * 73728);
    EXPECT_EQ(cache.Count(), 5);
}

// The same value means different things in the two places: 0 or less selects the default in the
// constructor, but becomes 1 in the setter.
TEST(BoundedChunkCacheTest, BudgetsBelowOneAreRaisedAndZeroAtConstructionMeansTheDefault)
{
    EXPECT_EQ(BoundedChunkCache(4, 256, 0).ByteBudget(), ViewScaling::DefaultCpuRetentionBytes());
    EXPECT_EQ(BoundedChunkCache(4, 256, -7).ByteBudget(), ViewScaling::DefaultCpuRetentionBytes());
    BoundedChunkCache cache(4, 256, 1000);
    EXPECT_EQ(cache.ByteBudget(), 1000);
    for (const std::int64_t value : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{INT64_MIN}}) {
        cache.ByteBudget(value);
        EXPECT_EQ(cache.ByteBudget(), 1) << value;
    }
    cache.ByteBudget(5 * Chunk);
    EXPECT_EQ(cache.ByteBudget(), 5 * Chunk);
}

TEST(BoundedChunkCacheTest, HitsReturnTheCachedChunkWithoutTheFactory)
{
    BoundedChunkCache cache(4, 256, 1 << 30);
    CountingFactory factory;
    // Compares pointers, not contents, so a hit must give back the very same chunk. TryGet on an
    // absent key returns null and does not create anything, which is why the factory count stays
    // at one.
    const Chunk32Ptr first = cache.GetOrAdd({1, 2, 3}, factory.Fn());
    EXPECT_EQ(cache.GetOrAdd({1, 2, 3}, factory.Fn()), first);
    EXPECT_EQ(cache.TryGet({1, 2, 3}), first);
    EXPECT_EQ(cache.TryGet({1, 2, 4}), nullptr);
    EXPECT_EQ(factory.Calls->load(), 1);
    EXPECT_EQ(first->Coord(), ChunkCoord(1, 2, 3));
}

// Without a focus there is no distance to rank chunks by, so even a budget of one byte removes
// nothing. Once it is set, the sweep also takes the chunk at x = 1000 whose insertion triggered
// it.
TEST(BoundedChunkCacheTest, NothingIsSweptBeforeTheFirstFocus)
{
    BoundedChunkCache cache(0, 1, 1); // sweeps on every insertion, budget of one byte
    CountingFactory factory;
    for (int i = 0; i < 40; ++i)
        cache.GetOrAdd({i * 10, 0, 0}, factory.Fn());
    EXPECT_EQ(cache.Count(), 40);

    cache.SetFocus({0, 0, 0});
    cache.GetOrAdd({1000, 0, 0}, factory.Fn()); // the next insertion sweeps
    EXPECT_EQ(cache.Count(), 1) << "only the focus chunk survives a one-byte budget with radius 0";
    EXPECT_TRUE(cache.Contains({0, 0, 0}));
}

TEST(BoundedChunkCacheTest, ChunksWithinTheKeepRadiusSurviveAnyBudget)
{
    BoundedChunkCache cache(2, 1, 1);
    cache.SetFocus({10, 0, 10});
    CountingFactory factory;
    std::vector<ChunkCoord> near;
    // Distance is the largest difference on any axis. The corner (12, 2, 12) is therefore at
    // distance 2 from the focus and kept, although it is about 3.5 away in a straight line.
    for (int dx = -2; dx <= 2; ++dx)
        for (int dz = -2; dz <= 2; ++dz)
            near.push_back({10 + dx, dx, 10 + dz});
    for (const ChunkCoord& c : near)
        cache.GetOrAdd(c, factory.Fn());
    EXPECT_EQ(cache.Count(), 25);
    EXPECT_EQ(Held(cache, near).size(), 25u);
}

TEST(BoundedChunkCacheTest, SweepEvictsFarthestFirstThenLeastRecentlyUsedDownToTheBudget)
{
    // Keep radius 1, room for 4 chunks, a sweep every 8 insertions.
    BoundedChunkCache cache(1, 8, 4 * Chunk);
    cache.SetFocus({0, 0, 0});
    CountingFactory factory;
    const std::vector<ChunkCoord> coords = {
        {0, 0, 0}, {1, 1, 1},  // kept: within the radius
        {5, 0, 0}, {0, -5, 0}, // distance 5
        {3, 0, 0}, {0, 0, -3}, // distance 3
        {2, 0, 2},             // distance 2
    };
    for (const ChunkCoord& c : coords)
        cache.GetOrAdd(c, factory.Fn());
    // A lookup renews the stamp of a chunk but does not count as an insertion, so the sweep still
    // waits for the eighth GetOrAdd.
    cache.TryGet({0, 0, -3}); // now younger than (3, 0, 0)
    EXPECT_EQ(cache.Count(), 7) << "seven insertions: no sweep yet";

    cache.GetOrAdd({0, 2, 0}, factory.Fn()); // the eighth: 8 chunks, 4 over budget
    EXPECT_EQ(cache.Count(), 4);
    EXPECT_EQ(Held(cache, {{0, 0, 0}, {1, 1, 1}, {0, 0, -3}, {2, 0, 2}, {0, 2, 0}, {3, 0, 0}, {5, 0, 0}, {0, -5, 0}}),
              (std::set<ChunkCoord>{{0, 0, 0}, {1, 1, 1}, {2, 0, 2}, {0, 2, 0}}))
        << "both at distance 5 go, then of the two at 3 the older (3, 0, 0), then (0, 0, -3)";
}

// The budget forces out exactly one of three chunks at the same distance, so the stamp alone
// decides which. Insertion order by itself would have picked (4, 0, 0).
TEST(BoundedChunkCacheTest, AHitRefreshesTheStampThatDecidesBetweenEqualDistances)
{
    BoundedChunkCache cache(0, 4, 3 * Chunk);
    cache.SetFocus({0, 0, 0});
    CountingFactory factory;
    cache.GetOrAdd({0, 0, 0}, factory.Fn());
    cache.GetOrAdd({4, 0, 0}, factory.Fn());
    cache.GetOrAdd({-4, 0, 0}, factory.Fn());
    ASSERT_NE(cache.TryGet({4, 0, 0}), nullptr); // now younger than (-4, 0, 0)
    cache.GetOrAdd({0, 4, 0}, factory.Fn());     // the fourth insertion: one chunk over
    EXPECT_EQ(cache.Count(), 3);
    EXPECT_TRUE(cache.Contains({4, 0, 0}));
    EXPECT_FALSE(cache.Contains({-4, 0, 0})) << "the least recently used of three at distance 4";
    EXPECT_TRUE(cache.Contains({0, 4, 0}));
}

TEST(BoundedChunkCacheTest, SweepsComeEveryIntervalInsertionsAndHitsDoNotCount)
{
    // The x values start at 1, so no chunk lies on the focus and a sweep with this budget empties
    // the cache completely.
    BoundedChunkCache cache(0, 256, 1);
    cache.SetFocus({0, 0, 0});
    CountingFactory factory;
    for (int i = 1; i <= 255; ++i)
        cache.GetOrAdd({i, 0, 0}, factory.Fn());
    for (int i = 0; i < 1000; ++i)
        cache.GetOrAdd({1, 0, 0}, factory.Fn()); // hits
    EXPECT_EQ(cache.Count(), 255);
    cache.GetOrAdd({256, 0, 0}, factory.Fn());
    EXPECT_EQ(cache.Count(), 0) << "the 256th insertion swept everything outside radius 0";
    for (int i = 1; i <= 255; ++i)
        cache.GetOrAdd({i, 0, 0}, factory.Fn());
    EXPECT_EQ(cache.Count(), 255) << "the count started again from zero";
}

TEST(BoundedChunkCacheTest, EvictOutsideRadiusZeroKeepsOnlyTheCentre)
{
    BoundedChunkCache cache(8, 256, 1 << 30);
    CountingFactory factory;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            cache.GetOrAdd({x + 7, y, -3}, factory.Fn());
    // Works without a focus and far below the budget: it goes by the centre and radius it is given
    // and returns how many chunks it removed, here 8 of the 9.
    EXPECT_EQ(cache.EvictOutside({7, 0, -3}, 0), 8);
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_TRUE(cache.Contains({7, 0, -3}));
    EXPECT_EQ(cache.EvictOutside({7, 0, -3}, 0), 0);

    // Distances far apart at the ends of the coordinate range do not overflow.
    cache.GetOrAdd({INT32_MAX, 0, 0}, factory.Fn());
    cache.GetOrAdd({INT32_MIN, 0, 0}, factory.Fn());
    // (7, 0, -3) lies 2^31 + 7 chunks away and (INT32_MAX, 0, 0) 2^32 - 1 chunks away.
    EXPECT_EQ(cache.EvictOutside({INT32_MIN, 0, 0}, INT32_MAX), 2);
    EXPECT_TRUE(cache.Contains({INT32_MIN, 0, 0}));
}

// The factory's own exception reaches the caller and no entry stays behind, so a second call runs
// the factory again. A factory that returns null counts as a failure too, reported as
// InvalidOperationError.
TEST(BoundedChunkCacheTest, AFailingFactoryLeavesNothingAndTheNextCallTriesAgain)
{
    BoundedChunkCache cache(4, 256, 1 << 30);
    int calls = 0;
    const BoundedChunkCache::Factory failing = [&](const ChunkCoord&) -> Chunk32Ptr {
        ++calls;
        throw std::runtime_error("generator failed");
    };
    EXPECT_THROW(cache.GetOrAdd({0, 0, 0}, failing), std::runtime_error);
    EXPECT_THROW(cache.GetOrAdd({0, 0, 0}, failing), std::runtime_error);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(cache.Contains({0, 0, 0}));
    EXPECT_THROW(cache.GetOrAdd({0, 0, 0}, [](const ChunkCoord&) { return Chunk32Ptr(); }),
                 Core::InvalidOperationError);
    EXPECT_EQ(cache.Count(), 0);
}

TEST(BoundedChunkCacheTest, FocusIsReplacedAsAWhole)
{
    BoundedChunkCache cache(4, 256, 1 << 30);
    EXPECT_EQ(cache.CurrentFocus(), nullptr);
    cache.SetFocus({1, -2, 3});
    // Setting the focus puts a new record in place of the old one instead of changing its fields,
    // so a reader never sees coordinates from two different calls mixed together.
    const auto first = cache.CurrentFocus();
    cache.SetFocus({4, 5, 6});
    EXPECT_EQ(*first, (BoundedChunkCache::Focus{1, -2, 3})) << "a reader keeps the record it loaded";
    EXPECT_EQ(cache.CurrentFocus()->ToString(), "Focus { X = 4, Y = 5, Z = 6 }");
}

TEST(BoundedChunkCacheTest, ConcurrencyManyThreadsShareOneChunkPerKeyWhileSweeping)
{
    // Radius 2 around the origin: 125 protected chunks; the rest come and go under a budget of
    // 200 chunks with a sweep every 16 insertions.
    BoundedChunkCache cache(2, 16, 200 * Chunk);
    cache.SetFocus({0, 0, 0});
    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3000; ++i) {
                // Maps k from 0 to 999 onto a cube with coordinates from -5 to 4. Since 7 and 1000
                // share no factor, each thread visits all 1000 keys in 1000 steps; the offset of
                // 131 per thread makes them meet on the same keys at different times.
                const int k = (i * 7 + t * 131) % 1000;
                const ChunkCoord c(k % 10 - 5, (k / 10) % 10 - 5, k / 100 - 5);
                const Chunk32Ptr chunk = (i % 3 == 0) ? cache.TryGet(c) : cache.GetOrAdd(c, [](const ChunkCoord& at) {
                    return std::make_shared<Chunk32>(at);
                });
                // TryGet may return null for a chunk that was swept or not yet made, which is no
                // error. A chunk under the wrong key is, and the flag carries it to the main
                // thread.
                if (chunk && chunk->Coord() != c)
                    wrong = true;
                // Replaces the focus record with an equal one while other threads sweep, without
                // changing which chunks are protected.
                if (t == 0 && i % 500 == 0)
                    cache.SetFocus({0, 0, 0});
            }
        });
    }
    // All threads must have finished before the count and the byte total are compared, as either
    // could change between the two reads.
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(wrong);
    EXPECT_EQ(cache.EstimatedBytes(), cache.Count() * Chunk);
    // Every sweep ends at or below the budget; at most one interval of insertions per thread
    // lands after the last one.
    EXPECT_LE(cache.Count(), 200 + 8 * 16);
}

} // namespace
} // namespace Kestrelmoor::Client::World
