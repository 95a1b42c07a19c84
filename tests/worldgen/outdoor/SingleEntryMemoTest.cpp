#include "worldgen/outdoor/SingleEntryMemo.hpp"

#include <atomic>
#include <cstdint>
#include <stdexcept>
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

Record Make(std::int64_t key)
{
    return Record{key, key * 3, key ^ 0x5555};
}

TEST(SingleEntryMemoTest, KeepsTheLastRecordAndReplacesItOnAnotherKey)
{
    const SingleEntryMemo<Record> memo;
    int made = 0;
    const auto get = [&](std::int64_t key) {
        return memo.Get([&](const Record& r) { return r.Key == key; },
                        [&] {
                            ++made;
                            return Make(key);
                        });
    };
    // Key 0 on an empty memo: the all-zero words must not pass for a stored record.
    EXPECT_EQ(get(0).A, 0);
    EXPECT_EQ(made, 1);
    const Record first = get(7);
    EXPECT_EQ(made, 2);
    const Record again = get(7);
    EXPECT_EQ(made, 2) << "a matching record is not made again";
    EXPECT_EQ(again.Key, 7);
    EXPECT_EQ(again.A, first.A);
    EXPECT_EQ(again.B, first.B);
    const Record second = get(-8);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(second.Key, -8);
    EXPECT_EQ(second.A, -24);
    get(-8);
    EXPECT_EQ(made, 3);
    get(7);
    EXPECT_EQ(made, 4) << "only one record is remembered";
}

TEST(SingleEntryMemoTest, AFailedMakeKeepsTheRememberedRecord)
{
    const SingleEntryMemo<Record> memo;
    const auto matches = [](std::int64_t key) { return [key](const Record& r) { return r.Key == key; }; };
    memo.Get(matches(5), [] { return Make(5); });
    EXPECT_THROW(memo.Get(matches(6), []() -> Record { throw std::runtime_error("make failed"); }), std::runtime_error);
    int made = 0;
    const Record r = memo.Get(matches(5), [&] {
        ++made;
        return Make(5);
    });
    EXPECT_EQ(made, 0);
    EXPECT_EQ(r.B, 5 ^ 0x5555);
}

// Sixteen words, each a different function of the key, so a copy mixing two stores breaks one of
// the relations.
struct WideRecord {
    std::int64_t Key;
    std::int64_t Words[15];
};

WideRecord MakeWide(std::int64_t key)
{
    WideRecord r{key, {}};
    for (std::int64_t i = 0; i < 15; ++i)
        r.Words[i] = key * (i + 3) + i;
    return r;
}

bool Whole(const WideRecord& r, std::int64_t key)
{
    if (r.Key != key)
        return false;
    for (std::int64_t i = 0; i < 15; ++i)
        if (r.Words[i] != key * (i + 3) + i)
            return false;
    return true;
}

// Threads asking for keys that change every few calls, so stores race with copies all the time,
// always get a whole record of the key they asked for, and some of their answers are hits.
TEST(SingleEntryMemoThreadsTest, RecordsAreNeverTorn)
{
    const SingleEntryMemo<WideRecord> memo;
    std::atomic<int> bad{0};
    std::atomic<std::int64_t> hits{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            std::int64_t threadHits = 0;
            for (std::int64_t i = 0; i < 100000; ++i) {
                const std::int64_t key = ((i >> 2) + t) % 5 - 2;
                bool made = false;
                const WideRecord r = memo.Get([&](const WideRecord& m) { return m.Key == key; },
                                              [&] {
                                                  made = true;
                                                  return MakeWide(key);
                                              });
                if (!Whole(r, key))
                    bad.fetch_add(1);
                threadHits += made ? 0 : 1;
            }
            hits.fetch_add(threadHits);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(hits.load(), 0) << "copies of stored records were checked, not only fresh ones";
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
