// The zone tier answers the same cells whichever thread asks first and in whatever order: a fresh
// stack asked from one thread in row order and fresh stacks asked from eight threads in shuffled
// orders (splitting the cells, and each thread asking all of them) must agree on every answer.
// The threads race for the same zone windows and for the region windows, cities and stations
// below them.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ConcurrentAsk.hpp"
#include "worldgen/outdoor/OutdoorStack.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

using Tiers::ZoneCellInfo;

constexpr std::uint64_t ZoneRaceSeed = 0x5EED0003;
constexpr int ZoneThreads = 8;

struct ZoneCell {
    std::int64_t X;
    std::int64_t Z;
};

// 3 x 3 zone windows around the spawn city, where stations, bus rings and parks are near.
std::vector<ZoneCell> ZoneCells()
{
    std::vector<ZoneCell> cells(48 * 48);
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = ZoneCell{static_cast<std::int64_t>(i % 48) - 24, static_cast<std::int64_t>(i / 48) - 24};
    return cells;
}

std::vector<ZoneCellInfo> AskInOrder(const std::vector<ZoneCell>& cells)
{
    const OutdoorStack stack(ZoneRaceSeed);
    std::vector<ZoneCellInfo> answers;
    for (const ZoneCell& c : cells)
        answers.push_back(stack.Zones->GetZone(c.X, c.Z));
    return answers;
}

TEST(ZoneTierConcurrencyTest, EightThreadsSplittingShuffledOrdersAgreeWithOne)
{
    const auto cells = ZoneCells();
    const auto expected = AskInOrder(cells);
    for (std::uint64_t shuffle : {1u, 2u}) {
        const OutdoorStack stack(ZoneRaceSeed);
        const auto answers =
            TestFixtures::AskSplitAcrossThreads<ZoneCellInfo>(cells.size(), ZoneThreads, shuffle, [&](std::size_t i) {
                return stack.Zones->GetZone(cells[i].X, cells[i].Z);
            });
        ASSERT_EQ(answers, expected) << "shuffle " << shuffle;
    }
}

TEST(ZoneTierConcurrencyTest, EightThreadsRacingForTheSameWindowsAgreeWithOne)
{
    const auto cells = ZoneCells();
    const auto expected = AskInOrder(cells);
    const OutdoorStack stack(ZoneRaceSeed);
    const auto answers = TestFixtures::AskFromRacingThreads<ZoneCellInfo>(
        cells.size(), ZoneThreads, [&](std::size_t i) { return stack.Zones->GetZone(cells[i].X, cells[i].Z); });
    for (int t = 0; t < ZoneThreads; ++t)
        ASSERT_EQ(answers[static_cast<std::size_t>(t)], expected) << "thread " << t;
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
