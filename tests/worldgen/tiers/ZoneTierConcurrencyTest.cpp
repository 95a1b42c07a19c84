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

constexpr std::uint64_t Seed = 0x5EED0003;
constexpr int Threads = 8;

struct Cell {
    std::int64_t X;
    std::int64_t Z;
};

// 3 x 3 zone windows around the spawn city, where stations, bus rings and parks are near.
std::vector<Cell> Cells()
{
    std::vector<Cell> cells(48 * 48);
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = Cell{static_cast<std::int64_t>(i % 48) - 24, static_cast<std::int64_t>(i / 48) - 24};
    return cells;
}

std::vector<ZoneCellInfo> AskInOrder(const std::vector<Cell>& cells)
{
    const OutdoorStack stack(Seed);
    std::vector<ZoneCellInfo> answers;
    for (const Cell& c : cells)
        answers.push_back(stack.Zones->GetZone(c.X, c.Z));
    return answers;
}

TEST(ZoneTierConcurrencyTest, EightThreadsSplittingShuffledOrdersAgreeWithOne)
{
    const auto cells = Cells();
    const auto expected = AskInOrder(cells);
    for (std::uint64_t shuffle : {1u, 2u}) {
        const OutdoorStack stack(Seed);
        const auto answers =
            TestFixtures::AskSplitAcrossThreads<ZoneCellInfo>(cells.size(), Threads, shuffle, [&](std::size_t i) {
                return stack.Zones->GetZone(cells[i].X, cells[i].Z);
            });
        ASSERT_EQ(answers, expected) << "shuffle " << shuffle;
    }
}

TEST(ZoneTierConcurrencyTest, EightThreadsRacingForTheSameWindowsAgreeWithOne)
{
    const auto cells = Cells();
    const auto expected = AskInOrder(cells);
    const OutdoorStack stack(Seed);
    const auto answers = TestFixtures::AskFromRacingThreads<ZoneCellInfo>(
        cells.size(), Threads, [&](std::size_t i) { return stack.Zones->GetZone(cells[i].X, cells[i].Z); });
    for (int t = 0; t < Threads; ++t)
        ASSERT_EQ(answers[static_cast<std::size_t>(t)], expected) << "thread " << t;
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
