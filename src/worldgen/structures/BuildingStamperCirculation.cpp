/*
 * Writes a building's ways between storeys into the canvas: stairs, lift, mall escalators, and the
 * doors and headhouses that lead onto usable roofs. Stairs, lift and headhouse use a core's own
 * frame, where CoreFrame turns (u, v) into canvas columns, so one set of offsets serves whichever
 * way the core faces. StampStairSpan is the shared piece: StampStairs repeats it up a core, and
 * StampHeadhouse adds one more span to reach the roof. StampRoofAccess chooses between
 * StampTerraceDoor and StampHeadhouse for each garden or terrace socket.
 */
#include <cstdlib>

#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/structures/BuildingStamper.hpp"
#include "worldgen/structures/MallEscalators.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace StamperCirculationDetail {

namespace M = Core::Voxels::MaterialIds;
using Wfc::Direction;

constexpr std::int32_t CoreCell = BuildingGeometry::ModuleSize;

// Writes in a core's own frame: u the depth from the mouth face into the module, v along the face.
struct CoreFrame {
    BuildingStamper::Canvas& C;
    std::int32_t Mx;
    std::int32_t Mz;
    Direction Face;

    // Material 0 empties a voxel, which is how openings are cut. StampLift also passes negative u,
    // to build in front of the mouth instead of inside the module.
    void Set(std::int32_t u, std::int32_t v, std::int32_t y, std::uint16_t m) const
    {
        const GridPoint d = BuildingGeometry::CoreLocal(Face, u, v);
        C.Set(CoreCell * Mx + d.X, y, CoreCell * Mz + d.Z, m);
    }
};

std::uint16_t StepMaterial(const BuildingPlacement& p)
{
    return IsHouseArchetype(p.Archetype) ? M::StairWood : M::StairStone;
}

// The module-local column at position q along a face of the module.
GridPoint FaceColumn(Direction face, std::int32_t q)
{
    switch (face) {
    case Direction::North: return {q, 0};
    case Direction::South: return {q, CoreCell - 1};
    case Direction::West: return {0, q};
    default: return {CoreCell - 1, q};
    }
}

} // namespace StamperCirculationDetail

using namespace StamperCirculationDetail;

// A span joins storey s to s + 1, so the last one starts at end - 2. For first 0 and end 4 the
// spans are 0, 1 and 2, with span 2 flagged as last; a core of one storey gets none. The mouth
// face is found once so that the flights stack.
void BuildingStamper::StampStairs(Canvas& c, std::int32_t mx, std::int32_t mz, std::int32_t first, std::int32_t end)
{
    const Direction face = BuildingGeometry::CoreMouthFace(c.Placement, mx, mz, first, end);
    for (std::int32_t s = first; s <= end - 2; ++s)
        StampStairSpan(c, mx, mz, face, s, s + 2 == end);
}

// Builds one flight up to a landing at half height and a second one back beside it. With h = 20
// the first takes u from 6 to 14 and y from b + 1 to b + 9, the landing lies at b + 10, and the
// second runs u from 14 to 6, ending at b + 19, one below t. The u limits are fixed while the step
// count follows h, so check them together.
void BuildingStamper::StampStairSpan(Canvas& c, std::int32_t mx, std::int32_t mz, Direction face, std::int32_t s,
                                     bool last)
{
    const std::int32_t h = c.Placement.StoreyHeight;
    const std::int32_t b = c.Y0(s), t = b + h, mid = b + h / 2;
    const std::uint16_t step = StepMaterial(c.Placement);
    const CoreFrame f{c, mx, mz, face};
    // The opening in the upper floor.
    for (std::int32_t u = 6; u <= 14; ++u)
        for (std::int32_t v = 13; v <= 22; ++v)
            f.Set(u, v, t, 0);
    // This part opens the floor over the landing. The slab over the first flight stays, because
    // the next storey's first flight stands on it.
    for (std::int32_t u = 15; u <= 22; ++u)
        for (std::int32_t v = 1; v <= 22; ++v)
            f.Set(u, v, t, 0);
    // The wall between the flights.
    for (std::int32_t u = 6; u <= 14; ++u)
        for (std::int32_t y = b + 1; y <= t - 1; ++y) {
            f.Set(u, 11, y, M::PlasterWhite);
            f.Set(u, 12, y, M::PlasterWhite);
        }
    // The first flight climbs away from the mouth.
    for (std::int32_t j = 1; j <= h / 2 - 1; ++j) {
        const std::int32_t u = 5 + j, y = b + j;
        for (std::int32_t v = 1; v <= 10; ++v) {
            f.Set(u, v, y, step);
            // At j = 1 the voxel below is the floor at b, which keeps its own material.
            if (j > 1)
                f.Set(u, v, y - 1, step);
        }
        f.Set(u, 1, y + 2, M::Metal);
        f.Set(u, 10, y + 2, M::Metal);
    }
    for (std::int32_t u = 15; u <= 22; ++u)
        for (std::int32_t v = 1; v <= 22; ++v)
            f.Set(u, v, mid, step);
    for (std::int32_t y = b + 1; y <= mid - 1; ++y) {
        f.Set(21, 2, y, M::Metal);
        f.Set(21, 21, y, M::Metal);
    }
    // The second flight returns toward the mouth.
    for (std::int32_t j = 1; j <= h / 2 - 1; ++j) {
        const std::int32_t u = 15 - j, y = mid + j;
        for (std::int32_t v = 13; v <= 22; ++v) {
            f.Set(u, v, y, step);
            if (j > 1)
                f.Set(u, v, y - 1, step);
        }
        f.Set(u, 13, y + 2, M::Metal);
        f.Set(u, 22, y + 2, M::Metal);
    }
    if (!last)
        return;
    // On lower spans the next flight and its middle wall stand along these edges. Nothing follows
    // the last span, so rails two high guard the opening instead.
    for (std::int32_t y = t + 1; y <= t + 2; ++y) {
        for (std::int32_t v = 1; v <= 12; ++v)
            f.Set(14, v, y, M::Metal);
        for (std::int32_t u = 6; u <= 13; ++u)
            f.Set(u, 12, y, M::Metal);
    }
}

// The shaft stands outside the core module, in front of its mouth, as a hollow 8 by 8 cage. Fewer
// than two served storeys leave nothing to connect, so no shaft is built.
void BuildingStamper::StampLift(Canvas& c)
{
    const BuildingPlacement& p = c.Placement;
    const std::int32_t n = BuildingGeometry::LiftServedStoreys(p);
    if (n < 2)
        return;
    const GridPoint core = BuildingGeometry::CorePosition(p.ModulesX, p.ModulesZ);
    const CoreFrame f{c, core.X, core.Z, BuildingGeometry::CoreMouthFace(p, core.X, core.Z, 0, p.Storeys)};
    const std::uint16_t cage = p.Style == 2 || p.Archetype == BuildingArchetype::Mall ? M::Glass : M::LiftCage;
    const std::int32_t h = p.StoreyHeight;
    for (std::int32_t y = p.FloorY + 1; y <= p.FloorY + n * h - 1; ++y) {
        // k is the height within a storey, 0 just above its floor. With h = 20, y = FloorY + 21
        // gives k = 0 again, so the doorway and the sign above it repeat on the served storeys.
        const std::int32_t k = (y - p.FloorY - 1) % h;
        for (std::int32_t u = -8; u <= -1; ++u)
            for (std::int32_t v = 15; v <= 22; ++v) {
                if (u != -8 && u != -1 && v != 15 && v != 22)
                    continue;
                std::uint16_t m = cage;
                if (v == 15 && u >= -7 && u <= -3 && k < 10)
                    m = 0;
                else if (v == 15 && u <= -2 && (k == 10 || k == 11))
                    m = M::CoreSign;
                f.Set(u, v, y, m);
            }
    }
    for (std::int32_t i = 1; i <= n - 1; ++i)
        for (std::int32_t u = -7; u <= -2; ++u)
            for (std::int32_t v = 16; v <= 21; ++v)
                f.Set(u, v, c.Y0(i), 0);
    for (std::int32_t u = -7; u <= -2; ++u)
        for (std::int32_t v = 16; v <= 21; ++v)
            f.Set(u, v, p.FloorY + 1, M::LiftFloor);
}

void BuildingStamper::StampMallEscalators(Canvas& c)
{
    const MallEscalators::Sink sink = [&c](std::int32_t x, std::int32_t y, std::int32_t z, std::uint16_t m) {
        c.Set(x, y, z, m);
    };
    for (const MallEscalators::Run& run : MallEscalators::Plan(c.Placement))
        MallEscalators::Stamp(sink, run);
}

// Gives usable roofs a way out. A roof with building on the storey above gets doors from that
// storey; otherwise a headhouse goes over a core that reaches it, the main core being tried before
// the extra ones.
void BuildingStamper::StampRoofAccess(Canvas& c)
{
    const BuildingPlacement& p = c.Placement;
    const MassingPlan& plan = p.Massing;
    const GridPoint core = BuildingGeometry::CorePosition(p.ModulesX, p.ModulesZ);
    for (const RoofSocket& socket : plan.Roofs) {
        if (socket.Program != RoofProgram::Garden && socket.Program != RoofProgram::Terrace &&
            socket.Program != RoofProgram::PlantedGarden)
            continue;
        if (socket.Volume >= plan.Volumes.size())
            continue;
        const MassingVolume& v = plan.Volumes[socket.Volume];
        if (v.Role == MassingVolume::RoleDrum && IsMonumentArcology(p))
            continue;
        const std::int32_t top = v.Storey0 + v.StoreyCount - 1;
        if (top < 0 || top >= p.Storeys)
            continue;
        const std::int32_t above = top + 1;
        // The walkable part is what the volume covers on its top storey, less whatever the next
        // storey stands on.
        ModuleMask walkable = v.Mask & c.Masks[static_cast<std::size_t>(top)];
        if (above < p.Storeys)
            walkable = walkable.Subtract(c.Masks[static_cast<std::size_t>(above)]);
        if (walkable.IsEmpty())
            continue;
        if (above < p.Storeys && !c.Masks[static_cast<std::size_t>(above)].IsEmpty()) {
            StampTerraceDoor(c, top, walkable);
            continue;
        }
        const ModuleMask& topMask = c.Masks[static_cast<std::size_t>(top)];
        if (core.X < ModuleMask::Side && core.Z < ModuleMask::Side && topMask.Get(core.X, core.Z) &&
            v.Mask.Get(core.X, core.Z)) {
            StampHeadhouse(c, core.X, core.Z, 0, p.Storeys);
            continue;
        }
        for (const CoreLayout& extra : plan.Cores) {
            // An extra core fits when its last storey is exactly top: Storey0 3 with StoreyCount 2
            // fits top 4. The first match ends the search.
            if (extra.Storey0 + extra.StoreyCount != top + 1 || extra.ModX >= ModuleMask::Side ||
                extra.ModZ >= ModuleMask::Side || !v.Mask.Get(extra.ModX, extra.ModZ) ||
                !topMask.Get(extra.ModX, extra.ModZ))
                continue;
            StampHeadhouse(c, extra.ModX, extra.ModZ, extra.Storey0, extra.Storey0 + extra.StoreyCount);
            break;
        }
    }
}

// Carries a core's stair onto the roof and encloses it. StampStairs ends at storey end - 1, so the
// span added here starts there and comes out at r, the floor level of the walls, lid and door that
// follow.
void BuildingStamper::StampHeadhouse(Canvas& c, std::int32_t mx, std::int32_t mz, std::int32_t first, std::int32_t end)
{
    const BuildingPlacement& p = c.Placement;
    const Direction face = BuildingGeometry::CoreMouthFace(p, mx, mz, first, end);
    StampStairSpan(c, mx, mz, face, end - 1, true);
    const std::int32_t r = c.Y0(end);
    const CoreFrame f{c, mx, mz, face};
    for (std::int32_t u = 1; u <= 5; ++u)
        for (std::int32_t v = 1; v <= 22; ++v) {
            const GridPoint d = BuildingGeometry::CoreLocal(face, u, v);
            // This strip links the top step to the door. Filling just the empty voxels lets
            // existing roof keep its material.
            if (c.Get(CoreCell * mx + d.X, r, CoreCell * mz + d.Z) == 0)
                f.Set(u, v, r, M::Stone);
        }
    const BuildingGeometry::DoorSlot slot = BuildingGeometry::CoreDoorSlot(face, face);
    const auto inSlot = [&slot](std::int32_t q) { return q >= slot.Offset && q < slot.Offset + slot.Width; };
    const std::int32_t x0 = CoreCell * mx, z0 = CoreCell * mz;
    for (std::int32_t y = r + 1; y <= r + 12; ++y)
        for (std::int32_t i = 0; i < CoreCell; ++i)
            for (const Direction side : Wfc::AllDirections) {
                if (side == face && inSlot(i))
                    continue;
                const GridPoint q = FaceColumn(side, i);
                c.Set(x0 + q.X, y, z0 + q.Z, p.FacadeMaterial);
            }
    for (std::int32_t z = 0; z < CoreCell; ++z)
        for (std::int32_t x = 0; x < CoreCell; ++x)
            c.Set(x0 + x, r + 13, z0 + z, p.RoofMaterial);
    const GridPoint out = BuildingGeometry::FaceDelta(face);
    for (std::int32_t i = slot.Offset; i < slot.Offset + slot.Width; ++i) {
        const GridPoint q = FaceColumn(face, i);
        for (std::int32_t y = r + 1; y <= r + 10; ++y)
            c.Set(x0 + q.X, y, z0 + q.Z, M::DoorWood);
        c.Set(x0 + q.X, r, z0 + q.Z, M::Stone);
        c.Set(x0 + q.X + out.X, r, z0 + q.Z + out.Z, M::Stone);
    }
}

// Cuts at most one door per direction from storey s + 1 onto the terrace over storey s. A
// candidate is an upper module outside the core whose neighbour that way is terrace, and the one
// fewest module steps from the core wins: with the core at (2, 2), module (1, 2) at distance 1
// beats (4, 2) at distance 2.
void BuildingStamper::StampTerraceDoor(Canvas& c, std::int32_t s, const ModuleMask& terrace)
{
    const BuildingPlacement& p = c.Placement;
    if (s + 1 >= p.Storeys)
        return;
    const ModuleMask& upper = c.Masks[static_cast<std::size_t>(s + 1)];
    const GridPoint core = BuildingGeometry::CorePosition(p.ModulesX, p.ModulesZ);
    for (const Direction dir : Wfc::AllDirections) {
        const std::int32_t dx = Wfc::OffsetX(dir), dz = Wfc::OffsetZ(dir);
        bool found = false;
        std::int32_t best = 0, bx = 0, bz = 0;
        for (std::int32_t mz = 0; mz < ModuleMask::Side; ++mz)
            for (std::int32_t mx = 0; mx < ModuleMask::Side; ++mx) {
                if (!upper.Get(mx, mz) || BuildingGeometry::IsCoreModule(p, mx, mz))
                    continue;
                const std::int32_t nx = mx + dx, nz = mz + dz;
                if (nx < 0 || nz < 0 || nx >= p.ModulesX || nz >= p.ModulesZ || !terrace.Get(nx, nz) ||
                    upper.Get(nx, nz))
                    continue;
                const std::int32_t distance = std::abs(mx - core.X) + std::abs(mz - core.Z);
                // The strict comparison keeps the first of equals, so a tie goes to the lower mz,
                // then the lower mx.
                if (!found || distance < best) {
                    found = true;
                    best = distance;
                    bx = mx;
                    bz = mz;
                }
            }
        if (found)
            CutTerraceDoor(c, bx, bz, dir, c.Y0(s + 1));
    }
}

// The door takes columns 9 to 13 of the face, standing on floor y. The stone runs from the wall
// line two voxels outwards, so floor and terrace meet at one level.
void BuildingStamper::CutTerraceDoor(Canvas& c, std::int32_t mx, std::int32_t mz, Direction face, std::int32_t y)
{
    const GridPoint start = FaceColumn(face, 9);
    const bool alongX = face == Direction::North || face == Direction::South;
    const GridPoint out = BuildingGeometry::FaceDelta(face);
    for (std::int32_t i = 0; i < 5; ++i) {
        const std::int32_t x = CoreCell * mx + start.X + (alongX ? i : 0);
        const std::int32_t z = CoreCell * mz + start.Z + (alongX ? 0 : i);
        for (std::int32_t yy = y + 1; yy <= y + 10; ++yy)
            c.Set(x, yy, z, M::DoorWood);
        for (std::int32_t k = 0; k <= 2; ++k)
            c.Set(x + k * out.X, y, z + k * out.Z, M::Stone);
    }
}

} // namespace Kestrelmoor::WorldGen::Structures
