#pragma once

#include <algorithm>
#include <cstdint>

namespace Kestrelmoor::WorldGen::Transit {

// The 8192-voxel city blocks, along one axis, that a loop network asks when looking reach voxels
// around v: floor((v - reach) / 8192) ... floor((v + reach) / 8192), never more than limit blocks
// from v's own. The reach is the caller's radius plus the network's margin, so it is wide.
struct NearBlocks {
    std::int64_t First = 0;
    std::int64_t Last = 0;

    static NearBlocks Around(std::int64_t v, __int128 reach, std::int64_t limit)
    {
        constexpr int blockShift = 13;
        const std::int64_t home = v >> blockShift;
        const __int128 lo = std::max<__int128>((static_cast<__int128>(v) - reach) >> blockShift, home - limit);
        const __int128 hi = std::min<__int128>((static_cast<__int128>(v) + reach) >> blockShift, home + limit);
        return {static_cast<std::int64_t>(lo), static_cast<std::int64_t>(hi)};
    }
};

} // namespace Kestrelmoor::WorldGen::Transit
