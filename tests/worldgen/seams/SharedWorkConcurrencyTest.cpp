#include "worldgen/seams/SharedWork.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "worldgen/seams/ConcurrentTable.hpp"

namespace Kestrelmoor::WorldGen::Seams {
namespace {

// Polls until the counter reaches the target; a hang guard of minutes says what it waited for.
void AwaitCount(const std::atomic<int>& counter, int target, const char* what)
{
    const auto start = std::chrono::steady_clock::now();
    while (counter.load() < target) {
        if (std::chrono::steady_clock::now() - start > std::chrono::minutes(3))
            throw std::runtime_error(what);
        std::this_thread::yield();
    }
}

// Two items that each return only once both have started: they finish only when two threads
// run them side by side, which is what a waiting thread that helps provides.
struct SideBySide {
    std::atomic<int> Started{0};
    std::thread::id Ran[2];

    void Run(std::size_t i)
    {
        Ran[i] = std::this_thread::get_id();
        Started.fetch_add(1);
        AwaitCount(Started, 2, "no second thread ran an item beside the first: the waiting thread did not help");
    }
};

TEST(SharedWorkConcurrencyTest, EveryItemRunsOnceOnTheCallingThreadWhenNobodyWaits)
{
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
        std::vector<int> runs(count, 0);
        std::vector<std::thread::id> where(count);
        SharedWork::ForEach(count, [&](std::size_t i) {
            ++runs[i];
            where[i] = std::this_thread::get_id();
        });
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(runs[i], 1) << "item " << i << " of " << count;
            EXPECT_EQ(where[i], std::this_thread::get_id());
        }
    }
}

// Threads that walk the same items apart from each other (the routes through neighbouring chunks)
// start at different items and each still runs every item once, going round.
TEST(SharedWorkConcurrencyTest, ThreadsWalkingTheSameItemsStartApartAndGoRound)
{
    constexpr std::size_t Count = 8;
    constexpr std::size_t Threads = 4;
    std::atomic<int> alive{0};
    std::vector<std::vector<std::size_t>> order(Threads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            // Every thread holds its record before any walks, so no two share one.
            SharedWork::ThisWorker();
            alive.fetch_add(1);
            AwaitCount(alive, static_cast<int>(Threads), "the walking threads did not all start");
            SharedWork::ForEach(Count, [&](std::size_t i) { order[t].push_back(i); });
        });
    for (std::thread& t : threads)
        t.join();
    std::vector<std::size_t> firsts;
    for (const std::vector<std::size_t>& walk : order) {
        ASSERT_EQ(walk.size(), Count);
        for (std::size_t k = 0; k < Count; ++k)
            EXPECT_EQ(walk[k], (walk[0] + k) % Count) << "step " << k;
        firsts.push_back(walk[0]);
    }
    EXPECT_FALSE(std::all_of(firsts.begin(), firsts.end(), [&](std::size_t f) { return f == firsts[0]; }))
        << "every thread began with item " << firsts[0];
}

// The owner computes key 1 and offers two items; a thread asking for key 1 meanwhile runs one.
TEST(SharedWorkConcurrencyTest, AThreadWaitingForAValueRunsTheItemsItsComputationOffers)
{
    ConcurrentTable<int> table;
    std::atomic<int> claimed{0};
    SideBySide items;
    int ownerValue = 0, waiterValue = 0;
    std::thread::id waiterId;
    std::thread owner([&] {
        ownerValue = table.GetOrAdd(1, 0, [&] {
            claimed.store(1);
            SharedWork::ForEach(2, [&](std::size_t i) { items.Run(i); });
            return 42;
        });
    });
    AwaitCount(claimed, 1, "the owner never started computing the key");
    std::thread waiter([&] {
        waiterId = std::this_thread::get_id();
        waiterValue = table.GetOrAdd(1, 0, [] { return -1; });
    });
    owner.join();
    waiter.join();
    EXPECT_EQ(ownerValue, 42);
    EXPECT_EQ(waiterValue, 42);
    EXPECT_NE(items.Ran[0], items.Ran[1]);
    EXPECT_TRUE(items.Ran[0] == waiterId || items.Ran[1] == waiterId);
}

// An item that fails on the helping thread fails the owner's ForEach (and so its computation,
// which stores nothing); the waiting thread then computes the value itself.
TEST(SharedWorkConcurrencyTest, AnItemFailingOnAHelperFailsTheOwnersComputation)
{
    ConcurrentTable<int> table;
    std::atomic<int> claimed{0}, started{0};
    std::string ownerError;
    int waiterValue = 0;
    std::thread owner([&] {
        try {
            table.GetOrAdd(1, 0, [&] {
                const std::thread::id self = std::this_thread::get_id();
                claimed.store(1);
                SharedWork::ForEach(2, [&](std::size_t) {
                    started.fetch_add(1);
                    if (std::this_thread::get_id() != self)
                        throw std::runtime_error("helper item failed");
                    AwaitCount(started, 2, "the waiting thread never ran the second item");
                });
                return 42;
            });
        } catch (const std::runtime_error& e) {
            ownerError = e.what();
        }
    });
    AwaitCount(claimed, 1, "the owner never started computing the key");
    std::thread waiter([&] { waiterValue = table.GetOrAdd(1, 0, [] { return 7; }); });
    owner.join();
    waiter.join();
    EXPECT_EQ(ownerError, "helper item failed");
    EXPECT_EQ(waiterValue, 7);
    EXPECT_EQ(*table.TryGet({1, 0}), 7);
}

// A thread waiting for key 1 helps only what key 1's computation offers: not the batch inside
// whose first-run item the owner came to compute key 1. Were it to take that batch's other item,
// it would run work that key 1 does not need and might need what the waiter holds.
TEST(SharedWorkConcurrencyTest, AWaiterLeavesAloneTheBatchesOpenedBeforeTheValueItWaitsFor)
{
    ConcurrentTable<int> table;
    std::atomic<int> claimed{0};
    SideBySide inner;
    std::thread::id outerRan[2];
    std::thread::id waiterId;
    std::atomic<int> outerStarted{0};
    std::thread owner([&] {
        SharedWork::ForEach(2, [&](std::size_t i) {
            outerRan[i] = std::this_thread::get_id();
            // The item the owner takes first (threads start their rounds at items of their own).
            if (outerStarted.fetch_add(1) != 0)
                return;
            table.GetOrAdd(1, 0, [&] {
                claimed.store(1);
                // The waiter has to be inside its wait to run one of these.
                SharedWork::ForEach(2, [&](std::size_t j) { inner.Run(j); });
                return 1;
            });
        });
    });
    AwaitCount(claimed, 1, "the owner never started computing the key");
    std::thread waiter([&] {
        waiterId = std::this_thread::get_id();
        table.GetOrAdd(1, 0, [] { return -1; });
    });
    owner.join();
    waiter.join();
    EXPECT_TRUE(inner.Ran[0] == waiterId || inner.Ran[1] == waiterId);
    EXPECT_NE(outerRan[0], waiterId);
    EXPECT_NE(outerRan[1], waiterId);
}

// A cache of its own (not a ConcurrentTable) hands its waiters the same help through a Claim.
TEST(SharedWorkConcurrencyTest, AClaimsWaitersRunItsItemsUntilItIsDone)
{
    // Made on the owner's thread, whose computation it stands for; kept until both threads end.
    std::shared_ptr<SharedWork::Claim> claim;
    std::atomic<int> made{0};
    SideBySide items;
    std::thread::id waiterId;
    std::thread owner([&] {
        claim = std::make_shared<SharedWork::Claim>();
        made.store(1);
        SharedWork::ForEach(2, [&](std::size_t i) { items.Run(i); });
        claim->Done();
    });
    AwaitCount(made, 1, "the owner never made its claim");
    std::thread waiter([&] {
        waiterId = std::this_thread::get_id();
        claim->Wait();
    });
    waiter.join();
    owner.join();
    EXPECT_TRUE(items.Ran[0] == waiterId || items.Ran[1] == waiterId);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Seams
