#pragma once

#include <cstdint>
#include <memory>

#include "worldgen/seams/IStreetPlanProvider.hpp"

namespace Kestrelmoor::WorldGen::Tiers {

// The street plan of the plain square grid: its streets come from the zone cells' road masks
// (RoadGeometry), so it has no overlay and no lots.
class SquareStreetPlan final : public Seams::IStreetPlanProvider {
public:
    std::shared_ptr<const Seams::OrganicOverlay> GetOverlay(std::int64_t x0, std::int64_t z0,
                                                            std::int32_t size) const override;
    LotList GetLots(std::int64_t zx, std::int64_t zz) const override;

    // The one instance every stage shares.
    static const std::shared_ptr<const SquareStreetPlan>& Shared();
};

} // namespace Kestrelmoor::WorldGen::Tiers
