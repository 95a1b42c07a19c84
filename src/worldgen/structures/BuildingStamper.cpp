/*
 * Builds the voxel model of one building by running a fixed series of passes over a shared canvas.
 * The canvas is set up first, with its storey masks, its grid of inside columns and the materials
 * that stay the same throughout. The passes then work from the pad up through the storeys to the
 * roof, the fittings and the dressing, and the finished model is moved out of the canvas. Later
 * passes overwrite earlier ones, so their order is part of the result. Random choices in the code
 * here are derived from the placement's seed, which makes a repeated stamp choose the same.
 */
#include "worldgen/structures/BuildingStamper.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/structures/AtriumTowers.hpp"
#include "worldgen/structures/MegaSites.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace StamperFrameDetail {

namespace M = Core::Voxels::MaterialIds;
using Core::Determinism::SeedDerivation;

constexpr std::int32_t Cell = BuildingGeometry::ModuleSize;
constexpr std::int32_t MaskSide = ModuleMask::Side;

// Wall kinds between two neighbouring cells.
constexpr std::int32_t FullWall = 0;
constexpr std::int32_t Railing = 1;
constexpr std::int32_t Open = 2;

// The tests are ordered by priority and give the same answer with a and b swapped. A core next to
// an atrium void is walled, not railed, because the core test comes first. The open kind needs a
// mega mall with an atrium on one side and a lobby or corridor on the other.
std::int32_t BoundaryKind(RoomType a, RoomType b, bool megaMall)
{
    if (a == RoomType::Core || b == RoomType::Core)
        return FullWall;
    if (a == RoomType::AtriumVoid || b == RoomType::AtriumVoid)
        return Railing;
    const auto openSide = [](RoomType t) { return t == RoomType::Lobby || t == RoomType::Corridor; };
    if (megaMall && ((a == RoomType::Atrium && openSide(b)) || (b == RoomType::Atrium && openSide(a))))
        return Open;
    return FullWall;
}

// Offsets from the module's first column, both ends included: {4, 9} is six voxels wide.
struct Opening {
    std::int32_t A = 0;
    std::int32_t B = 0;
};

// The window openings of one module face: up to two spans along the face, sill and head.
struct WindowRow {
    Opening Spans[2];
    std::int32_t Count = 0;
    std::int32_t Sill = 0;
    std::int32_t Head = 0;
};

// The first match wins, so a sky lobby has its wide window in any style, and ground-floor shops
// have theirs before style is looked at. Only the sky lobby's head follows the storey height: with
// y0 = 100 and h = 20 its glass runs from 101 to 118, while the other rows end at a fixed height
// above y0.
WindowRow WindowsOf(const BuildingPlacement& p, std::int32_t s, RoomType t, std::int32_t y0, std::int32_t h)
{
    if (t == RoomType::SkyLobby)
        return {{{2, 21}, {}}, 1, y0 + 1, y0 + h - 2};
    if (s == 0 && (t == RoomType::Shopfront || t == RoomType::ShopUnit))
        return {{{3, 10}, {13, 20}}, 2, y0 + 1, y0 + 10};
    if (p.Style == 0)
        return {{{4, 9}, {14, 19}}, 2, y0 + 4, y0 + 11};
    if (p.Style == 1)
        return {{{3, 8}, {15, 20}}, 2, y0 + 2, y0 + 12};
    return {{{9, 14}, {}}, 1, y0 + 4, y0 + 11};
}

// Walls between the cells of one line of neighbours: the line at `line` (x = line for walls
// along Z, z = line for walls along X), the stretch from `from` for one module.
void WallStretch(BuildingStamper::Canvas& c, std::int32_t s, bool alongZ, std::int32_t line, std::int32_t from,
                 std::int32_t kind, bool voidFirst, std::int32_t y0, std::int32_t h, std::uint16_t material)
{
    // Callers think in positions across and along the wall, and this turns them into x and z for
    // either direction, so the stamping code below exists once.
    const auto at = [&](std::int32_t across, std::int32_t along, std::int32_t y, std::uint16_t m) {
        if (alongZ)
            c.Set(across, y, along, m);
        else
            c.Set(along, y, across, m);
    };
    const auto inside = [&](std::int32_t across, std::int32_t along) {
        return alongZ ? c.Inside(s, across, along) : c.Inside(s, along, across);
    };
    for (std::int32_t q = from; q < from + Cell; ++q) {
        // A module may be only partly inside the building where its outline is cut, and the wall
        // stops there too.
        if (!inside(line, q))
            continue;
        // The first and last columns of a stretch become full-height posts even for a railing or
        // an open line. They start at y0, in the slab layer, whereas a full wall starts one voxel
        // higher and leaves the slab visible beneath it.
        const bool end = q == from || q == from + Cell - 1;
        if (kind == FullWall) {
            for (std::int32_t y = y0 + 1; y <= y0 + h - 1; ++y)
                at(line, q, y, material);
        } else if (end) {
            for (std::int32_t y = y0; y <= y0 + h - 1; ++y)
                at(line, q, y, material);
        } else if (kind == Railing) {
            // The railing stands on the floor's side of the line, the planters one voxel further in.
            const std::int32_t rail = voidFirst ? line : line - 1;
            at(rail, q, y0 + 1, M::Metal);
            at(rail, q, y0 + 2, M::Metal);
            // Planters are three voxels long with gaps of three: q = 2, 3, 4, then 8, 9, 10. The
            // inside test keeps them from being placed beyond the building's outline.
            const std::int32_t mod = q % 6;
            const std::int32_t planter = voidFirst ? line + 1 : line - 2;
            if (mod >= 2 && mod <= 4 && inside(planter, q)) {
                at(planter, q, y0 + 1, M::PlanterStone);
                at(planter, q, y0 + 2, M::Hedge);
            }
        }
    }
}

} // namespace StamperFrameDetail

using namespace StamperFrameDetail;

BuildingStamper::Canvas::Canvas(const BuildingPlacement& placement, bool ruined)
    : Canvas(placement, ruined, BuildMasks(placement))
{}

// The accent doubles as trim unless it equals the facade, where dark wood is used so that the trim
// still stands out. Inner walls are concrete in a ruin and otherwise chosen from the seed. The
// model covers the stamp bounds but clears only the placement's own bounds, so the margin adds
// solid voxels without wiping terrain.
BuildingStamper::Canvas::Canvas(const BuildingPlacement& placement, bool ruined, StoreyMasks masks)
    : Placement(placement),
      Masks(std::move(masks)),
      Trim(placement.AccentMaterial == placement.FacadeMaterial ? M::WoodDark : placement.AccentMaterial),
      InnerWall(ruined ? M::Concrete
                       : BuildingGeometry::InteriorWallOf(
                             SeedDerivation::Derive(static_cast<std::uint64_t>(placement.Seed), "intwall", 0))),
      Model(placement.StampBounds(), placement.Bounds)
{
    // Three storeys need four masks. A wrong count is refused here because the loops below index
    // the masks by storey.
    if (Masks.size() != static_cast<std::size_t>(placement.Storeys) + 1)
        throw Core::ArgumentError("A building needs one storey mask per storey and one above the top.", "masks");
    const std::int32_t w = placement.Width, d = placement.Depth;
    m_inside.resize(placement.Storeys);
    for (std::int32_t s = 0; s < placement.Storeys; ++s) {
        auto& row = m_inside[static_cast<std::size_t>(s)];
        const ModuleMask& mask = Masks[static_cast<std::size_t>(s)];
        // The storeys of a tower mostly repeat the one below them.
        if (s > 0 && mask == Masks[static_cast<std::size_t>(s) - 1] && placement.Massing.SameInside(s, s - 1, mask)) {
            // Copying is correct only because both the mask and the massing's inside test agree
            // for the two storeys. The row below may itself be a copy, so a run of equal storeys
            // is computed once.
            row = m_inside[static_cast<std::size_t>(s) - 1];
            continue;
        }
        row.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(d));
        placement.Massing.FillInside(s, mask, w, d, row);
    }
}

void BuildingStamper::Canvas::ThrowOutsideModel()
{
    throw Core::IndexError("A building voxel lies outside the building's model.");
}

// The interior needs a plan for each storey, or PlanOf throws. Plan s must also describe storey s:
// the passes take the height from s but the masks from plan.Storey. The ruined argument is used
// instead of the placement's own flag, and danger matters only when it is set.
BuildingModel BuildingStamper::Stamp(const BuildingPlacement& placement, const BuildingInteriorPlan& interior,
                                     bool ruined, std::int32_t danger)
{
    // 1-3: the model, the fixed materials and the storey masks.
    Canvas c(placement, ruined);
    const BuildingPlacement& p = placement;
    // 4-5: the pad, then every storey's slab, outer walls, inner walls and doors.
    StampPad(c);
    for (std::int32_t s = 0; s < p.Storeys; ++s) {
        const StoreyPlan& plan = PlanOf(interior, s);
        const std::int32_t y0 = c.Y0(s);
        StampFloorSlab(c, plan, y0);
        StampExteriorWalls(c, plan, y0, p.StoreyHeight, c.Trim);
        StampInteriorWalls(c, plan, y0, p.StoreyHeight, c.InnerWall);
        // Doors follow both wall passes because they replace wall voxels that must already be
        // there.
        StampDoors(c, plan, y0);
    }
    // 6.
    StampRoof(c, c.Trim);
    // 7: vertical circulation.
    if (p.Storeys > 1) {
        // The main core runs through the whole building. An extra core has its own range: one
        // starting at storey 4 with a count of 3 is passed as 4 and 7.
        const GridPoint core = BuildingGeometry::CorePosition(p.ModulesX, p.ModulesZ);
        StampStairs(c, core.X, core.Z, 0, p.Storeys);
        for (const CoreLayout& extra : p.Massing.Cores)
            StampStairs(c, extra.ModX, extra.ModZ, extra.Storey0, extra.Storey0 + extra.StoreyCount);
        if (!ruined && BuildingGeometry::HasLiftShaft(p))
            StampLift(c);
        StampCoreSignage(c, interior);
        StampMallEscalators(c);
    }
    // 8-14.
    StampEntrances(c);
    if (p.Archetype == BuildingArchetype::School || p.Archetype == BuildingArchetype::Library)
        StampCivicSignBand(c);
    // One long side is enough: a warehouse of 6 x 2 modules gets docks, one of 5 x 5 does not.
    if (p.Archetype == BuildingArchetype::Warehouse && (p.ModulesX > 5 || p.ModulesZ > 5))
        StampLoadingDocks(c, interior);
    if (p.Storeys > 1)
        StampGuidePath(c);
    StampCourtyard(c);
    StampArcologyFeatures(c);
    StampProps(c, interior);
    // 15-19: what stands on and under the roofs.
    StampRoofPrograms(c, interior);
    StampSetbackTerraces(c);
    StampAtriumSkylights(c, interior);
    StampOverhangUndersides(c);
    if (p.Storeys > 1)
        StampRoofAccess(c);
    // 20-21.
    if (IsMonumentArcology(p)) {
        // The stair and the waterfall both need the atrium well's rectangle, so a monument without
        // a well gets neither.
        const AtriumTowers::Well well = AtriumTowers::TryGetWell(p);
        if (well.Found) {
            StampArcologyGrandStair(c, well.Rect);
            StampArcologyWaterfall(c, well.Rect);
        }
    }
    StampArcologyCrown(c);
    // 22-24.
    if (!ruined) {
        StampStyleDressing(c);
        StampStreetDressing(c, interior);
    }
    // The cutout comes after the building passes and the dressing so that none of them can fill it
    // again. Erosion follows it, since it must see the final voxels of a ruin.
    if (p.Cutout)
        StampRailCutout(c, *p.Cutout);
    if (ruined)
        ApplyErosion(c, danger);
    // Moving avoids copying the voxel array. The canvas must not be used afterwards.
    return std::move(c.Model);
}

BuildingStamper::StoreyMasks BuildingStamper::BuildMasks(const BuildingPlacement& placement)
{
    StoreyMasks masks;
    masks.reserve(static_cast<std::size_t>(placement.Storeys) + 1);
    for (std::int32_t s = 0; s < placement.Storeys; ++s)
        masks.push_back(placement.Massing.StoreyMask(s));
    // The extra default mask stands for the level above the top storey, so a lookup at s + 1 stays
    // in range for the top storey as well.
    masks.emplace_back();
    return masks;
}

bool BuildingStamper::Inside(const BuildingPlacement& placement, const StoreyMasks& masks, std::int32_t s,
                             std::int64_t x, std::int64_t z)
{
    // These tests also protect the mask lookup, where a negative storey would turn into a huge
    // index. Coordinates are footprint-local.
    if (s < 0 || s >= placement.Storeys || x < 0 || z < 0 || x >= placement.Width || z >= placement.Depth)
        return false;
    return placement.Massing.InsideVoxel(s, masks[static_cast<std::size_t>(s)], x, z);
}

std::int32_t BuildingStamper::RoomIdAt(const StoreyPlan& plan, std::int32_t x, std::int32_t z, std::int32_t cell)
{
    // Negative positions are caught before dividing, because integer division rounds toward zero
    // and would put x = -1 into cell 0. With cells of 24 and an offset of 1, x = 50 lies in plan
    // column 2 - 1 = 1.
    if (x < 0 || z < 0)
        return -1;
    const std::int32_t cx = x / cell - plan.Offset, cz = z / cell - plan.Offset;
    if (cx < 0 || cz < 0 || cx >= plan.Width || cz >= plan.Depth)
        return -1;
    return plan.RoomAt(cx, cz);
}

// Room ids can change only from one cell to the next, so columns away from a cell's edge are
// rejected without looking up any room. Positions outside the plan have id -1, which makes the
// plan's outer edge a border for every real room.
bool BuildingStamper::IsRoomBorder(const StoreyPlan& plan, std::int32_t room, std::int32_t x, std::int32_t z,
                                   std::int32_t cell)
{
    const auto edge = [cell](std::int32_t q) {
        const std::int32_t m = q % cell;
        return m == 0 || m == cell - 1;
    };
    if (!edge(x) && !edge(z))
        return false;
    return RoomIdAt(plan, x - 1, z, cell) != room || RoomIdAt(plan, x + 1, z, cell) != room ||
           RoomIdAt(plan, x, z - 1, cell) != room || RoomIdAt(plan, x, z + 1, cell) != room;
}

// The ground storey is never one. On the top storey of a mall in style 3 this and IsMansardStorey
// can both hold: the roof material then wins for the walls, and no windows are punched.
bool BuildingStamper::IsCurtainStorey(const BuildingPlacement& placement, std::int32_t s)
{
    return s > 0 && (placement.Style == 2 || placement.Archetype == BuildingArchetype::Mall);
}

bool BuildingStamper::IsMansardStorey(const BuildingPlacement& placement, std::int32_t s)
{
    return placement.Style == 3 && s + 1 == placement.Storeys;
}

bool BuildingStamper::IsMonumentArcology(const BuildingPlacement& placement)
{
    return placement.Archetype == BuildingArchetype::Arcology &&
           std::any_of(placement.Massing.Volumes.begin(), placement.Massing.Volumes.end(),
                       [](const MassingVolume& v) { return v.Role == MassingVolume::RoleDrum; });
}

// The position c runs along the wall. Of a and b only one is read: a is the fixed x of a wall
// along Z, b the fixed z of a wall along X.
void BuildingStamper::SetFacade(Canvas& canvas, bool alongZ, std::int32_t a, std::int32_t b, std::int32_t c,
                                std::int32_t y, std::uint16_t material)
{
    if (alongZ)
        canvas.Set(a, y, c, material);
    else
        canvas.Set(c, y, b, material);
}

const StoreyPlan& BuildingStamper::PlanOf(const BuildingInteriorPlan& interior, std::int32_t s)
{
    if (s < 0 || static_cast<std::size_t>(s) >= interior.StoreyPlans.size())
        throw Core::IndexError("The interior plan has no plan for a storey of the building.");
    return interior.StoreyPlans[static_cast<std::size_t>(s)];
}

// Concrete fills the whole footprint from the bottom of the bounds to the ground level, three
// layers when there is no foundation. A foundation then gets facade material on its rim and, if
// deep enough, windows on its low sides. Each step overwrites the one before.
void BuildingStamper::StampPad(Canvas& c)
{
    const BuildingPlacement& p = c.Placement;
    const auto minY = static_cast<std::int32_t>(p.Bounds.MinY);
    for (std::int32_t y = minY; y <= p.GroundY; ++y)
        for (std::int32_t z = 0; z < p.Depth; ++z)
            for (std::int32_t x = 0; x < p.Width; ++x)
                c.Set(x, y, z, M::Concrete);
    const std::int32_t f = p.FoundationDepth;
    if (f <= 0)
        return;
    // With the ground at 10 and a depth of 6, the facing covers 5 to 10 and the concrete layers 2
    // to 4 stay bare.
    for (std::int32_t y = p.GroundY - f + 1; y <= p.GroundY; ++y)
        for (std::int32_t z = 0; z < p.Depth; ++z)
            for (std::int32_t x = 0; x < p.Width; ++x)
                if (x == 0 || x == p.Width - 1 || z == 0 || z == p.Depth - 1)
                    c.Set(x, y, z, p.FacadeMaterial);
    if (f <= 5 || p.LowSides == 0)
        return;
    const std::int32_t longest = std::max(p.Width, p.Depth);
    // The glass starts two layers above the lowest facing row, is at most six rows high and ends
    // two below the ground level. Ground 10 with depth 6 gives rows 7 and 8, depth 10 gives 3 to
    // 8.
    for (std::int32_t y = p.GroundY - f + 3; y <= std::min(p.GroundY - f + 8, p.GroundY - 2); ++y)
        for (std::int32_t q = 0; q < longest; ++q) {
            // Four columns of glass alternate with four of facing, starting with two of facing.
            // One loop over the longer side serves all four walls, so each pair checks its own
            // length.
            const std::int32_t m = q % 8;
            if (m < 2 || m > 5)
                continue;
            if (q < p.Width) {
                // The bits of LowSides are 1 for z = 0, 2 for the high x side, 4 for the high z
                // side and 8 for x = 0.
                if ((p.LowSides & 1) != 0)
                    c.Set(q, y, 0, M::Glass);
                if ((p.LowSides & 4) != 0)
                    c.Set(q, y, p.Depth - 1, M::Glass);
            }
            if (q < p.Depth) {
                if ((p.LowSides & 8) != 0)
                    c.Set(0, y, q, M::Glass);
                if ((p.LowSides & 2) != 0)
                    c.Set(p.Width - 1, y, q, M::Glass);
            }
        }
}

void BuildingStamper::StampFloorSlab(Canvas& c, const StoreyPlan& plan, std::int32_t y)
{
    const BuildingPlacement& p = c.Placement;
    const std::int32_t s = plan.Storey;
    if (s < 0 || s >= p.Storeys)
        return;
    const ModuleMask& mask = c.Masks[static_cast<std::size_t>(s)];
    // A room can span several modules, so its finish is kept here by room id and derived once per
    // storey.
    std::vector<std::optional<BuildingGeometry::FloorFinish>> finishes(plan.Rooms.size());
    for (std::int32_t mz = 0; mz < p.ModulesZ; ++mz)
        for (std::int32_t mx = 0; mx < p.ModulesX; ++mx) {
            if (mx >= MaskSide || mz >= MaskSide || !mask.Get(mx, mz))
                continue;
            const RoomType t = plan.TypeOfModule(mx, mz);
            const std::int32_t r = plan.RoomOfModule(mx, mz);
            // Leaving the slab out is what keeps the atrium open from storey to storey.
            if (t == RoomType::AtriumVoid)
                continue;
            BuildingGeometry::FloorFinish finish{M::Stone, M::Stone, 0};
            if (r >= 0) {
                // Room ids in the grid may go beyond the room list, so the cache grows instead of
                // being read out of range.
                if (static_cast<std::size_t>(r) >= finishes.size())
                    finishes.resize(static_cast<std::size_t>(r) + 1);
                auto& cached = finishes[static_cast<std::size_t>(r)];
                if (!cached) {
                    // The room sits in the low 20 bits and the storey above them, so room 5 on
                    // storey 2 gives 2097157. Equal room ids on different storeys thus draw
                    // separately.
                    const std::uint64_t salt = static_cast<std::uint64_t>(r) |
                                               (static_cast<std::uint64_t>(static_cast<std::uint32_t>(s)) << 20);
                    cached = BuildingGeometry::FloorFinishOf(
                        t, p.Style, SeedDerivation::Derive(static_cast<std::uint64_t>(p.Seed), "floorpal", salt));
                }
                finish = *cached;
            }
            for (std::int32_t z = Cell * mz; z < Cell * mz + Cell; ++z)
                for (std::int32_t x = Cell * mx; x < Cell * mx + Cell; ++x) {
                    if (!c.Inside(s, x, z))
                        continue;
                    // The border is looked up only for pattern 0, which spares the other patterns
                    // up to four room lookups per voxel.
                    const bool border = finish.Pattern == 0 && IsRoomBorder(plan, r, x, z, Cell);
                    // Patterns follow world coordinates, so they do not restart at each module.
                    // The mask also keeps negative positions in range: -1 becomes 255.
                    c.Set(x, y, z,
                          finish.At(static_cast<std::int32_t>((x + p.OriginX) & 255),
                                    static_cast<std::int32_t>((z + p.OriginZ) & 255), border));
                }
        }
}

// Works in two passes: first a full-height ring of columns along the storey's outline, then
// windows cut into it. Curtain storeys get their glass in the first pass and skip the second.
void BuildingStamper::StampExteriorWalls(Canvas& c, const StoreyPlan& plan, std::int32_t y0, std::int32_t h,
                                         std::uint16_t trim)
{
    const BuildingPlacement& p = c.Placement;
    const std::int32_t s = plan.Storey;
    if (s < 0 || s >= p.Storeys)
        return;
    const ModuleMask& mask = c.Masks[static_cast<std::size_t>(s)];
    if (mask.IsEmpty())
        return;
    // Wall patterns count from the occupied box of this storey, so they start at its own edge when
    // it is set back from the footprint.
    const ModuleRect box = mask.BoundingRect();
    const std::int32_t gx = box.X, gz = box.Z;
    const bool curtain = IsCurtainStorey(p, s), mansard = IsMansardStorey(p, s);
    const std::int32_t top = y0 + h - 1;
    for (std::int32_t z = 0; z < p.Depth; ++z)
        for (std::int32_t x = 0; x < p.Width; ++x) {
            if (!c.Inside(s, x, z))
                continue;
            // A column belongs to the wall if any of its four neighbours is outside. This follows
            // courtyards and setbacks as well as the outer rim. Being on an edge in both
            // directions marks a corner.
            const bool edgeX = !c.Inside(s, x - 1, z) || !c.Inside(s, x + 1, z);
            const bool edgeZ = !c.Inside(s, x, z - 1) || !c.Inside(s, x, z + 1);
            if (!edgeX && !edgeZ)
                continue;
            const std::int32_t v = edgeZ ? x - Cell * gx : z - Cell * gz;
            std::uint16_t w = p.FacadeMaterial;
            // A massing volume may bring its own wall material, where 0 means it has none and the
            // facade's is kept.
            const std::int32_t owner = p.Massing.OwnerVolume(s, x / Cell, z / Cell);
            if (owner >= 0 && p.Massing.Volumes[static_cast<std::size_t>(owner)].Material != 0)
                w = p.Massing.Volumes[static_cast<std::size_t>(owner)].Material;
            // Corners of a curtain storey stay solid, so the glass has a post at each end.
            const bool solid = !curtain || (edgeX && edgeZ);
            for (std::int32_t y = y0; y <= top; ++y) {
                std::uint16_t m = w;
                if (mansard) {
                    m = p.RoofMaterial;
                } else if (solid) {
                    if (p.Style == 1) {
                        // Trim at columns 0, 11, 12 and the last one puts a two-wide strip in the
                        // module's middle, and the strips at the edges of adjoining modules join
                        // to the same width.
                        const std::int32_t q = v % Cell;
                        m = q == 0 || q == 11 || q == 12 || q == Cell - 1 ? trim : w;
                    } else if (p.Archetype == BuildingArchetype::TerraceRow) {
                        // Each module along the terrace is one house, alternating between facade
                        // and accent: v = 30 lies in module 1 and takes the accent. A trim row on
                        // top ties them together.
                        m = y == top ? trim : ((v / Cell) % 2 == 1 ? p.AccentMaterial : p.FacadeMaterial);
                    } else if (p.Archetype == BuildingArchetype::CornerPub && s == 0 && y <= y0 + 4) {
                        m = M::WoodDark;
                    } else {
                        m = y == top ? trim : w;
                    }
                } else {
                    // The lowest four rows are solid. Above them each sixth column, v = 0, 6, 12
                    // and so on, stays wall as a mullion between the panes.
                    m = y - y0 > 3 && v % 6 != 0 ? M::Glass : w;
                }
                c.Set(x, y, z, m);
            }
        }
    if (curtain)
        return;
    for (std::int32_t mz = 0; mz < std::min(p.ModulesZ, MaskSide); ++mz)
        for (std::int32_t mx = 0; mx < std::min(p.ModulesX, MaskSide); ++mx) {
            if (!mask.Get(mx, mz))
                continue;
            const RoomType t = plan.TypeOfModule(mx, mz);
            // Rooms that are not habitable keep closed walls.
            if (!BuildingGeometry::IsHabitable(t))
                continue;
            const WindowRow row = WindowsOf(p, s, t, y0, h);
            // A face gets windows only where the storey has no neighbouring module, so a corner
            // module has them on two sides. Testing for 0 first avoids asking the mask for a
            // negative position.
            const bool north = mz == 0 || !mask.Get(mx, mz - 1), south = !mask.Get(mx, mz + 1);
            const bool west = mx == 0 || !mask.Get(mx - 1, mz), east = !mask.Get(mx + 1, mz);
            for (std::int32_t i = 0; i < row.Count; ++i) {
                const Opening o = row.Spans[i];
                // Spans are relative to the module, so {4, 9} in module 2 of 24 voxels covers 52
                // to 57.
                const std::int32_t ax = Cell * mx + o.A, bx = Cell * mx + o.B;
                const std::int32_t az = Cell * mz + o.A, bz = Cell * mz + o.B;
                if (north)
                    PunchWindow(c, s, ax, bx, row.Sill, row.Head, true, Cell * mz, mansard);
                if (south)
                    PunchWindow(c, s, ax, bx, row.Sill, row.Head, true, Cell * mz + Cell - 1, mansard);
                if (west)
                    PunchWindow(c, s, az, bz, row.Sill, row.Head, false, Cell * mx, mansard);
                if (east)
                    PunchWindow(c, s, az, bz, row.Sill, row.Head, false, Cell * mx + Cell - 1, mansard);
            }
        }
}

// Columns outside the storey are skipped, which trims a window on a cut outline instead of hanging
// glass in the air. The sill, the head and both ends are included.
void BuildingStamper::PunchWindow(Canvas& c, std::int32_t s, std::int32_t from, std::int32_t to, std::int32_t sill,
                                  std::int32_t head, bool alongX, std::int32_t fixed, bool framed)
{
    const auto column = [&](std::int32_t q, std::int32_t y0, std::int32_t y1, std::uint16_t m) {
        const std::int32_t x = alongX ? q : fixed, z = alongX ? fixed : q;
        if (!c.Inside(s, x, z))
            return;
        for (std::int32_t y = y0; y <= y1; ++y)
            c.Set(x, y, z, m);
    };
    // The frame is painted as a filled panel one voxel larger on each side, and the glass then
    // replaces its middle. In the opposite order the plaster would cover the glass.
    if (framed)
        for (std::int32_t q = from - 1; q <= to + 1; ++q)
            column(q, sill - 1, head + 1, M::PlasterWhite);
    for (std::int32_t q = from; q <= to; ++q)
        column(q, sill, head, M::Glass);
}

// A wall stands only between two modules that both have a room and whose rooms differ, so a room
// spanning several modules stays undivided. It occupies the first voxel line of the east or south
// module, and the types of the two rooms decide whether it is solid, a railing or open.
void BuildingStamper::StampInteriorWalls(Canvas& c, const StoreyPlan& plan, std::int32_t y0, std::int32_t h,
                                         std::uint16_t material)
{
    const BuildingPlacement& p = c.Placement;
    const std::int32_t s = plan.Storey;
    const bool megaMall = MegaSites::IsMegaMall(p);
    // Walls along Z between west and east neighbours, then walls along X between north and south.
    for (std::int32_t mx = 1; mx < p.ModulesX; ++mx)
        for (std::int32_t mz = 0; mz < p.ModulesZ; ++mz) {
            const std::int32_t ra = plan.RoomOfModule(mx - 1, mz), rb = plan.RoomOfModule(mx, mz);
            if (ra < 0 || rb < 0 || ra == rb)
                continue;
            const RoomType a = plan.TypeOfModule(mx - 1, mz), b = plan.TypeOfModule(mx, mz);
            WallStretch(c, s, true, Cell * mx, Cell * mz, BoundaryKind(a, b, megaMall), a == RoomType::AtriumVoid, y0,
                        h, material);
        }
    for (std::int32_t mz = 1; mz < p.ModulesZ; ++mz)
        for (std::int32_t mx = 0; mx < p.ModulesX; ++mx) {
            const std::int32_t ra = plan.RoomOfModule(mx, mz - 1), rb = plan.RoomOfModule(mx, mz);
            if (ra < 0 || rb < 0 || ra == rb)
                continue;
            const RoomType a = plan.TypeOfModule(mx, mz - 1), b = plan.TypeOfModule(mx, mz);
            WallStretch(c, s, false, Cell * mz, Cell * mx, BoundaryKind(a, b, megaMall), a == RoomType::AtriumVoid, y0,
                        h, material);
        }
}

// Replaces wall by door wood from one voxel above the slab to ten above it: with y0 = 11 that is
// 12 to 21. The width runs along the wall from the door's first column, and a door of width 0
// writes nothing.
void BuildingStamper::StampDoors(Canvas& c, const StoreyPlan& plan, std::int32_t y0)
{
    for (const DoorLayout& door : plan.Doors)
        for (std::int32_t i = 0; i < door.Width; ++i)
            for (std::int32_t y = y0 + 1; y <= y0 + 10; ++y) {
                if (door.AlongZ)
                    c.Set(door.X, y, door.Z + i, M::DoorWood);
                else
                    c.Set(door.X + i, y, door.Z, M::DoorWood);
            }
}

// Only styles 0 and 3 have a dressing, and the others pass through unchanged.
void BuildingStamper::StampStyleDressing(Canvas& c)
{
    if (c.Placement.Style == 0)
        StampFireEscape(c);
    else if (c.Placement.Style == 3)
        StampMansardSkirt(c);
}

// Removes voxels from the shell by chance and then scatters rubble on the ground floor. Each draw
// is derived from the voxel's own position, so the result does not depend on the loop order, and
// the tags 0 and 1 keep the two kinds of draw apart.
void BuildingStamper::ApplyErosion(Canvas& c, std::int32_t danger)
{
    const BuildingPlacement& p = c.Placement;
    const std::uint64_t e = SeedDerivation::Derive(static_cast<std::uint64_t>(p.Seed), "erode", 0);
    // Only shell, roof, glass and dark wood materials can wear away, and anything else stays
    // standing.
    const auto erodible = [&p](std::uint16_t m) {
        return m == p.FacadeMaterial || m == p.AccentMaterial || m == M::Glass || m == M::WindowLit ||
               m == p.RoofMaterial || m == M::WoodDark;
    };
    // Both are chances out of 1000 that rise with danger: at 300 a shell voxel goes with 280 in
    // 1000 and rubble falls with 140 in 1000.
    const std::int64_t shellChance = danger / 3 + 180, rubbleChance = danger / 5 + 80;
    for (std::int32_t z = 0; z < p.Depth; ++z)
        for (std::int32_t x = 0; x < p.Width; ++x) {
            const bool rim = x == 0 || x == p.Width - 1 || z == 0 || z == p.Depth - 1;
            // Columns on the footprint's rim are worn over their full height, the ones within only
            // from the roof level up, so rooms and furniture below are not eaten away.
            for (std::int32_t y = rim ? p.FloorY + 1 : p.RoofY; y <= p.RoofY + 2; ++y) {
                const std::uint16_t m = c.Get(x, y, z);
                if (m == 0 || m == M::DoorWood || !erodible(m))
                    continue;
                const std::uint64_t d = SeedDerivation::Derive(e, 0, x, z, static_cast<std::uint64_t>(y + 1));
                // In the lowest row above the floor a lost voxel turns to rubble instead of air,
                // leaving debris where the wall stood.
                if (static_cast<std::int64_t>(d % 1000) < shellChance)
                    c.Set(x, y, z, y == p.FloorY + 1 ? M::Rubble : std::uint16_t{0});
            }
            // Checked after the column has been worn, and only on free voxels, so rubble does not
            // replace walls or furniture.
            if (c.Get(x, p.FloorY + 1, z) == 0) {
                const std::uint64_t d = SeedDerivation::Derive(e, 1, x, z, 0);
                if (static_cast<std::int64_t>(d % 1000) < rubbleChance)
                    c.Set(x, p.FloorY + 1, z, M::Rubble);
            }
        }
}

} // namespace Kestrelmoor::WorldGen::Structures
