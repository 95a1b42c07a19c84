// Storey planning: the grid of each storey with its cores, bridges and galleries, the fill its
// programme and archetype call for, the stair mouths opened, and the finished plan.
#include <cstdint>
#include <vector>

#include "core/Determinism/SeedDerivation.hpp"
#include "worldgen/structures/AtriumTowers.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/MassingPlan.hpp"
#include "worldgen/structures/MassingVolume.hpp"
#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/structures/RoomPlanner.hpp"
#include "worldgen/structures/StoreyPrograms.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace StoreyPlanning {

using Core::Determinism::SeedDerivation;
using Layout = RoomPlanner::Layout;

// The end is exclusive: a core from storey 2 with 3 storeys covers 2, 3 and 4. PlanBand passes the
// same half-open range on when it carves the core's mouths.
bool Covers(const CoreLayout& core, std::int32_t storey)
{
    return core.Storey0 <= storey && storey < static_cast<std::int32_t>(core.Storey0) + core.StoreyCount;
}

// What one storey's fill needs besides the layout.
struct FillContext {
    // Held by reference, so a context mustn't outlive the placement it was built from.
    const BuildingPlacement& Placement;
    std::int32_t Storey;
    bool Ground;
    StoreyProgramKind Programme;
    // When false, Core may lie outside the layout or on a cell the storey doesn't have, so check
    // this before using Core as a cell.
    bool HasCore;
    GridPoint Core; // layout coordinates
    // Subtract this from a position in building modules to get layout coordinates.
    GridPoint Min;  // the layout's first module
    // Source of the fills' variations. It comes from the seed, inset and flavour, so storeys that
    // agree in these vary alike.
    std::uint64_t H;
};

// The fill of the storey's archetype, once no programme of its own has claimed it.
void FillByArchetype(Layout& layout, const FillContext& c)
{
    const BuildingPlacement& p = c.Placement;
    // Shared by the archetypes whose upper storeys may be offices; the programme then picks the
    // kind of office floor.
    const auto office = [&] { RoomPlanner::FillOfficeFloor(layout, p, c.Programme, c.HasCore, c.Core.X, c.Core.Z); };
    switch (p.Archetype) {
    case BuildingArchetype::SmallHouse:
        if (c.Ground)
            RoomPlanner::FillHouseGround(layout, p, c.HasCore, c.H);
        else
            RoomPlanner::FillHouseUpper(layout, c.H);
        return;
    case BuildingArchetype::Bungalow: RoomPlanner::FillHouseGround(layout, p, c.HasCore, c.H); return;
    // Ground is tested first, so the entrance storey keeps its lobby plan whatever its programme.
    // Above it, a storey that is neither penthouse nor one of the two office programmes holds
    // flats.
    case BuildingArchetype::ApartmentTower:
        if (c.Ground)
            RoomPlanner::FillTowerGround(layout, p, c.Core.X, c.Core.Z);
        else if (c.Programme == StoreyProgramKind::Penthouse)
            RoomPlanner::FillPenthouse(layout, c.Core.X, c.Core.Z);
        else if (c.Programme == StoreyProgramKind::OpenPlanOffice || c.Programme == StoreyProgramKind::SegregatedOffice)
            office();
        else
            RoomPlanner::FillTowerFlats(layout, c.Core.X, c.Core.Z, c.H);
        return;
    case BuildingArchetype::Shop:
        if (c.Ground)
            RoomPlanner::FillShop(layout, p, true);
        else
            office();
        return;
    case BuildingArchetype::CornerShop:
        if (c.Ground)
            RoomPlanner::FillShop(layout, p, true);
        else
            RoomPlanner::FillHouseUpper(layout, c.H);
        return;
    case BuildingArchetype::CornerPub:
        if (c.Ground)
            RoomPlanner::FillPubGround(layout, p);
        else
            RoomPlanner::FillHouseUpper(layout, c.H);
        return;
    case BuildingArchetype::TerraceRow:
        if (c.Ground)
            RoomPlanner::FillTerraceGround(layout, p, c.H);
        else
            RoomPlanner::FillTerraceUpper(layout, p);
        return;
    case BuildingArchetype::Mall:
        if (MegaSites::IsMegaMall(p))
            RoomPlanner::FillMegaMall(layout, p, c.Ground);
        else
            RoomPlanner::FillMall(layout, p, c.Ground);
        return;
    case BuildingArchetype::Warehouse: RoomPlanner::FillWarehouse(layout, p); return;
    case BuildingArchetype::CivicHall:
        if (c.Ground)
            RoomPlanner::FillCivicGround(layout, p);
        else
            office();
        return;
    case BuildingArchetype::School: RoomPlanner::FillSchool(layout, p, c.Ground); return;
    case BuildingArchetype::Library: RoomPlanner::FillLibrary(layout, p, c.Ground); return;
    // The podium test comes after the ground test: with a podium top of 4, storey 0 is the
    // entrance floor, 1 to 3 are podium and 4 upwards are flats.
    case BuildingArchetype::Arcology:
        if (c.Ground)
            RoomPlanner::FillTowerGround(layout, p, c.Core.X, c.Core.Z);
        else if (c.Storey < RoomPlanner::ArcologyPodiumTop(p))
            RoomPlanner::FillArcologyPodium(layout, c.H);
        else
            RoomPlanner::FillTowerFlats(layout, c.Core.X, c.Core.Z, c.H);
        return;
    case BuildingArchetype::Landmark:
        // The lowest and the highest storey are halls and those between are offices: of five
        // storeys, 1 to 3. With one or two storeys there are no offices.
        if (!c.Ground && c.Storey < p.Storeys - 1)
            office();
        else
            layout.FillRemaining(RoomType::Hall);
        return;
    case BuildingArchetype::Station:
    case BuildingArchetype::Pavilion:
    default:
        if (c.Ground) {
            const GridPoint entrance = p.EntranceModule();
            layout.Paint(entrance.X, entrance.Z, RoomType::Hall, -1);
            layout.FillRemaining(RoomType::Hall);
        } else {
            layout.FillRemaining(RoomType::Office);
        }
        return;
    }
}

// Gives the programme first say on upper storeys: a special one fills the layout and returns,
// while the others fall through to the archetype. The ground storey goes straight to the
// archetype, whatever its programme.
void FillStorey(Layout& layout, const FillContext& c)
{
    const BuildingPlacement& p = c.Placement;
    if (!c.Ground) {
        switch (c.Programme) {
        case StoreyProgramKind::AtriumGallery:
        case StoreyProgramKind::AtriumCourt: {
            const AtriumTowers::Well well = AtriumTowers::TryGetWell(p);
            // Leaves only the switch, so an atrium storey without a well is still filled by its
            // archetype.
            if (!well.Found)
                break;
            // The well is in building modules and moves to layout coordinates by subtracting Min;
            // its width and depth stay as they are.
            RoomPlanner::FillAtriumStorey(layout, well.Rect.X - c.Min.X, well.Rect.Z - c.Min.Z, well.Rect.W,
                                          well.Rect.D, c.Core.Z, c.Programme == StoreyProgramKind::AtriumCourt, c.H,
                                          p.Archetype == BuildingArchetype::Arcology);
            return;
        }
        case StoreyProgramKind::GardenFloor: RoomPlanner::FillGardenStorey(layout, c.Core.Z); return;
        case StoreyProgramKind::SkyLobby: RoomPlanner::FillSkyLobbyStorey(layout, c.Core.Z); return;
        case StoreyProgramKind::StationHall:
            // The rail hall of a mall keeps the mall's atrium well open through it.
            if (MegaSites::MegaMallHasAtrium(p)) {
                const GridPoint anchor = MegaSites::MallAtriumAnchor(p.ModulesX, p.ModulesZ);
                // The opening must be claimed before the hall fill, which takes all free cells.
                // Its size of 3 by 3 from the anchor has to match the atrium in FillMegaMall, or
                // the well wouldn't line up between storeys.
                for (std::int32_t z = anchor.Z; z < anchor.Z + 3; ++z)
                    for (std::int32_t x = anchor.X; x < anchor.X + 3; ++x)
                        layout.SetIfFree(x - c.Min.X, z - c.Min.Z, RoomType::AtriumVoid, -1);
            }
            layout.FillRemaining(RoomType::Hall);
            return;
        default: break;
        }
    }
    FillByArchetype(layout, c);
}

} // namespace StoreyPlanning

// Builds a storey in order of priority: cells outside the mask, cores, bridges, the lobby path,
// the courtyard gallery and last the rooms. Most steps take only free cells, so moving one changes
// who wins a contested cell. The mouths are carved after the fill, and Finalize turns the layout
// into the plan.
StoreyPlan RoomPlanner::PlanBand(const BuildingPlacement& placement, std::int32_t storey, const ModuleMask& mask,
                                 bool ground, StoreyProgramKind programme, std::int32_t flavour)
{
    const MassingPlan& massing = placement.Massing;
    // The layout covers only the bounding rectangle of the storey's modules, so its cell (0, 0) is
    // module (rect.X, rect.Z). Masks and cores use building modules and need that shift.
    const ModuleRect rect = mask.BoundingRect();
    const std::int32_t inset = massing.InsetOf(storey);
    Layout layout(rect.W, rect.D);
    // Cells of the rectangle that the storey doesn't have, such as the notch of an L shape, are
    // claimed at once so that no room lands there.
    for (std::int32_t z = 0; z < rect.D; ++z)
        for (std::int32_t x = 0; x < rect.W; ++x)
            if (!mask.Get(x + rect.X, z + rect.Z))
                layout.Paint(x, z, RoomType::Void, -1);

    const GridPoint core = BuildingGeometry::CorePosition(placement.ModulesX, placement.ModulesZ);
    const GridPoint local{core.X - rect.X, core.Z - rect.Z};
    // A building of one storey needs no stair. On the others the core counts only where this
    // storey has its module, since a set-back storey may miss it.
    const bool hasCore = placement.Storeys > 1 && layout.InBounds(local.X, local.Z) && mask.Get(core.X, core.Z);
    if (hasCore)
        layout.Paint(local.X, local.Z, RoomType::Core, -1);
    // Further cores claim only free cells, so one that falls on the main core or on a void cell
    // changes nothing.
    for (const CoreLayout& extra : massing.Cores)
        if (StoreyPlanning::Covers(extra, storey))
            layout.SetIfFree(extra.ModX - rect.X, extra.ModZ - rect.Z, RoomType::Core, -1);
    for (const MassingVolume& volume : massing.Volumes) {
        if (volume.Role != MassingVolume::RoleBridge || !volume.SpansStorey(storey))
            continue;
        for (std::int32_t z = 0; z < rect.D; ++z)
            for (std::int32_t x = 0; x < rect.W; ++x)
                if (volume.Mask.Get(x + rect.X, z + rect.Z))
                    layout.SetIfFree(x, z, RoomType::Corridor, -1);
    }
    // The path from the entrance to the stair is claimed before the rooms, which then fill in
    // around it.
    if (ground && hasCore)
        CarveLobbyToCore(layout, placement, local.X, local.Z);
    if (!massing.CourtyardMask.IsEmpty()) {
        // The gallery that runs around the courtyard.
        const ModuleMask& court = massing.CourtyardMask;
        for (std::int32_t z = 0; z < rect.D; ++z) {
            for (std::int32_t x = 0; x < rect.W; ++x) {
                const std::int32_t mx = x + rect.X, mz = z + rect.Z;
                if (!mask.Get(mx, mz))
                    continue;
                // A step in any one direction into the courtyard is enough; a cell that meets it
                // only at a corner isn't gallery.
                bool touches = false;
                for (const Wfc::Direction d : Wfc::AllDirections)
                    touches = touches || court.Get(mx + Wfc::OffsetX(d), mz + Wfc::OffsetZ(d));
                if (touches)
                    layout.SetIfFree(x, z, RoomType::Corridor, -1);
            }
        }
    }
    // Flavour runs from 0 to 2, so inset * 3 + flavour differs for each pair: inset 1 with flavour
    // 2 gives 5, inset 2 with flavour 0 gives 6. A flavour of 3 or more would make pairs collide.
    // The storey number itself isn't part of this input.
    const std::uint64_t h = StoreyPlanning::SeedDerivation::Derive(
        static_cast<std::uint64_t>(placement.Seed), "floorplan",
        static_cast<std::uint64_t>(static_cast<std::int64_t>(inset) * 3 + flavour));
    // The values are matched to FillContext by position, so a change to its fields must be
    // repeated here.
    StoreyPlanning::FillStorey(layout, {placement, storey, ground, programme, hasCore, local, {rect.X, rect.Z}, h});

    // Takes the core in building modules together with the layout's origin, unlike
    // CarveLobbyToCore, which takes layout coordinates. The range is the core's full height, not
    // just this storey.
    if (hasCore)
        CarveMouthCirculation(layout, placement, core.X, core.Z, 0, placement.Storeys, rect.X, rect.Z);
    for (const CoreLayout& extra : massing.Cores)
        if (StoreyPlanning::Covers(extra, storey))
            CarveMouthCirculation(layout, placement, extra.ModX, extra.ModZ, extra.Storey0,
                                  extra.Storey0 + extra.StoreyCount, rect.X, rect.Z);
    return Finalize(placement, layout, storey, ground, hasCore, local.X, local.Z, rect.X, rect.Z, programme);
}

// Returns one plan per storey, with plans[i] for storey i. A storey whose key was met before gets
// a copy of that plan instead of being planned again.
std::vector<StoreyPlan> RoomPlanner::Plan(const BuildingPlacement& placement)
{
    // Plans made so far in this call, by what decides them; a building has at most 255 storeys.
    struct Key {
        std::int32_t Flavour;
        bool Ground;
        StoreyProgramKind Programme;
        ModuleMask Mask;

        // Compares all fields, the mask included, and a field added to Key joins the comparison by
        // itself.
        bool operator==(const Key&) const = default;
    };
    // Stores positions in plans, not pointers, so growth of the vector can't invalidate them.
    std::vector<std::pair<Key, std::size_t>> made;
    std::vector<StoreyPlan> plans;
    plans.reserve(placement.Storeys);
    for (std::int32_t i = 0; i < placement.Storeys; ++i) {
        const ModuleMask mask = placement.Massing.StoreyMask(i);
        const StoreyProgramKind programme = StoreyPrograms::Of(placement, i);
        // The ground storey is fixed at 0; the others draw 0, 1 or 2 from the seed and their
        // number, so the same building is planned the same way each time.
        const std::int32_t flavour =
            i == 0 ? 0
                   : static_cast<std::int32_t>(
                         StoreyPlanning::SeedDerivation::Derive(static_cast<std::uint64_t>(placement.Seed),
                                                                "storeyflavor", static_cast<std::uint64_t>(i)) %
                         3);
        const Key key{flavour, i == 0, programme, mask};
        // The current size stands for not found, as stored positions are always below it.
        std::size_t found = plans.size();
        for (const auto& [k, index] : made)
            if (k == key) {
                found = index;
                break;
            }
        if (found == plans.size()) {
            // The size is read before the push below, so it is the position the new plan will
            // take. Swapping the two lines would store an index one too high.
            made.emplace_back(key, plans.size());
            plans.push_back(PlanBand(placement, i, mask, i == 0, programme, flavour));
            continue;
        }
        // A copy, so that changing the storey number leaves the earlier plan as it was. If storeys
        // 1 and 3 share a key, plans[3] is plans[1] with Storey set to 3.
        StoreyPlan shared = plans[found];
        shared.Storey = i;
        plans.push_back(std::move(shared));
    }
    return plans;
}

} // namespace Kestrelmoor::WorldGen::Structures
