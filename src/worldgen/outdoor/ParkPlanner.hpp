#pragma once

#include <cstdint>
#include <memory>

#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/outdoor/ParkPlan.hpp"
#include "worldgen/outdoor/SingleEntryMemo.hpp"
#include "worldgen/seams/ConcurrentTable.hpp"
#include "worldgen/seams/OrganicOverlay.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// Lays out park zone cells (ParkPlan) from the world seed and the neighbouring cells, and keeps
// every plan it built. Any zone cell may be asked, also one that is not a park. Two planners over
// the same world build identical plans. Callable from any thread.
class ParkPlanner {
public:
    static constexpr std::uint64_t PlanSalt = 0xCA0001;

    explicit ParkPlanner(std::shared_ptr<const OutdoorWorld> world);

    ParkPlanner(const ParkPlanner&) = delete;
    ParkPlanner& operator=(const ParkPlanner&) = delete;

    // The plan of the zone cell; the reference lives as long as the planner.
    const ParkPlan& PlanFor(std::int64_t zx, std::int64_t zz) const;
    // A new plan, not remembered.
    ParkPlan Build(std::int64_t zx, std::int64_t zz) const;

    // No street of the overlay within the 7 x 7 knot of columns 3 apart around local (x, z).
    static bool KnotClearOfStreets(const Seams::OrganicOverlay& overlay, std::int64_t zx, std::int64_t zz,
                                   std::int32_t x, std::int32_t z);
    // Whether a pond of the radius fits around world column (x, z): dry, off the river, above
    // sea level, off organic streets and level within 2 voxels; level is then its water level.
    bool PondViable(std::int64_t x, std::int64_t z, std::int32_t radius, bool organic,
                    const Seams::OrganicOverlay& overlay, std::int32_t& level) const;

    const OutdoorWorld& World() const { return *m_world; }

private:
    // The last plan asked for; plans live as long as the planner, so the record holds its address.
    struct PlanMemo {
        std::int64_t X;
        std::int64_t Z;
        std::int64_t Plan;
    };

    std::uint64_t H(std::uint64_t salt, std::int64_t a, std::int64_t b) const;

    std::shared_ptr<const OutdoorWorld> m_world;
    // Grow-only, one plan per zone cell asked (see ConcurrentTable).
    Seams::ConcurrentTable<ParkPlan> m_plans;
    SingleEntryMemo<PlanMemo> m_last;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
