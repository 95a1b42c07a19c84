#include "client/world/WorkScheduler.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/world/TileKey.hpp"
#include "client/world/WorkPriority.hpp"
#include "core/Worlds/ChunkCoord.hpp"
#include "fixtures/WaitUntil.hpp"

namespace Kestrelmoor::Client::World {
namespace {

using Core::Worlds::ChunkCoord;
using ChunkScheduler = WorkScheduler<ChunkCoord>;

// Chunk work as the meshers order it; nothing goes stale unless `staleY` says so.
struct ChunkQueue {
    explicit ChunkQueue(std::int32_t staleY = std::numeric_limits<std::int32_t>::min())
        : Scheduler(
              &WorkPriority::ChunkPriority, [staleY](const ChunkCoord& c, const WorkFocus&) { return c.Y == staleY; },
              &ChunkCoord::Compare)
    {}

    ChunkScheduler Scheduler;
};

ChunkCoord Take(ChunkScheduler& scheduler)
{
    ChunkCoord key;
    EXPECT_TRUE(scheduler.TryDequeue(key, 0));
    return key;
}

TEST(WorkSchedulerTest, AKeyIsHeldOnceAndAddsOnePermit)
{
    ChunkQueue q;
    EXPECT_TRUE(q.Scheduler.TryEnqueue({1, 2, 3}));
    EXPECT_FALSE(q.Scheduler.TryEnqueue({1, 2, 3}));
    EXPECT_EQ(q.Scheduler.PendingCount(), 1);
    EXPECT_EQ(q.Scheduler.EnqueuedTotal(), 1);
    EXPECT_EQ(Take(q.Scheduler), ChunkCoord(1, 2, 3));
    // One permit only: the second take times out at once.
    ChunkCoord key{9, 9, 9};
    EXPECT_FALSE(q.Scheduler.TryDequeue(key, 0));
    EXPECT_EQ(key, ChunkCoord());
    // Taken keys may be offered again.
    EXPECT_TRUE(q.Scheduler.TryEnqueue({1, 2, 3}));
}

TEST(WorkSchedulerTest, TakesTheBestKeyForTheCurrentFocusWithTiesByTheTieBreak)
{
    ChunkQueue q;
    for (const ChunkCoord c : {ChunkCoord{5, 0, 0}, ChunkCoord{0, 0, 0}, ChunkCoord{-3, 0, 0}, ChunkCoord{2, 0, 0}})
        q.Scheduler.TryEnqueue(c);
    // Looking along +X from the origin: X = 5 gives 30.75 - 44 and X = 2 gives 6.75 - 20, both
    // -13.25; the tie-break takes the smaller X first. X = 0 gives -3.25, X = -3 gives 26.75.
    q.Scheduler.SetFocus({0, 0, 0, 1, 0, 0});
    EXPECT_EQ(Take(q.Scheduler), ChunkCoord(2, 0, 0));
    EXPECT_EQ(Take(q.Scheduler), ChunkCoord(5, 0, 0));
    // The focus moves: the next take measures from the new one (-3 -> 1.5, 0 -> 16.5, 5 -> 81.5).
    q.Scheduler.SetFocus({-3.5f, 0, 0, 0, 0, 0});
    q.Scheduler.TryEnqueue({5, 0, 0});
    EXPECT_EQ(Take(q.Scheduler), ChunkCoord(-3, 0, 0));
    EXPECT_EQ(Take(q.Scheduler), ChunkCoord(0, 0, 0));
    EXPECT_EQ(Take(q.Scheduler), ChunkCoord(5, 0, 0));
    EXPECT_EQ(q.Scheduler.DequeuedTotal(), 5);
    EXPECT_EQ(q.Scheduler.PendingCount(), 0);
}

TEST(WorkSchedulerTest, TileKeysTieByXThenZ)
{
    WorkScheduler<TileKey> tiles(
        &WorkPriority::TilePriority, [](const TileKey&, const WorkFocus&) { return false; }, &TileKey::Compare);
    // All four tiles are at the same distance from the focus (0, 0).
    for (const TileKey t : {TileKey{0, -1}, TileKey{-1, 0}, TileKey{0, 0}, TileKey{-1, -1}})
        tiles.TryEnqueue(t);
    std::vector<TileKey> order;
    TileKey key;
    while (tiles.TryDequeue(key, 0))
        order.push_back(key);
    EXPECT_EQ(order, (std::vector<TileKey>{{-1, -1}, {-1, 0}, {0, -1}, {0, 0}}));
}

TEST(WorkSchedulerTest, StaleKeysAreDroppedAndCountedNeverTaken)
{
    ChunkQueue q(7);
    q.Scheduler.TryEnqueue({0, 7, 0}); // the nearest, but stale
    q.Scheduler.TryEnqueue({3, 0, 0});
    q.Scheduler.TryEnqueue({1, 7, 1});
    EXPECT_EQ(Take(q.Scheduler), ChunkCoord(3, 0, 0));
    EXPECT_EQ(q.Scheduler.DitchedTotal(), 2);
    EXPECT_EQ(q.Scheduler.PendingCount(), 0);
    // Two permits are left over; both wakes find nothing and the take times out.
    ChunkCoord key;
    EXPECT_FALSE(q.Scheduler.TryDequeue(key, 1));
    // A queue holding only stale keys hands out nothing and empties.
    q.Scheduler.TryEnqueue({0, 7, 5});
    EXPECT_FALSE(q.Scheduler.TryDequeue(key, 1));
    EXPECT_EQ(q.Scheduler.DitchedTotal(), 3);
    EXPECT_EQ(q.Scheduler.PendingCount(), 0);
}

TEST(WorkSchedulerTest, CancelRemovesOnlyPendingKeysAndLeavesItsPermit)
{
    ChunkQueue q;
    EXPECT_FALSE(q.Scheduler.Cancel({1, 1, 1}));
    q.Scheduler.TryEnqueue({1, 1, 1});
    q.Scheduler.TryEnqueue({2, 2, 2});
    EXPECT_FALSE(q.Scheduler.Cancel({3, 3, 3}));
    EXPECT_EQ(q.Scheduler.PendingCount(), 2);
    EXPECT_TRUE(q.Scheduler.Cancel({1, 1, 1}));
    EXPECT_FALSE(q.Scheduler.Cancel({1, 1, 1}));
    EXPECT_EQ(Take(q.Scheduler), ChunkCoord(2, 2, 2));
    // The cancelled key's permit wakes a take that finds nothing; it waits again and times out.
    ChunkCoord key;
    EXPECT_FALSE(q.Scheduler.TryDequeue(key, 1));
    // Permits still match the keys offered afterwards.
    q.Scheduler.TryEnqueue({4, 0, 0});
    EXPECT_EQ(Take(q.Scheduler), ChunkCoord(4, 0, 0));
    EXPECT_EQ(q.Scheduler.DitchedTotal(), 0);
    EXPECT_EQ(q.Scheduler.FlushedTotal(), 0);
}

TEST(WorkSchedulerTest, FlushHandsOverEveryPendingKeyAndLeftoverPermitsFindNothing)
{
    ChunkQueue q;
    EXPECT_EQ(q.Scheduler.FlushPending(), 0);
    for (std::int32_t x = 0; x < 3; ++x)
        q.Scheduler.TryEnqueue({x, 0, 0});
    std::vector<ChunkCoord> sink{{9, 9, 9}};
    EXPECT_EQ(q.Scheduler.FlushPending(&sink), 3);
    ASSERT_EQ(sink.size(), 4u);
    EXPECT_EQ(sink[0], ChunkCoord(9, 9, 9));
    std::sort(sink.begin() + 1, sink.end());
    EXPECT_EQ(sink[1], ChunkCoord(0, 0, 0));
    EXPECT_EQ(sink[3], ChunkCoord(2, 0, 0));
    EXPECT_EQ(q.Scheduler.FlushedTotal(), 3);
    EXPECT_EQ(q.Scheduler.PendingCount(), 0);
    // Without a sink the keys are dropped all the same.
    q.Scheduler.TryEnqueue({5, 0, 0});
    EXPECT_EQ(q.Scheduler.FlushPending(), 1);
    EXPECT_EQ(q.Scheduler.FlushedTotal(), 4);

    // A consumer waiting without a limit eats the four leftover permits, finds nothing each time,
    // and takes the next key offered.
    ChunkCoord taken;
    bool ok = false;
    std::thread consumer([&] { ok = q.Scheduler.TryDequeue(taken); });
    q.Scheduler.TryEnqueue({7, 0, 0});
    consumer.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(taken, ChunkCoord(7, 0, 0));
    EXPECT_EQ(q.Scheduler.DequeuedTotal(), 1);
    ChunkCoord key;
    EXPECT_FALSE(q.Scheduler.TryDequeue(key, 1));
}

TEST(WorkSchedulerTest, NonFinitePrioritiesNeitherJumpNorStallTheQueue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Priorities by X; Y and Z only tell keys of equal priority apart.
    const std::map<std::int32_t, float> byX{{0, nan}, {1, 5.0f}, {2, inf}, {3, -inf}, {4, nan}, {5, inf}, {6, 1.0f}};
    ChunkScheduler scheduler([&](const ChunkCoord& c, const WorkFocus&) { return byX.at(c.X); },
                             [](const ChunkCoord&, const WorkFocus&) { return false; }, &ChunkCoord::Compare);
    // NaN keys first in the array, so a scan that let the first key stand would take them first.
    for (const std::int32_t x : {0, 4, 2, 5, 1, 3, 6})
        scheduler.TryEnqueue({x, 0, 0});
    std::vector<std::int32_t> order;
    ChunkCoord key;
    while (scheduler.TryDequeue(key, 0))
        order.push_back(key.X);
    // -inf, finite ascending, the infinities by tie-break, then the NaNs by tie-break.
    EXPECT_EQ(order, (std::vector<std::int32_t>{3, 6, 1, 2, 5, 0, 4}));
}

TEST(WorkSchedulerTest, ANonFiniteFocusStillHandsOutEveryKeyInTieBreakOrder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const WorkFocus focus : {WorkFocus{nan, 0, 0, 0, 0, 0}, WorkFocus{0, 0, 0, nan, nan, nan},
                                  WorkFocus{inf, 0, 0, 0, 0, 0}, WorkFocus{inf, 0, 0, 1, 0, 0}}) {
        ChunkQueue q;
        q.Scheduler.SetFocus(focus);
        for (const ChunkCoord c : {ChunkCoord{2, 0, 0}, ChunkCoord{-1, 0, 0}, ChunkCoord{0, 5, 0}})
            q.Scheduler.TryEnqueue(c);
        std::vector<ChunkCoord> order;
        ChunkCoord key;
        while (q.Scheduler.TryDequeue(key, 0))
            order.push_back(key);
        EXPECT_EQ(order, (std::vector<ChunkCoord>{{-1, 0, 0}, {0, 5, 0}, {2, 0, 0}})) << focus.ToString();
    }
}

TEST(WorkSchedulerTest, ShutdownReleasesEveryBlockedConsumerAndRefusesOffers)
{
    ChunkQueue q;
    constexpr int consumers = 6;
    std::atomic<int> returnedFalse{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < consumers; ++i)
        threads.emplace_back([&] {
            ChunkCoord key{1, 1, 1};
            if (!q.Scheduler.TryDequeue(key) && key == ChunkCoord())
                ++returnedFalse;
        });
    q.Scheduler.Shutdown();
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(returnedFalse.load(), consumers);
    EXPECT_TRUE(q.Scheduler.IsShutDown());
    EXPECT_FALSE(q.Scheduler.TryEnqueue({0, 0, 0}));
    EXPECT_EQ(q.Scheduler.EnqueuedTotal(), 0);
    // Later takes see the shutdown at once, whatever their timeout, and a second shutdown is harmless.
    q.Scheduler.Shutdown();
    ChunkCoord key;
    EXPECT_FALSE(q.Scheduler.TryDequeue(key));
    EXPECT_FALSE(q.Scheduler.TryDequeue(key, 0));
    q.Scheduler.Dispose();
    EXPECT_FALSE(q.Scheduler.TryDequeue(key));
}

TEST(WorkSchedulerTest, ShutdownWinsOverPendingKeys)
{
    ChunkQueue q;
    q.Scheduler.TryEnqueue({1, 0, 0});
    q.Scheduler.Shutdown();
    ChunkCoord key;
    EXPECT_FALSE(q.Scheduler.TryDequeue(key));
    EXPECT_THROW(q.Scheduler.TryDequeue(key, -2), Core::ArgumentOutOfRangeError);
}

// Two producers offer, re-offer and cancel their own keys and move the focus while eight consumers
// take: every accepted key is taken once, dropped as stale or cancelled, and nothing stale is taken.
template <typename Queue>
void EightConsumersTwoProducers(Queue& q, std::int32_t staleY)
{
    constexpr int producers = 2;
    constexpr int consumers = 8;
    constexpr std::int32_t keysPerProducer = 3000;

    std::mutex takenMutex;
    std::map<ChunkCoord, int> takenCount;
    std::atomic<bool> staleTaken{false};
    std::vector<std::thread> consumerThreads;
    for (int c = 0; c < consumers; ++c)
        consumerThreads.emplace_back([&] {
            std::vector<ChunkCoord> mine;
            ChunkCoord key;
            while (q.Scheduler.TryDequeue(key)) {
                if (key.Y == staleY)
                    staleTaken = true;
                mine.push_back(key);
            }
            std::lock_guard lock(takenMutex);
            for (const ChunkCoord& k : mine)
                ++takenCount[k];
        });

    std::vector<std::map<ChunkCoord, int>> accepted(producers);
    std::vector<std::int64_t> cancelled(producers, 0);
    std::vector<std::thread> producerThreads;
    for (int p = 0; p < producers; ++p)
        producerThreads.emplace_back([&, p] {
            for (std::int32_t i = 0; i < keysPerProducer; ++i) {
                const ChunkCoord key{p * 100000 + i % 1000, i % 5 == 0 ? staleY : 0, i / 1000};
                for (int offer = 0; offer < 2; ++offer)
                    if (q.Scheduler.TryEnqueue(key))
                        ++accepted[static_cast<std::size_t>(p)][key];
                if (i % 7 == 0 && q.Scheduler.Cancel(key))
                    ++cancelled[static_cast<std::size_t>(p)];
                if (i % 250 == 0)
                    q.Scheduler.SetFocus({static_cast<float>(i % 1000), 0, 0, p == 0 ? 1.0f : -1.0f, 0, 0});
            }
        });
    for (std::thread& t : producerThreads)
        t.join();
    // Every pending key holds a permit, so the consumers drain the queue.
    EXPECT_TRUE(TestFixtures::WaitUntil([&] { return q.Scheduler.PendingCount() == 0; }, "the consumers to drain the queue"));
    q.Scheduler.Shutdown();
    for (std::thread& t : consumerThreads)
        t.join();

    std::int64_t acceptedTotal = 0;
    std::int64_t cancelledTotal = 0;
    for (int p = 0; p < producers; ++p) {
        cancelledTotal += cancelled[static_cast<std::size_t>(p)];
        for (const auto& [key, count] : accepted[static_cast<std::size_t>(p)]) {
            acceptedTotal += count;
            const auto taken = takenCount.find(key);
            if (taken != takenCount.end()) {
                EXPECT_LE(taken->second, count) << key.ToString();
            }
        }
    }
    std::int64_t takenTotal = 0;
    for (const auto& entry : takenCount)
        takenTotal += entry.second;
    EXPECT_FALSE(staleTaken.load());
    EXPECT_EQ(q.Scheduler.EnqueuedTotal(), acceptedTotal);
    EXPECT_EQ(q.Scheduler.DequeuedTotal(), takenTotal);
    EXPECT_EQ(acceptedTotal, takenTotal + q.Scheduler.DitchedTotal() + cancelledTotal);
    EXPECT_GT(q.Scheduler.DitchedTotal(), 0);
    EXPECT_GT(takenTotal, 0);
}

TEST(WorkSchedulerConcurrencyTest, EightConsumersTwoProducersAccountForEveryKey)
{
    constexpr std::int32_t staleY = 1;
    ChunkQueue q(staleY);
    EightConsumersTwoProducers(q, staleY);
}

// The ranked queue (a priority of the key and focus alone) with a staleness rule of the key alone
// and with one that reads its owner's state, under the same traffic.
struct RowStaleness {
    static constexpr bool FocusOnly = true;
    std::int32_t StaleY;
    bool operator()(const ChunkCoord& c, const WorkFocus&) const { return c.Y == StaleY; }
};

struct OwnerRowStaleness {
    const std::atomic<std::int32_t>* StaleY;
    bool operator()(const ChunkCoord& c, const WorkFocus&) const
    {
        return c.Y == StaleY->load(std::memory_order_relaxed);
    }
};

TEST(WorkSchedulerConcurrencyTest, RankedQueuesAccountForEveryKey)
{
    constexpr std::int32_t staleY = 1;
    struct {
        WorkScheduler<ChunkCoord, ChunkPriorityOrder, RowStaleness, ChunkPriorityOrder> Scheduler{
            ChunkPriorityOrder{}, RowStaleness{staleY}, ChunkPriorityOrder{}};
    } byKey;
    EightConsumersTwoProducers(byKey, staleY);
    const std::atomic<std::int32_t> ownerStaleY{staleY};
    struct {
        const std::atomic<std::int32_t>& Y;
        WorkScheduler<ChunkCoord, ChunkPriorityOrder, OwnerRowStaleness, ChunkPriorityOrder> Scheduler{
            ChunkPriorityOrder{}, OwnerRowStaleness{&Y}, ChunkPriorityOrder{}};
    } byOwner{ownerStaleY};
    EightConsumersTwoProducers(byOwner, staleY);
}

// Ranked queues take what the scan over every pending key takes. A reference written from the
// rules (stale keys dropped at each take; the least priority, NaN last, then the tie-break) runs
// beside the queue over random offers, cancels, flushes, focus moves (some to the same values,
// some to NaN, infinity or -0) and staleness changes, and every take, drop count and flush must
// agree.
constexpr float TableNan = std::numeric_limits<float>::quiet_NaN();
constexpr float TableInf = std::numeric_limits<float>::infinity();

// A chunk's priority from a small table indexed by the key and the focus: NaNs, infinities, zeros
// of both signs and many equal values, so the tie-break and the NaN rule decide often.
struct TablePriority {
    static constexpr bool FocusOnly = true;
    static constexpr float Table[] = {TableNan, 1.0f, TableInf, -TableInf, 1.0f, TableNan, 0.0f, -0.0f, 2.5f, 1.0f, -7.0f};
    float operator()(const ChunkCoord& c, const WorkFocus& f) const
    {
        const std::int64_t shift = std::isfinite(f.X) ? static_cast<std::int64_t>(std::floor(f.X)) : 3;
        const std::int64_t i = (7 * std::int64_t{c.X} + 3 * std::int64_t{c.Z} + c.Y + shift) % 11;
        return Table[(i + 11) % 11];
    }
};

struct BoxStaleness {
    static constexpr bool FocusOnly = true;
    bool operator()(const ChunkCoord& c, const WorkFocus& f) const
    {
        return WorkPriority::IsStaleChunk(c, f, 4, 1, 2, 1);
    }
};

struct OwnerBoxStaleness {
    const std::atomic<std::int32_t>* Radius;
    bool operator()(const ChunkCoord& c, const WorkFocus& f) const
    {
        return WorkPriority::IsStaleChunk(c, f, Radius->load(std::memory_order_relaxed), 1, 2, 1);
    }
};

// The same rule handing the owner's radius to the queue as its state.
struct OwnerStateBoxStaleness {
    const std::atomic<std::int32_t>* Radius;
    std::int32_t State() const { return Radius->load(std::memory_order_relaxed); }
    bool operator()(const ChunkCoord& c, const WorkFocus& f, std::int32_t radius) const
    {
        return WorkPriority::IsStaleChunk(c, f, radius, 1, 2, 1);
    }
    bool operator()(const ChunkCoord& c, const WorkFocus& f) const { return (*this)(c, f, State()); }
};

template <typename PriorityFn, typename StaleFn>
void MatchesTheScan(PriorityFn priority, StaleFn isStale, std::atomic<std::int32_t>* radius, std::uint64_t seed)
{
    WorkScheduler<ChunkCoord, PriorityFn, StaleFn, ChunkPriorityOrder> queue(priority, isStale, ChunkPriorityOrder{});
    std::vector<ChunkCoord> pending; // the reference's pending set
    std::int64_t ditched = 0;
    WorkFocus focus;
    const WorkFocus foci[] = {
        {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},   {-0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
        {1.5f, 0.2f, -2.0f, 0.6f, 0.0f, 0.8f},  {-3.2f, 0.5f, 2.1f, 0.0f, 0.0f, 0.0f},
        {2.0f, -1.0f, 4.5f, 0.0f, -1.0f, 0.0f}, {TableNan, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
        {TableInf, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},    {0.5f, 0.0f, 0.5f, TableNan, TableNan, TableNan},
    };
    std::mt19937_64 rng(seed);
    const auto draw = [&](std::int32_t lo, std::int32_t hi) {
        return std::uniform_int_distribution<std::int32_t>(lo, hi)(rng);
    };
    const auto before = [&](const ChunkCoord& a, const ChunkCoord& b) {
        const float p = priority(a, focus), q = priority(b, focus);
        if (std::isnan(p) != std::isnan(q))
            return !std::isnan(p);
        if (!std::isnan(p) && p != q)
            return p < q;
        return ChunkCoord::Compare(a, b) < 0;
    };
    for (int step = 0; step < 4000; ++step) {
        const std::int32_t op = draw(0, 99);
        if (op < 45) {
            const ChunkCoord key{draw(-7, 7), draw(-3, 3), draw(-7, 7)};
            const bool fresh = std::find(pending.begin(), pending.end(), key) == pending.end();
            ASSERT_EQ(queue.TryEnqueue(key), fresh);
            if (fresh)
                pending.push_back(key);
        } else if (op < 55) {
            const ChunkCoord key{draw(-7, 7), draw(-3, 3), draw(-7, 7)};
            const auto it = std::find(pending.begin(), pending.end(), key);
            ASSERT_EQ(queue.Cancel(key), it != pending.end());
            if (it != pending.end())
                pending.erase(it);
        } else if (op < 56) {
            std::vector<ChunkCoord> sink;
            ASSERT_EQ(queue.FlushPending(&sink), static_cast<std::int32_t>(pending.size()));
            std::sort(sink.begin(), sink.end());
            std::sort(pending.begin(), pending.end());
            ASSERT_EQ(sink, pending);
            pending.clear();
        } else if (op < 62) {
            focus = foci[draw(0, static_cast<std::int32_t>(std::size(foci)) - 1)];
            queue.SetFocus(focus);
        } else if (op < 64 && radius != nullptr) {
            radius->store(draw(1, 6));
        } else {
            std::optional<ChunkCoord> best;
            std::vector<ChunkCoord> kept;
            for (const ChunkCoord& key : pending) {
                if (isStale(key, focus)) {
                    ++ditched;
                    continue;
                }
                kept.push_back(key);
                if (!best || before(key, *best))
                    best = key;
            }
            pending = kept;
            ChunkCoord taken;
            const bool found = queue.TryDequeue(taken, 0);
            ASSERT_EQ(found, best.has_value()) << "step " << step;
            if (best) {
                ASSERT_EQ(taken, *best) << "step " << step << " focus " << focus.ToString();
                pending.erase(std::find(pending.begin(), pending.end(), taken));
            }
            ASSERT_EQ(queue.DitchedTotal(), ditched) << "step " << step;
            ASSERT_EQ(queue.PendingCount(), static_cast<std::int32_t>(pending.size())) << "step " << step;
        }
    }
}

TEST(WorkSchedulerTest, RankedQueuesTakeWhatTheScanTakes)
{
    std::atomic<std::int32_t> radius{4};
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        MatchesTheScan(ChunkPriorityOrder{}, BoxStaleness{}, nullptr, seed);
        MatchesTheScan(ChunkPriorityOrder{}, OwnerBoxStaleness{&radius}, &radius, seed);
        MatchesTheScan(TablePriority{}, BoxStaleness{}, nullptr, seed);
        MatchesTheScan(TablePriority{}, OwnerBoxStaleness{&radius}, &radius, seed);
        MatchesTheScan(ChunkPriorityOrder{}, OwnerStateBoxStaleness{&radius}, &radius, seed);
        MatchesTheScan(TablePriority{}, OwnerStateBoxStaleness{&radius}, &radius, seed);
        // The plain scan, behind std::function, against the same reference.
        MatchesTheScan(std::function<float(const ChunkCoord&, const WorkFocus&)>(ChunkPriorityOrder{}),
                       std::function<bool(const ChunkCoord&, const WorkFocus&)>(BoxStaleness{}), nullptr, seed);
    }
}

// The order of a ranked chunk queue worked by hand: priority = |d|^2 - 8 (d . forward) with d from
// the focus to the chunk's centre. Looking along +x from the origin: (2,0,0) and (5,0,0) both give
// -13.25 (6.75 - 20 and 30.75 - 44) and tie by X, then (1,0,0) -9.25, (0,0,0) -3.25, (-1,0,0)
// 4.75, (0,0,3) 8.75. Turned to -x after two takes: (-1,0,0) -3.25, (0,0,0) 4.75, (1,0,0) 14.75,
// (0,0,3) 16.75.
TEST(WorkSchedulerTest, RankedChunkQueueFollowsTheFocus)
{
    WorkScheduler<ChunkCoord, ChunkPriorityOrder, BoxStaleness, ChunkPriorityOrder> queue(
        ChunkPriorityOrder{}, BoxStaleness{}, ChunkPriorityOrder{});
    const WorkFocus east{0, 0, 0, 1, 0, 0}, west{0, 0, 0, -1, 0, 0};
    queue.SetFocus(east);
    for (const ChunkCoord c : {ChunkCoord{0, 0, 3}, ChunkCoord{-1, 0, 0}, ChunkCoord{5, 0, 0}, ChunkCoord{0, 0, 0},
                               ChunkCoord{1, 0, 0}, ChunkCoord{2, 0, 0}})
        queue.TryEnqueue(c);
    struct Step {
        std::optional<WorkFocus> Focus;
        ChunkCoord Expected;
    };
    const Step steps[] = {
        {std::nullopt, {2, 0, 0}}, {std::nullopt, {5, 0, 0}}, {west, {-1, 0, 0}},
        {std::nullopt, {0, 0, 0}}, {east, {1, 0, 0}},         {std::nullopt, {0, 0, 3}},
    };
    for (const Step& s : steps) {
        if (s.Focus)
            queue.SetFocus(*s.Focus);
        ChunkCoord key;
        ASSERT_TRUE(queue.TryDequeue(key, 0));
        EXPECT_EQ(key, s.Expected);
    }
    ChunkCoord key;
    EXPECT_FALSE(queue.TryDequeue(key, 0));
}

} // namespace
} // namespace Kestrelmoor::Client::World
