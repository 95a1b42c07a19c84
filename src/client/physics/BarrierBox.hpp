#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::Client::Physics {

// An invisible solid box for physics, in voxels, both ends inclusive.
struct BarrierBox {
    std::int64_t MinX = 0;
    std::int64_t MinY = 0;
    std::int64_t MinZ = 0;
    std::int64_t MaxX = 0;
    std::int64_t MaxY = 0;
    std::int64_t MaxZ = 0;

    bool Contains(std::int64_t x, std::int64_t y, std::int64_t z) const
    {
        return x >= MinX && x <= MaxX && y >= MinY && y <= MaxY && z >= MinZ && z <= MaxZ;
    }

    std::string ToString() const;
    friend bool operator==(const BarrierBox&, const BarrierBox&) = default;
};

} // namespace Kestrelmoor::Client::Physics
