/*
 * Adds the finishing layer to a building on the canvas: doorways and canopies, loading docks,
 * signs, the floor guide to the core, courtyards, furniture, a fire escape and shop dressing. The
 * methods read the placement, and some also the interior plan, and write voxels straight into the
 * shared canvas. Anything standing off an outer wall goes through Face, which hides the compass
 * side behind (along, out). Random choices come from the placement's seed, so the same placement
 * is dressed the same way again. The guide path recolours floor voxels it finds, so floors have to
 * be on the canvas before it runs.
 */
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/structures/BuildingStamper.hpp"
#include "worldgen/structures/FacadeSocket.hpp"
#include "worldgen/structures/GridPoint.hpp"
#include "worldgen/structures/PropStamp.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace StamperEntranceDetail {

namespace M = Core::Voxels::MaterialIds;
using Core::Determinism::SeedDerivation;
using Wfc::Direction;

constexpr std::int32_t FaceCell = BuildingGeometry::ModuleSize;

bool RunsAlongZ(Direction side)
{
    return side == Direction::East || side == Direction::West;
}

// One face of the building seen from outside: a position is (along, out), along running with the
// wall and out counted outwards from the wall line.
struct Face {
    bool AlongZ = false;
    std::int32_t Wall = 0; // the wall line: x for East and West, z for North and South
    std::int32_t Sign = 1; // +1 for East and South, -1 for North and West

    static Face OfDoor(Direction side, std::int32_t x, std::int32_t z)
    {
        const bool alongZ = RunsAlongZ(side);
        return {alongZ, alongZ ? x : z, side == Direction::East || side == Direction::South ? 1 : -1};
    }
    static Face OfFootprint(const BuildingPlacement& p, Direction side)
    {
        // The same number is passed as x and as z because OfDoor reads just the one that suits the
        // side.
        const std::int32_t wall = side == Direction::East ? p.Width - 1 : side == Direction::South ? p.Depth - 1 : 0;
        return OfDoor(side, wall, wall);
    }

    // Out 0 is the wall itself. An East wall at x 47 puts out 3 at x 50, while a West wall at x 0
    // puts it at x -3, so coordinates may leave the footprint on either side.
    void Put(BuildingStamper::Canvas& c, std::int32_t along, std::int32_t out, std::int32_t y, std::uint16_t m) const
    {
        const std::int32_t across = Wall + Sign * out;
        if (AlongZ)
            c.Set(across, y, along, m);
        else
            c.Set(along, y, across, m);
    }
};

// The module along a face: (i, row 0 or ModulesZ - 1) on North and South, (column, i) otherwise.
GridPoint ModuleOnFace(const BuildingPlacement& p, Direction side, std::int32_t i)
{
    switch (side) {
    case Direction::North: return {i, 0};
    case Direction::South: return {i, p.ModulesZ - 1};
    case Direction::West: return {0, i};
    default: return {p.ModulesX - 1, i};
    }
}

std::int32_t ModulesAlong(const BuildingPlacement& p, Direction side)
{
    return RunsAlongZ(side) ? p.ModulesZ : p.ModulesX;
}

// A placement may carry an empty sign pool: signs then take plain blue.
std::uint16_t SignAt(const BuildingPlacement& p, std::uint64_t draw)
{
    // This test also keeps the modulo below from dividing by zero.
    if (p.SignPool.empty())
        return M::SignBlue;
    return p.SignPool[static_cast<std::size_t>(draw % p.SignPool.size())];
}

} // namespace StamperEntranceDetail

using namespace StamperEntranceDetail;

void BuildingStamper::StampEntrances(Canvas& c)
{
    for (const Entrance& doorway : c.Placement.Entrances())
        StampDoorway(c, doorway);
}

// The opening covers first to first + w - 1, and the trim sits one voxel outside it on both sides
// and at FloorY + 11. A width of 9 puts the mullion at i = 4, between two leaves of four; a width
// of 7 has none. Elaboration is added just for doors that face the street.
void BuildingStamper::StampDoorway(Canvas& c, const Entrance& doorway)
{
    const BuildingPlacement& p = c.Placement;
    const bool alongZ = RunsAlongZ(doorway.Side);
    const std::int32_t first = alongZ ? doorway.Z : doorway.X, w = doorway.Width;
    for (std::int32_t i = 0; i < w; ++i) {
        // A door wider than seven is a double door with a mullion in the middle.
        const std::uint16_t leaf = w > 7 && i == w / 2 ? p.FacadeMaterial : M::DoorWood;
        for (std::int32_t y = p.FloorY + 1; y <= p.FloorY + 10; ++y)
            SetFacade(c, alongZ, doorway.X, doorway.Z, first + i, y, leaf);
        SetFacade(c, alongZ, doorway.X, doorway.Z, first + i, p.FloorY, M::Stone);
    }
    for (std::int32_t y = p.FloorY + 1; y <= p.FloorY + 10; ++y) {
        SetFacade(c, alongZ, doorway.X, doorway.Z, first - 1, y, c.Trim);
        SetFacade(c, alongZ, doorway.X, doorway.Z, first + w, y, c.Trim);
    }
    for (std::int32_t q = first - 1; q <= first + w; ++q)
        SetFacade(c, alongZ, doorway.X, doorway.Z, q, p.FloorY + 11, c.Trim);
    if (doorway.Elaboration != 0 && doorway.FacesStreet)
        StampEntranceElaboration(c, doorway.Side, doorway.X, doorway.Z, first, w, doorway.Elaboration);
}

// Below level 2 the door gets a canopy two deep and one row of sign; from level 2 on, a canopy
// three deep, two rows of sign, posts and lamps. The canopy lies at FloorY + 12, directly over the
// door trim, and overhangs the opening by reach on both sides: first 9, w 5 and reach 3 give 6 to
// 16. The sign comes from the bare seed, so the elaborated doors of one building share it.
void BuildingStamper::StampEntranceElaboration(Canvas& c, Direction side, std::int32_t x, std::int32_t z,
                                               std::int32_t first, std::int32_t w, std::int32_t elaboration)
{
    const BuildingPlacement& p = c.Placement;
    const Face face = Face::OfDoor(side, x, z);
    const std::uint16_t sign = SignAt(p, static_cast<std::uint64_t>(p.Seed));
    const bool small = elaboration < 2;
    const std::int32_t reach = small ? 2 : 3;
    for (std::int32_t along = first - reach; along <= first + w + reach - 1; ++along)
        for (std::int32_t out = 1; out <= reach; ++out)
            face.Put(c, along, out, p.FloorY + 12, M::StationCanopy);
    for (std::int32_t along = first - 1; along <= first + w; ++along) {
        face.Put(c, along, 0, p.FloorY + 12, sign);
        if (!small)
            face.Put(c, along, 0, p.FloorY + 13, sign);
    }
    if (small)
        return;
    // The posts stand under the canopy's outer edge and stop at FloorY + 11, one voxel below it.
    for (const std::int32_t along : {first - 1, first + w})
        for (std::int32_t y = p.FloorY + 1; y <= p.FloorY + 11; ++y)
            face.Put(c, along, 3, y, M::Metal);
    for (const std::int32_t along : {first - 3, first + w + 2}) {
        for (std::int32_t y = p.FloorY + 1; y <= p.FloorY + 5; ++y)
            face.Put(c, along, 1, y, M::LampPost);
        face.Put(c, along, 1, p.FloorY + 6, M::LampLight);
    }
}

// Docks go on the side opposite the entrance, one for each ground-floor module on that face whose
// room is a PlantFloor. The door fills offsets 8 to 15 of the module; the apron reaches two voxels
// further both ways and three outwards at floor level, with a short metal post on each outer
// corner.
void BuildingStamper::StampLoadingDocks(Canvas& c, const BuildingInteriorPlan& interior)
{
    const BuildingPlacement& p = c.Placement;
    const StoreyPlan& ground = PlanOf(interior, 0);
    const Direction dock = Wfc::Opposite(p.EntranceSide);
    const Face face = Face::OfFootprint(p, dock);
    for (std::int32_t i = 0; i < ModulesAlong(p, dock); ++i) {
        const GridPoint m = ModuleOnFace(p, dock, i);
        if (ground.TypeOfModule(m.X, m.Z) != RoomType::PlantFloor)
            continue;
        const std::int32_t b = FaceCell * i;
        for (std::int32_t along = b + 8; along <= b + 15; ++along)
            for (std::int32_t y = p.FloorY + 1; y <= p.FloorY + 9; ++y)
                face.Put(c, along, 0, y, M::RollerDoor);
        for (std::int32_t along = b + 6; along <= b + 17; ++along)
            for (std::int32_t out = 1; out <= 3; ++out)
                face.Put(c, along, out, p.FloorY, M::Concrete);
        for (const std::int32_t along : {b + 6, b + 17}) {
            face.Put(c, along, 3, p.FloorY + 1, M::Metal);
            face.Put(c, along, 3, p.FloorY + 2, M::Metal);
        }
    }
}

// The band is 15 wide, from first - 5 to first + 9, which centres it on first + 2, the middle of a
// door five wide. It uses the heights of the sign in StampEntranceElaboration, so where both are
// stamped on one door they share voxels and call order matters.
void BuildingStamper::StampCivicSignBand(Canvas& c)
{
    const BuildingPlacement& p = c.Placement;
    const std::uint16_t m = p.Archetype == BuildingArchetype::School ? M::SignYellow : M::SignBlue;
    const GridPoint door = p.EntranceDoorLocal();
    const bool alongZ = RunsAlongZ(p.EntranceSide);
    const std::int32_t first = alongZ ? door.Z : door.X;
    for (std::int32_t q = first - 5; q <= first + 9; ++q) {
        SetFacade(c, alongZ, door.X, door.Z, q, p.FloorY + 12, m);
        SetFacade(c, alongZ, door.X, door.Z, q, p.FloorY + 13, m);
    }
}

void BuildingStamper::StampCoreSignage(Canvas& c, const BuildingInteriorPlan& interior)
{
    const BuildingPlacement& p = c.Placement;
    for (std::int32_t s = 0; s < p.Storeys; ++s) {
        const StoreyPlan& plan = PlanOf(interior, s);
        if (plan.CoreRooms.empty())
            continue;
        const auto isCore = [&plan](std::int32_t room) {
            return std::find(plan.CoreRooms.begin(), plan.CoreRooms.end(), room) != plan.CoreRooms.end();
        };
        const std::int32_t y0 = c.Y0(s);
        for (const DoorLayout& door : plan.Doors) {
            // One core room on either side is enough, so doors from the core into other rooms are
            // framed as well as doors inside it.
            if (!isCore(door.RoomA) && !isCore(door.RoomB))
                continue;
            const std::int32_t first = door.AlongZ ? door.Z : door.X;
            for (std::int32_t y = y0 + 1; y <= y0 + 10; ++y) {
                SetFacade(c, door.AlongZ, door.X, door.Z, first - 1, y, M::CoreSign);
                SetFacade(c, door.AlongZ, door.X, door.Z, first + door.Width, y, M::CoreSign);
            }
            for (std::int32_t q = first - 1; q <= first + door.Width; ++q) {
                SetFacade(c, door.AlongZ, door.X, door.Z, q, y0 + 11, M::CoreSign);
                SetFacade(c, door.AlongZ, door.X, door.Z, q, y0 + 12, M::CoreSign);
            }
        }
    }
}

// Lays a strip from the entrance wall to the entrance module's centre, then along an L to a, the
// module beside the core, and on to the core's edge. It stops there, so the core's own floor is
// left almost untouched. LobbyPathXFirst picks which leg of the L comes first. An entrance in the
// core module needs no path.
void BuildingStamper::StampGuidePath(Canvas& c)
{
    const BuildingPlacement& p = c.Placement;
    const GridPoint e = p.EntranceModule();
    const GridPoint core = BuildingGeometry::CorePosition(p.ModulesX, p.ModulesZ);
    if (e == core)
        return;
    const auto centre = [](GridPoint m) {
        return GridPoint{FaceCell * m.X + FaceCell / 2, FaceCell * m.Z + FaceCell / 2};
    };
    const auto sign = [](std::int32_t v) { return (v > 0) - (v < 0); };
    const GridPoint ce = centre(e), cc = centre(core);
    const GridPoint door = p.EntranceDoorLocal();
    const std::int32_t sx = sign(e.X - core.X), sz = sign(e.Z - core.Z);
    const bool xFirst = p.Massing.LobbyPathXFirst;
    // The last leg decides from which side the core is reached. For entrance (0, 3) and core (2,
    // 1), going x first follows row 3 to column 2 and then z, so a is (2, 2); going z first
    // follows column 0 to row 1 and then x, so a is (1, 1). If the entrance already shares the
    // core's row or column, the one leg that has length decides.
    const bool towardZ = xFirst ? e.Z != core.Z : e.X == core.X;
    const GridPoint a = towardZ ? GridPoint{core.X, core.Z + sz} : GridPoint{core.X + sx, core.Z};
    const GridPoint ca = centre(a);
    const std::int32_t y = p.FloorY;
    if (RunsAlongZ(p.EntranceSide))
        StampGuideSegment(c, y, door.X, ce.Z, ce.X, ce.Z);
    else
        StampGuideSegment(c, y, ce.X, door.Z, ce.X, ce.Z);
    if (xFirst) {
        StampGuideSegment(c, y, ce.X, ce.Z, cc.X, ce.Z);
        StampGuideSegment(c, y, cc.X, ce.Z, cc.X, ca.Z);
    } else {
        StampGuideSegment(c, y, ce.X, ce.Z, ce.X, ca.Z);
        StampGuideSegment(c, y, ce.X, ca.Z, ca.X, ca.Z);
    }
    // Gives the border between modules a and core on the axis where they differ, and the core's
    // centre line on the other. For am 1 and cm 2 that is 2 * FaceCell, the core's first column;
    // for am 3 and cm 2 it is 3 * FaceCell, the first column of a.
    const auto edge = [&](std::int32_t am, std::int32_t cm, std::int32_t centreOfCore) {
        if (am < cm)
            return FaceCell * am + FaceCell;
        if (am > cm)
            return FaceCell * am;
        return centreOfCore;
    };
    StampGuideSegment(c, y, ca.X, ca.Z, edge(a.X, core.X, cc.X), edge(a.Z, core.Z, cc.Z));
}

// Segments must run along one axis: when z differs, the two x values are taken to be equal. The
// ends may come in either order and both are painted. Offsets -2 to +1 give a strip four wide; in
// a module of 24 the centre is 12 and the strip covers 10 to 13, with ten voxels free on both
// sides.
void BuildingStamper::StampGuideSegment(Canvas& c, std::int32_t y, std::int32_t ax, std::int32_t az, std::int32_t bx,
                                        std::int32_t bz)
{
    if (az == bz) {
        for (std::int32_t x = std::min(ax, bx); x <= std::max(ax, bx); ++x)
            for (std::int32_t z = az - 2; z <= az + 1; ++z)
                SetGuide(c, x, y, z);
        return;
    }
    const std::int32_t x0 = std::min(ax, bx);
    for (std::int32_t z = std::min(az, bz); z <= std::max(az, bz); ++z)
        for (std::int32_t x = x0 - 2; x <= x0 + 1; ++x)
            SetGuide(c, x, y, z);
}

// Recolours floor that already exists. Positions outside the footprint or on empty voxels are
// skipped, so the path neither spills into the street nor closes an opening in the floor.
void BuildingStamper::SetGuide(Canvas& c, std::int32_t x, std::int32_t y, std::int32_t z)
{
    const BuildingPlacement& p = c.Placement;
    if (x < 0 || z < 0 || x >= p.Width || z >= p.Depth || c.Get(x, y, z) == 0)
        return;
    c.Set(x, y, z, M::GuideFloor);
}

void BuildingStamper::StampCourtyard(Canvas& c)
{
    StampCourtyard(c, c.Placement.Massing.CourtyardMask, c.Placement.Massing.Sockets);
}

// The court counts only through its bounding rectangle, which is laid entirely with grass and a
// cross of paths three wide. An empty mask returns before the sockets are read, so court doors are
// not cut without a court.
void BuildingStamper::StampCourtyard(Canvas& c, const ModuleMask& court, const std::vector<FacadeSocket>& sockets)
{
    const BuildingPlacement& p = c.Placement;
    if (court.IsEmpty())
        return;
    const ModuleRect r = court.BoundingRect();
    const std::int32_t x0 = FaceCell * r.X, z0 = FaceCell * r.Z;
    const std::int32_t x1 = x0 + FaceCell * r.W - 1, z1 = z0 + FaceCell * r.D - 1;
    const std::int32_t xc = (x0 + x1) / 2, zc = (z0 + z1) / 2;
    const std::int32_t y = p.FloorY;
    for (std::int32_t z = z0; z <= z1; ++z)
        for (std::int32_t x = x0; x <= x1; ++x)
            c.Set(x, y, z, std::abs(x - xc) <= 1 || std::abs(z - zc) <= 1 ? M::ParkPath : M::Grass);
    const GridPoint planters[] = {{x0 + 2, z0 + 2}, {x1 - 3, z0 + 2}, {x0 + 2, z1 - 3}, {x1 - 3, z1 - 3}};
    for (const GridPoint q : planters) {
        for (std::int32_t dz = 0; dz < 2; ++dz)
            for (std::int32_t dx = 0; dx < 2; ++dx)
                c.Set(q.X + dx, y + 1, q.Z + dz, M::PlanterStone);
        c.Set(q.X, y + 2, q.Z + 1, M::PlantLeaf);
        c.Set(q.X + 1, y + 2, q.Z, M::PlantLeaf);
    }
    // A court one module wide or deep gets no tree.
    if (r.W >= 2 && r.D >= 2) {
        for (std::int32_t h = 1; h <= 7; ++h)
            c.Set(xc, y + h, zc, M::TreeTrunk);
        // The crown narrows away from h = 7: there the offsets may add up to 3, at h = 9 only to
        // 1. It takes in the centre column from h = 6, which is where it meets the trunk.
        for (std::int32_t h = 6; h <= 9; ++h)
            for (std::int32_t dz = -2; dz <= 2; ++dz)
                for (std::int32_t dx = -2; dx <= 2; ++dx)
                    if (std::abs(dx) + std::abs(dz) + std::abs(h - 7) <= 3)
                        c.Set(xc + dx, y + h, zc + dz, M::TreeLeaves);
    }
    for (const FacadeSocket& socket : sockets) {
        if (socket.Kind != FacadeSocketKind::CourtDoor)
            continue;
        // The preset value is the West face, so that case only breaks. The literal 23 is the far
        // column of a module of 24 and has to follow FaceCell if that changes. The door takes
        // offsets 9 to 13, the same as in CutTerraceDoor.
        GridPoint local{0, 9};
        switch (socket.Face) {
        case Direction::North: local = {9, 0}; break;
        case Direction::South: local = {9, 23}; break;
        case Direction::East: local = {23, 9}; break;
        case Direction::West: break;
        }
        const bool alongZ = RunsAlongZ(socket.Face);
        const std::int32_t dx0 = FaceCell * socket.ModX + local.X, dz0 = FaceCell * socket.ModZ + local.Z;
        for (std::int32_t i = 0; i < 5; ++i) {
            const std::int32_t x = alongZ ? dx0 : dx0 + i, z = alongZ ? dz0 + i : dz0;
            for (std::int32_t h = 1; h <= 10; ++h)
                c.Set(x, y + h, z, M::DoorWood);
            c.Set(x, y, z, M::Stone);
        }
    }
}

void BuildingStamper::StampProps(Canvas& c, const BuildingInteriorPlan& interior)
{
    for (const PropPlacement& prop : interior.Furniture) {
        // The throw comes in the middle of the loop, so pieces before the faulty one are already
        // on the canvas.
        if (!prop.Stamp)
            throw Core::ArgumentError("A piece of furniture has no stamp.", "interior");
        const PropStamp& stamp = *prop.Stamp;
        for (std::int32_t dy = 0; dy < stamp.SizeY; ++dy)
            for (std::int32_t dz = 0; dz < stamp.SizeZ; ++dz)
                for (std::int32_t dx = 0; dx < stamp.SizeX; ++dx) {
                    const std::uint16_t m = stamp.At(dx, dy, dz);
                    // Empty voxels of the stamp are skipped, so a piece does not erase what stands
                    // in its gaps.
                    if (m != 0)
                        c.Set(prop.X + dx, prop.Y + dy, prop.Z + dz, m);
                }
    }
}

// Applies to buildings of a single rectangular volume. The seed picks one side other than the
// entrance's, and the escape is dropped if that side lacks a module on some storey or is shorter
// than 15 voxels. The checks run before the first write, so a rejected face leaves no partial
// escape.
void BuildingStamper::StampFireEscape(Canvas& c)
{
    const BuildingPlacement& p = c.Placement;
    const auto& volumes = p.Massing.Volumes;
    if (volumes.size() != 1 || volumes[0].Outline != MassingVolume::OutlineRect)
        return;
    std::vector<Direction> candidates;
    for (const Direction d : Wfc::AllDirections)
        if (d != p.EntranceSide)
            candidates.push_back(d);
    const std::uint64_t pick = SeedDerivation::Derive(static_cast<std::uint64_t>(p.Seed), "fireesc", 0);
    const Direction side = candidates[static_cast<std::size_t>(pick % candidates.size())];
    // The face must be whole on every storey; no other face is tried.
    for (std::int32_t i = 0; i < ModulesAlong(p, side); ++i) {
        const GridPoint m = ModuleOnFace(p, side, i);
        if (m.X >= ModuleMask::Side || m.Z >= ModuleMask::Side)
            return;
        for (std::int32_t s = 0; s < p.Storeys; ++s)
            if (!c.Masks[static_cast<std::size_t>(s)].Get(m.X, m.Z))
                return;
    }
    const std::int32_t len = RunsAlongZ(side) ? p.Depth : p.Width;
    if (len < 15)
        return;
    const Face face = Face::OfFootprint(p, side);
    const auto put = [&](std::int32_t along, std::int32_t y, std::int32_t out) {
        face.Put(c, along, out, y, M::Metal);
    };
    const std::int32_t h = p.StoreyHeight;
    // Landings start at storey 1, and no flight leads from the ground up to the first of them. The
    // topmost landing gets no flight either, since there is no landing above it.
    for (std::int32_t j = 1; j < p.Storeys; ++j) {
        const std::int32_t y = c.Y0(j);
        for (std::int32_t along = 3; along <= len - 4; ++along) {
            put(along, y, 1);
            put(along, y, 2);
            put(along, y + 1, 2);
            put(along, y + 2, 2);
            if ((along - 3) % 8 == 0)
                put(along, y - 1, 1);
        }
        for (const std::int32_t along : {3, len - 4}) {
            put(along, y + 1, 1);
            put(along, y + 2, 1);
        }
        if (j + 1 >= p.Storeys || h <= 1)
            continue;
        // The flights zigzag: up the face on even storeys, back down its length on odd ones.
        for (std::int32_t k = 1; k <= h - 1; ++k)
            for (std::int32_t l = (k - 1) * (len - 7) / h; l <= k * (len - 7) / h; ++l) {
                // The length len - 7 is spread over h rises, and neighbouring rises share their
                // end column, so the flight has no gaps. With len 24 and h 20, k = 1 covers l 0
                // and k = 2 covers l 0 to 1. Even storeys count up from 3, odd ones down from len
                // - 4, so a flight begins near where the one below ended.
                const std::int32_t along = j % 2 == 0 ? l + 3 : len - 4 - l;
                put(along, y + k, 1);
                put(along, y + k - 1, 1);
            }
    }
}

// Works module by module along the entrance side. Shops and the entrance module get a pair of
// striped awnings; shops other than the entrance module also get an upright sign. Void modules are
// skipped, and a building off the street gets nothing.
void BuildingStamper::StampStreetDressing(Canvas& c, const BuildingInteriorPlan& interior)
{
    const BuildingPlacement& p = c.Placement;
    if (!p.FacesStreet)
        return;
    const StoreyPlan& ground = PlanOf(interior, 0);
    const Direction side = p.EntranceSide;
    const Face face = Face::OfFootprint(p, side);
    const std::uint64_t draw = SeedDerivation::Derive(static_cast<std::uint64_t>(p.Seed), "dressing", 0);
    const std::vector<std::uint16_t> palette = BuildingGeometry::AwningPalette();
    // The modulo covers a palette with fewer than four entries; the palette must not be empty.
    const std::uint16_t awning = palette[static_cast<std::size_t>(p.AccentMaterial & 3) % palette.size()];
    const GridPoint e = p.EntranceModule();
    const std::int32_t mainIndex = RunsAlongZ(side) ? e.Z : e.X;
    for (std::int32_t i = 0; i < ModulesAlong(p, side); ++i) {
        const GridPoint m = ModuleOnFace(p, side, i);
        const RoomType t = ground.TypeOfModule(m.X, m.Z);
        if (t == RoomType::Void)
            continue;
        const bool shop = t == RoomType::Shopfront || t == RoomType::ShopUnit;
        const bool main = i == mainIndex;
        const std::int32_t b = FaceCell * i;
        if (shop || main)
            for (const std::int32_t from : {b + 3, b + 13})
                for (std::int32_t along = from; along <= from + 7; ++along)
                    for (std::int32_t out = 1; out <= 3; ++out)
                        face.Put(c, along, out, p.FloorY + 11, along % 2 != 0 ? M::PlasterWhite : awning);
        if (!shop || main)
            continue;
        // Alternating start heights keep the signs of neighbouring shops from lining up. For i = 1
        // and extra = 5 the sign runs from FloorY + 18 to FloorY + 30. It is cut off below RoofY,
        // and on a building too low for it yb falls under ya and nothing is written.
        const std::int32_t ya = p.FloorY + (i % 2 == 0 ? 13 : 18);
        const auto extra = static_cast<std::int32_t>((draw >> (i & 15)) & 7);
        const std::int32_t yb = std::min(p.RoofY - 1, ya + 7 + extra);
        // The shift takes a different byte of the draw for each of eight modules and then repeats.
        // The mask keeps it at 56 or less, within the 64 bits.
        const std::uint16_t sign = SignAt(p, draw >> (8 * (i & 7)));
        for (std::int32_t y = ya; y <= yb; ++y) {
            face.Put(c, b + 11, 1, y, sign);
            face.Put(c, b + 12, 1, y, sign);
        }
    }
}

} // namespace Kestrelmoor::WorldGen::Structures
