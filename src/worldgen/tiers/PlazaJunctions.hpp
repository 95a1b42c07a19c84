#pragma once

#include <cstdint>

#include "worldgen/tiers/ZoneCellInfo.hpp"

namespace Kestrelmoor::WorldGen::Tiers {

// About one junction in seven opens into a plaza, chosen by the cell's seed; the spawn cell never.
class PlazaJunctions {
public:
    static constexpr std::uint64_t PlazaSalt = 0xC40002;

    static bool IsPlaza(const ZoneCellInfo& zone, std::int64_t zx, std::int64_t zz);
};

} // namespace Kestrelmoor::WorldGen::Tiers
