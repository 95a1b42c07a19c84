#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "worldgen/seams/OrganicLot.hpp"
#include "worldgen/structures/ZoneParcelPlan.hpp"
#include "worldgen/tiers/CityTheme.hpp"
#include "worldgen/tiers/IZoneQuery.hpp"
#include "worldgen/tiers/ZoneCellInfo.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// The plan of a zone cell with organic streets: the street planner has cut its building lots, so
// every tile stays a yard and each lot holds one building of the cell's base archetype, centred in
// the lot. Pure; callable from any thread.
class OrganicCellPlan {
public:
    static std::shared_ptr<const ZoneParcelPlan> Plan(std::int64_t zx, std::int64_t zz, const Tiers::ZoneCellInfo& zone,
                                                      const Tiers::CityTheme& theme, const Tiers::IZoneQuery& zones,
                                                      std::span<const Seams::OrganicLot> lots, std::uint64_t worldSeed);
    // A cell whose mega site is a mall or works block wider or deeper than two tiles keeps the
    // parcel plan, so the big building comes out the same from every planner.
    static bool IsMegaOrganicCell(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz,
                                  const Tiers::ZoneCellInfo& zone);
};

} // namespace Kestrelmoor::WorldGen::Structures
