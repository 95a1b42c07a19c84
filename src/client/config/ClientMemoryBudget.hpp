#pragma once

#include <cstdint>

namespace Kestrelmoor::Client {

// How a master memory budget is shared out.
struct MemoryBudgetSplit {
    std::int64_t TotalBytes = 0;
    std::int64_t CpuBytes = 0;
    std::int64_t VramBytes = 0;
    std::int64_t InteriorsBytes = 0;
    std::int64_t GenResidentBytes = 0;
    std::int32_t ViewDistanceCeiling = 0;

    friend bool operator==(const MemoryBudgetSplit&, const MemoryBudgetSplit&) = default;
};

// Rules that tie the master memory budget to what the client may keep.
class ClientMemoryBudget {
public:
    // The shares of the master budget, each raised to its floor (the floors hold even when they
    // add up to more than the budget).
    static constexpr double CpuShare = 0.28;
    static constexpr double VramShare = 0.16;
    static constexpr double InteriorsShare = 0.12;
    static constexpr double GenResidentShare = 0.05;
    static constexpr std::int64_t CpuFloorBytes = 768ll << 20;
    static constexpr std::int64_t VramFloorBytes = 512ll << 20;
    static constexpr std::int64_t InteriorsFloorBytes = 512ll << 20;
    static constexpr std::int64_t GenResidentFloorBytes = 192ll << 20;

    // The split of a master budget; a negative total counts as 0.
    static MemoryBudgetSplit Derive(std::int64_t totalBytes);

    // The largest view distance (chunks, 10..20) a master budget of this many bytes allows:
    // 4 GiB and less give 10, 12 GiB and more give 20, linear between.
    static std::int32_t DeriveViewDistanceCeiling(std::int64_t totalBytes);
};

} // namespace Kestrelmoor::Client
