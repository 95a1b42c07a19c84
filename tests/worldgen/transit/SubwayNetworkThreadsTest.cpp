/*
 * Two networks are built over one outdoor world, one queried by racing threads and the other
 * afterwards by the test's own thread, and their answers are compared as strings block by block.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ConcurrentAsk.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/transit/SubwayNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

// Eight threads racing over a fresh network's blocks (anchors, members and empty blocks) all get
// the geometry one thread computes alone, and the same lines.
TEST(SubwayNetworkThreadsTest, RacingThreadsSeeTheSameLoops)
{
    const auto outdoor = Outdoor::SharedOutdoorWorld(77);
    const SubwayNetworkGen alone(outdoor);
    const SubwayNetworkGen raced(outdoor);
    constexpr std::int64_t Side = 9;
    // SubwayGeom's own text shows its stations only as "SubwayStation[]", so each station is
    // appended here; otherwise differing stations would go unnoticed.
    const auto text = [](const SubwayGeomPtr& g) {
        std::string t = g ? g->ToString() : "none";
        if (g)
            for (const SubwayStation& s : *g->Stations)
                t += s.ToString();
        return t;
    };
    const auto answers = TestFixtures::AskFromRacingThreads<std::string>(Side * Side, 8, [&](std::size_t i) {
        // Casting before the subtraction keeps the coordinates signed: i = 0 gives block (-4, -4),
        // 40 gives (0, 0) and 80 gives (4, 4).
        const std::int64_t bx = static_cast<std::int64_t>(i) % Side - 4, bz = static_cast<std::int64_t>(i) / Side - 4;
        std::string t = text(raced.GeomFor(bx, bz));
        for (const Seams::TransitLinePtr& line : raced.LinesNear(bx * 8192, bz * 8192, 2256))
            t += line->Name + std::to_string(line->Waypoints->size());
        return t;
    });
    std::size_t loops = 0;
    for (std::size_t i = 0; i < Side * Side; ++i) {
        const std::int64_t bx = static_cast<std::int64_t>(i) % Side - 4, bz = static_cast<std::int64_t>(i) / Side - 4;
        // Must be put together in the same order as the threads' string.
        std::string expected = text(alone.GeomFor(bx, bz));
        for (const Seams::TransitLinePtr& line : alone.LinesNear(bx * 8192, bz * 8192, 2256))
            expected += line->Name + std::to_string(line->Waypoints->size());
        loops += alone.GeomFor(bx, bz) ? 1u : 0u;
        for (const auto& perThread : answers)
            EXPECT_EQ(perThread[i], expected) << bx << "," << bz;
    }
    // Without a loop in the grid, the comparison would cover no geometry at all.
    EXPECT_GE(loops, 1u);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
