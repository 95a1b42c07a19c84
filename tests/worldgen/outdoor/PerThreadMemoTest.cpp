#include "worldgen/outdoor/PerThreadMemo.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

struct CellRecord {
    std::int64_t Key;
    std::int64_t Value;
};

// Asks a memo for a key and counts the records it had to make.
struct MemoAsker {
    const PerThreadMemo<CellRecord>& Memo;
    int Made = 0;

    CellRecord operator()(std::int64_t key, std::int64_t salt = 0)
    {
        return Memo.Get([&](const CellRecord& r) { return r.Key == key; },
                        [&] {
                            ++Made;
                            return CellRecord{key, key * 10 + salt};
                        });
    }
};

TEST(PerThreadMemoTest, KeepsTheLastRecordAndReplacesItOnAnotherKey)
{
    const PerThreadMemo<CellRecord> memo;
    MemoAsker ask{memo};
    // Key 0 on an empty slot: the zeroed record must not pass for a stored one.
    EXPECT_EQ(ask(0, 1).Value, 1);
    EXPECT_EQ(ask.Made, 1);
    EXPECT_EQ(ask(7).Value, 70);
    EXPECT_EQ(ask(7, 5).Value, 70) << "a matching record is not made again";
    EXPECT_EQ(ask.Made, 2);
    ask(-8);
    ask(7);
    EXPECT_EQ(ask.Made, 4) << "only one record is remembered";
}

TEST(PerThreadMemoTest, EachThreadKeepsItsOwnRecord)
{
    const PerThreadMemo<CellRecord> memo;
    MemoAsker main{memo};
    main(1);
    int otherMade = 0;
    std::thread([&] {
        MemoAsker other{memo};
        other(2);
        other(2);
        // The first thread's record is not this thread's.
        other(1, 3);
        otherMade = other.Made;
    }).join();
    EXPECT_EQ(otherMade, 2);
    EXPECT_EQ(main(1, 9).Value, 10) << "another thread's asks leave this thread's record";
    EXPECT_EQ(main.Made, 1);
}

TEST(PerThreadMemoTest, NoMemoTakesARecordItDidNotStore)
{
    // A memo made where a destroyed one stood, with the same slot and the same key.
    std::optional<PerThreadMemo<CellRecord>> place;
    place.emplace();
    const void* const address = &*place;
    MemoAsker{*place}(4, 1);
    place.reset();
    place.emplace();
    ASSERT_EQ(&*place, address);
    EXPECT_EQ(MemoAsker{*place}(4, 2).Value, 42);

    // Memos sharing a slot of the table replace each other's records without reading them.
    const std::array<PerThreadMemo<CellRecord>, PerThreadMemo<CellRecord>::Slots + 1> memos;
    for (const PerThreadMemo<CellRecord>& memo : memos) {
        MemoAsker ask{memo};
        EXPECT_EQ(ask(5, 3).Value, 53);
        EXPECT_EQ(ask.Made, 1);
    }
    MemoAsker first{memos.front()};
    first(5);
    EXPECT_EQ(first.Made, 1) << "the last memo took the first one's slot";
}

TEST(PerThreadMemoTest, AMakeThatAsksMemosStoresItsOwnRecordAfterward)
{
    const std::array<PerThreadMemo<CellRecord>, PerThreadMemo<CellRecord>::Slots + 1> memos;
    const PerThreadMemo<CellRecord>& outer = memos.front();
    const PerThreadMemo<CellRecord>& sharing = memos.back();
    int made = 0;
    const CellRecord r = outer.Get([](const CellRecord& m) { return m.Key == 1; },
                                   [&] {
                                       ++made;
                                       // The same slot, then the same memo, each for another key.
                                       MemoAsker{sharing}(2);
                                       MemoAsker{outer}(3);
                                       return CellRecord{1, 11};
                                   });
    EXPECT_EQ(r.Value, 11);
    MemoAsker again{outer};
    EXPECT_EQ(again(1).Value, 11);
    EXPECT_EQ(made + again.Made, 1);
}

TEST(PerThreadMemoTest, AFailedMakeKeepsTheRememberedRecord)
{
    const PerThreadMemo<CellRecord> memo;
    MemoAsker ask{memo};
    ask(5);
    EXPECT_THROW(memo.Get([](const CellRecord& r) { return r.Key == 6; },
                          []() -> CellRecord { throw std::runtime_error("make failed"); }),
                 std::runtime_error);
    EXPECT_EQ(ask(5, 1).Value, 50);
    EXPECT_EQ(ask.Made, 1);
}

// Use reads the same slot as Get, in place: a record either of them stored serves the other.
TEST(PerThreadMemoTest, UseReadsTheRememberedRecordInPlace)
{
    const PerThreadMemo<CellRecord> memo;
    MemoAsker ask{memo};
    const auto use = [&](std::int64_t key) {
        return memo.Use([&](const CellRecord& r) { return r.Key == key; },
                        [&] {
                            ++ask.Made;
                            return CellRecord{key, key * 10 + 1};
                        },
                        [](const CellRecord& r) { return &r; });
    };
    ask(3);
    const CellRecord* first = use(3);
    EXPECT_EQ(first->Value, 30) << "Get's record";
    EXPECT_EQ(ask.Made, 1);
    const CellRecord* second = use(4);
    EXPECT_EQ(second->Value, 41);
    EXPECT_EQ(second, first) << "the record is read where it is kept, not copied out";
    EXPECT_EQ(ask(4).Value, 41) << "Use's record";
    EXPECT_EQ(ask.Made, 2);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
