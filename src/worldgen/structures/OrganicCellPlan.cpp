/*
 * Turns the lots of one zone cell into a parcel plan with at most one building per lot. Plan maps
 * the zone kind to a base archetype, lets HouseForm vary small houses by the block's personality,
 * then sizes and centres the building, drops it if the ground is too steep, and settles its style,
 * storeys, site and materials. The draws for a lot use its own seed, so they do not depend on the
 * other lots. A separate query tells whether a cell belongs to a mall or warehouse mega site.
 */
#include "worldgen/structures/OrganicCellPlan.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "core/Determinism/DeterministicRng.hpp"
#include "core/Determinism/SeedDerivation.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/BuildingSwitches.hpp"
#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/structures/Neighborhoods.hpp"
#include "worldgen/structures/ParcelPlanner.hpp"
#include "worldgen/structures/StyleRules.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace OrganicCellPlanDetail {

using Core::Determinism::SeedDerivation;
using Tiers::ZoneKind;
using Wfc::Direction;

constexpr std::int32_t LotModule = Seams::OrganicLot::ModuleSize;
// Inclusive limit: a slope span of 16 is still built on, 17 leaves the lot empty.
constexpr std::int32_t MaxLotSlope = 16;

// Returns false and leaves archetype untouched for zone kinds that get no lot buildings; Plan then
// returns a plan without placements.
bool BaseArchetype(ZoneKind kind, BuildingArchetype& archetype)
{
    switch (kind) {
    case ZoneKind::SuburbanResidential: archetype = BuildingArchetype::SmallHouse; return true;
    case ZoneKind::HighDensityResidential: archetype = BuildingArchetype::ApartmentTower; return true;
    case ZoneKind::Commercial: archetype = BuildingArchetype::Shop; return true;
    case ZoneKind::Industrial: archetype = BuildingArchetype::Warehouse; return true;
    case ZoneKind::Civic: archetype = BuildingArchetype::CivicHall; return true;
    default: return false;
    }
}

// Tries the forms in a fixed order, and the first hit wins: terrace, corner pub, corner shop,
// bungalow, else small house. One hash shifted by 0, 10, 20 and 30 bits serves the four draws.
// Later chances apply only to what is left: at 90 permille pubs and 130 permille shops, about 118
// in 1000 of the street lots that did not become terraces get a shop.
BuildingArchetype HouseForm(const Seams::OrganicLot& lot, const Neighborhoods::Personality& personality)
{
    const std::uint64_t o = SeedDerivation::Derive(lot.Seed, "houseform", 0);
    const auto below = [](std::uint64_t v, std::int32_t permille) {
        return v % 1000 < static_cast<std::uint64_t>(permille);
    };
    // A terrace needs four modules one way and two the other, because LotBuildingSize makes the
    // row two modules deep: 4 x 2 qualifies, 5 x 1 does not.
    const bool longLot = (lot.ModulesX > 3 && lot.ModulesZ > 1) || (lot.ModulesZ > 3 && lot.ModulesX > 1);
    if (longLot && lot.FrontsStreet && below(o, personality.TerracePermille))
        return BuildingArchetype::TerraceRow;
    if (lot.FrontsStreet) {
        if (below(o >> 10, personality.PubPermille))
            return BuildingArchetype::CornerPub;
        if (below(o >> 20, personality.ShopPermille))
            return BuildingArchetype::CornerShop;
    }
    return below(o >> 30, personality.BungalowPermille) ? BuildingArchetype::Bungalow : BuildingArchetype::SmallHouse;
}

// The building's size in modules along X and Z.
std::array<std::int32_t, 2> LotBuildingSize(BuildingArchetype a, const Seams::OrganicLot& lot)
{
    if (a == BuildingArchetype::TerraceRow) {
        // The row runs along the street side if that side has four modules, otherwise along the
        // other axis. A 6 x 3 lot entered from neither north nor south has only 3 modules along Z,
        // so the row turns to X and measures 5 x 2. HouseForm's long-lot test guarantees that the
        // chosen axis is long enough.
        const bool alongX =
            lot.Entrance == Direction::North || lot.Entrance == Direction::South ? lot.ModulesX >= 4 : lot.ModulesZ < 4;
        return alongX ? std::array{std::min(lot.ModulesX, 5), 2} : std::array{2, std::min(lot.ModulesZ, 5)};
    }
    if (a == BuildingArchetype::ApartmentTower)
        return {lot.ModulesX, lot.ModulesZ};
    // Everything else is capped at 2 x 2 and shrinks with a narrower lot.
    return {std::min(lot.ModulesX, 2), std::min(lot.ModulesZ, 2)};
}

} // namespace OrganicCellPlanDetail

std::shared_ptr<const ZoneParcelPlan>
OrganicCellPlan::Plan(std::int64_t zx, std::int64_t zz, const Tiers::ZoneCellInfo& zone, const Tiers::CityTheme& theme,
                      const Tiers::IZoneQuery& zones, std::span<const Seams::OrganicLot> lots, std::uint64_t worldSeed)
{
    using namespace OrganicCellPlanDetail;
    std::array<ParcelUse, 16> tiles{};
    // Buildings here stand at lot positions rather than on the tile grid, so all sixteen tiles
    // stay yard.
    tiles.fill(ParcelUse::Yard);
    const std::uint16_t accent = ParcelPlanner::PickAccent(zone.Seed);
    std::vector<ZoneParcelPlan::PlacementPtr> placements;
    BuildingArchetype base = BuildingArchetype::SmallHouse;
    if (BaseArchetype(zone.Kind, base) && !lots.empty()) {
        const Neighborhoods::Personality personality = Neighborhoods::Of(worldSeed, zx, zz);
        for (const Seams::OrganicLot& lot : lots) {
            // Only the small-house base is varied; other zone kinds build the same archetype on
            // each lot.
            const BuildingArchetype a = base == BuildingArchetype::SmallHouse ? HouseForm(lot, personality) : base;
            const auto [u, t] = LotBuildingSize(a, lot);
            // Centres the building by moving it half a module for each spare one: 2 modules on a
            // lot 5 wide start 1.5 modules in.
            const std::int64_t x = lot.OriginX + static_cast<std::int64_t>(lot.ModulesX - u) * (LotModule / 2);
            const std::int64_t z = lot.OriginZ + static_cast<std::int64_t>(lot.ModulesZ - t) * (LotModule / 2);
            // The slope is surveyed under the building's own rectangle, not the whole lot, so this
            // must follow the sizing and centring.
            if (BuildingGeometry::SurveySlopeSpan(zones, x, z, u * LotModule, t * LotModule) > MaxLotSlope)
                continue;
            const std::uint8_t style = StyleRules::Pick(a, zone.Kind, zone.Density, lot.Seed, theme);
            Core::Determinism::DeterministicRng rng(SeedDerivation::Derive(lot.Seed, "storeys", 0));
            const std::uint8_t storeys = StyleRules::PickStoreys(a, style, zone.Density, rng);
            const BuildingGeometry::Site site =
                BuildingGeometry::SitePlatform(zones, x, z, u * LotModule, t * LotModule, lot.Entrance);
            // Suburban houses draw from the block's wall pool, which gives neighbouring houses a
            // common palette; other buildings take a facade by style and theme.
            const std::uint16_t facade = IsHouseArchetype(a) && zone.Kind == ZoneKind::SuburbanResidential
                                             ? personality.HouseWall(lot.Seed)
                                             : StyleRules::PickFacade(a, style, theme, accent, lot.Seed);
            const std::uint16_t roof = StyleRules::PickRoof(theme, lot.Seed);
            const std::int32_t storeyHeight = a == BuildingArchetype::Warehouse
                                                  ? BuildingPlacement::WarehouseStoreyHeight
                                                  : BuildingPlacement::StandardStoreyHeight;
            placements.push_back(std::make_shared<const BuildingPlacement>(
                static_cast<std::int64_t>(lot.Seed), a, style, storeys, false, 0, 0, 1, 1, x, z, u, t, storeyHeight,
                site.GroundY, lot.Entrance, facade, accent, roof, lot.FrontsStreet, theme.SignPool,
                site.FoundationDepth, site.LowSides, nullptr));
        }
    }
    // A plan is returned even when no lot was built on, so the result is never null.
    return std::make_shared<const ZoneParcelPlan>(tiles, std::move(placements), zx, zz, accent, zone);
}

bool OrganicCellPlan::IsMegaOrganicCell(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz,
                                        const Tiers::ZoneCellInfo& zone)
{
    // With the switch off no cell counts as mega, and the site search is skipped.
    if (!EnableSpectaclePrograms)
        return false;
    const MegaSites::Site site = MegaSites::TryGetMegaSite(zones, zx, zz, zone);
    return site.Found &&
           (site.Archetype == BuildingArchetype::Mall || site.Archetype == BuildingArchetype::Warehouse) &&
           MegaSites::IsMegaBlock(site.Archetype, site.W, site.D);
}

} // namespace Kestrelmoor::WorldGen::Structures
