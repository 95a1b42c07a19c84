#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace Kestrelmoor::WorldGen::Transit {

// One station of a metro loop: its point on the tube's centre line, the axis its platforms run
// along and the side away from the loop's inside, where the hall, shaft and kiosk stand.
struct SubwayStation {
    std::int64_t AnchorX = 0;
    std::int64_t AnchorZ = 0;
    // Platforms along X (north and south stations) or along Z (east and west).
    bool AlongX = false;
    // -1 for the north and west stations, +1 for the south and east ones.
    std::int32_t OutSign = 1;
    // The street level at the kiosk, at least 1.
    std::int32_t StreetY = 1;

    // The column a voxels along the platform and b voxels outwards from the anchor.
    std::pair<std::int64_t, std::int64_t> Column(std::int64_t a, std::int64_t b) const
    {
        return AlongX ? std::pair{AnchorX + a, AnchorZ + b * OutSign} : std::pair{AnchorX + b * OutSign, AnchorZ + a};
    }

    std::string ToString() const;

    friend bool operator==(const SubwayStation&, const SubwayStation&) = default;
};

} // namespace Kestrelmoor::WorldGen::Transit
