#pragma once

#include <cstdint>

#include "worldgen/tiers/ZoneCellInfo.hpp"

namespace Kestrelmoor::WorldGen::Tiers {

// Where generators that only need zone cells ask for them; callable from any thread.
class IZoneQuery {
public:
    virtual ~IZoneQuery() = default;
    virtual ZoneCellInfo GetZone(std::int64_t zx, std::int64_t zz) const = 0;
};

} // namespace Kestrelmoor::WorldGen::Tiers
