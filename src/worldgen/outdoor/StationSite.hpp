#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Outdoor {

// The rail station of a connected city: its packed id, its city block, the hub direction 0-7 and
// the zone cell it stands on.
struct StationSite {
    std::int32_t Id = 0;
    std::int64_t BlockX = 0;
    std::int64_t BlockZ = 0;
    std::int32_t Dir = 0;
    std::int64_t ZoneX = 0;
    std::int64_t ZoneZ = 0;

    std::string ToString() const;

    friend bool operator==(const StationSite&, const StationSite&) = default;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
