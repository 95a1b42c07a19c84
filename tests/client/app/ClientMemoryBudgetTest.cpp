/*
 * Checks how a memory size in bytes becomes a view distance ceiling, including sizes outside the
 * rising range.
 */
#include "client/app/ClientMemoryBudget.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

TEST(ClientMemoryBudgetTest, ViewDistanceCeilingRisesFromFourToTwelveGiB)
{
    // Between 4 and 12 GiB the ceiling grows by 1.25 per GiB: 8 GiB gives 10 + 4 * 1.25 = 15.
    constexpr std::int64_t GiB = std::int64_t{1} << 30;
    // {bytes, ceiling}: halves round away from zero (6 GiB gives 12.5, 10 GiB 17.5).
    const std::vector<std::pair<std::int64_t, std::int32_t>> cases = {
        {-GiB, 10},     {0, 10},        {4 * GiB, 10},  {6 * GiB, 13},   {8 * GiB, 15},
        {10 * GiB, 18}, {12 * GiB, 20}, {64 * GiB, 20}, {INT64_MAX, 20},
    };
    for (const auto& [bytes, ceiling] : cases)
        EXPECT_EQ(ClientMemoryBudget::DeriveViewDistanceCeiling(bytes), ceiling) << bytes;
}

} // namespace
} // namespace Kestrelmoor::Client
