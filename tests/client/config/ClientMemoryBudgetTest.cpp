#include "client/config/ClientMemoryBudget.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

TEST(ClientMemoryBudgetTest, ViewDistanceCeilingRisesFromFourToTwelveGiB)
{
    constexpr std::int64_t GiB = std::int64_t{1} << 30;
    // {bytes, ceiling}: halves round away from zero (6 GiB gives 12.5, 10 GiB 17.5).
    const std::vector<std::pair<std::int64_t, std::int32_t>> cases = {
        {-GiB, 10},     {0, 10},        {4 * GiB, 10},  {6 * GiB, 13},   {8 * GiB, 15},
        {10 * GiB, 18}, {12 * GiB, 20}, {64 * GiB, 20}, {INT64_MAX, 20},
    };
    for (const auto& [bytes, ceiling] : cases)
        EXPECT_EQ(ClientMemoryBudget::DeriveViewDistanceCeiling(bytes), ceiling) << bytes;
}

TEST(ClientMemoryBudgetTest, DeriveSharesTheMasterBudgetAboveTheFloors)
{
    constexpr std::int64_t MiB = std::int64_t{1} << 20;
    constexpr std::int64_t GiB = std::int64_t{1} << 30;
    // Nothing (or less than nothing) gives the floors.
    const MemoryBudgetSplit floors{0, 768 * MiB, 512 * MiB, 512 * MiB, 192 * MiB, 10};
    EXPECT_EQ(ClientMemoryBudget::Derive(0), floors);
    EXPECT_EQ(ClientMemoryBudget::Derive(-GiB), floors);
    // 16 GiB: 4.48, 2.56, 1.92 and 0.8 GiB, truncated to whole bytes.
    const MemoryBudgetSplit sixteen = ClientMemoryBudget::Derive(16 * GiB);
    EXPECT_EQ(sixteen, (MemoryBudgetSplit{16 * GiB, 4810363371, 2748779069, 2061584302, 858993459, 20}));
    // Past the floors only for some shares: 3 GiB gives 0.84 GiB of CPU but the video floor.
    const MemoryBudgetSplit three = ClientMemoryBudget::Derive(3 * GiB);
    EXPECT_EQ(three.CpuBytes, 901943132);
    EXPECT_EQ(three.VramBytes, 512 * MiB);
    // The largest budget saturates instead of overflowing.
    EXPECT_GT(ClientMemoryBudget::Derive(INT64_MAX).VramBytes, INT64_MAX / 8);
}

} // namespace
} // namespace Kestrelmoor::Client
