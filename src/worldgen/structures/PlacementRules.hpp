#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "worldgen/seams/IStructureClearance.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/RailCutout.hpp"
#include "worldgen/structures/ZoneParcelPlan.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
class OutdoorWorld;
}

namespace Kestrelmoor::WorldGen::Structures {

// The rules that relate buildings to what is generated around them: a building standing in water
// is dropped, one a rail line crosses gets its station hall, one under a rail or metro line is
// shortened or dropped; and the tests the tree question is made of. Immutable after construction;
// any thread.
class PlacementRules {
public:
    using ClearanceList = std::vector<std::shared_ptr<const Seams::IStructureClearance>>;
    // The station hall a rail line cuts through a host building, or null.
    using HostCutout = std::function<std::shared_ptr<const RailCutout>(const BuildingPlacement&)>;

    // The packed answer of the tree question: the low byte 1 when blocked, the upper 32 bits the
    // distance to the nearest footprint.
    static constexpr std::int64_t PackVerdict(bool blocked, std::int32_t nearest)
    {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(nearest)) << 32) |
                                         (blocked ? 1u : 0u));
    }

    // Without an outdoor world nothing is in water; null clearance sources are refused.
    PlacementRules(std::shared_ptr<const Outdoor::OutdoorWorld> outdoor, ClearanceList clearances);

    // The plan after the rules: the same object when nothing changed.
    std::shared_ptr<const ZoneParcelPlan> Apply(const std::shared_ptr<const ZoneParcelPlan>& plan,
                                                const HostCutout& hostCutoutOf) const;
    // The building after the rules (the same object when unchanged), or null to drop it.
    ZoneParcelPlan::PlacementPtr Constrain(const ZoneParcelPlan::PlacementPtr& p, const HostCutout& hostCutoutOf) const;
    bool FootprintTouchesWater(const BuildingPlacement& p) const;
    // A crown of the radius on column (x, z) would reach above what a clearance source allows.
    bool ClearanceBlocksTree(std::int64_t x, std::int64_t z, std::int32_t radius) const;

    // The footprint part of the tree question over some buildings: nearest becomes the smallest
    // footprint distance, and blocked is set when a building stands within radius + 4 of the
    // column or the column lies in front of its entrance.
    static void FootprintVerdict(std::span<const ZoneParcelPlan::PlacementPtr> placements, std::int64_t x,
                                 std::int64_t z, std::int32_t radius, bool& blocked, std::int64_t& nearest);
    // Chebyshev distance from the column to the footprint, 0 inside it.
    static std::int64_t FootprintChebyshev(const BuildingPlacement& p, std::int64_t x, std::int64_t z);
    // The column lies in the strip in front of the building's entrance.
    static bool OnApproach(const BuildingPlacement& p, std::int64_t x, std::int64_t z, std::int32_t radius);

    const ClearanceList& Clearances() const { return m_clearances; }

private:
    std::shared_ptr<const Outdoor::OutdoorWorld> m_outdoor;
    ClearanceList m_clearances;
};

} // namespace Kestrelmoor::WorldGen::Structures
