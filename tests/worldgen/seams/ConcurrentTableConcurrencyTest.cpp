#include "worldgen/seams/ConcurrentTable.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::WorldGen::Seams {
namespace {

constexpr std::size_t Threads = 8;

// Runs body(t) on Threads threads at once.
template <typename TBody>
void OnThreads(TBody&& body)
{
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < Threads; ++t)
        workers.emplace_back([&body, t] { body(t); });
    for (std::thread& w : workers)
        w.join();
}

// Polls until the counter reaches the target; a hang guard of minutes says what it waited for.
void AwaitCount(const std::atomic<std::size_t>& counter, std::size_t target)
{
    const auto start = std::chrono::steady_clock::now();
    while (counter.load() < target) {
        if (std::chrono::steady_clock::now() - start > std::chrono::minutes(3))
            throw std::runtime_error("the threads never all asked for the key being computed");
        std::this_thread::yield();
    }
}

// Every thread asks for the same keys while the first computation of each is still running:
// each value is computed once, and all threads get the one stored value.
TEST(ConcurrentTableConcurrencyTest, AKeyBeingComputedIsWaitedForNotComputedAgain)
{
    constexpr std::size_t Keys = 16;
    ConcurrentTable<std::int64_t> table;
    std::array<std::atomic<int>, Keys> computed{};
    std::array<std::atomic<std::size_t>, Keys> arrived{};
    std::vector<std::array<const std::int64_t*, Keys>> seen(Threads);
    OnThreads([&](std::size_t t) {
        for (std::size_t k = 0; k < Keys; ++k) {
            const auto key = static_cast<std::int64_t>(k);
            arrived[k].fetch_add(1);
            seen[t][k] = &table.GetOrAdd(key, -key, [&] {
                computed[k].fetch_add(1);
                // Held until every thread has come to ask for this key.
                AwaitCount(arrived[k], Threads);
                return key * 1000 + 7;
            });
        }
    });
    for (std::size_t k = 0; k < Keys; ++k) {
        EXPECT_EQ(computed[k].load(), 1) << "key " << k;
        EXPECT_EQ(*seen[0][k], static_cast<std::int64_t>(k) * 1000 + 7);
        for (std::size_t t = 1; t < Threads; ++t)
            EXPECT_EQ(seen[t][k], seen[0][k]);
    }
    EXPECT_EQ(table.Size(), Keys);
}

// A key of three coordinates, as the rail network's tables have.
struct Key3 {
    std::int64_t A, B, C;
    friend bool operator==(const Key3&, const Key3&) = default;
};
struct Key3Hash {
    std::size_t operator()(const Key3& k) const noexcept
    {
        return static_cast<std::size_t>(CellKeyHash::Mixed(k.A, k.B) ^ static_cast<std::uint64_t>(k.C));
    }
};

// A value's computation asks the same table for other keys and another table, from many threads
// in different orders: nested first touches resolve, each once, to the same values.
TEST(ConcurrentTableConcurrencyTest, NestedFirstTouchesResolveOnManyThreads)
{
    constexpr std::int64_t Depth = 300;
    ConcurrentTable<std::uint64_t, Key3, Key3Hash> chain;
    ConcurrentTable<std::uint64_t> leaves;
    std::atomic<int> chainComputed{0};
    std::atomic<int> leavesComputed{0};
    const auto leaf = [&](std::int64_t n) {
        return leaves.GetOrAdd(n, 0, [&] {
            leavesComputed.fetch_add(1);
            return static_cast<std::uint64_t>(n) * 0x9E3779B97F4A7C15ull;
        });
    };
    // value(n) = leaf(n) + 3 * value(n - 1), value(0) = 1, computed by recursion through the table.
    std::function<std::uint64_t(std::int64_t)> value = [&](std::int64_t n) -> std::uint64_t {
        return chain.GetOrAdd(Key3{n, 1, 2}, [&] {
            chainComputed.fetch_add(1);
            return n == 0 ? std::uint64_t{1} : leaf(n) + 3 * value(n - 1);
        });
    };
    std::uint64_t expected = 1;
    for (std::int64_t n = 1; n <= Depth; ++n)
        expected = static_cast<std::uint64_t>(n) * 0x9E3779B97F4A7C15ull + 3 * expected;
    std::vector<std::uint64_t> got(Threads);
    OnThreads([&](std::size_t t) {
        // Each thread enters the chain at its own depth first.
        value(Depth * static_cast<std::int64_t>(t + 1) / static_cast<std::int64_t>(Threads + 1));
        got[t] = value(Depth);
    });
    for (const std::uint64_t g : got)
        EXPECT_EQ(g, expected);
    EXPECT_EQ(chainComputed.load(), Depth + 1);
    EXPECT_EQ(leavesComputed.load(), Depth);
}

// A computation that throws stores nothing: the error reaches its caller, a thread that waited
// for it computes the value itself, and a later call computes it.
TEST(ConcurrentTableConcurrencyTest, AThrowingComputationLeavesTheKeyToTheNextCaller)
{
    ConcurrentTable<int> table;
    EXPECT_THROW(table.GetOrAdd(1, 1, []() -> int { throw std::runtime_error("no value"); }), std::runtime_error);
    EXPECT_EQ(table.TryGet({1, 1}), nullptr);
    EXPECT_FALSE(table.IsClaimed({1, 1}));
    EXPECT_EQ(table.GetOrAdd(1, 1, [] { return 5; }), 5);
    EXPECT_EQ(table.Size(), 1u);

    ConcurrentTable<int> raced;
    std::atomic<std::size_t> arrived{0};
    std::atomic<int> calls{0};
    std::atomic<int> failures{0};
    std::vector<int> got(Threads, 0);
    OnThreads([&](std::size_t t) {
        arrived.fetch_add(1);
        try {
            got[t] = raced.GetOrAdd(2, 3, [&] {
                if (calls.fetch_add(1) == 0) {
                    AwaitCount(arrived, Threads);
                    throw std::runtime_error("first try fails");
                }
                return 42;
            });
        } catch (const std::runtime_error&) {
            failures.fetch_add(1);
        }
    });
    EXPECT_EQ(failures.load(), 1);
    EXPECT_EQ(calls.load(), 2) << "one thread takes over after the failure, the rest wait for it";
    std::size_t answered = 0;
    for (const int g : got)
        answered += g == 42 ? 1u : 0u;
    EXPECT_EQ(answered, Threads - 1);
}

// A thread that came to help the first computation just as it failed must not go on waiting for
// it through the computation of the thread that took the key over: that one has no helpers and
// tells none of them it is done. Many short rounds make the arrival land in that gap.
TEST(ConcurrentTableConcurrencyTest, AWaiterOfAFailedComputationSeesTheRetryEnd)
{
    constexpr int Rounds = 300;
    std::atomic<int> round{0};
    std::atomic<bool> over{false};
    // The hang guard: a round that does not end within minutes names what its threads waited for.
    std::thread guard([&] {
        int seen = -1;
        auto since = std::chrono::steady_clock::now();
        while (!over.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const int now = round.load();
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::minutes(3)) {
                std::fprintf(stderr,
                             "round %d: a thread waiting for a key whose first computation failed never "
                             "saw the second computation end\n",
                             now);
                std::abort();
            }
        }
    });
    for (int r = 0; r < Rounds; ++r) {
        ConcurrentTable<int> table;
        std::atomic<int> calls{0};
        OnThreads([&](std::size_t) {
            try {
                table.GetOrAdd(r, 0, [&] {
                    if (calls.fetch_add(1) == 0)
                        throw std::runtime_error("first try fails");
                    // Long enough for a late helper of the first try to arrive while this runs.
                    for (int spin = 0; spin < 2000; ++spin)
                        std::this_thread::yield();
                    return r;
                });
            } catch (const std::runtime_error&) {
            }
        });
        EXPECT_EQ(*table.TryGet({r, 0}), r);
        round.store(r + 1);
    }
    over.store(true);
    guard.join();
}

// A value that needs itself is reported rather than left to hang its thread.
TEST(ConcurrentTableConcurrencyTest, AValueAskingForItselfIsALogicError)
{
    ConcurrentTable<int> table;
    std::function<int()> self = [&] { return table.GetOrAdd(4, 4, self) + 1; };
    EXPECT_THROW(table.GetOrAdd(4, 4, self), std::logic_error);
    EXPECT_EQ(table.GetOrAdd(4, 4, [] { return 9; }), 9) << "the failed claim is released";
}

// Many keys stored by many threads at once while the array grows: every reader finds every value
// stored before it looked, and references stay valid across growth.
TEST(ConcurrentTableConcurrencyTest, GrowthKeepsEveryValueAndReference)
{
    constexpr std::size_t Keys = 20000;
    ConcurrentTable<std::int64_t> table;
    std::vector<std::vector<const std::int64_t*>> refs(Threads, std::vector<const std::int64_t*>(Keys));
    std::atomic<int> wrong{0};
    OnThreads([&](std::size_t t) {
        for (std::size_t i = 0; i < Keys; ++i) {
            const std::size_t k = (i * 7919 + t * 101) % Keys;
            const auto key = static_cast<std::int64_t>(k);
            refs[t][k] = &table.GetOrAdd(key, key ^ 5, [key] { return key * 3; });
            if (const std::int64_t* again = table.TryGet({key, key ^ 5}); again != refs[t][k] || *again != key * 3)
                wrong.fetch_add(1);
        }
    });
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(table.Size(), Keys);
    for (std::size_t k = 0; k < Keys; ++k) {
        EXPECT_EQ(*refs[0][k], static_cast<std::int64_t>(k) * 3);
        for (std::size_t t = 1; t < Threads; ++t)
            ASSERT_EQ(refs[t][k], refs[0][k]);
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Seams
