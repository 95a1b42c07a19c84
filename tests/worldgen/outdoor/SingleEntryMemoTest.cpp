#include "worldgen/outdoor/SingleEntryMemo.hpp"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

struct Record {
    std::int64_t Key;
    std::int64_t A;
    std::int64_t B;
};

Record Make(std::int64_t key) { return Record{key, key * 3, key ^ 0x5555}; }

TEST(SingleEntryMemoTest, KeepsTheLastRecordAndReplacesItOnAnotherKey)
{
    const SingleEntryMemo<Record> memo;
    int made = 0;
    const auto get = [&](std::int64_t key) {
        return memo.Get([&](const Record& r) { return r.Key == key; }, [&] { ++made; return Make(key); });
    };
    const auto first = get(7);
    EXPECT_EQ(get(7), first) << "the same record comes back while the key matches";
    EXPECT_EQ(made, 1);
    const auto second = get(8);
    EXPECT_EQ(second->Key, 8);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(first->A, 21) << "a replaced record stays alive for its holder";
    get(7);
    EXPECT_EQ(made, 3);
}

// Threads asking for alternating keys always get a whole record of the key they asked for.
TEST(SingleEntryMemoThreadsTest, RecordsAreNeverTorn)
{
    const SingleEntryMemo<Record> memo;
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (std::int64_t i = 0; i < 20000; ++i) {
                const std::int64_t key = (i + t) % 3;
                const auto r = memo.Get([&](const Record& m) { return m.Key == key; }, [&] { return Make(key); });
                if (r->Key != key || r->A != key * 3 || r->B != (key ^ 0x5555))
                    bad.fetch_add(1);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
