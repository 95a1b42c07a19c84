#include "client/config/ClientMemoryBudget.hpp"

#include <algorithm>
#include <cmath>

#include "core/IntMath.hpp"

namespace Kestrelmoor::Client {

namespace {

// total × fraction (total >= 0, so the floor truncates), saturating at the largest value, then at
// least the share's floor.
std::int64_t Share(std::int64_t total, double fraction, std::int64_t floor)
{
    return std::max(Core::SaturatingFloor<std::int64_t>(static_cast<double>(total) * fraction), floor);
}

} // namespace

MemoryBudgetSplit ClientMemoryBudget::Derive(std::int64_t totalBytes)
{
    MemoryBudgetSplit split;
    split.TotalBytes = std::max<std::int64_t>(totalBytes, 0);
    split.CpuBytes = Share(split.TotalBytes, CpuShare, CpuFloorBytes);
    split.VramBytes = Share(split.TotalBytes, VramShare, VramFloorBytes);
    split.InteriorsBytes = Share(split.TotalBytes, InteriorsShare, InteriorsFloorBytes);
    split.GenResidentBytes = Share(split.TotalBytes, GenResidentShare, GenResidentFloorBytes);
    split.ViewDistanceCeiling = DeriveViewDistanceCeiling(split.TotalBytes);
    return split;
}

std::int32_t ClientMemoryBudget::DeriveViewDistanceCeiling(std::int64_t totalBytes)
{
    constexpr double GiB = 1024.0 * 1024.0 * 1024.0;
    const double t = std::clamp((static_cast<double>(totalBytes) - 4.0 * GiB) / (8.0 * GiB), 0.0, 1.0);
    // std::round rounds halves away from zero.
    const auto ceiling = static_cast<std::int32_t>(std::round(10.0 + 10.0 * t));
    return std::clamp(ceiling, 10, 20);
}

} // namespace Kestrelmoor::Client
