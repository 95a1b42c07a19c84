/*
 * Answers street-plan queries with empty results whatever the coordinates, so callers need no
 * special case for the square grid. It holds no state of its own, which lets one instance serve
 * them all.
 */
#include "worldgen/tiers/SquareStreetPlan.hpp"

#include <vector>

namespace Kestrelmoor::WorldGen::Tiers {

std::shared_ptr<const Seams::OrganicOverlay> SquareStreetPlan::GetOverlay(std::int64_t, std::int64_t,
                                                                          std::int32_t) const
{
    return Seams::OrganicOverlay::Empty();
}

Seams::IStreetPlanProvider::LotList SquareStreetPlan::GetLots(std::int64_t, std::int64_t) const
{
    // Built on the first call and then shared, so callers get an empty list and not a null
    // pointer.
    static const LotList none = std::make_shared<const std::vector<Seams::OrganicLot>>();
    return none;
}

const std::shared_ptr<const SquareStreetPlan>& SquareStreetPlan::Shared()
{
    static const auto plan = std::make_shared<const SquareStreetPlan>();
    return plan;
}

} // namespace Kestrelmoor::WorldGen::Tiers
