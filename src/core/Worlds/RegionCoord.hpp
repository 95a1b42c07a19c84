#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Core::Worlds {

// A region of 16 x 4 x 16 chunks (512 x 128 x 512 voxels): one region pack file of the
// generation cache.
struct RegionCoord {
    std::int32_t Rx = 0;
    std::int32_t Ry = 0;
    std::int32_t Rz = 0;

    static constexpr std::int32_t ChunksX = 16;
    static constexpr std::int32_t ChunksY = 4;
    static constexpr std::int32_t ChunksZ = 16;

    // Floor division of the chunk indices by 16, 4 and 16.
    static constexpr RegionCoord Of(const ChunkCoord& chunk) { return {chunk.X >> 4, chunk.Y >> 2, chunk.Z >> 4}; }

    std::string ToString() const;

    friend constexpr bool operator==(const RegionCoord&, const RegionCoord&) = default;
    friend constexpr auto operator<=>(const RegionCoord&, const RegionCoord&) = default;
};

} // namespace Kestrelmoor::Core::Worlds

template <>
struct std::hash<Kestrelmoor::Core::Worlds::RegionCoord> {
    std::size_t operator()(const Kestrelmoor::Core::Worlds::RegionCoord& r) const noexcept
    {
        return std::hash<Kestrelmoor::Core::Worlds::ChunkCoord>{}({r.Rx, r.Ry, r.Rz});
    }
};
