/*
 * Stamps what closes a building at its top, setbacks and overhangs: slabs, parapets, pitched
 * roofs, crowns, terraces, skylights, roof clutter, undersides and the mansard skirt. The methods
 * share one Canvas: its storey masks pick modules, Inside trims a module to the storey's outline,
 * and Y0(i) is both the base of storey i and the roof layer of storey i - 1. StampRoof has to run
 * before the terrace, garden and skylight methods, because they replace parts of the layer it lays
 * and the later Set wins. Random choices derive from the placement's seed, so the same placement
 * gives the same roof.
 */
#include <algorithm>
#include <cstdlib>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/structures/AtriumTowers.hpp"
#include "worldgen/structures/BuildingStamper.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace StamperRoofDetail {

namespace M = Core::Voxels::MaterialIds;
using Core::Determinism::SeedDerivation;

constexpr std::int32_t RoofCell = BuildingGeometry::ModuleSize;

// The modules of a storey mask inside the module grid, row by row.
template <typename F>
void ForModules(const BuildingPlacement& p, const ModuleMask& mask, F&& visit)
{
    // The bound is the smaller of the building's grid and the mask's side, so Get is not asked for
    // a module past the mask.
    for (std::int32_t mz = 0; mz < std::min(p.ModulesZ, ModuleMask::Side); ++mz)
        for (std::int32_t mx = 0; mx < std::min(p.ModulesX, ModuleMask::Side); ++mx)
            if (mask.Get(mx, mz))
                visit(mx, mz);
}

// The voxels of one module, z outer, x inner.
template <typename F>
void ForModuleVoxels(std::int32_t mx, std::int32_t mz, F&& visit)
{
    for (std::int32_t z = RoofCell * mz; z < RoofCell * mz + RoofCell; ++z)
        for (std::int32_t x = RoofCell * mx; x < RoofCell * mx + RoofCell; ++x)
            visit(x, z);
}

bool OnEdge(const BuildingStamper::Canvas& c, std::int32_t s, std::int32_t x, std::int32_t z)
{
    // Only the four side neighbours count. A voxel with just a diagonal neighbour outside is no
    // edge, so at an inward corner the parapet line meets only diagonally.
    return !c.Inside(s, x - 1, z) || !c.Inside(s, x + 1, z) || !c.Inside(s, x, z - 1) || !c.Inside(s, x, z + 1);
}

// A glass roof on a 6-voxel grid of metal glazing bars.
std::uint16_t GlazingAt(std::int32_t x, std::int32_t z)
{
    // The remainders use canvas coordinates, not the module's corner, so the bars of neighbouring
    // modules share one grid: x = 6 and x = 12 are metal, x = 7 to 11 are glass wherever z is off
    // the grid too.
    return x % 6 != 0 && z % 6 != 0 ? M::Glass : M::Metal;
}

void SetIfAir(BuildingStamper::Canvas& c, std::int32_t x, std::int32_t y, std::int32_t z, std::uint16_t m)
{
    // Material 0 is air. With this check the earlier stamp wins, whereas with a plain Set the
    // later one does.
    if (c.Get(x, y, z) == 0)
        c.Set(x, y, z, m);
}

// The exposed roof of a volume: its modules on its top storey that nothing covers.
ModuleMask ExposedRoof(const BuildingStamper::Canvas& c, const MassingVolume& v, std::int32_t top)
{
    // top indexes Masks directly, so the caller must keep it between 0 and Storeys - 1.
    ModuleMask exposed = v.Mask & c.Masks[static_cast<std::size_t>(top)];
    // The last storey has nothing above it to subtract, so all of the volume's modules on it count
    // as exposed.
    if (top + 1 < c.Placement.Storeys)
        exposed = exposed.Subtract(c.Masks[static_cast<std::size_t>(top + 1)]);
    return exposed;
}

} // namespace StamperRoofDetail

using namespace StamperRoofDetail;

void BuildingStamper::StampRoof(Canvas& c, std::uint16_t trim)
{
    const BuildingPlacement& p = c.Placement;
    // These archetypes leave here with a pitched roof, so the slab and parapet loop below does not
    // touch them.
    if (p.Archetype == BuildingArchetype::SmallHouse || p.Archetype == BuildingArchetype::Bungalow ||
        p.Archetype == BuildingArchetype::TerraceRow) {
        StampPitchedRoof(c);
        return;
    }
    const std::uint16_t parapet = p.Style == 0 ? trim : p.Style == 3 ? p.RoofMaterial : p.FacadeMaterial;
    // A volume with a profile can have an outline that differs between storeys inside the same
    // module, which the module masks alone don't show.
    const bool profiled = std::any_of(p.Massing.Volumes.begin(), p.Massing.Volumes.end(),
                                      [](const MassingVolume& v) { return v.HasProfile(); });
    // i is the storey above a roof and d the one beneath it. i reaches Storeys itself, so Masks
    // needs Storeys + 1 entries, and the last must be empty for the whole top storey to be roofed.
    for (std::int32_t i = 1; i <= p.Storeys; ++i) {
        const std::int32_t d = i - 1, y = c.Y0(i);
        const ModuleMask& below = c.Masks[static_cast<std::size_t>(d)];
        const ModuleMask& level = c.Masks[static_cast<std::size_t>(i)];
        // Where both storeys fill a module but the upper outline is smaller, the strip between the
        // outlines would stay open. It gets roof material only, without a parapet.
        if (profiled && i < p.Storeys)
            ForModules(p, below & level, [&](std::int32_t mx, std::int32_t mz) {
                ForModuleVoxels(mx, mz, [&](std::int32_t x, std::int32_t z) {
                    if (c.Inside(d, x, z) && !c.Inside(i, x, z))
                        c.Set(x, y, z, p.RoofMaterial);
                });
            });
        const bool topRoof = i == p.Storeys;
        // Only the top roof of style 3 has a parapet one voxel high. Lower roofs have two rows in
        // the facade material, whatever the style.
        const std::int32_t height = topRoof && p.Style == 3 ? 1 : 2;
        const std::uint16_t material = topRoof ? parapet : p.FacadeMaterial;
        ForModules(p, below.Subtract(level), [&](std::int32_t mx, std::int32_t mz) {
            ForModuleVoxels(mx, mz, [&](std::int32_t x, std::int32_t z) {
                if (!c.Inside(d, x, z))
                    return;
                c.Set(x, y, z, p.RoofMaterial);
                // The edge is tested on the lower storey's own outline. Beside the wall of the
                // storey above, the neighbour is still inside storey d, so no parapet is raised
                // against that wall.
                if (OnEdge(c, d, x, z))
                    for (std::int32_t k = 1; k <= height; ++k)
                        c.Set(x, y + k, z, material);
            });
        });
    }
}

void BuildingStamper::StampPitchedRoof(Canvas& c)
{
    const BuildingPlacement& p = c.Placement;
    // The ridge runs along the longer side and the slopes fall across the shorter one. A square
    // plan counts as not along, so its ridge runs in x.
    const bool along = p.Width < p.Depth;
    for (std::int32_t z = 0; z < p.Depth; ++z)
        for (std::int32_t x = 0; x < p.Width; ++x) {
            // span counts voxels from the nearer eave, starting at 1. The roof rises one voxel for
            // every two of span: span 1 gives n = 0, span 5 gives n = 2, and from span 17 on n
            // stays at 8. Each column is filled solid from RoofY up.
            const std::int32_t span = along ? std::min(p.Width - x, x + 1) : std::min(p.Depth - z, z + 1);
            const std::int32_t n = std::min((span - 1) / 2, 8);
            for (std::int32_t y = p.RoofY; y <= p.RoofY + n; ++y)
                c.Set(x, y, z, p.RoofMaterial);
        }
    if (p.Archetype != BuildingArchetype::TerraceRow)
        return;
    // Chimneys on the party walls, on the ridge.
    const std::int32_t ridge = std::min(((along ? p.Width : p.Depth) / 2 - 1) / 2, 8);
    const std::int32_t houses = along ? p.ModulesZ : p.ModulesX;
    // Each module along the ridge is one house. A wall between two houses takes the last voxel of
    // one and the first of the next, so the chimney is two voxels wide. A single house has no such
    // wall and gets none.
    for (std::int32_t i = 1; i <= houses - 1; ++i)
        for (const std::int32_t q : {RoofCell * i - 1, RoofCell * i})
            for (std::int32_t y = p.RoofY + ridge + 1; y <= p.RoofY + ridge + 4; ++y) {
                if (along)
                    c.Set(p.Width / 2, y, q, M::BrickRed);
                else
                    c.Set(q, y, p.Depth / 2, M::BrickRed);
            }
}

void BuildingStamper::StampRoofPrograms(Canvas& c, const BuildingInteriorPlan& interior)
{
    const BuildingPlacement& p = c.Placement;
    for (const RoofSocket& socket : p.Massing.Roofs) {
        // Volume is an index into Volumes, and a socket that points past the end is skipped rather
        // than read.
        if (socket.Volume >= p.Massing.Volumes.size())
            continue;
        const MassingVolume& v = p.Massing.Volumes[socket.Volume];
        // t is the volume's top storey. A volume without storeys at the ground gives -1, and one
        // that reaches past the building gives Storeys or more, so both are dropped before t
        // indexes a mask.
        const std::int32_t t = v.Storey0 + v.StoreyCount - 1;
        if (t < 0 || t >= p.Storeys)
            continue;
        const ModuleMask exposed = ExposedRoof(c, v, t);
        const auto program = static_cast<std::uint8_t>(socket.Program);
        if (exposed.IsEmpty() || program == 0 || program > 8)
            continue;
        const ModuleRect rect = exposed.BoundingRect();
        // r is the roof layer itself. The crown takes r and adds its own offset, while terrace,
        // garden and clutter take r + 1, the first layer above the slab.
        const std::int32_t r = c.Y0(t + 1);
        switch (socket.Program) {
        case RoofProgram::Crown: StampDecoCrown(c, exposed, r); break;
        case RoofProgram::Terrace: StampTerrace(c, t, exposed, r + 1); break;
        case RoofProgram::PlantedGarden: StampPlantedRoof(c, exposed, r + 1); break;
        case RoofProgram::Skylight: {
            const StoreyPlan& top = PlanOf(interior, p.Storeys - 1);
            for (std::int32_t cz = 0; cz < top.Depth; ++cz)
                for (std::int32_t cx = 0; cx < top.Width; ++cx) {
                    const RoomType type = top.TypeAt(cx, cz);
                    if (type != RoomType::Atrium && type != RoomType::AtriumVoid)
                        continue;
                    // Plan cells count from the plan's own corner, so Offset shifts them to
                    // building modules. The glass replaces the slab voxels at r, which keeps the
                    // roof closed over the atrium.
                    ForModuleVoxels(cx + top.Offset, cz + top.Offset,
                                    [&](std::int32_t x, std::int32_t z) { c.Set(x, r, z, GlazingAt(x, z)); });
                }
            break;
        }
        default:
            // Plant, garden, water tower and helipad sockets alike: what stands there follows from
            // the style, the storeys and the draw.
            if (!AtriumTowers::TryGetWell(p).Found)
                StampRoofClutter(c, RoofCell * rect.X + 2, RoofCell * (rect.X + rect.W) - 3, RoofCell * rect.Z + 2,
                                 RoofCell * (rect.Z + rect.D) - 3, r + 1,
                                 SeedDerivation::Derive(static_cast<std::uint64_t>(p.Seed), "roof", socket.Volume));
            break;
        }
    }
}

void BuildingStamper::StampRoofClutter(Canvas& c, std::int32_t x0, std::int32_t x1, std::int32_t z0, std::int32_t z1,
                                       std::int32_t y, std::uint64_t draw)
{
    const BuildingPlacement& p = c.Placement;
    // The ends are inclusive, so a difference of 6 means seven voxels. Both sides need at least
    // eight for anything to be placed.
    if (x1 - x0 <= 6 || z1 - z0 <= 6)
        return;
    // The pad is 12 by 12, and a difference above 10 means at least twelve voxels, so it fits. For
    // x0 = 2 and x1 = 21, xs is 11 - 5 = 6 and the pad covers 6 to 17.
    const bool pad = p.Style == 2 && p.Storeys > 23 && x1 - x0 > 10 && z1 - z0 > 10;
    const std::int32_t xs = (x0 + x1) / 2 - 5, zs = (z0 + z1) / 2 - 5;
    // An overlap test of two rectangles with inclusive ends. It is false for everything when there
    // is no pad.
    const auto onPad = [&](std::int32_t ax, std::int32_t bx, std::int32_t az, std::int32_t bz) {
        return pad && ax <= xs + 11 && xs <= bx && az <= zs + 11 && zs <= bz;
    };
    if (pad)
        for (std::int32_t v = 0; v < 12; ++v)
            for (std::int32_t u = 0; u < 12; ++u)
                c.Set(xs + u, y, zs + v, HelipadCell(u, v));
    // Style 0 has the tank whatever the draw. Others need more than five storeys and then get it
    // for 300 of 1000 remainders. It is a 4 by 4 by 4 block on four legs two voxels high.
    const bool tank = p.Style == 0 || (p.Storeys > 5 && draw % 1000 < 300);
    if (tank && !onPad(x0, x0 + 3, z0, z0 + 3)) {
        for (const std::int32_t lx : {x0, x0 + 3})
            for (const std::int32_t lz : {z0, z0 + 3})
                for (std::int32_t k = 0; k <= 1; ++k)
                    c.Set(lx, y + k, lz, M::Metal);
        for (std::int32_t k = 2; k <= 5; ++k)
            for (std::int32_t z = z0; z <= z0 + 3; ++z)
                for (std::int32_t x = x0; x <= x0 + 3; ++x)
                    c.Set(x, y + k, z, M::WoodDark);
    }
    std::int32_t units = 3;
    // Style 2 keeps the fixed three units. Otherwise a building under two storeys, or 150 of 1000
    // remainders, has none, and the rest take two bits of the draw for one to four.
    if (p.Style != 2)
        units = p.Storeys < 2 || (draw >> 24) % 1000 > 849 ? 0 : static_cast<std::int32_t>((draw >> 16) & 3) + 1;
    for (std::int32_t i = 0; i < units; ++i) {
        // Units are two voxels wide and start every four: for x0 = 2 they take 3 to 4, then 7 to
        // 8. Once one passes x1 the later ones would too, so the loop ends. A unit that would
        // touch the pad leaves a gap and does not move the next.
        const std::int32_t ua = x0 + 4 * i + 1, ub = x0 + 4 * i + 2;
        if (ub > x1)
            break;
        if (onPad(ua, ub, z1 - 1, z1))
            continue;
        for (std::int32_t k = 0; k <= 1; ++k)
            for (std::int32_t z = z1 - 1; z <= z1; ++z)
                for (std::int32_t x = ua; x <= ub; ++x)
                    c.Set(x, y + k, z, M::Metal);
    }
    // The garden appears only without a pad, and for 200 of 1000 remainders.
    if (pad || (draw >> 32) % 1000 > 199)
        return;
    // The garden takes up to the last ten columns, the first of them a path. It comes after tank
    // and units and uses SetIfAir, so it grows around them instead of cutting into them.
    const std::int32_t xg = std::max(x0, x1 - 9);
    for (std::int32_t z = z0; z <= z1; ++z)
        for (std::int32_t x = xg; x <= x1; ++x)
            SetIfAir(c, x, y, z, x == xg ? M::ParkPath : M::Grass);
    for (std::uint32_t i = 0; i < 3; ++i) {
        // The plants keep off the path column and the last column: with xg = 12 and x1 = 21 spanX
        // is 8, so px lies between 13 and 20. The lower limit of 1 keeps the remainder from
        // dividing by zero.
        const auto spanX = static_cast<std::uint64_t>(std::max(x1 - xg - 1, 1));
        const auto spanZ = static_cast<std::uint64_t>(std::max(z1 - z0 + 1, 1));
        const std::int32_t px = xg + 1 + static_cast<std::int32_t>((draw >> (8 * i)) % spanX);
        const std::int32_t pz = z0 + static_cast<std::int32_t>((draw >> (8 * i + 4)) % spanZ);
        SetIfAir(c, px, y + 1, pz, M::PlantPot);
        SetIfAir(c, px, y + 2, pz, M::PlantLeaf);
    }
}

std::uint16_t BuildingStamper::HelipadCell(std::int32_t u, std::int32_t v)
{
    if (u < 2 || u > 9 || v < 2 || v > 9)
        return M::Concrete;
    // The paint forms an H, six by six with strokes two voxels wide. Its cells run from 3 to 8 in
    // a pad of 0 to 11, which leaves three clear on each side.
    const bool leg = (u == 3 || u == 4 || u == 7 || u == 8) && v >= 3 && v <= 8;
    const bool bar = (u == 5 || u == 6) && (v == 5 || v == 6);
    return leg || bar ? M::RoadPaint : M::Concrete;
}

void BuildingStamper::StampAtriumSkylights(Canvas& c, const BuildingInteriorPlan& interior)
{
    const BuildingPlacement& p = c.Placement;
    if (!AtriumTowers::TryGetWell(p).Found)
        return;
    // Handles the atrium where it ends below the top as well as at the top. The glass goes into
    // the layer that StampRoof fills with roof material, so it has to be stamped after it.
    for (std::int32_t j = 1; j <= p.Storeys - 1; ++j) {
        const StoreyPlan& plan = PlanOf(interior, j);
        const ModuleMask open = c.Masks[static_cast<std::size_t>(j)].Subtract(c.Masks[static_cast<std::size_t>(j + 1)]);
        ForModules(p, open, [&](std::int32_t mx, std::int32_t mz) {
            const RoomType t = plan.TypeOfModule(mx, mz);
            if (t != RoomType::Atrium && t != RoomType::AtriumVoid)
                return;
            ForModuleVoxels(mx, mz, [&](std::int32_t x, std::int32_t z) {
                if (c.Inside(j, x, z))
                    c.Set(x, c.Y0(j + 1), z, GlazingAt(x, z));
            });
        });
    }
}

void BuildingStamper::StampSetbackTerraces(Canvas& c)
{
    const BuildingPlacement& p = c.Placement;
    const MassingPlan& plan = p.Massing;
    if (!plan.SetbackGardens)
        return;
    // A setback a is the first storey of the narrower part: for a = 10 the terrace is what storey
    // 9 has and storey 10 lacks, and its slab lies at Y0(10). Zero or less, or a value at or above
    // Storeys, has no storey on both sides and is passed over.
    for (const std::int32_t a : {plan.Setback1, plan.Setback2, plan.Setback3, plan.Setback4}) {
        if (a <= 0 || a >= p.Storeys)
            continue;
        const ModuleMask terrace =
            c.Masks[static_cast<std::size_t>(a - 1)].Subtract(c.Masks[static_cast<std::size_t>(a)]);
        if (terrace.IsEmpty())
            continue;
        StampTerrace(c, a - 1, terrace, c.Y0(a) + 1);
        StampTerraceDoor(c, a - 1, terrace);
    }
}

void BuildingStamper::StampTerrace(Canvas& c, std::int32_t s, const ModuleMask& terrace, std::int32_t y)
{
    const BuildingPlacement& p = c.Placement;
    // On the last storey there is no outline above to ask for, so the tests against s + 1 are
    // switched off.
    const bool up = s + 1 < p.Storeys;
    ForModules(p, terrace, [&](std::int32_t mx, std::int32_t mz) {
        ForModuleVoxels(mx, mz, [&](std::int32_t x, std::int32_t z) {
            if (!c.Inside(s, x, z))
                return;
            const bool edge = OnEdge(c, s, x, z);
            // Looks two voxels to each side for the storey above, which leaves a walkway two
            // voxels wide along its wall.
            const bool near = up && (c.Inside(s + 1, x - 2, z) || c.Inside(s + 1, x + 2, z) ||
                                     c.Inside(s + 1, x, z - 2) || c.Inside(s + 1, x, z + 2) || c.Inside(s + 1, x, z));
            const bool covered = up && c.Inside(s + 1, x, z);
            if (edge || near) {
                // Only plain roof material becomes paving, so glazing already in this layer
                // survives along the walkways.
                if (c.Get(x, y - 1, z) == p.RoofMaterial && !covered)
                    c.Set(x, y - 1, z, M::Sidewalk);
                if (edge && !covered) {
                    // y is the first layer above the slab. Over a two-row parapet the rail
                    // replaces the upper row and the posts on every other voxel rise above it.
                    // Over a one-row parapet the rail sits on top.
                    c.Set(x, y + 1, z, M::Metal);
                    if ((x + z) % 2 == 0)
                        c.Set(x, y + 2, z, M::Metal);
                }
                return;
            }
            c.Set(x, y - 1, z, M::Grass);
            // One feature per 16 by 16 square, at its middle: x and z at 8, 24, 40 and so on.
            if (x % 16 == 8 && z % 16 == 8) {
                // The salt depends on the square and the storey, so terraces of one building
                // differ. For x = 24, z = 8 and s = 2 it is 1009 + 0 + 2000006 = 2001015.
                const std::uint64_t salt = static_cast<std::uint64_t>(x / 16) * 1009 +
                                           static_cast<std::uint64_t>(z / 16) + static_cast<std::uint64_t>(s) * 1000003;
                const std::uint64_t k =
                    SeedDerivation::Derive(static_cast<std::uint64_t>(p.Seed), "skygarden", salt) % 10;
                // Of the ten results, 7 to 9 give a planter, 4 and 5 a bench, 6 a pool, and 0 to 3
                // a tree.
                if (k >= 7) {
                    c.Set(x, y, z, M::PlanterStone);
                    c.Set(x, y + 1, z, M::PlantLeaf);
                } else if (k >= 4 && k <= 5) {
                    StampGardenBench(c, x, y, z);
                } else if (k == 6) {
                    StampGardenPool(c, x, y, z);
                } else {
                    StampGardenTree(c, x, y, z);
                }
            } else if (x % 6 == 2 && z % 3 != 0) {
                // Hedges stand in rows at x = 2, 8, 14 and so on, with a gap wherever z divides by
                // 3, so a row can be crossed.
                c.Set(x, y, z, M::Hedge);
            }
        });
    });
}

void BuildingStamper::StampGardenTree(Canvas& c, std::int32_t x, std::int32_t y, std::int32_t z)
{
    if (c.Get(x, y - 1, z) != M::Grass)
        return;
    // The trunk goes first, so its top voxel at y + 3 stays wood when the leaves, which only fill
    // air, close around it.
    for (std::int32_t k = 0; k <= 3; ++k)
        SetIfAir(c, x, y + k, z, M::TreeTrunk);
    for (std::int32_t k = 3; k <= 5; ++k)
        for (std::int32_t dz = -1; dz <= 1; ++dz)
            for (std::int32_t dx = -1; dx <= 1; ++dx)
                if (k < 5 || dx == 0 || dz == 0)
                    SetIfAir(c, x + dx, y + k, z + dz, M::TreeLeaves);
}

void BuildingStamper::StampGardenBench(Canvas& c, std::int32_t x, std::int32_t y, std::int32_t z)
{
    if (c.Get(x, y - 1, z) != M::Grass)
        return;
    SetIfAir(c, x, y, z, M::FurnitureWood);
    SetIfAir(c, x + 1, y, z, M::FurnitureWood);
    // The back stands one voxel higher and one towards lower z than the two-voxel seat. Parts that
    // would hit something else are left out.
    SetIfAir(c, x, y + 1, z - 1, M::WoodDark);
    SetIfAir(c, x + 1, y + 1, z - 1, M::WoodDark);
}

void BuildingStamper::StampGardenPool(Canvas& c, std::int32_t x, std::int32_t y, std::int32_t z)
{
    for (std::int32_t dz = -2; dz <= 2; ++dz)
        for (std::int32_t dx = -2; dx <= 2; ++dx) {
            // Each voxel is checked by itself for grass below and air at y, so the pool is clipped
            // at paths, hedges and roof edges.
            if (c.Get(x + dx, y - 1, z + dz) != M::Grass || c.Get(x + dx, y, z + dz) != 0)
                continue;
            const bool ring = std::abs(dx) == 2 || std::abs(dz) == 2;
            c.Set(x + dx, y, z + dz, ring ? M::PlanterStone : M::Water);
        }
}

void BuildingStamper::StampPlantedRoof(Canvas& c, const ModuleMask& mask, std::int32_t y)
{
    if (mask.IsEmpty())
        return;
    const ModuleRect rect = mask.BoundingRect();
    const std::int32_t xa = RoofCell * rect.X, xb = xa + RoofCell * rect.W - 1;
    const std::int32_t za = RoofCell * rect.Z, zb = za + RoofCell * rect.D - 1;
    const std::int32_t xc = (xa + xb) / 2, zc = (za + zb) / 2;
    for (std::int32_t z = za; z <= zb; ++z)
        for (std::int32_t x = xa; x <= xb; ++x) {
            // The outermost ring is left alone, so the parapet there stays as StampRoof built it.
            if (x == xa || x == xb || z == za || z == zb)
                continue;
            // Two paths, three voxels wide, cross in the middle. For a rectangle from 0 to 23 xc
            // is 11, so one covers x = 10 to 12. They also cut through the planter ring and keep
            // it passable.
            const bool path = std::abs(x - xc) <= 1 || std::abs(z - zc) <= 1;
            const bool second = x == xa + 1 || x == xb - 1 || z == za + 1 || z == zb - 1;
            if (second && !path) {
                c.Set(x, y - 1, z, M::Grass);
                c.Set(x, y, z, M::PlanterStone);
                if ((x + z) % 4 == 0)
                    c.Set(x, y + 1, z, M::PlantLeaf);
            } else {
                c.Set(x, y - 1, z, path ? M::ParkPath : M::Grass);
            }
        }
}

void BuildingStamper::StampOverhangUndersides(Canvas& c)
{
    const BuildingPlacement& p = c.Placement;
    for (std::int32_t s = 1; s <= p.Storeys - 1; ++s) {
        const ModuleMask& level = c.Masks[static_cast<std::size_t>(s)];
        // Modules this storey has and the one beneath lacks, so their underside is open to the
        // air.
        const ModuleMask overhang = level.Subtract(c.Masks[static_cast<std::size_t>(s - 1)]);
        if (overhang.IsEmpty())
            continue;
        const std::int32_t y0 = c.Y0(s);
        ForModules(p, overhang, [&](std::int32_t mx, std::int32_t mz) {
            std::uint16_t material = p.FacadeMaterial;
            const std::int32_t owner = p.Massing.OwnerVolume(s, mx, mz);
            // The owning volume's material wins, but 0 means it has none of its own and the facade
            // material stays.
            if (owner >= 0 && p.Massing.Volumes[static_cast<std::size_t>(owner)].Material != 0)
                material = p.Massing.Volumes[static_cast<std::size_t>(owner)].Material;
            ForModuleVoxels(mx, mz, [&](std::int32_t x, std::int32_t z) {
                if (c.Inside(s, x, z))
                    SetIfAir(c, x, y0 - 1, z, material);
            });
            for (const auto& [dx, dz] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{-1, 1}, std::pair{1, 1}}) {
                // Only outer corners of the storey get a pillar: a neighbour on either side of the
                // corner means the storey continues there. The neighbour can lie off the grid, at
                // -1 for example, so Get has to accept that.
                if (level.Get(mx + dx, mz) || level.Get(mx, mz + dz))
                    continue;
                // 22 puts the two-voxel pillar on the last two voxels of a 24-voxel module.
                const std::int32_t cx = RoofCell * mx + (dx > 0 ? 22 : 0), cz = RoofCell * mz + (dz > 0 ? 22 : 0);
                for (std::int32_t z = cz; z <= cz + 1; ++z)
                    for (std::int32_t x = cx; x <= cx + 1; ++x)
                        for (std::int32_t y = y0 - 2; y > p.FloorY && c.Get(x, y, z) == 0; --y)
                            c.Set(x, y, z, M::Concrete);
            }
        });
    }
}

void BuildingStamper::StampDecoCrown(Canvas& c, const ModuleMask& mask, std::int32_t r)
{
    if (mask.IsEmpty())
        return;
    const ModuleRect rect = mask.BoundingRect();
    const std::int32_t x0 = RoofCell * rect.X, x1 = x0 + RoofCell * rect.W - 1;
    const std::int32_t z0 = RoofCell * rect.Z, z1 = z0 + RoofCell * rect.D - 1;
    if (c.Placement.Massing.CrownDrum != 0) {
        StampDrumCrown(c, x0, z0, x1, z1, r);
        return;
    }
    const std::int32_t xc = (x0 + x1) / 2, zc = (z0 + z1) / 2;
    const auto fill = [&](std::int32_t inset, std::int32_t ya, std::int32_t yb, std::int32_t xa, std::int32_t xb,
                          std::int32_t za, std::int32_t zb, std::uint16_t m) {
        for (std::int32_t y = ya; y <= yb; ++y)
            for (std::int32_t z = za + inset; z <= zb - inset; ++z)
                for (std::int32_t x = xa + inset; x <= xb - inset; ++x)
                    c.Set(x, y, z, m);
    };
    const std::uint16_t facade = c.Placement.FacadeMaterial;
    // Two steps of two layers and a mast. For a rectangle from 0 to 23 the steps cover 3 to 20 and
    // 6 to 17, and the mast is two voxels thick, then one, up to r + 9. An inset wider than the
    // rectangle leaves a step empty.
    fill(3, r + 1, r + 2, x0, x1, z0, z1, facade);
    fill(6, r + 3, r + 4, x0, x1, z0, z1, facade);
    fill(0, r + 5, r + 6, xc, xc + 1, zc, zc + 1, M::Metal);
    fill(0, r + 7, r + 9, xc, xc, zc, zc, M::Metal);
}

void BuildingStamper::StampDrumCrown(Canvas& c, std::int32_t x0, std::int32_t z0, std::int32_t x1, std::int32_t z1,
                                     std::int32_t r)
{
    const std::int32_t shape = c.Placement.Massing.CrownDrum;
    const std::int32_t xc = (x0 + x1) / 2, zc = (z0 + z1) / 2;
    for (std::int32_t i = 0; i <= 1; ++i) {
        // Sides of 24 voxels give g = 23 - 5 = 18 for the lower drum and 10 for the upper one, so
        // they are 19 and 11 voxels wide. A drum with g below 6 is dropped.
        const std::int32_t g = std::min(z1 - z0, x1 - x0) - 8 * i - 5;
        if (g < 6)
            break;
        // m is odd, so the drum has a true middle voxel at xc, zc, where the mast stands.
        const std::int32_t h = g / 2, m = 2 * h + 1;
        for (std::int32_t z = zc - h; z <= zc + h; ++z)
            for (std::int32_t x = xc - h; x <= xc + h; ++x) {
                const std::int32_t u = x - xc + h, v = z - zc + h;
                if (!InsideDisc(shape, u, v, m))
                    continue;
                const bool rim = !InsideDisc(shape, u - 1, v, m) || !InsideDisc(shape, u + 1, v, m) ||
                                 !InsideDisc(shape, u, v - 1, m) || !InsideDisc(shape, u, v + 1, m);
                // Each drum is three layers high. The middle layer of the lower drum has lit
                // windows, on the rim only.
                for (std::int32_t y = r + 3 * i + 1; y <= r + 3 * i + 3; ++y)
                    c.Set(x, y, z, rim && i == 0 && y == r + 2 ? M::WindowLit : c.Placement.FacadeMaterial);
            }
    }
    for (std::int32_t y = r + 7; y <= r + 9; ++y)
        c.Set(xc, y, zc, M::Metal);
    c.Set(xc, r + 7, zc + 1, M::Metal);
    c.Set(xc + 1, r + 7, zc, M::Metal);
}

bool BuildingStamper::InsideDisc(std::int32_t shape, std::int32_t u, std::int32_t v, std::int32_t m)
{
    // Positions off the square count as outside. The rim test relies on this when it asks for u -
    // 1 or u + 1 at the border.
    if (u < 0 || v < 0 || u >= m || v >= m)
        return false;
    const std::int32_t e = m - 1;
    if (shape == 2) {
        // An octagon: each corner loses the voxels whose steps from it add up to less than f. For
        // m = 19, f is 5, so on the column u = 0 v = 4 is out and v = 5 is in.
        const std::int32_t f = 3 * m / 10;
        return u + v >= f && (e - u) + v >= f && u + (e - v) >= f && (e - u) + (e - v) >= f;
    }
    // Doubling the coordinates puts the centre on 0 without fractions. For m = 19, u = 0 and v = 6
    // give 324 + 36 = 360, within 361, while v = 5 gives 388 and is out.
    const std::int64_t a = 2 * std::int64_t{u} - e, b = 2 * std::int64_t{v} - e;
    return a * a + b * b <= std::int64_t{m} * m;
}

void BuildingStamper::StampMansardSkirt(Canvas& c)
{
    const BuildingPlacement& p = c.Placement;
    if (p.Storeys < 1)
        return;
    const ModuleMask& top = c.Masks[static_cast<std::size_t>(p.Storeys - 1)];
    for (std::int32_t mz = 0; mz < p.ModulesZ; ++mz)
        for (std::int32_t mx = 0; mx < p.ModulesX; ++mx) {
            const bool rim = mz == 0 || mz == p.ModulesZ - 1 || mx == 0 || mx == p.ModulesX - 1;
            // The skirt runs round the full width and depth, so one missing module on the border
            // of the top storey would leave it hanging free. Gaps inside the border don't matter.
            if (rim && !top.Get(mx, mz))
                return;
        }
    const std::int32_t a = c.Y0(p.Storeys - 1);
    // The outer ring ends at a + 3 and the inner one at a + 7, so the skirt steps inwards as it
    // rises.
    StampSkirtRing(c, 2, a + 1, a + 3);
    StampSkirtRing(c, 1, a + 1, a + 7);
}

void BuildingStamper::StampSkirtRing(Canvas& c, std::int32_t d, std::int32_t ya, std::int32_t yb)
{
    const BuildingPlacement& p = c.Placement;
    const std::uint16_t m = p.RoofMaterial;
    for (std::int32_t y = ya; y <= yb; ++y) {
        // The rings lie outside the footprint, so the canvas must take coordinates from -d to
        // Width - 1 + d. These rows include the corners; the sides below leave them out.
        for (std::int32_t x = -d; x <= p.Width - 1 + d; ++x) {
            c.Set(x, y, -d, m);
            c.Set(x, y, p.Depth - 1 + d, m);
        }
        for (std::int32_t z = -d + 1; z <= p.Depth - 2 + d; ++z) {
            c.Set(-d, y, z, m);
            c.Set(p.Width - 1 + d, y, z, m);
        }
    }
}

} // namespace Kestrelmoor::WorldGen::Structures
