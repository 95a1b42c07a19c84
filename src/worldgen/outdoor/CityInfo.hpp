#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Outdoor {

// The city of one 8192-voxel city block: whether it exists, its centre in voxels and its seed.
struct CityInfo {
    std::int64_t BlockX = 0;
    std::int64_t BlockZ = 0;
    bool Exists = false;
    std::int64_t CenterX = 0;
    std::int64_t CenterZ = 0;
    std::uint64_t Seed = 0;

    std::string ToString() const;

    friend bool operator==(const CityInfo&, const CityInfo&) = default;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
