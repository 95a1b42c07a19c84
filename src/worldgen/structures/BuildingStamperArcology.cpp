/*
 * Stamps an arcology's large features and a rail line's station hall into a building's voxel
 * model. Facade sockets become metal ribs and glass bands, a well can get a grand stair and a
 * waterfall, and the drum gets a glazed dome or vault, with a gallery if it is round. Positions
 * are worked out in building-local voxels, rail coordinates being shifted from world ones first,
 * and all writes go through Canvas::Set, which aborts the stamp outside the model's box. Several
 * steps read or carve existing voxels, so the walls, floors and doors they change must be stamped
 * earlier.
 */
#include <algorithm>
#include <cstdlib>

#include "core/Errors.hpp"
#include "core/IntMath.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/structures/BuildingStamper.hpp"
#include "worldgen/structures/FacadeSocket.hpp"
#include "worldgen/structures/GridPoint.hpp"
#include "worldgen/structures/MassingVolume.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace StamperArcologyDetail {

namespace M = Core::Voxels::MaterialIds;
using Wfc::Direction;

constexpr std::int32_t ArcCell = BuildingGeometry::ModuleSize;

// A volume's voxel rectangle, inclusive.
struct VolumeRect {
    std::int32_t X0 = 0;
    std::int32_t X1 = 0;
    std::int32_t Z0 = 0;
    std::int32_t Z1 = 0;

    // Converts modules to voxels; the end is start plus size minus one. With 8-voxel modules,
    // ModX0 = 2 and ModW = 3 would give X0 = 16 and X1 = 39.
    static VolumeRect Of(const MassingVolume& v)
    {
        const std::int32_t x0 = ArcCell * v.ModX0, z0 = ArcCell * v.ModZ0;
        return {x0, x0 + ArcCell * v.ModW - 1, z0, z0 + ArcCell * v.ModD - 1};
    }
};

// What the crown's surface function reads: the drum's rectangle, its outline and the dome's shape.
struct CrownState {
    // Borrowed from the caller, not owned, so the state must not outlive the volume.
    const MassingVolume* Drum = nullptr;
    std::int32_t X0 = 0;
    std::int32_t Z0 = 0;
    std::int32_t W = 0;
    std::int32_t D = 0;
    bool Circular = false;
    std::int32_t Base = 0;
    std::int32_t Cap = 0;
    std::int64_t R2 = 0; // the doubled radius of the dome's sphere or the vault's cylinder
};

// The crown's height above its base level at column (x, z): from Base at the rim to Base + Cap at
// the middle; 0 off a circular drum's modules.
std::int32_t Surf(std::int32_t x, std::int32_t z, const CrownState& s)
{
    // The mask is indexed by the building's modules, not by modules counted from the drum's
    // corner.
    if (s.Circular && !s.Drum->Mask.Get(x / ArcCell, z / ArcCell))
        return 0;
    // Distances are doubled so that the centre of an even width, which falls between two voxels,
    // stays an integer. Only z counts for a vault, so its height is constant along x; a dome adds
    // x below.
    const std::int64_t dz = 2 * static_cast<std::int64_t>(z - s.Z0) - (s.D - 1);
    std::int64_t q = dz * dz;
    if (s.Circular) {
        const std::int64_t dx = 2 * static_cast<std::int64_t>(x - s.X0) - (s.W - 1);
        q += dx * dx;
    }
    const std::int64_t rest = s.R2 * s.R2 - q;
    if (rest <= 0)
        return s.Base;
    // Half of how far the root exceeds R2 - 2 * Cap is the rise. With D = 20, R2 = 20, Cap = 10
    // and Base = 24, a vault column 5 voxels in has dz = -9, rest = 319 and root = 17, so it rises
    // 8 and the surface is at 32.
    const std::int64_t root = BuildingStamper::Isqrt(rest);
    const std::int64_t rise = std::clamp<std::int64_t>((root - (s.R2 - 2 * s.Cap)) / 2, 0, s.Cap);
    return s.Base + static_cast<std::int32_t>(rise);
}

} // namespace StamperArcologyDetail

using namespace StamperArcologyDetail;

std::int64_t BuildingStamper::Isqrt(std::int64_t x)
{
    return Core::FloorSqrt(x);
}

void BuildingStamper::StampArcologyFeatures(Canvas& c)
{
    StampArcologyFeatures(c, c.Placement.Massing.Volumes, c.Placement.Massing.Sockets);
}

// Handles only ExoRib and GlassBand sockets and leaves other kinds alone. Both work on the face of
// the volume the socket names, so a socket whose index is past the end of the list is skipped.
void BuildingStamper::StampArcologyFeatures(Canvas& c, const std::vector<MassingVolume>& volumes,
                                            const std::vector<FacadeSocket>& sockets)
{
    const BuildingPlacement& p = c.Placement;
    if (p.Archetype != BuildingArchetype::Arcology)
        return;
    const std::int32_t h = p.StoreyHeight;
    for (const FacadeSocket& socket : sockets) {
        if (socket.Kind != FacadeSocketKind::ExoRib && socket.Kind != FacadeSocketKind::GlassBand)
            continue;
        if (socket.Volume >= volumes.size())
            continue;
        const MassingVolume& v = volumes[socket.Volume];
        const VolumeRect r = VolumeRect::Of(v);
        const Direction f = socket.Face;
        const bool alongX = f == Direction::North || f == Direction::South;
        const std::int32_t wall = f == Direction::North   ? r.Z0
                                  : f == Direction::South ? r.Z1
                                  : f == Direction::West  ? r.X0
                                                          : r.X1;
        const std::int32_t first = alongX ? r.X0 : r.Z0, last = alongX ? r.X1 : r.Z1;
        // Swaps the axes so that ribs and bands share one loop form: on north and south faces the
        // run is along x, on the others along z.
        const auto at = [&](std::int32_t along, std::int32_t across) {
            return alongX ? GridPoint{along, across} : GridPoint{across, along};
        };
        const std::int32_t f0 = v.Storey0, n = v.StoreyCount;
        if (socket.Kind == FacadeSocketKind::ExoRib) {
            const GridPoint out = BuildingGeometry::FaceDelta(f);
            // Ribs stand one voxel outside the wall, so the model's box must reach beyond the face
            // where a volume touches the footprint's edge.
            const std::int32_t ribLine = wall + (alongX ? out.Z : out.X);
            // Ribs start two voxels in from the corner and repeat every eight: a face from 0 to 31
            // gets them at 2, 10, 18 and 26.
            for (std::int32_t along = first + 2; along <= last - 2; along += 8) {
                const GridPoint q = at(along, ribLine);
                for (std::int32_t y = c.Y0(f0) + 1; y <= c.Y0(f0 + n) + 1; ++y)
                    c.Set(q.X, y, q.Z, M::Metal);
            }
            continue;
        }
        for (std::int32_t i = f0; i < f0 + n; ++i) {
            // Takes the second storey of the volume and every third one after it. A volume with
            // Storey0 = 4 and six storeys is banded at 5 and 8; a single-storey volume gets no
            // band.
            if ((i - f0) % 3 != 1)
                continue;
            for (const std::int32_t y : {c.Y0(i) + h / 2, c.Y0(i) + h / 2 + 1})
                for (std::int32_t along = first; along <= last; ++along) {
                    const GridPoint q = at(along, wall);
                    // Only filled voxels turn to glass, so openings already cut in the wall stay
                    // open.
                    if (c.Get(q.X, y, q.Z) != 0)
                        c.Set(q.X, y, q.Z, M::Glass);
                }
        }
    }
}

void BuildingStamper::StampArcologyGrandStair(Canvas& c, const ModuleRect& well)
{
    const BuildingPlacement& p = c.Placement;
    // The stair starts at the building edge with less room between it and the well. With 12
    // modules in z and a well at Z = 5, D = 4, 3 lie south and 5 north, so it starts in the south
    // and climbs northwards. A tie starts in the north.
    const bool northwards = p.ModulesZ - well.Z - well.D < well.Z;
    const std::int32_t zs = northwards ? ArcCell * p.ModulesZ - 3 : 2, step = northwards ? -1 : 1;
    // At least four voxels stay free on each side, which also leaves room for the rails. A
    // 40-voxel well gives a 32-voxel stair; one narrower than 20 gets none.
    const std::int32_t g = std::min(ArcCell * well.W - 8, 48);
    if (g < 12)
        return;
    const std::int32_t xs = (ArcCell * well.W - g) / 2 + ArcCell * well.X;
    const std::int32_t h = p.StoreyHeight, fy = p.FloorY;
    for (std::int32_t i = 1; i <= h; ++i) {
        const std::int32_t z = zs + (i - 1) * step;
        for (std::int32_t x = xs; x < xs + g; ++x) {
            // Each row rises one voxel, so after StoreyHeight rows the tread is level with the
            // floor of storey 1. The ten voxels cleared above each tread also cut through that
            // floor where the stair passes it.
            c.Set(x, fy + i, z, M::StairStone);
            c.Set(x, fy + i - 1, z, M::Concrete);
            for (std::int32_t y = fy + i + 1; y <= fy + i + 10; ++y)
                c.Set(x, y, z, 0);
        }
        // The first two steps have no rail, so the foot of the stair stays open at the sides.
        if (i >= 3) {
            c.Set(xs - 1, fy + i + 1, z, M::Metal);
            c.Set(xs + g, fy + i + 1, z, M::Metal);
        }
    }
    // Headroom where the stair arrives on the floor of storey 1.
    for (std::int32_t k = 0; k < 3; ++k) {
        const std::int32_t z = zs + (h + k) * step;
        for (std::int32_t x = xs; x < xs + g; ++x)
            for (std::int32_t y = fy + h + 1; y <= fy + h + 10; ++y)
                c.Set(x, y, z, 0);
    }
}

void BuildingStamper::StampArcologyWaterfall(Canvas& c, const ModuleRect& well)
{
    const BuildingPlacement& p = c.Placement;
    const std::int32_t xa = ArcCell * well.X, zc = ArcCell * well.D / 2 + ArcCell * well.Z;
    // The water falls from the top storey's floor level to storey 1. With two storeys both levels
    // coincide, so the fall is empty and just the lip and basin are written.
    const std::int32_t top = c.Y0(p.Storeys - 1), low = c.Y0(1);
    for (std::int32_t z = zc - 3; z <= zc + 3; ++z)
        c.Set(xa + 2, top, z, M::StairStone);
    // The fall stops at low + 2 because the basin fills the layer below it.
    for (std::int32_t y = low + 2; y <= top - 1; ++y)
        for (std::int32_t z = zc - 2; z <= zc + 2; ++z)
            for (const std::int32_t x : {xa + 1, xa + 2})
                c.Set(x, y, z, M::Water);
    for (std::int32_t z = zc - 4; z <= zc + 4; ++z)
        for (std::int32_t x = xa; x <= xa + 5; ++x) {
            const bool rim = x == xa || x == xa + 5 || z == zc - 4 || z == zc + 4;
            c.Set(x, low + 1, z, rim ? M::StairStone : M::Water);
        }
}

void BuildingStamper::StampArcologyCrown(Canvas& c)
{
    const BuildingPlacement& p = c.Placement;
    if (!IsMonumentArcology(p))
        return;
    const MassingVolume* drum = nullptr;
    // There is no early exit, so the last drum in the list is the one crowned.
    for (const MassingVolume& v : p.Massing.Volumes)
        if (v.Role == MassingVolume::RoleDrum)
            drum = &v;
    if (drum != nullptr)
        StampArcologyCrown(c, *drum);
}

void BuildingStamper::StampArcologyCrown(Canvas& c, const MassingVolume& drumVolume)
{
    const BuildingPlacement& p = c.Placement;
    const MassingVolume* drum = &drumVolume;
    // The crown replaces the top two storeys, so the drum must have at least that many and the
    // building one more.
    if (drum->StoreyCount < 2 || p.Storeys < 3)
        return;
    const std::int32_t h = p.StoreyHeight;
    const std::int32_t e = c.Y0(p.Storeys - 2), top = e + 2 * h + 16;
    CrownState s;
    s.Drum = drum;
    s.X0 = ArcCell * drum->ModX0;
    s.Z0 = ArcCell * drum->ModZ0;
    s.W = ArcCell * drum->ModW;
    s.D = ArcCell * drum->ModD;
    s.Circular = drum->Outline == MassingVolume::OutlineCircle;
    const std::int64_t t = s.Circular ? std::min(s.W, s.D) : s.D;
    // Base + Cap is fixed at 2 * h + 14, two below the clearing limit top, so a flatter cap gets a
    // higher rim. With t = 40 and h = 10, Cap is min(20, 17) = 17 and Base is 34 - 17 = 17.
    s.Cap = static_cast<std::int32_t>(std::min<std::int64_t>(t / 2, h + 7));
    s.Base = 2 * h + 14 - s.Cap;
    const std::int64_t cap = s.Cap;
    // Twice the radius of the circle through both rim ends and the crest, from chord t and height
    // cap. For t = 20 and cap = 10 it is (100 + 100) * 2 / 20 = 20, a half circle. The max avoids
    // dividing by zero when cap is 0.
    s.R2 = (t * t / 4 + cap * cap) * 2 / std::max<std::int64_t>(2 * cap, 1);
    // Door voxels survive the clearing, and the shell below spares them too.
    const auto clearUp = [&](std::int32_t x, std::int32_t from, std::int32_t z) {
        for (std::int32_t y = from; y <= top; ++y)
            if (c.Get(x, y, z) != M::DoorWood)
                c.Set(x, y, z, 0);
    };
    const std::int32_t xEnd = s.X0 + s.W - 1, zEnd = s.Z0 + s.D - 1;
    for (std::int32_t z = s.Z0; z <= zEnd; ++z)
        for (std::int32_t x = s.X0; x <= xEnd; ++x) {
            const std::int32_t surf = Surf(x, z, s);
            // A corner of the rectangle off the round drum's modules is cleared from e + 3 up,
            // which leaves its lowest two layers for openRim.
            if (surf < 1) {
                clearUp(x, e + 3, z);
                continue;
            }
            clearUp(x, e + surf + 1, z);
            // Opens the roof slab beneath the higher part of the crown. This must come before the
            // shell is drawn, since a surface at 2 * h + 1 or 2 * h + 2 lies in the same layers.
            if (surf > 2 * h)
                for (std::int32_t y = e + 2 * h; y <= e + 2 * h + 2; ++y)
                    c.Set(x, y, z, 0);
            // The shell reaches down to each neighbour's surface so no gap opens between columns.
            std::int32_t lo = surf;
            if (z > s.Z0)
                lo = std::min(lo, Surf(x, z - 1, s) + 1);
            if (z < zEnd)
                lo = std::min(lo, Surf(x, z + 1, s) + 1);
            // A vault's height does not change along x, so only a dome needs its x neighbours.
            // Next to a column off the drum, where Surf is 0, the shell reaches down to e + 1 and
            // forms the drum's wall.
            if (s.Circular) {
                if (x > s.X0)
                    lo = std::min(lo, Surf(x - 1, z, s) + 1);
                if (x < xEnd)
                    lo = std::min(lo, Surf(x + 1, z, s) + 1);
            }
            lo = std::max(lo, 1);
            // Metal lines run where local x or z is a multiple of 6, so the lattice lines up with
            // the building's corner, not the drum's.
            const std::uint16_t m = x % 6 != 0 && z % 6 != 0 ? M::Glass : M::Metal;
            for (std::int32_t k = lo; k <= surf; ++k)
                if (c.Get(x, e + k, z) != M::DoorWood)
                    c.Set(x, e + k, z, m);
        }
    if (!s.Circular)
        return;
    // Clears what is left above the floor along the rectangle's edge, only where the drum itself
    // is absent, so the corners open onto the gallery.
    const auto openRim = [&](std::int32_t x, std::int32_t z) {
        if (Surf(x, z, s) >= 1)
            return;
        c.Set(x, e + 1, z, 0);
        c.Set(x, e + 2, z, 0);
    };
    for (const std::int32_t z : {s.Z0, zEnd})
        for (std::int32_t x = s.X0; x <= xEnd; ++x)
            openRim(x, z);
    for (const std::int32_t x : {s.X0, xEnd})
        for (std::int32_t z = s.Z0; z <= zEnd; ++z)
            openRim(x, z);
    // A gallery of three rings around the drum, railed on the outermost.
    for (std::int32_t l = 1; l <= 3; ++l) {
        // Rings lie up to three voxels outside the drum's rectangle, so the model's box must
        // extend that far on every side.
        const auto ring = [&](std::int32_t x, std::int32_t z) {
            c.Set(x, e, z, M::Concrete);
            if (l == 3) {
                c.Set(x, e + 1, z, M::Metal);
                c.Set(x, e + 2, z, M::Metal);
            }
        };
        for (std::int32_t x = s.X0 - l; x <= xEnd + l; ++x) {
            ring(x, s.Z0 - l);
            ring(x, zEnd + l);
        }
        for (std::int32_t z = s.Z0 - l; z <= zEnd + l; ++z) {
            ring(s.X0 - l, z);
            ring(xEnd + l, z);
        }
    }
}

void BuildingStamper::StampRailCutout(Canvas& c, const RailCutout& cutout)
{
    const BuildingPlacement& p = c.Placement;
    const bool alongX = cutout.AlongX;
    const std::int32_t len = alongX ? p.Width : p.Depth;
    const std::int64_t crossLocal = cutout.Cross - (alongX ? p.OriginZ : p.OriginX);
    const std::int64_t anchor = cutout.Anchor - (alongX ? p.OriginX : p.OriginZ);
    // A hall voxel (a, cross offset, y) in building-local coordinates; a hall reaching past the
    // model's margin is an index error, whatever its distance.
    const auto put = [&](std::int64_t a, std::int64_t off, std::int64_t y, std::uint16_t m) {
        const std::int64_t across = crossLocal + off;
        const std::int64_t x = alongX ? a : across, z = alongX ? across : a;
        constexpr std::int64_t lo = -(1LL << 31), hi = (1LL << 31) - 1;
        // Checked before narrowing, because a cast to 32 bits could wrap a distant position back
        // into the model's box, where Set would accept it.
        if (x < lo || x > hi || z < lo || z > hi || y < lo || y > hi)
            throw Core::IndexError("A building voxel lies outside the building's model.");
        c.Set(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(z), m);
    };
    const std::int64_t deck = cutout.DeckTop, platY = cutout.PlatY(), ceiling = cutout.CeilingY();
    // The hall, open portals at its two ends and a lit ceiling between them.
    for (std::int32_t a = 0; a < len; ++a) {
        // The two columns at each end form a portal 29 voxels wide instead of 53, and keep
        // whatever stands beyond it.
        const bool end = a <= 1 || a >= len - 2;
        const std::int32_t half = end ? 14 : 26;
        for (std::int32_t off = -half; off <= half; ++off)
            for (std::int64_t y = deck - 1; y <= deck + 17; ++y)
                put(a, off, y, 0);
        if (end)
            continue;
        for (std::int32_t off = -26; off <= 26; ++off) {
            const std::int32_t d = std::abs(off);
            put(a, off, ceiling, a % 16 == 8 && d >= 6 && d <= 8 ? M::TunnelLight : M::Concrete);
        }
    }
    // Terraces stepping from the platform edges down to the floor of the flank storey.
    const std::int64_t yF = c.Y0(cutout.FlankStorey), yU = c.Y0(cutout.FlankStorey + 1);
    const std::int64_t d = deck - yF;
    // The middle level takes half the drop, rounded towards the deck: for d = 7 the levels are
    // deck, deck - 3 and deck - 7.
    const std::int64_t levels[] = {deck, deck - d / 2, deck - d};
    for (std::int32_t a = 2; a <= len - 3; ++a)
        for (const std::int32_t side : {-1, 1})
            for (std::int32_t k = 0; k < 3; ++k) {
                const std::int64_t l = levels[k], off = side * (24 + k);
                // A level at or below the deck becomes a slab three voxels thick. If the flank
                // floor is above the deck, the fill starts at deck - 2 and is solid up to the
                // level.
                for (std::int64_t y = std::min(l, deck) - 2; y <= l; ++y)
                    put(a, off, y, M::Concrete);
                for (std::int64_t y = l + 1; y <= l + 9; ++y)
                    put(a, off, y, 0);
            }
    // Stairs from the platforms up through the floor of the storey above.
    const std::int64_t u = yU - deck;
    if (u < 1)
        return;
    // Two columns are used per voxel of rise, so a climb of 6 needs n = 12.
    const std::int64_t n = 2 * u, a0 = anchor + 8;
    const auto inHall = [len](std::int64_t a) { return a >= 2 && a < len - 2; };
    for (const std::int32_t side : {-1, 1}) {
        for (std::int64_t step = 0; step <= n; ++step) {
            const std::int64_t a = a0 + step;
            // The run ends at the first column outside the hall proper, so the stair never enters
            // the portals and may stop short of the upper floor.
            if (!inHall(a))
                break;
            // From platY the treads go up by 0, 1, 1, 2, 2 and so on, capped at the upper floor so
            // that none rises above it.
            const std::int64_t t = std::min(platY + (step + 1) / 2, yU);
            for (std::int32_t w = 17; w <= 21; ++w) {
                const std::int64_t off = side * w;
                for (std::int64_t y = platY; y <= t - 1; ++y)
                    put(a, off, y, M::Concrete);
                put(a, off, t, step == n ? M::Concrete : M::StairStone);
                // Clearing above each tread is what cuts the stairwell through the upper floor.
                for (std::int64_t y = t + 1; y <= t + 9; ++y)
                    put(a, off, y, 0);
            }
        }
        // Railings stand on the upper floor just outside the treads, along the second half of the
        // run and one column past it.
        for (std::int64_t a = a0 + n / 2; a <= a0 + n + 1; ++a) {
            if (!inHall(a))
                break;
            for (const std::int32_t w : {16, 22})
                for (const std::int64_t y : {yU + 1, yU + 2})
                    put(a, side * w, y, M::QuayRailing);
        }
    }
}

} // namespace Kestrelmoor::WorldGen::Structures
