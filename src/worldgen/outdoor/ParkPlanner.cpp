/*
 * Lays out park cells from the world and the cell's coordinates. PlanFor looks in the last-asked
 * memo, then in the shared table, and runs Build when neither has the plan. Build derives one plan
 * seed, settles the edges from the four neighbours, then tries a feature in each quadrant, a pond
 * and two tree species. In organic cells, features and ponds must also pass a street test against
 * an overlay.
 */
#include "worldgen/outdoor/ParkPlanner.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

using Core::Determinism::SeedDerivation;
using Tiers::ZoneKind;
namespace Ids = Core::Voxels::MaterialIds;

namespace {

struct Species {
    std::uint16_t Trunk;
    std::uint16_t Leaves;
};

// Build picks by a draw modulo 5, so the order and length of this table decide which trees a seed
// grows.
constexpr std::array<Species, 5> SpeciesTable{{
    {Ids::TreeTrunk, Ids::TreeLeaves},
    {Ids::TrunkBirch, Ids::TreeLeaves},
    {Ids::TreeTrunk, Ids::LeavesDark},
    {Ids::TreeTrunk, Ids::LeavesAutumn},
    {Ids::TrunkBirch, Ids::LeavesBlossom},
}};

// The neighbours north, east, south, west: side bit k for the k-th.
constexpr std::array<std::array<std::int64_t, 2>, 4> Neighbours{{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}};

// A feature's knot must be clear of streets this far around it.
constexpr std::int32_t KnotReach = 9;

// Relies on the order of ZoneKind: whatever is declared from SuburbanResidential to TransportHub
// counts as built-up.
constexpr bool IsBuiltUp(ZoneKind kind)
{
    return kind >= ZoneKind::SuburbanResidential && kind <= ZoneKind::TransportHub;
}

} // namespace

ParkPlanner::ParkPlanner(std::shared_ptr<const OutdoorWorld> world) : m_world(std::move(world))
{
    if (!m_world)
        throw Core::ArgumentNullError("world");
}

// Mixes in salt, a and b one after the other, so swapped coordinates enter at different steps;
// negative ones wrap to unsigned.
std::uint64_t ParkPlanner::H(std::uint64_t salt, std::int64_t a, std::int64_t b) const
{
    return SeedDerivation::Mix(
        SeedDerivation::Mix(SeedDerivation::Mix(m_world->Seed(), salt), static_cast<std::uint64_t>(a)),
        static_cast<std::uint64_t>(b));
}

const ParkPlan& ParkPlanner::PlanFor(std::int64_t zx, std::int64_t zz) const
{
    // The memo carries the plan's address as an integer, which is usable only as long as the table
    // neither moves nor drops a plan.
    const PlanMemo memo = m_last.Get([&](const PlanMemo& m) { return m.X == zx && m.Z == zz; },
                                     [&] {
                                         const ParkPlan& plan = m_plans.GetOrAdd(zx, zz, [&] { return Build(zx, zz); });
                                         return PlanMemo{zx, zz, reinterpret_cast<std::int64_t>(&plan)};
                                     });
    return *reinterpret_cast<const ParkPlan*>(memo.Plan);
}

ParkPlan ParkPlanner::Build(std::int64_t zx, std::int64_t zz) const
{
    ParkPlan plan;
    // Each draw mixes this seed with its own number: 17 to 20 for the quadrants, 91 for the pond,
    // 133 for the trees and, in ModuleClass, 211 upward. A new draw needs an unused number to stay
    // independent.
    plan.Seed = H(PlanSalt, zx, zz);
    const Tiers::ZoneCellInfo zone = m_world->GetZone(zx, zz);
    const bool organic = m_world->IsOrganicCell(zx, zz);
    plan.RoadEdges = organic ? 0 : zone.RoadEdges;

    std::uint8_t parkEdges = 0;
    for (std::size_t k = 0; k < Neighbours.size(); ++k) {
        const auto bit = static_cast<std::uint8_t>(1u << k);
        const ZoneKind kind = m_world->GetZone(zx + Neighbours[k][0], zz + Neighbours[k][1]).Kind;
        if (kind == ZoneKind::Park && (plan.RoadEdges & bit) == 0)
            parkEdges |= bit;
        if (IsBuiltUp(kind))
            plan.FencedEdges |= bit;
    }
    // Paths lead to park neighbours not cut off by a road. With neither roads nor such neighbours
    // all four sides get one (15); with roads but no such neighbour, none does.
    plan.PathEdges = plan.RoadEdges == 0 && parkEdges == 0 ? 15 : parkEdges;

    // The tests below read the street overlay of the cell at a few hundred columns only, so each
    // asks for the square it reads rather than the whole cell: the planner's overlays agree
    // column for column whatever square they are taken over, and every column read lies inside
    // the cell.
    const auto overlayAround = [&](std::int64_t x, std::int64_t z, std::int32_t reach) {
        return organic ? m_world->GetOverlay(x - reach, z - reach, 2 * reach + 1) : Seams::OrganicOverlay::Empty();
    };

    std::int32_t pondQuadrant = -1;
    bool bandstand = false;
    for (std::int32_t q = 0; q < 4; ++q) {
        const std::uint64_t m = SeedDerivation::Mix(plan.Seed, static_cast<std::uint64_t>(q + 17));
        // Four draws in ten leave the quadrant without a feature, and the first of these is kept
        // for the pond. A quadrant refused for its streets is not.
        if (m % 1000 >= 600) {
            if (pondQuadrant < 0)
                pondQuadrant = q;
            continue;
        }
        // Bit 0 of q picks the high x half, bit 1 the high z half. Positions fall in 24 to 68 or
        // 186 to 230, so a knot reaching 9 columns stays within 15 to 239.
        const auto x = static_cast<std::int32_t>((m >> 8) % 45) + 24 + ((q & 1) != 0 ? 162 : 0);
        const auto z = static_cast<std::int32_t>((m >> 20) % 45) + 24 + ((q & 2) != 0 ? 162 : 0);
        if (organic && !KnotClearOfStreets(*overlayAround(zx * 256 + x, zz * 256 + z, KnotReach), zx, zz, x, z))
            continue;
        ParkFeatureKind kind;
        // Comes after the street test, so a refused spot does not use up the plan's one bandstand.
        if (!bandstand && m % 3 == 0) {
            kind = ParkFeatureKind::Bandstand;
            bandstand = true;
        } else {
            constexpr std::array<ParkFeatureKind, 4> kinds{ParkFeatureKind::Fountain, ParkFeatureKind::Playground,
                                                           ParkFeatureKind::Statue, ParkFeatureKind::Benches};
            kind = kinds[(m >> 32) & 3];
        }
        plan.Features.push_back({x, z, kind});
    }
    if (pondQuadrant < 0)
        pondQuadrant = 3;

    const std::uint64_t pond = SeedDerivation::Mix(plan.Seed, 91);
    if (pond % 1000 < 300) {
        // Centres lie at 44 to 56 or 206 to 218 and radii at 12 to 20, so the pond stays within 24
        // to 238. These fields keep their values even when HasPond ends up false.
        plan.PondX = static_cast<std::int32_t>((pond >> 8) % 13) + 44 + ((pondQuadrant & 1) != 0 ? 162 : 0);
        plan.PondZ = static_cast<std::int32_t>((pond >> 16) % 13) + 44 + ((pondQuadrant & 2) != 0 ? 162 : 0);
        plan.PondRadius = static_cast<std::int32_t>((pond >> 24) % 9) + 12;
        const std::int64_t x = zx * 256 + plan.PondX, z = zz * 256 + plan.PondZ;
        plan.HasPond =
            PondViable(x, z, plan.PondRadius, organic, *overlayAround(x, z, plan.PondRadius), plan.PondLevel);
    }

    const std::uint64_t v = SeedDerivation::Mix(plan.Seed, 133);
    const Species& a = SpeciesTable[v % 5];
    const Species& b = SpeciesTable[(v >> 16) % 5];
    plan.TrunkA = a.Trunk;
    plan.LeavesA = a.Leaves;
    plan.TrunkB = b.Trunk;
    plan.LeavesB = b.Leaves;
    return plan;
}

bool ParkPlanner::KnotClearOfStreets(const Seams::OrganicOverlay& overlay, std::int64_t zx, std::int64_t zz,
                                     std::int32_t x, std::int32_t z)
{
    for (std::int32_t dz = -KnotReach; dz <= KnotReach; dz += 3)
        for (std::int32_t dx = -KnotReach; dx <= KnotReach; dx += 3)
            if (overlay.SampleAt(zx * 256 + x + dx, zz * 256 + z + dz).Surface != 0)
                return false;
    return true;
}

bool ParkPlanner::PondViable(std::int64_t x, std::int64_t z, std::int32_t radius, bool organic,
                             const Seams::OrganicOverlay& overlay, std::int32_t& level) const
{
    level = 0;
    // Radius 12 gives steps of 6, a grid of 25 columns of which the 13 inside the circle are
    // sampled.
    const std::int32_t step = std::max(radius / 2, 4);
    std::int32_t lo = std::numeric_limits<std::int32_t>::max(), hi = std::numeric_limits<std::int32_t>::min();
    for (std::int32_t dz = -radius; dz <= radius; dz += step)
        for (std::int32_t dx = -radius; dx <= radius; dx += step) {
            if (dx * dx + dz * dz > radius * radius)
                continue;
            const ColumnSample s = m_world->SampleColumn(x + dx, z + dz);
            if (s.HasWater() || s.Part != RiverPart::None || s.Ground < 3)
                return false;
            if (organic && overlay.SampleAt(x + dx, z + dz).Surface != 0)
                return false;
            lo = std::min(lo, s.Ground);
            hi = std::max(hi, s.Ground);
        }
    // Ground from 10 to 12 passes, from 10 to 13 does not; a refusal leaves level at 0.
    if (hi - lo > 2)
        return false;
    level = m_world->GroundHeight(x, z);
    return true;
}

} // namespace Kestrelmoor::WorldGen::Outdoor
