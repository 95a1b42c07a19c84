/*
 * Fits a parcel plan to the water and the lines around it, and supplies the tests for whether a
 * tree may stand on a column. Apply passes each building through Constrain, which tests water,
 * then a station hall, then headroom, and returns the same pointer, a rebuilt copy or null. Plans
 * and buildings are shared and const, so changes go into new objects. FootprintVerdict and
 * ClearanceBlocksTree answer separate parts of the tree question, which the caller has to combine.
 */
#include "worldgen/structures/PlacementRules.hpp"

#include <algorithm>
#include <limits>

#include "core/Errors.hpp"
#include "worldgen/outdoor/ColumnSample.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace PlacementRulesDetail {

// The same building with a station hall cut through it, or with fewer storeys and no hall.
ZoneParcelPlan::PlacementPtr Rebuilt(const BuildingPlacement& p, std::uint8_t storeys,
                                     std::shared_ptr<const RailCutout> cutout)
{
    return std::make_shared<const BuildingPlacement>(
        p.Seed, p.Archetype, p.Style, storeys, p.Ruined, p.TileX, p.TileZ, p.TileW, p.TileD, p.OriginX, p.OriginZ,
        p.ModulesX, p.ModulesZ, p.StoreyHeight, p.GroundY, p.EntranceSide, p.FacadeMaterial, p.AccentMaterial,
        p.RoofMaterial, p.FacesStreet, p.SignPool, p.FoundationDepth, p.LowSides, std::move(cutout));
}

// One axis of the footprint distance: 0 inside [origin, origin + size).
std::int64_t AxisGap(std::int64_t v, std::int64_t origin, std::int64_t size)
{
    // The columns on either side of the range both count as 1: with origin 10 and size 5, v 9 and
    // v 15 give 1 while v 14 gives 0.
    if (v < origin)
        return origin - v;
    if (v < origin + size)
        return 0;
    return v - origin - size + 1;
}

} // namespace PlacementRulesDetail

using namespace PlacementRulesDetail;

PlacementRules::PlacementRules(std::shared_ptr<const Outdoor::OutdoorWorld> outdoor, ClearanceList clearances)
    : m_outdoor(std::move(outdoor)),
      m_clearances(std::move(clearances))
{
    for (const auto& source : m_clearances)
        if (!source)
            throw Core::ArgumentNullError("clearances");
}

std::shared_ptr<const ZoneParcelPlan> PlacementRules::Apply(const std::shared_ptr<const ZoneParcelPlan>& plan,
                                                            const HostCutout& hostCutoutOf) const
{
    // With neither an outdoor world nor a clearance source the plan passes as it is, and
    // hostCutoutOf is not asked.
    if (plan->Placements.empty() || (!m_outdoor && m_clearances.empty()))
        return plan;
    std::vector<ZoneParcelPlan::PlacementPtr> kept;
    bool changed = false;
    for (std::size_t i = 0; i < plan->Placements.size(); ++i) {
        const ZoneParcelPlan::PlacementPtr& p = plan->Placements[i];
        ZoneParcelPlan::PlacementPtr r = Constrain(p, hostCutoutOf);
        // Pointer identity signals a change, and null counts as one. kept stays empty until then:
        // if the building at index 2 is the first to change, 0 and 1 are copied here and the loop
        // appends the rest.
        if (!changed && r != p) {
            changed = true;
            kept.assign(plan->Placements.begin(), plan->Placements.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (changed && r)
            kept.push_back(std::move(r));
    }
    if (!changed)
        return plan;
    return std::make_shared<const ZoneParcelPlan>(plan->Tiles, std::move(kept), plan->ZoneX, plan->ZoneZ,
                                                  plan->AccentMaterial, plan->Zone);
}

ZoneParcelPlan::PlacementPtr PlacementRules::Constrain(const ZoneParcelPlan::PlacementPtr& p,
                                                       const HostCutout& hostCutoutOf) const
{
    if (m_outdoor && FootprintTouchesWater(*p))
        return nullptr;
    // A building that gets a hall keeps all its storeys and returns before the headroom test
    // below, which could shorten it.
    if (hostCutoutOf && p->TileW >= 3 && p->TileD >= 3 && !p->Ruined)
        if (std::shared_ptr<const RailCutout> cutout = hostCutoutOf(*p))
            return Rebuilt(*p, p->Storeys, std::move(cutout));
    if (m_clearances.empty())
        return p;
    const VoxelBox b = p->StampBounds();
    std::int32_t top = Seams::IStructureClearance::Unconstrained;
    // Passes the last column inside the box, hence the minus 1, and keeps the lowest limit of all
    // sources.
    for (const auto& source : m_clearances)
        top = std::min(top, source->MaxStructureTop(b.MinX, b.MinZ, b.MaxX - 1, b.MaxZ - 1));
    if (top == Seams::IStructureClearance::Unconstrained || top >= b.MaxY + 15)
        return p;
    std::int32_t s = p->Storeys;
    // Takes off storeys until the height plus a margin of 19 fits. With GroundY 60, StoreyHeight 5
    // and a top of 100, five storeys need 104 and four need 99, so four remain.
    while (s > 0 && static_cast<std::int64_t>(p->GroundY) + static_cast<std::int64_t>(s) * p->StoreyHeight + 19 > top)
        --s;
    if (s == 0)
        return nullptr;
    // A building that already has a cutout is rebuilt without it, even when all its storeys fit.
    if (s == p->Storeys && !p->Cutout)
        return p;
    return Rebuilt(*p, static_cast<std::uint8_t>(s), nullptr);
}

bool PlacementRules::FootprintTouchesWater(const BuildingPlacement& p) const
{
    if (!m_outdoor)
        return false;
    const std::int64_t lastX = p.OriginX + p.Width - 1, lastZ = p.OriginZ + p.Depth - 1;
    // Samples every fourth column and, through the min, the last one too: a width of 10 gives
    // offsets 0, 4, 8 and 9.
    for (std::int64_t x = p.OriginX;; x = std::min(x + 4, lastX)) {
        for (std::int64_t z = p.OriginZ;; z = std::min(z + 4, lastZ)) {
            const Outdoor::ColumnSample s = m_outdoor->SampleColumn(x, z);
            if ((s.WaterY != Outdoor::ColumnSample::NoWater && s.Ground < s.WaterY) || s.Ground <= 0)
                return true;
            if (z >= lastZ)
                break;
        }
        if (x >= lastX)
            break;
    }
    return false;
}

bool PlacementRules::ClearanceBlocksTree(std::int64_t x, std::int64_t z, std::int32_t radius) const
{
    if (m_clearances.empty())
        return false;
    // A radius below 4 needs 8 voxels above the ground, a larger one 46. Without an outdoor world
    // the ground counts as 0.
    const std::int64_t need = (m_outdoor ? m_outdoor->SampleColumn(x, z).Ground : 0) + (radius < 4 ? 8 : 46);
    for (const auto& source : m_clearances)
        if (source->MaxStructureTop(x - radius, z - radius, x + radius, z + radius) < need)
            return true;
    return false;
}

void PlacementRules::FootprintVerdict(std::span<const ZoneParcelPlan::PlacementPtr> placements, std::int64_t x,
                                      std::int64_t z, std::int32_t radius, bool& blocked, std::int64_t& nearest)
{
    // Only lowers nearest and only sets blocked, so the caller must initialise both and can run
    // several lists through in turn. There is no early exit, since a later building may be nearer.
    for (const auto& p : placements) {
        const std::int64_t d = FootprintChebyshev(*p, x, z);
        nearest = std::min(nearest, d);
        if (d <= static_cast<std::int64_t>(radius) + 4 || OnApproach(*p, x, z, radius))
            blocked = true;
    }
}

std::int64_t PlacementRules::FootprintChebyshev(const BuildingPlacement& p, std::int64_t x, std::int64_t z)
{
    return std::max(AxisGap(x, p.OriginX, p.Width), AxisGap(z, p.OriginZ, p.Depth));
}

bool PlacementRules::OnApproach(const BuildingPlacement& p, std::int64_t x, std::int64_t z, std::int32_t radius)
{
    const GridPoint door = p.EntranceDoorLocal();
    const std::int64_t ex = p.OriginX + door.X, ez = p.OriginZ + door.Z;
    // For radius 2 the strip reaches 42 voxels out from the door and, along the wall, from 8 below
    // the door's coordinate to 12 above it.
    const std::int64_t lateral = radius + 6, reach = radius + 40;
    const auto across = [lateral](std::int64_t v, std::int64_t at) {
        return at - lateral <= v && v <= at + lateral + 4;
    };
    switch (p.EntranceSide) {
    case Wfc::Direction::North: return ez - reach <= z && z <= ez && across(x, ex);
    case Wfc::Direction::East: return ex <= x && x <= ex + reach && across(z, ez);
    case Wfc::Direction::South: return ez <= z && z <= ez + reach && across(x, ex);
    case Wfc::Direction::West: return ex - reach <= x && x <= ex && across(z, ez);
    }
    return false;
}

} // namespace Kestrelmoor::WorldGen::Structures
