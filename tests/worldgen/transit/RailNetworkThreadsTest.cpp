/*
 * Checks that a rail network gives the same results when eight threads question it at once as when
 * a single thread does. AskRace turns a plain number into one question about a block or a town
 * cell, so the single run and the racing run walk the same list. Each answer carries a text, to
 * compare two networks, and an address, to compare threads on one network.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fixtures/ConcurrentAsk.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

constexpr std::uint64_t RaceSeed = 77;
constexpr std::int64_t RaceMin = -4; // blocks -4 ... 3, town cells -8 ... 7
constexpr std::int64_t RaceBlocks = 8;

// What one question hands out: the object it got (null for none) and what that object says.
struct RaceAnswer {
    // Only compared, never followed, so the answer owns nothing. Text alone could not tell one
    // shared object from two equal copies.
    const void* Object = nullptr;
    std::string Text;

    friend bool operator==(const RaceAnswer&, const RaceAnswer&) = default;
};

std::string GeomText(const RouteGeomPtr& g)
{
    if (!g)
        return "none";
    std::string text = g->ToString();
    for (const RouteLeg& l : *g->Legs)
        text += l.ToString();
    return text;
}

// Per block: both edges, the legs of the zone cell at its centre, its stations and its hub level;
// per town cell: the branch and the halt.
std::size_t RaceQuestions()
{
    // 8 * 8 * 4 = 256 block questions come first, then 16 * 16 = 256 town cells, since there are
    // two cells to a block along each axis. AskRace relies on the same split.
    return static_cast<std::size_t>(RaceBlocks * RaceBlocks * 4 + 4 * RaceBlocks * RaceBlocks);
}

RaceAnswer AskRace(const RailNetworkGen& net, std::size_t k)
{
    const auto n = static_cast<std::size_t>(RaceBlocks);
    if (k < 4 * n * n) {
        // For example k = 37 is question 1 of block 9, so bx = bz = -4 + 1 = -3.
        const std::size_t block = k / 4;
        const std::int64_t bx = RaceMin + static_cast<std::int64_t>(block % n);
        const std::int64_t bz = RaceMin + static_cast<std::int64_t>(block / n);
        switch (k % 4) {
        case 0:
        case 1: {
            const RouteGeomPtr g = net.EdgeGeomFor(bx, bz, k % 4 == 0);
            const auto arc = g ? net.ArcFor(*g) : std::nullopt;
            return {g ? g->Legs.get() : nullptr, GeomText(g) + (arc ? arc->ToString() : "")};
        }
        case 2: {
            const auto legs = net.LegsCrossingZone(bx * 32 + 16, bz * 32 + 16);
            std::string text;
            for (const RouteLeg& l : *legs)
                text += l.ToString();
            return {legs.get(), text};
        }
        default: {
            // The hub level is asked only where a city exists and counts as 0 elsewhere. This
            // answer is compared by its text alone, hence the null object.
            std::string text =
                fmt::format("hub {} ", net.Outdoor().Cities().GetCity(bx, bz).Exists ? net.HubLevelFor(bx, bz) : 0);
            for (const auto& s : net.StationsNear(bx * 8192 + 4096, bz * 8192 + 4096, 4096))
                text += s.ToString();
            return {nullptr, text};
        }
        }
    }
    const std::size_t cell = k - 4 * n * n;
    // For example k = 273 gives cell 17, column 1 of row 1, which is town cell (-7, -7).
    const auto& town = net.Outdoor().Cities().GetTown(2 * RaceMin + static_cast<std::int64_t>(cell % (2 * n)),
                                                      2 * RaceMin + static_cast<std::int64_t>(cell / (2 * n)));
    if (!town.Exists)
        return {};
    const RouteGeomPtr g = net.TownBranchGeomFor(town.CellX, town.CellZ);
    const auto halt = net.BuildTownStation(town.CellX, town.CellZ);
    return {g ? g->Legs.get() : nullptr, GeomText(g) + (halt ? halt->ToString() : "none")};
}

TEST(RailNetworkThreadsTest, RacingThreadsGetTheVeryObjectsAndContentsOfOneThread)
{
    const auto world = Outdoor::SharedOutdoorWorld(RaceSeed);
    const RailNetworkGen single(world);
    std::vector<std::string> expected(RaceQuestions());
    for (std::size_t k = 0; k < expected.size(); ++k)
        expected[k] = AskRace(single, k).Text;

    // A second network that has not been asked anything yet, so the threads race to make the
    // objects instead of reading finished ones.
    const RailNetworkGen shared(world);
    const auto answers = TestFixtures::AskFromRacingThreads<RaceAnswer>(
        RaceQuestions(), 8, [&](std::size_t k) { return AskRace(shared, k); });
    ASSERT_EQ(answers.size(), 8u);
    std::size_t objects = 0;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(answers[0][k].Text, expected[k]) << "question " << k;
        objects += answers[0][k].Object ? 1u : 0u;
        for (const auto& perThread : answers)
            EXPECT_EQ(perThread[k].Object, answers[0][k].Object) << "question " << k << ": one object for all";
    }
    // Null addresses compare equal as well, so enough real objects must have turned up for the
    // comparison above to mean something.
    EXPECT_GT(objects, 8u);
    // Afterwards the memo hands out the same objects again.
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(AskRace(shared, k), answers[0][k]);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
