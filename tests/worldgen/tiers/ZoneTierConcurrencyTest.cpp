// The zone tier answers the same cells whichever thread asks first and in whatever order: a fresh
// stack asked from one thread in row order and fresh stacks asked from eight threads in shuffled
// orders (splitting the cells, and each thread asking all of them) must agree on every answer.
// The threads race for the same zone windows and for the region windows, cities and stations
// below them.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/DeterministicRng.hpp"
#include "worldgen/outdoor/OutdoorStack.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

using Core::Determinism::DeterministicRng;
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
    std::vector<Cell> cells;
    for (std::int64_t z = -24; z < 24; ++z)
        for (std::int64_t x = -24; x < 24; ++x)
            cells.push_back({x, z});
    return cells;
}

std::vector<std::size_t> Shuffled(std::size_t n, std::uint64_t seed)
{
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    DeterministicRng rng(seed);
    for (std::size_t i = n; i > 1; --i)
        std::swap(order[i - 1], order[static_cast<std::size_t>(rng.NextInt(static_cast<std::int32_t>(i)))]);
    return order;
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
        const auto order = Shuffled(cells.size(), shuffle);
        std::vector<ZoneCellInfo> answers(cells.size());
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < Threads; ++t)
            workers.emplace_back([&] {
                for (std::size_t k = next.fetch_add(1); k < order.size(); k = next.fetch_add(1))
                    answers[order[k]] = stack.Zones->GetZone(cells[order[k]].X, cells[order[k]].Z);
            });
        for (auto& w : workers)
            w.join();
        ASSERT_EQ(answers, expected) << "shuffle " << shuffle;
    }
}

TEST(ZoneTierConcurrencyTest, EightThreadsRacingForTheSameWindowsAgreeWithOne)
{
    const auto cells = Cells();
    const auto expected = AskInOrder(cells);
    const OutdoorStack stack(Seed);
    std::vector<std::vector<ZoneCellInfo>> answers(Threads, std::vector<ZoneCellInfo>(cells.size()));
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&, t] {
            auto order = Shuffled(cells.size(), 100 + static_cast<std::uint64_t>(t));
            if (t % 2 == 1)
                std::reverse(order.begin(), order.end());
            for (std::size_t i : order)
                answers[static_cast<std::size_t>(t)][i] = stack.Zones->GetZone(cells[i].X, cells[i].Z);
        });
    for (auto& w : workers)
        w.join();
    for (int t = 0; t < Threads; ++t)
        ASSERT_EQ(answers[static_cast<std::size_t>(t)], expected) << "thread " << t;
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
