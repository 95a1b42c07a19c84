/*
 * Checks that the rail line plan gives the same answers however many threads ask and in whatever
 * order. One test flattens the plan's visible answers into strings, fills a reference list on one
 * thread, and compares it with lists gathered by racing threads and by threads sharing the work.
 * The other asks a long chain of town parents from its far end on a worker thread. The plans being
 * compared are separate objects over one shared outdoor world, so no answer can leak from the
 * reference into a plan under test.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fixtures/ConcurrentAsk.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/transit/RailLines.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

constexpr std::uint64_t LinesRaceSeed = 77;
constexpr std::int64_t Min = -16; // blocks -16 ... 15, town search cells -32 ... 31
constexpr std::int64_t Blocks = 32;

// Keeps the order of the points, so two lists with the same points in another order give different
// text. An empty list gives an empty string.
std::string PointsOf(const std::vector<PlanPoint>& points)
{
    std::string text;
    for (const PlanPoint& p : points)
        text += fmt::format("{},{};", p.X, p.Z);
    return text;
}

// What a caller can see of one question: a block's line entries (ids, kinds, cities, order) and
// anchors, or a town's parent, connection, axis, ladder, children and branch.
std::string LinesAnswer(const RailLines& plan, std::size_t k)
{
    const auto n = static_cast<std::size_t>(Blocks);
    // The first 32 * 32 = 1024 questions are blocks, row by row: k = 33 is block (-15, -15). The
    // remaining ones are towns.
    if (k < n * n) {
        const std::int64_t bx = Min + static_cast<std::int64_t>(k % n), bz = Min + static_cast<std::int64_t>(k / n);
        std::string text;
        const RailLines::EntryList entries = plan.LinesAtCity(bx, bz);
        for (const RailLines::LineEntry& e : *entries)
            text += fmt::format("{} {} {} {} {} {}|", e.Line->Id, static_cast<int>(e.Line->Kind), e.Slot, e.CityIndex,
                                PointsOf(*e.Line->Cities), plan.LineAnchor(bx, bz, *e.Line).ToString());
        return text;
    }
    // Town cells lie two to a block each way, so a row holds 64 of them: k = 1024 is search cell
    // (-32, -32).
    const std::size_t cell = k - n * n;
    const auto& town = plan.Cities().GetTown(2 * Min + static_cast<std::int64_t>(cell % (2 * n)),
                                             2 * Min + static_cast<std::int64_t>(cell / (2 * n)));
    if (!town.Exists)
        return {};
    // From here on the plan is asked by the town's own cell, taken from the town and not from the
    // search indices.
    const std::int64_t tx = town.CellX, tz = town.CellZ;
    const RailLinePtr branch = plan.TownBranchLine(tx, tz);
    return fmt::format("{} {} {} {} {} {} {}", plan.TownParentOf(tx, tz).ToString(), plan.TownConnected(tx, tz),
                       plan.TownAxisAlongX(tx, tz), plan.TownLadderCount(tx, tz), PointsOf(*plan.TownChildren(tx, tz)),
                       plan.TownAnchor(tx, tz, tx, tz).ToString(), branch ? branch->Id : -1);
}

std::size_t QuestionCount()
{
    // 1024 blocks plus 64 * 64 = 4096 town cells make 5120 questions, which is 32 * 32 * 5.
    // LinesAnswer relies on this split.
    return static_cast<std::size_t>(Blocks * Blocks * 5);
}

TEST(RailLinesThreadsTest, RacingCallersGetTheLinesOneThreadGets)
{
    const auto outdoor = Outdoor::SharedOutdoorWorld(LinesRaceSeed);
    const RailLines single(outdoor);
    std::vector<std::string> expected(QuestionCount());
    for (std::size_t k = 0; k < expected.size(); ++k)
        expected[k] = LinesAnswer(single, k);

    // A new plan, asked nothing before the threads start, so they meet on first questions rather
    // than on stored answers.
    const RailLines shared(outdoor);
    const auto answers = TestFixtures::AskFromRacingThreads<std::string>(
        QuestionCount(), 8, [&](std::size_t k) { return LinesAnswer(shared, k); });
    for (const auto& perThread : answers) {
        EXPECT_EQ(perThread, expected);
    }

    // Another unasked plan: here the threads' shares are put together into one list, which must
    // equal the reference as a whole.
    const RailLines split(outdoor);
    EXPECT_EQ(TestFixtures::AskSplitAcrossThreads<std::string>(QuestionCount(), 8, 5,
                                                               [&](std::size_t k) { return LinesAnswer(split, k); }),
              expected);
}

// The longest parent chain of a large window, asked cold from its far end on a thread of its own:
// the chain is walked, not recursed, and every town on it gets the answer the root-first order gives.
TEST(RailLinesThreadsTest, DeepestParentChainResolvesOnAWorkerThread)
{
    const auto outdoor = Outdoor::SharedOutdoorWorld(LinesRaceSeed);
    const RailLines reference(outdoor);
    std::vector<PlanPoint> deepest;
    for (std::int64_t gz = -64; gz < 64; ++gz)
        for (std::int64_t gx = -64; gx < 64; ++gx) {
            const auto& town = reference.Cities().GetTown(gx, gz);
            if (!town.Exists)
                continue;
            std::vector<PlanPoint> chain{{town.CellX, town.CellZ}};
            // Climbs until the parent is no longer a town, so the chain runs from the leaf at the
            // front to the root at the back.
            for (auto p = reference.TownParentOf(town.CellX, town.CellZ); p.Kind == RailLines::TownParentKind::Town;
                 p = reference.TownParentOf(p.Ax, p.Az))
                chain.push_back({p.Ax, p.Az});
            if (chain.size() > deepest.size())
                deepest = chain;
        }
    // A short chain would prove little about depth, and the worker's front() needs a chain that is
    // not empty.
    ASSERT_GE(deepest.size(), 20u);
    // Root first in the reference.
    std::vector<std::string> expected;
    for (auto it = deepest.rbegin(); it != deepest.rend(); ++it)
        expected.push_back(
            fmt::format("{} {}", reference.TownConnected(it->X, it->Z), reference.TownAxisAlongX(it->X, it->Z)));

    const RailLines cold(outdoor);
    std::vector<std::string> got;
    std::thread worker([&] {
        const PlanPoint leaf = deepest.front();
        // Both results are dropped: the calls only make the leaf the first question, before the
        // root-first loop could prepare its ancestors.
        cold.TownBranchLine(leaf.X, leaf.Z);
        cold.TownAxisAlongX(leaf.X, leaf.Z);
        for (auto it = deepest.rbegin(); it != deepest.rend(); ++it)
            got.push_back(fmt::format("{} {}", cold.TownConnected(it->X, it->Z), cold.TownAxisAlongX(it->X, it->Z)));
    });
    // The join must come before the comparison, since the worker writes to got without a lock.
    worker.join();
    EXPECT_EQ(got, expected);
    // Axes alternate down the chain.
    for (std::size_t k = 1; k < deepest.size(); ++k)
        EXPECT_NE(cold.TownAxisAlongX(deepest[k].X, deepest[k].Z),
                  cold.TownAxisAlongX(deepest[k - 1].X, deepest[k - 1].Z));
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
