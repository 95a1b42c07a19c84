/*
 * Checks that an id maps to one of four sideways lane offsets and that the choice follows from a
 * seed derived from the id.
 */
#include "simulation/NpcKernel.hpp"

#include <cstdint>
#include <limits>
#include <map>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"

namespace Kestrelmoor::Simulation {
namespace {

TEST(NpcKernelTest, LaneOffsetsAreTheFourLanesAndNeverZero)
{
    std::map<std::int32_t, int> seen;
    for (std::int64_t id = -5000; id < 5000; ++id)
        ++seen[NpcKernel::LaneOffsetUnits(id)];
    // Counted before the loop, because seen[lane] inserts absent keys. An even split of the 10000
    // ids is 2500 per lane.
    ASSERT_EQ(seen.size(), 4u);
    for (const std::int32_t lane : {-384, -128, 128, 384})
        EXPECT_GT(seen[lane], 2000) << lane; // roughly even
    EXPECT_NE(NpcKernel::LaneOffsetUnits(std::numeric_limits<std::int64_t>::min()), 0);
}

TEST(NpcKernelTest, LaneFollowsTheLowBitsOfTheLaneDerivation)
{
    // The two low bits of the "lane" derivation pick the lane: 0 -> -384 ... 3 -> 384.
    for (std::int64_t id : {0ll, 1ll, 42ll, -7ll, 123456789012345ll}) {
        // Negative ids wrap modulo 2^64 in the cast: -7 becomes 2^64 - 7.
        const std::uint64_t h = Core::Determinism::SeedDerivation::Derive(static_cast<std::uint64_t>(id), "lane", 0);
        EXPECT_EQ(NpcKernel::LaneOffsetUnits(id), static_cast<std::int32_t>(h % 4) * 256 - 384) << id;
    }
}

} // namespace
} // namespace Kestrelmoor::Simulation
