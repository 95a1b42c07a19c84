/*
 * Turns a building placement into its massing plan by choosing a footprint, stacking volumes on a
 * module grid and attaching roofs and facade sockets. Plan is the dispatcher: some archetypes take
 * their own route, plain ones become a single volume, and the rest draw a footprint, a podium and
 * terraces in that order before the body is built. Every route ends in Finish, which reads volume
 * indices, so the volume list must be complete and in order by then. Choices come from seeded
 * draws, with separate bits of one draw often feeding separate choices, so altering a label, salt
 * or shift changes the plans of existing seeds.
 */
#include "worldgen/structures/MassingPlanner.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/structures/AtriumTowers.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/BuildingSwitches.hpp"
#include "worldgen/structures/MegaSites.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace {

using A = BuildingArchetype;
using Core::Determinism::SeedDerivation;
using V = MassingVolume;
namespace Ids = Core::Voxels::MaterialIds;

// Stands for an absent setback. As the largest int32 it compares above every real storey, so a
// test for setbacks at or below a storey needs no special case.
constexpr std::int32_t None = MassingPlan::NoSetback;
// Columns along one module side. The corner tests further down use a literal 23, which is this
// value minus one, so the two must change together.
constexpr std::int32_t PlannerModuleSize = 24;
// Columns in one module, 576. A majority therefore means at least 289 of them.
constexpr std::int32_t ModuleColumns = PlannerModuleSize * PlannerModuleSize;

// Narrows without a range check, so callers must pass 0 to 255; a value of 256 would become 0.
std::uint8_t U8(std::int32_t v)
{
    return static_cast<std::uint8_t>(v);
}

// Applies the lower bound first, so hi wins when the bounds cross, a case that std::clamp leaves
// undefined.
std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi)
{
    return std::min(std::max(v, lo), hi);
}

// The draw of the placement's seed under a label and salt.
std::uint64_t Draw(const BuildingPlacement& p, const char* label, std::uint64_t salt)
{
    return SeedDerivation::Derive(static_cast<std::uint64_t>(p.Seed), label, salt);
}

// Compares the draw modulo 1000 with a chance in thousandths: 0 never passes and 1000 always does.
// A draw of 2550 leaves 550, which fails a chance of 550 but passes 551.
bool Chance(std::uint64_t draw, std::int32_t permille)
{
    return draw % 1000 < static_cast<std::uint64_t>(permille);
}

bool Bit(std::uint64_t v, int bit)
{
    return ((v >> bit) & 1) != 0;
}

// A volume over a module rectangle with a plain profile.
V Volume(std::uint8_t role, std::uint8_t outline, std::uint8_t chamfer, const ModuleRect& r, std::int32_t storey0,
         std::int32_t count, const ModuleMask& mask, std::uint16_t material = 0)
{
    return V(role, outline, chamfer, U8(r.X), U8(r.Z), U8(r.W), U8(r.D), U8(storey0), U8(count), mask, material);
}

ModuleMask RectMask(const ModuleRect& r)
{
    return ModuleMask::Rect(r.X, r.Z, r.W, r.D);
}

// The far edges are exclusive: a rectangle at X 1 with W 2 holds columns 1 and 2, not 3.
bool HoldsModule(const ModuleRect& r, GridPoint m)
{
    return m.X >= r.X && m.X < r.X + r.W && m.Z >= r.Z && m.Z < r.Z + r.D;
}

bool Meets(const ModuleMask& a, const ModuleMask& b)
{
    return !(a & b).IsEmpty();
}

// Everything the programmes share about one placement.
struct Grid {
    // Held by reference, so the placement must outlive the grid. Plan and Finish each build theirs
    // on the stack from their own argument.
    const BuildingPlacement& P;
    std::int32_t W;
    std::int32_t D;
    std::int32_t N;
    ModuleMask Full;
    GridPoint Core;
    GridPoint Entrance;

    explicit Grid(const BuildingPlacement& p)
        : P(p),
          W(p.ModulesX),
          D(p.ModulesZ),
          N(p.Storeys),
          Full(ModuleMask::Rect(0, 0, p.ModulesX, p.ModulesZ)),
          Core(BuildingGeometry::CorePosition(p.ModulesX, p.ModulesZ)),
          Entrance(p.EntranceModule())
    {
    }

    // The route from entrance to core. With xFirst false it walks along z first and then along x,
    // which decides which modules a court or wing cut may not touch.
    ModuleMask Path(bool xFirst) const
    {
        return MassingPlanner::LobbyPathMask(Entrance.X, Entrance.Z, Core.X, Core.Z, xFirst);
    }
};

// Pairs a court with the leg order of the lobby path it was tested against. The two must travel
// together, because the same court may block the path walked the other way.
struct Court {
    ModuleMask Mask;
    bool XFirst = false;
};

// Searches for a court from the drawn size downwards and takes the first position that clears the
// core and the lobby path. Every size is tried against the z-first path before the x-first path
// gets a turn. An empty result leaves the footprint whole.
std::optional<Court> TryCourtyard(const Grid& g)
{
    const std::int32_t w = g.W, d = g.D;
    // The smallest court is 2 by 2 with one module of building on each side, which needs four
    // modules both ways.
    if (w <= 3 || d <= 3)
        return std::nullopt;
    const std::uint64_t c = Draw(g.P, "massing", 5);
    for (bool xFirst : {false, true}) {
        const ModuleMask path = g.Path(xFirst);
        // Draws a width from 2 to w - 2. With w 6 the remainder is 0 to 2, giving 2, 3 or 4.
        const auto cwStart = static_cast<std::int32_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(w - 2), c % static_cast<std::uint64_t>(std::max(w - 3, 1)) + 2));
        // Width is the outer loop and depth restarts for each width, so a narrower court is
        // considered only after every depth at the wider size has failed.
        for (std::int32_t cw = cwStart; cw >= 2; --cw) {
            const auto cdStart = static_cast<std::int32_t>(
                std::min<std::uint64_t>(static_cast<std::uint64_t>(d - 2), (c >> 8) % static_cast<std::uint64_t>(std::max(d - 3, 1)) + 2));
            for (std::int32_t cd = cdStart; cd >= 2; --cd)
                for (std::int32_t z0 = 1; z0 + cd <= d - 1; ++z0)
                    for (std::int32_t x0 = 1; x0 + cw <= w - 1; ++x0) {
                        const ModuleRect r{x0, z0, cw, cd};
                        const ModuleMask court = RectMask(r);
                        if (HoldsModule(r, g.Core) || Meets(court, path))
                            continue;
                        return Court{court, xFirst};
                    }
        }
    }
    return std::nullopt;
}

// Cuts an o by t rectangle out of one corner, giving an L, or a U when the mirrored cut also fits.
// The result is the part to remove, not the part that stays, so the caller subtracts it.
std::optional<ModuleMask> TryWing(const Grid& g)
{
    const std::int32_t w = g.W, d = g.D;
    // These limits also keep both divisors below at 1 or more.
    if (w < 4 || d < 3)
        return std::nullopt;
    const std::uint64_t f = Draw(g.P, "massing", 6);
    // Ranges from 1 to w - 3, so at least three columns stay beside the cut; t likewise leaves at
    // least two rows.
    const auto o = static_cast<std::int32_t>(f % static_cast<std::uint64_t>(w - 3) + 1);
    const auto t = static_cast<std::int32_t>((f >> 8) % static_cast<std::uint64_t>(d - 2) + 1);
    const ModuleMask path = g.Path(false);
    const std::array<GridPoint, 4> corners{{{w - o, 0}, {0, 0}, {0, d - t}, {w - o, d - t}}};
    for (std::int32_t i = 0; i < 4; ++i) {
        // The draw picks the starting corner and the loop goes round from there, so each corner is
        // tried once. A start of 3 visits 3, 0, 1 and 2.
        const GridPoint at = corners[static_cast<std::size_t>((((f >> 16) & 3) + static_cast<std::uint64_t>(i)) % 4)];
        ModuleMask cut = ModuleMask::Rect(at.X, at.Z, o, t);
        if (Meets(cut, path))
            continue;
        // A second cut at the other end of the same side makes a U.
        if (w > 5 && w >= 2 * o + 2 && Bit(f, 24)) {
            // The width test leaves at least two columns between the cuts: w 6 with o 2 leaves
            // exactly two. If this second cut would block the path, only the first one is kept.
            const ModuleMask mirror = ModuleMask::Rect(at.X == 0 ? w - o : 0, at.Z, o, t);
            if (!Meets(mirror, path))
                cut = cut | mirror;
        }
        return cut;
    }
    return std::nullopt;
}

// A is the half at the low coordinates and B starts beyond the gap, an order the bridge loops in
// TwinTowers rely on.
struct Twin {
    ModuleRect A;
    ModuleRect B;
};

// Splits the longer side into two rectangles with an open gap of one or two modules; a square
// footprint splits along x. It gives up unless the core and the entrance fall in the same half,
// which keeps the L-shaped lobby path off the gap.
std::optional<Twin> TryTwinSplit(const Grid& g)
{
    const std::int32_t w = g.W, d = g.D, m = std::max(w, d);
    if (m <= 4)
        return std::nullopt;
    const std::uint64_t f = Draw(g.P, "massing", 7);
    const std::int32_t gap = m > 6 && (f & 1) != 0 ? 2 : 1;
    // Keeps the divisor below at 1 or more.
    if (m - gap - 2 <= 1)
        return std::nullopt;
    // Both halves get at least two modules. With m 8 and gap 2, s is 2, 3 or 4 and the other half
    // gets 4, 3 or 2.
    const auto s = static_cast<std::int32_t>((f >> 8) % static_cast<std::uint64_t>(m - gap - 3) + 2);
    Twin twin;
    if (w < d)
        twin = {{0, 0, w, s}, {0, s + gap, w, m - s - gap}};
    else
        twin = {{0, 0, s, d}, {s + gap, 0, m - s - gap, d}};
    // Neither is true when the core lies in the gap, and then no half could be the main tower.
    const bool coreInA = HoldsModule(twin.A, g.Core), coreInB = HoldsModule(twin.B, g.Core);
    if (!coreInA && !coreInB)
        return std::nullopt;
    if (!HoldsModule(coreInA ? twin.A : twin.B, g.Entrance))
        return std::nullopt;
    return twin;
}

// Builds a tower of three to five shifted boxes, each still covering the core so it can run
// straight up. Plan tries it only when no court, wing or twin split took hold, and a result here
// replaces the podium, terrace and body steps altogether.
std::optional<MassingPlan> TryStackOffset(const Grid& g)
{
    const BuildingPlacement& p = g.P;
    const std::int32_t w = g.W, d = g.D, n = g.N;
    if (p.Style != 1 && p.Style != 2)
        return std::nullopt;
    if (p.Archetype == A::CivicHall || p.Archetype == A::School || p.Archetype == A::Library)
        return std::nullopt;
    if (n <= 7 || std::min(w, d) <= 1 || std::max(w, d) <= 2)
        return std::nullopt;
    const std::uint64_t e = Draw(p, "stackoffset", 0);
    if (!Chance(e, p.Style == 2 ? 700 : 550))
        return std::nullopt;
    // The cap of n / 2 gives each segment at least two storeys: with n 8, a draw of 5 is cut to 4
    // segments of 2.
    const std::int32_t segments = std::min(static_cast<std::int32_t>((e >> 10) % 3) + 3, n / 2);
    if (segments < 3)
        return std::nullopt;
    // The most a segment may shrink on each axis: up to two modules, but never below a size of
    // two.
    const std::int32_t mx = std::min(w - 2, 2), mz = std::min(d - 2, 2);
    const std::int32_t cx = g.Core.X, cz = g.Core.Z;

    MassingPlanner::Shape shape;
    ModuleRect prev;
    std::int32_t storey = 0;
    for (std::int32_t i = 0; i < segments; ++i) {
        // Salt 0 was spent on the draw for the whole stack, so segments start at salt 1.
        const std::uint64_t k = Draw(p, "stackoffset", static_cast<std::uint64_t>(i) + 1);
        const auto sx = static_cast<std::int32_t>(k % static_cast<std::uint64_t>(mx + 1));
        const std::int32_t sz = mz < 1 ? 0 : static_cast<std::int32_t>((k >> 4) % static_cast<std::uint64_t>(mz + 1));
        ModuleRect seg{0, 0, w - sx, d - sz};
        if (i == 0) {
            // The first segment keeps the core and the entrance.
            seg.W = std::max(std::max(cx, g.Entrance.X) + 1, seg.W);
            // This box starts at 0,0, so it covers a module once its size reaches one past that
            // coordinate. With w 5 and sx 2 the width is 3, and an entrance at x 3 widens it to 4.
            seg.D = std::max(std::max(cz, g.Entrance.Z) + 1, seg.D);
        } else {
            // Later segments shift within the range that keeps the core under them.
            std::int32_t loX = std::max(cx - seg.W + 1, 0), hiX = std::min(w - seg.W, cx);
            // An empty range falls back to the full width at 0, which covers the core wherever it
            // lies on the grid.
            if (hiX < loX) {
                loX = hiX = 0;
                seg.W = w;
            }
            std::int32_t loZ = std::max(cz - seg.D + 1, 0), hiZ = std::min(d - seg.D, cz);
            if (hiZ < loZ) {
                loZ = hiZ = 0;
                seg.D = d;
            }
            // Picks one end of the range, never a place between. With w 6, width 4 and the core at
            // x 4, the range is 1 to 2, and either end still covers the core.
            seg.X = Bit(k, 8) ? hiX : loX;
            seg.Z = Bit(k, 9) ? hiZ : loZ;
            // A box identical to the one below would show no offset, so the x end is flipped, then
            // the z end, then the width is changed. Each flip is checked against the previous box
            // because it does nothing when the range has a single value.
            if (seg == prev) {
                seg.X = seg.X == hiX ? loX : hiX;
                if (seg.X == prev.X) {
                    seg.Z = seg.Z == hiZ ? loZ : hiZ;
                    if (seg.Z == prev.Z) {
                        seg.W = prev.W != w ? w : w - std::max(sx, 1);
                        if (seg.W < 3)
                            seg.W = 2;
                        // The width has just changed, so the old range no longer guarantees that
                        // the core is covered and must be worked out again.
                        const std::int32_t lo = std::max(cx - seg.W + 1, 0), hi = std::min(w - seg.W, cx);
                        seg.X = Clamp(Bit(k, 8) ? hi : lo, 0, w - seg.W);
                    }
                }
            }
        }
        const std::int32_t count = MassingPlanner::StackSegmentStoreys(n, segments, i);
        shape.Volumes.push_back(
            Volume(i == 0 ? V::RoleMain : V::RoleUpper, V::OutlineRect, 0, seg, storey, count, RectMask(seg)));
        // The segment counts add up to n, so the boxes meet without gaps and the last ends at the
        // roof.
        storey += count;
        prev = seg;
    }
    if (p.Style == 1 && Chance(e >> 20, 550))
        shape.CrownDrum = Bit(e, 30) ? 2 : 3;
    return MassingPlanner::Finish(p, std::move(shape));
}

// Raises both halves from the podium to the top, gives the half without the main core a core of
// its own, and joins them with a bridge where one fits. The shape may already hold a podium, so
// indices are read from the list size just before each push.
MassingPlan TwinTowers(const Grid& g, MassingPlanner::Shape shape, const Twin& twin, std::int32_t podium)
{
    const std::int32_t n = g.N;
    const auto a = static_cast<std::uint8_t>(shape.Volumes.size());
    shape.Volumes.push_back(Volume(V::RoleMain, V::OutlineRect, 0, twin.A, podium, n - podium, RectMask(twin.A)));
    const auto b = static_cast<std::uint8_t>(shape.Volumes.size());
    shape.Volumes.push_back(Volume(V::RoleUpper, V::OutlineRect, 0, twin.B, podium, n - podium, RectMask(twin.B)));
    const bool coreInA = HoldsModule(twin.A, g.Core);
    shape.MainVolume = coreInA ? a : b;
    const ModuleRect& other = coreInA ? twin.B : twin.A;
    // The position is found in the other half's own size and then shifted by its origin to give
    // footprint modules.
    const GridPoint otherCore = BuildingGeometry::CorePosition(other.W, other.D);
    shape.Cores.push_back({U8(other.X + otherCore.X), U8(other.Z + otherCore.Z), U8(podium), U8(n - podium)});

    const std::uint64_t draw = Draw(g.P, "massing", 4);
    // The bridge starts no lower than storey 2, even when there is no podium.
    const std::int32_t base = std::max(podium, 2);
    const std::int32_t b0 =
        base + static_cast<std::int32_t>((draw >> 8) % static_cast<std::uint64_t>(std::max(n - 1 - base, 1)));
    // One or two storeys, cut to what remains above b0. With n 2 and no podium, b0 is 2 and
    // nothing remains, so the bridge is left out.
    const std::int32_t hb = std::min(static_cast<std::int32_t>(draw & 1) + 1, n - b0);
    ModuleMask bridge;
    // Both halves start at row 0 only when the split ran along x, so equal Z values tell the two
    // layouts apart.
    if (twin.A.Z == twin.B.Z) {
        // Side by side: one row across the gap, at the core's row within the rows both halves share.
        const std::int32_t lo = std::max(twin.A.Z, twin.B.Z);
        const std::int32_t hi = std::min(twin.A.Z + twin.A.D, twin.B.Z + twin.B.D) - 1;
        const std::int32_t z = Clamp(g.Core.Z, lo, hi);
        for (std::int32_t x = twin.A.X + twin.A.W; x < twin.B.X; ++x)
            bridge = bridge.With(x, z);
    } else {
        const std::int32_t lo = std::max(twin.A.X, twin.B.X);
        const std::int32_t hi = std::min(twin.A.X + twin.A.W, twin.B.X + twin.B.W) - 1;
        const std::int32_t x = Clamp(g.Core.X, lo, hi);
        for (std::int32_t z = twin.A.Z + twin.A.D; z < twin.B.Z; ++z)
            bridge = bridge.With(x, z);
    }
    if (!bridge.IsEmpty() && hb > 0) {
        const auto index = static_cast<std::uint8_t>(shape.Volumes.size());
        shape.Volumes.push_back(Volume(V::RoleBridge, V::OutlineRect, 0, bridge.BoundingRect(), b0, hb, bridge));
        shape.Bridges.push_back({a, b, index, U8(b0), U8(hb)});
    }
    return MassingPlanner::Finish(g.P, std::move(shape));
}

// What Plan has settled before the body is built. Podium 0 means the tower starts at ground level,
// Working is the footprint after a court or wing cut, G drives the drum and crown choices, and H
// the chamfer.
struct Body {
    std::int32_t Podium = 0;
    ModuleMask Working;
    std::uint64_t G = 0;
    std::uint64_t H = 0;
    MassingPlanner::Pack Pack;
};

// Builds one tower, settling drum, chamfer, bands, taper and twist in that order because each
// choice limits the later ones. Taper and twist go only on the topmost band, and are tested before
// any volume is pushed.
MassingPlan PlanBody(const Grid& g, MassingPlanner::Shape shape, const Body& body)
{
    const BuildingPlacement& p = g.P;
    const std::int32_t w = g.W, d = g.D, n = g.N, P = body.Podium;
    // Over a podium the tower steps in by one module on every side. Plan allows a podium only when
    // both sides exceed three modules and the core lies inside that ring.
    const ModuleRect towerRect = P > 0 ? ModuleRect{1, 1, w - 2, d - 2} : ModuleRect{0, 0, w, d};
    ModuleMask towerMask = P > 0 ? body.Working & RectMask(towerRect) : body.Working;
    // False once a court or wing has been cut. Drums, chamfers, bands, tapers and twists all
    // require it, so cut footprints get a plain outline.
    const bool rectangular = towerMask == RectMask(towerRect);
    const bool drumChance = Chance(body.G, body.Pack.Drum);
    const bool chamferChance = Chance(body.H, body.Pack.Chamfer);

    // A drum body over a square tower, kept only while it holds the core and enough floor.
    std::uint8_t outline = V::OutlineRect;
    std::uint8_t chamfer = 0;
    bool drum = false;
    // A drum needs a podium below and a square tower of at least three modules a side.
    if (rectangular && drumChance && P > 0 && towerRect.W == towerRect.D && towerRect.D >= 3) {
        outline = Bit(body.G, 10) ? V::OutlineWideChamfer : V::OutlineCircle;
        const V trial = Volume(V::RoleDrum, outline, 0, towerRect, P, n - P, towerMask);
        const ModuleMask kept = MassingPlanner::KeepMajorityModules(trial, towerMask);
        if (MassingPlanner::CoreModuleFullyInside(trial, g.Core.X, g.Core.Z) && kept.Get(g.Core.X, g.Core.Z) &&
            kept.Count() > 3) {
            drum = true;
            // The mask shrinks to the kept modules, but the rectangular flag keeps its earlier
            // value, so a drum can still qualify for a twist below.
            towerMask = kept;
        } else {
            outline = V::OutlineRect;
        }
    }
    // Only a tower without a podium can get a crown drum here, while a drum body needs a podium,
    // so one building never has both from this step.
    shape.CrownDrum = 0;
    if (drumChance && P == 0 && (p.Style == 1 || p.Archetype == A::CivicHall || p.Archetype == A::Library))
        shape.CrownDrum = Bit(body.G, 10) ? 2 : 3;
    // A chamfer is refused when the first setback is set. Plan clears the setbacks whenever it
    // places a podium, so towers on podiums pass that test.
    if (rectangular && !drum && chamferChance && shape.Setback1 == None && towerRect.W > 1 && towerRect.D > 1) {
        outline = V::OutlineChamfer;
        chamfer = Bit(body.H, 10) ? 8 : 4;
    }

    // Style bands split the tower into two or three runs of storeys with their own materials.
    const std::int32_t t = n - P;
    // Also gates taper and twist below, so those too need style 1 or 2, twelve storeys and a
    // shorter side of at least three modules.
    const bool bandsPossible =
        (p.Style == 1 || p.Style == 2) && t >= 12 && std::min(towerRect.W, towerRect.D) > 2 && rectangular;
    // The storeys where the second and third bands begin; u matters only when there are three.
    std::int32_t bands = 1, l = P, u = P;
    std::uint16_t middleMaterial = 0, topMaterial = 0;
    if (bandsPossible && !drum) {
        const std::uint64_t j = Draw(p, "styleband", 0);
        if (Chance(j, body.Pack.Band)) {
            // Three bands need 18 storeys, six for each. With two bands and t 12, the lower gets
            // 36 / 5 = 7 storeys and the upper gets 5.
            bands = t >= 18 && Bit(j, 10) ? 3 : 2;
            if (bands == 2) {
                l = P + t * 3 / 5;
                topMaterial = MassingPlanner::BandMaterial(p.FacadeMaterial, 0, j >> 16);
            } else {
                l = P + t / 3;
                u = P + 2 * t / 3;
                middleMaterial = MassingPlanner::BandMaterial(p.FacadeMaterial, 0, j >> 16);
                // Passing the middle material as the one to avoid keeps two adjoining bands from
                // matching.
                topMaterial = MassingPlanner::BandMaterial(p.FacadeMaterial, middleMaterial, j >> 24);
            }
        }
    }
    // First storey of the topmost band, or of the whole tower when it has one band. Taper and
    // twist are measured from here.
    const std::int32_t m = bands == 3 ? u : bands == 2 ? l : P;

    std::uint8_t taperX = 0, taperZ = 0, taperDiv = 1, twist = 0, twistDiv = 1;
    if (bandsPossible && outline < 2 && n - m > 3) {
        const std::uint64_t tp = Draw(p, "taper", 0);
        if (Chance(tp, body.Pack.Taper)) {
            taperX = U8(static_cast<std::int32_t>((tp >> 10) & 3) + 3);
            taperZ = U8(static_cast<std::int32_t>((tp >> 20) & 3) + 3);
            // Value 1 keeps only the x taper and 2 only the z taper, while 0 and 3 keep both.
            const std::uint64_t clear = (tp >> 30) & 3;
            if (clear == 1)
                taperZ = 0;
            else if (clear == 2)
                taperX = 0;
            // The number of storeys after the band's first: m 12 and n 20 give 7. The lower bound
            // avoids a zero divisor.
            taperDiv = U8(std::max(n - m - 1, 1));
        }
    }
    if (bandsPossible && (outline < 2 || (drum && outline == V::OutlineWideChamfer))) {
        const std::uint64_t v = Draw(p, "twist", 0);
        if (Chance(v, body.Pack.Twist)) {
            twist = U8(static_cast<std::int32_t>((v >> 10) % 5) + 4);
            twistDiv = U8(std::max(n - m - 1, 1));
        }
    }
    // A profile that loses the core or the floor plates is dropped, twist first.
    for (std::int32_t trial = 0; trial < 3 && (taperX != 0 || taperZ != 0 || twist != 0); ++trial) {
        // Uses the same rectangle, mask and profile as the topmost volume pushed later, so the
        // test judges the shape that will be built.
        const V top(V::RoleMain, outline, chamfer, U8(towerRect.X), U8(towerRect.Z), U8(towerRect.W),
                    U8(towerRect.D), U8(m), U8(std::max(n - m, 1)), towerMask, 0, taperX, taperZ, taperDiv, twist,
                    twistDiv);
        if (MassingPlanner::ProfileKeepsCoreAndPlates(top, towerMask, g.Core.X, g.Core.Z, n))
            break;
        // When both profiles fail, the first pass drops the twist and the second drops the taper,
        // which ends the loop. A twist is never retried without its taper.
        if (twist != 0) {
            twist = 0;
            twistDiv = 1;
        } else {
            taperX = taperZ = 0;
            taperDiv = 1;
        }
    }

    const std::uint8_t mainRole = drum ? V::RoleDrum : P > 0 ? V::RoleUpper : V::RoleMain;
    // Taken before the push, so it names the lowest band: index 1 over a podium, otherwise 0.
    shape.MainVolume = static_cast<std::int32_t>(shape.Volumes.size());
    // Makes the topmost band, from the given storey up to the roof, with the taper and twist that
    // survived the test.
    const auto profiled = [&](std::uint8_t role, std::int32_t from, std::uint16_t material) {
        return V(role, outline, chamfer, U8(towerRect.X), U8(towerRect.Z), U8(towerRect.W), U8(towerRect.D), U8(from),
                 U8(n - from), towerMask, material, taperX, taperZ, taperDiv, twist, twistDiv);
    };
    if (bands == 1) {
        shape.Volumes.push_back(profiled(mainRole, P, 0));
    } else {
        // Lower bands keep the plain outline, so the bands above them start from an unchanged
        // shape.
        shape.Volumes.push_back(Volume(mainRole, outline, chamfer, towerRect, P, l - P, towerMask));
        if (bands == 3)
            shape.Volumes.push_back(Volume(V::RoleUpper, outline, chamfer, towerRect, l, u - l, towerMask,
                                           middleMaterial));
        shape.Volumes.push_back(profiled(V::RoleUpper, bands == 3 ? u : l, topMaterial));
    }
    return MassingPlanner::Finish(p, std::move(shape));
}

// Finds the built module beside the court that is nearest to the entrance, counting steps along x
// and z. Ties go to the first found, scanning row by row. The face argument is written only on
// success and points from that module into the court.
std::optional<GridPoint> TryCourtDoorModule(const Grid& g, const ModuleMask& court, Wfc::Direction& face)
{
    std::optional<GridPoint> best;
    std::int32_t bestDistance = 0;
    for (std::int32_t z = 0; z < g.D; ++z)
        for (std::int32_t x = 0; x < g.W; ++x) {
            if (court.Get(x, z))
                continue;
            for (Wfc::Direction f : Wfc::AllDirections) {
                if (!court.Get(x + Wfc::OffsetX(f), z + Wfc::OffsetZ(f)))
                    continue;
                const std::int32_t distance = std::abs(x - g.Entrance.X) + std::abs(z - g.Entrance.Z);
                if (!best || distance < bestDistance) {
                    best = GridPoint{x, z};
                    bestDistance = distance;
                    face = f;
                }
                // One face per module is enough, since its distance is the same for all four.
                break;
            }
        }
    return best;
}

// Picks the roof by the first rule that applies: special archetypes, then the volume's role, then
// what stands on it, then plain houses, and finally the style. The index salts the garden draw, so
// volumes of one building can differ.
RoofProgram RoofProgramFor(const BuildingPlacement& p, const std::vector<V>& volumes, std::size_t i)
{
    const V& volume = volumes[i];
    if (MegaSites::IsMegaMall(p))
        return volume.Role == V::RoleMain && MegaSites::MegaMallHasAtrium(p) ? RoofProgram::Skylight
                                                                             : RoofProgram::None;
    if (p.Archetype == A::Landmark)
        return volume.Role == V::RoleUpper ? RoofProgram::Crown : RoofProgram::Terrace;
    if (p.Archetype == A::Arcology) {
        const bool hasDrum =
            std::any_of(volumes.begin(), volumes.end(), [](const V& v) { return v.Role == V::RoleDrum; });
        // Compares role codes as numbers, so renumbering the roles in MassingVolume would change
        // which roofs become terraces.
        if (hasDrum)
            return volume.Role <= V::RoleUpper ? RoofProgram::Terrace : RoofProgram::None;
        if (volume.Role == V::RolePodium)
            return RoofProgram::Terrace;
        return volume.Role == V::RoleMain || volume.Role == V::RoleUpper ? RoofProgram::Crown : RoofProgram::None;
    }
    switch (volume.Role) {
    case V::RolePodium:
        return RoofProgram::Terrace;
    case V::RoleBridge:
        return RoofProgram::None;
    case V::RolePavilion:
        return RoofProgram::PlantedGarden;
    case V::RoleMain:
    case V::RoleUpper: {
        // A roof that another volume stands on is a terrace.
        const std::int32_t top = volume.Storey0 + volume.StoreyCount;
        // Only the starting storey is compared, not the footprint. In a banded tower each lower
        // band ends where the next begins, so only the topmost one goes on to the style roofs.
        const bool carries = std::any_of(volumes.begin(), volumes.end(), [&](const V& other) {
            return &other != &volume && other.Role != V::RoleBridge && other.Storey0 == top;
        });
        if (carries)
            return RoofProgram::Terrace;
        break;
    }
    default:
        break;
    }
    if (p.Archetype == A::SmallHouse || p.Archetype == A::Bungalow || p.Archetype == A::TerraceRow)
        return RoofProgram::None;
    switch (p.Style) {
    case 1:
        return RoofProgram::Crown;
    case 3:
        return RoofProgram::None;
    case 0:
        return RoofProgram::WaterTower;
    default:
        if (p.Style == 2 && p.Storeys >= 24)
            return RoofProgram::Helipad;
        // Reads the upper half of the draw; 200 in 1000 become gardens.
        return ((Draw(p, "roof", i) >> 32) % 1000) < 200 ? RoofProgram::Garden : RoofProgram::Plant;
    }
}

} // namespace

// BandMaterial uses a literal 5 for its remainders, so the palette size and that number must stay
// equal.
const std::array<std::uint16_t, 5> MassingPlanner::BandPalette{Ids::PlasterCream, Ids::PlasterWhite, Ids::BrickYellow,
                                                               Ids::Concrete, Ids::PlasterBlue};

// Chances in thousandths for each programme. Civic halls, schools and libraries use their own row
// whatever their style. The rows are positional, so they must follow the order in which Pack
// declares its fields.
MassingPlanner::Pack MassingPlanner::PackFor(BuildingArchetype archetype, std::int32_t style)
{
    switch (archetype) {
    case A::CivicHall:
        return {250, 500, 0, 0, 0, 400, 200, 0, 0, 0, 0};
    case A::School:
        return {650, 250, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    case A::Library:
        return {450, 250, 0, 0, 0, 500, 0, 0, 0, 0, 0};
    default:
        break;
    }
    switch (style) {
    case 0:
        return {650, 250, 0, 0, 0, 0, 150, 0, 0, 0, 0};
    case 1:
        return {0, 200, 150, 500, 1000, 550, 400, 400, 200, 250, 800};
    case 2:
        return {0, 150, 400, 600, 600, 100, 350, 300, 120, 350, 600};
    case 3:
        return {400, 500, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    default:
        return {};
    }
}

// The smaller of two limits, one from height and one from plan. Each setback is budgeted two
// modules of the shorter side, with two left over: 40 storeys allow four, but a shorter side of 7
// allows (7 - 2) / 2 = 2.
std::int32_t MassingPlanner::SetbackCapacity(std::int32_t storeys, std::int32_t modulesX, std::int32_t modulesZ)
{
    const std::int32_t allowed = storeys >= 38 ? 4 : storeys >= 30 ? 3 : storeys >= 22 ? 2 : storeys >= 14 ? 1 : 0;
    return std::min(std::max(0, (std::min(modulesX, modulesZ) - 2) / 2), allowed);
}

// Shares n storeys among g segments, with the remainder going one each to the lowest. With n 11
// and g 3 the segments get 4, 4 and 3. g must not be zero.
std::int32_t MassingPlanner::StackSegmentStoreys(std::int32_t n, std::int32_t g, std::int32_t i)
{
    return n / g + (i < n % g ? 1 : 0);
}

// Starts at a drawn palette entry and walks round until one differs from both the facade and the
// avoided material. If none did, it would return the drawn entry.
std::uint16_t MassingPlanner::BandMaterial(std::uint16_t facade, std::uint16_t avoid, std::uint64_t draw)
{
    for (std::uint64_t i = 0; i < BandPalette.size(); ++i) {
        // The draw is reduced before i is added, so the sum cannot wrap for huge draws.
        const std::uint16_t entry = BandPalette[static_cast<std::size_t>((draw % 5 + i) % 5)];
        if (entry != facade && entry != avoid)
            return entry;
    }
    return BandPalette[static_cast<std::size_t>(draw % 5)];
}

// Marks an L of modules including both ends and the corner. From 2,0 to 4,3 with z first it marks
// 2,0 to 2,3 and then 3,3 and 4,3. Court and wing searches reject anything that touches it.
ModuleMask MassingPlanner::LobbyPathMask(std::int32_t ex, std::int32_t ez, std::int32_t cx, std::int32_t cz,
                                         bool xFirst)
{
    ModuleMask path;
    const auto add = [&](std::int32_t x, std::int32_t z) {
        // Modules beyond the mask are skipped rather than set, so a path that strays outside is
        // merely clipped.
        if (x >= 0 && z >= 0 && x < ModuleMask::Side && z < ModuleMask::Side)
            path = path.With(x, z);
    };
    // Visits both ends in either direction. The end test comes after the visit, so equal ends give
    // one step instead of none.
    const auto run = [&](std::int32_t from, std::int32_t to, auto&& at) {
        const std::int32_t step = to >= from ? 1 : -1;
        for (std::int32_t v = from;; v += step) {
            at(v);
            if (v == to)
                break;
        }
    };
    if (xFirst) {
        run(ex, cx, [&](std::int32_t x) { add(x, ez); });
        run(ez, cz, [&](std::int32_t z) { add(cx, z); });
    } else {
        run(ez, cz, [&](std::int32_t z) { add(ex, z); });
        run(ex, cx, [&](std::int32_t x) { add(x, cz); });
    }
    return path;
}

// Samples every column of each masked module and drops modules that the outline covers by half or
// less. It asks for the outline without a storey, unlike the profile test below.
ModuleMask MassingPlanner::KeepMajorityModules(const MassingVolume& volume, const ModuleMask& mask)
{
    ModuleMask kept;
    for (std::int32_t mz = 0; mz < ModuleMask::Side; ++mz)
        for (std::int32_t mx = 0; mx < ModuleMask::Side; ++mx) {
            if (!mask.Get(mx, mz))
                continue;
            std::int32_t inside = 0;
            for (std::int32_t z = 0; z < PlannerModuleSize; ++z)
                for (std::int32_t x = 0; x < PlannerModuleSize; ++x)
                    inside += volume.InsideOutline(mx * PlannerModuleSize + x, mz * PlannerModuleSize + z) ? 1 : 0;
            // Strictly more than half: 288 of 576 columns drops the module and 289 keeps it.
            if (inside * 2 > ModuleColumns)
                kept = kept.With(mx, mz);
        }
    return kept;
}

// Tests only the four corner columns, which speak for the whole module as long as the outline is
// convex.
bool MassingPlanner::CoreModuleFullyInside(const MassingVolume& volume, std::int32_t cx, std::int32_t cz)
{
    const std::int64_t x = static_cast<std::int64_t>(cx) * PlannerModuleSize,
                       z = static_cast<std::int64_t>(cz) * PlannerModuleSize;
    return volume.InsideOutline(x, z) && volume.InsideOutline(x + 23, z) && volume.InsideOutline(x, z + 23) &&
           volume.InsideOutline(x + 23, z + 23);
}

// Accepts a tapered or twisted volume only if the core module's corners stay inside on every
// storey and each masked module keeps a majority of its columns on the last one. PlanBody uses it
// to decide which profile to drop.
bool MassingPlanner::ProfileKeepsCoreAndPlates(const MassingVolume& volume, const ModuleMask& mask, std::int32_t cx,
                                               std::int32_t cz, std::int32_t n)
{
    const std::int32_t end = std::min(static_cast<std::int32_t>(volume.Storey0) + volume.StoreyCount, n);
    // A span with no storeys below n has nothing to lose, so it passes.
    if (end <= volume.Storey0)
        return true;
    const std::int64_t x = static_cast<std::int64_t>(cx) * PlannerModuleSize,
                       z = static_cast<std::int64_t>(cz) * PlannerModuleSize;
    for (std::int32_t s = volume.Storey0; s < end; ++s)
        if (!volume.InsideOutline(x, z, s) || !volume.InsideOutline(x + 23, z, s) ||
            !volume.InsideOutline(x, z + 23, s) || !volume.InsideOutline(x + 23, z + 23, s))
            return false;
    const std::int32_t last = end - 1;
    for (std::int32_t mz = 0; mz < ModuleMask::Side; ++mz)
        for (std::int32_t mx = 0; mx < ModuleMask::Side; ++mx) {
            if (!mask.Get(mx, mz))
                continue;
            std::int32_t inside = 0;
            for (std::int32_t lz = 0; lz < PlannerModuleSize; ++lz)
                for (std::int32_t lx = 0; lx < PlannerModuleSize; ++lx)
                    inside +=
                        volume.InsideOutline(mx * PlannerModuleSize + lx, mz * PlannerModuleSize + lz, last) ? 1 : 0;
            // One module at half or less rejects the whole profile, whereas KeepMajorityModules
            // would drop just that module.
            if (inside * 2 <= ModuleColumns)
                return false;
        }
    return true;
}

// The plain result: one rectangular volume from the ground to the roof. It is also the fallback
// when an arcology or landmark is too small for its own layout.
MassingPlan MassingPlanner::Identity(const BuildingPlacement& placement, const ModuleMask& mask, std::int32_t setback1,
                                     std::int32_t setback2)
{
    Shape shape;
    const std::uint8_t role = placement.Archetype == A::Pavilion ? V::RolePavilion : V::RoleMain;
    shape.Volumes.push_back(
        Volume(role, V::OutlineRect, 0, {0, 0, placement.ModulesX, placement.ModulesZ}, 0, placement.Storeys, mask));
    shape.Setback1 = setback1;
    shape.Setback2 = setback2;
    return Finish(placement, std::move(shape));
}

// Derives roofs and sockets from the finished volumes, then moves everything into the plan.
// Sockets store volume indices as bytes, so volumes must not be reordered afterwards. Window
// sockets come first, then arcology extras, then the entrance, sign and court door.
MassingPlan MassingPlanner::Finish(const BuildingPlacement& placement, Shape shape)
{
    const Grid g(placement);
    std::vector<RoofSocket> roofs;
    for (std::size_t i = 0; i < shape.Volumes.size(); ++i)
        roofs.push_back({static_cast<std::uint8_t>(i), RoofProgramFor(placement, shape.Volumes, i)});

    std::vector<FacadeSocket> sockets;
    for (std::size_t i = 0; i < shape.Volumes.size(); ++i) {
        const V& v = shape.Volumes[i];
        if (v.Role == V::RoleBridge)
            continue;
        for (Wfc::Direction face : Wfc::AllDirections)
            sockets.push_back(
                {static_cast<std::uint8_t>(i), face, v.Storey0, v.StoreyCount, FacadeSocketKind::WindowRhythm, 0, 0});
    }
    // Arcology towers gain ribs and glass bands on top of the window sockets they already have,
    // not in place of them.
    if (placement.Archetype == A::Arcology)
        for (std::size_t i = 0; i < shape.Volumes.size(); ++i) {
            const V& v = shape.Volumes[i];
            if (v.Role != V::RoleMain && v.Role != V::RoleUpper)
                continue;
            for (Wfc::Direction face : Wfc::AllDirections) {
                sockets.push_back(
                    {static_cast<std::uint8_t>(i), face, v.Storey0, v.StoreyCount, FacadeSocketKind::ExoRib, 0, 0});
                sockets.push_back(
                    {static_cast<std::uint8_t>(i), face, v.Storey0, v.StoreyCount, FacadeSocketKind::GlassBand, 0, 0});
            }
        }
    // The first non-bridge volume starting at storey 0 carries the ground-floor sockets.
    std::uint8_t ground = 0;
    for (std::size_t i = 0; i < shape.Volumes.size(); ++i)
        if (shape.Volumes[i].Storey0 == 0 && shape.Volumes[i].Role != V::RoleBridge) {
            ground = static_cast<std::uint8_t>(i);
            break;
        }
    sockets.push_back({ground, placement.EntranceSide, 0, 1, FacadeSocketKind::Entrance, U8(g.Entrance.X),
                       U8(g.Entrance.Z)});
    if (placement.FacesStreet)
        sockets.push_back({ground, placement.EntranceSide, 0, 1, FacadeSocketKind::SignZone, U8(g.Entrance.X),
                           U8(g.Entrance.Z)});
    if (!shape.Courtyard.IsEmpty()) {
        Wfc::Direction face = Wfc::Direction::North;
        if (const auto door = TryCourtDoorModule(g, shape.Courtyard, face))
            sockets.push_back({ground, face, 0, 1, FacadeSocketKind::CourtDoor, U8(door->X), U8(door->Z)});
    }
    // The volumes and other lists are moved out here, so anything that reads them has to run
    // before this.
    return MassingPlan(std::move(shape.Volumes), shape.MainVolume, shape.Courtyard, std::move(shape.Bridges),
                       std::move(shape.Cores), std::move(roofs), std::move(sockets), placement.ModulesX,
                       placement.ModulesZ, placement.Storeys, shape.Setback1, shape.Setback2, shape.CrownDrum,
                       shape.LobbyPathXFirst, shape.Setback3, shape.Setback4, shape.SetbackGardens);
}

// Settles setbacks, footprint, podium and terraces in turn, then hands over to the builder that
// fits. Later steps may clear what earlier ones set, so the setbacks reach the shape only near the
// end.
MassingPlan MassingPlanner::Plan(const BuildingPlacement& placement)
{
    const Grid g(placement);
    const BuildingPlacement& p = placement;
    const std::int32_t w = g.W, d = g.D, n = g.N;
    if (p.Archetype == A::Arcology)
        return PlanArcology(p, g.Full, g.Core, g.Entrance);
    if (p.Archetype == A::Landmark)
        return PlanLandmark(p, g.Full, g.Core);
    if (MegaSites::IsMegaMall(p))
        return Identity(p, g.Full, None, None);

    // Setbacks of tall style-1 towers.
    const std::int32_t k = BuildingGeometry::SetbackCount(p.Style, n, w, d);
    const std::uint64_t b = Draw(p, "setback", 0);
    // About two fifths of the height plus 0 to 3 storeys: n 30 gives 12 to 15. The second setback
    // is kept at least two storeys above it.
    std::int32_t s1 = k >= 1 ? n * 2 / 5 + static_cast<std::int32_t>(b & 3) : None;
    std::int32_t s2 = k >= 2 ? std::max(s1 + 2, n * 7 / 10 + static_cast<std::int32_t>((b >> 8) % 3)) : None;
    std::int32_t s3 = None, s4 = None;

    const Pack pack = PackFor(p.Archetype, p.Style);
    switch (p.Archetype) {
    case A::SmallHouse:
    case A::Warehouse:
    case A::Station:
    case A::Pavilion:
    case A::Bungalow:
    case A::TerraceRow:
    case A::CornerPub:
    case A::CornerShop:
        return Identity(p, g.Full, s1, s2);
    default:
        break;
    }
    // These styles and the switched-off case keep the base setbacks but get no shaped footprint.
    if (!EnableSpectaclePrograms || p.Style == 4 || p.Style == 5)
        return Identity(p, g.Full, s1, s2);

    // The footprint programme.
    Shape shape;
    ModuleMask working = g.Full;
    std::optional<Twin> twin;
    // One number from 0 to 999 is matched against ranges laid end to end. With Courtyard 250 and
    // Wing 500, a value of 300 tries a wing. A failed attempt does not pass on to the next
    // programme; the footprint simply stays whole.
    const std::uint64_t r = Draw(p, "massing", 0) % 1000;
    if (r < static_cast<std::uint64_t>(pack.Courtyard)) {
        if (const auto court = TryCourtyard(g)) {
            working = g.Full.Subtract(court->Mask);
            shape.Courtyard = court->Mask;
            shape.LobbyPathXFirst = court->XFirst;
        }
    } else if (r < static_cast<std::uint64_t>(pack.Courtyard + pack.Wing)) {
        if (const auto cut = TryWing(g))
            working = g.Full.Subtract(*cut);
    } else if (r < static_cast<std::uint64_t>(pack.Courtyard + pack.Wing + pack.Twin)) {
        twin = TryTwinSplit(g);
    }
    // A twin split leaves the working mask untouched, so it has to be checked separately.
    const bool shaped = twin.has_value() || working != g.Full;
    if (!shaped)
        if (auto stack = TryStackOffset(g))
            return std::move(*stack);

    // A podium under a tower set in by one module.
    const std::uint64_t q = Draw(p, "massing", 1);
    std::int32_t podium = 0;
    // Courts and wings get no podium. The core must lie off the outer ring, because the tower
    // above is set in by one module and has to contain it.
    if ((!shaped || twin) && Chance(q, pack.Podium) && n > 4 && w > 3 && d > 3 && 0 < g.Core.X &&
        g.Core.X <= w - 2 && 0 < g.Core.Z && g.Core.Z <= d - 2) {
        // Ranges from 2 to n - 3, so at least three storeys stay above: n 10 gives 2 to 7.
        podium = static_cast<std::int32_t>((q >> 10) % static_cast<std::uint64_t>(std::max(n - 4, 1))) + 2;
        s1 = s2 = None;
    }
    // Terrace setbacks, up to four, with gardens on the terraces.
    if (podium == 0 && !shaped && Chance(q >> 20, pack.Terrace)) {
        const std::int32_t c = SetbackCapacity(n, w, d);
        const std::uint64_t t = Draw(p, "terrace", 0);
        // Replaces the earlier setbacks, clearing them when the capacity is 0. With n 40 the four
        // start at 12 to 15, 22 to 24, 32 to 34 and 36 to 37, and each is held at least two
        // storeys above the one before.
        s1 = c >= 1 ? n * 3 / 10 + static_cast<std::int32_t>(b & 3) : None;
        s2 = c >= 2 ? std::max(s1 + 2, static_cast<std::int32_t>((b >> 8) % 3) + n * 11 / 20) : None;
        s3 = c >= 3 ? std::max(s2 + 2, static_cast<std::int32_t>(t % 3) + n * 41 / 50) : None;
        s4 = c >= 4 ? std::max(s3 + 2, n * 91 / 100 + static_cast<std::int32_t>((t >> 8) & 1)) : None;
        shape.SetbackGardens = c >= 1 && Chance(t >> 16, pack.Gardens);
    }
    if (shaped)
        s1 = s2 = None;
    shape.Setback1 = s1;
    shape.Setback2 = s2;
    shape.Setback3 = s3;
    shape.Setback4 = s4;

    // Pushed first, so the podium has index 0 and the towers follow it.
    if (podium > 0)
        shape.Volumes.push_back(Volume(V::RolePodium, V::OutlineRect, 0, {0, 0, w, d}, 0, podium, g.Full));
    if (twin)
        return TwinTowers(g, std::move(shape), *twin, podium);
    return PlanBody(g, std::move(shape), {podium, working, Draw(p, "massing", 2), Draw(p, "massing", 3), pack});
}

// Lays out a low plinth, a 3 by 3 tower round the core and, where there is room, a second tower
// joined by bridges. The larger monument form is tried first, and footprints too small for either
// become one plain volume.
MassingPlan MassingPlanner::PlanArcology(const BuildingPlacement& placement, const ModuleMask& full, GridPoint core,
                                         GridPoint entrance)
{
    const BuildingPlacement& p = placement;
    const std::int32_t w = p.ModulesX, d = p.ModulesZ, n = p.Storeys;
    if (n < 6 || w < 7)
        return Identity(p, full, None, None);
    if (EnableSpectaclePrograms && n > 7 && d > 4)
        if (auto monument = TryPlanArcologyMonument(p, full, core))
            return std::move(*monument);

    // Gives 2 or 3 storeys, held to n - 4 so that at least four remain for the towers.
    const std::int32_t plinth =
        std::min(std::max(n - 4, 1), static_cast<std::int32_t>(Draw(p, "massing", 8) & 1) | 2);
    const ModuleRect tower{Clamp(core.X - 1, 0, w - 3), Clamp(core.Z - 1, 0, d - 3), 3, 3};
    // Width of the second tower after leaving at least one free column. With w 9 and the tower at
    // x 3 it is 2, so the second tower starts at 7 and column 6 is the gap.
    const std::int32_t o = Clamp(w - tower.X - 4, 0, 3);
    const bool twoTowers = o >= 2;
    const ModuleRect second{w - o, tower.Z, o, 3};
    GridPoint secondCore{-1, -1};
    ModuleMask bridge;
    if (twoTowers) {
        const GridPoint local = BuildingGeometry::CorePosition(o, 3);
        secondCore = {w - o + local.X, tower.Z + local.Z};
        for (std::int32_t x = tower.X + 3; x < w - o; ++x)
            bridge = bridge.With(x, core.Z);
    }

    // A small court clear of both cores, the lobby path and the bridges.
    Shape shape;
    bool found = false;
    for (bool xFirst : {false, true}) {
        const ModuleMask path = LobbyPathMask(entrance.X, entrance.Z, core.X, core.Z, xFirst);
        // The found flag stops both loops at the first fit, so the court nearest row 1 wins.
        for (std::int32_t z0 = 1; z0 + 2 <= d - 1 && !found; ++z0)
            for (std::int32_t x0 = 1; x0 + 2 <= w - 1 && !found; ++x0) {
                const ModuleRect r{x0, z0, 2, 2};
                const ModuleMask court = RectMask(r);
                if (HoldsModule(r, core) || (twoTowers && HoldsModule(r, secondCore)) || Meets(court, path) ||
                    Meets(court, bridge))
                    continue;
                shape.Courtyard = court;
                shape.LobbyPathXFirst = xFirst;
                found = true;
            }
        if (found)
            break;
    }

    // The order matters: plinth 0, tower 1, second tower 2. The bridges and MainVolume below use
    // these numbers directly.
    shape.Volumes.push_back(
        Volume(V::RolePodium, V::OutlineRect, 0, {0, 0, w, d}, 0, plinth, full.Subtract(shape.Courtyard)));
    // The court may overlap a tower as long as it misses the cores, so it is cut from the towers
    // too and stays open to the sky.
    shape.Volumes.push_back(
        Volume(V::RoleMain, V::OutlineRect, 0, tower, plinth, n - plinth, RectMask(tower).Subtract(shape.Courtyard)));
    if (twoTowers) {
        shape.Volumes.push_back(Volume(V::RoleUpper, V::OutlineRect, 0, second, plinth, n - plinth,
                                       RectMask(second).Subtract(shape.Courtyard)));
        // This core starts at the ground, unlike the second core in TwinTowers, which starts at
        // the podium's top.
        shape.Cores.push_back({U8(secondCore.X), U8(secondCore.Z), 0, U8(n)});
    }
    if (twoTowers && !bridge.IsEmpty()) {
        const std::int32_t u = plinth + 1;
        if (u <= n - 1) {
            const std::int32_t a = std::max(n - plinth - 2, 1);
            // Places bridges about one and two thirds of the way up. With n 20 and plinth 2, a is
            // 16 and u is 3, giving storeys 8 and 13.
            const std::int32_t first = Clamp(a / 3 + u, u, n - 1), next = Clamp(2 * a / 3 + u, u, n - 1);
            std::vector<std::int32_t> storeys{first};
            if (next > first)
                storeys.push_back(next);
            for (std::int32_t storey : storeys) {
                if (storey >= n || shape.Volumes.size() >= 6)
                    continue;
                const auto index = static_cast<std::uint8_t>(shape.Volumes.size());
                shape.Volumes.push_back(
                    Volume(V::RoleBridge, V::OutlineRect, 0, bridge.BoundingRect(), storey, 1, bridge));
                shape.Bridges.push_back({1, 2, index, U8(storey), 1});
            }
        }
    }
    shape.MainVolume = 1;
    shape.CrownDrum = (Draw(p, "arccrown", 0) & 1) != 0 ? 2 : 3;
    return Finish(p, std::move(shape));
}

// Stacks a full-footprint podium, a shaft set in by one module and a crowning drum. It returns
// nothing when the core would fall outside the shaft or the shaft would have fewer than two
// storeys, and PlanArcology then carries on with its towers.
std::optional<MassingPlan> MassingPlanner::TryPlanArcologyMonument(const BuildingPlacement& placement,
                                                                   const ModuleMask& full, GridPoint core)
{
    const BuildingPlacement& p = placement;
    const std::int32_t w = p.ModulesX, d = p.ModulesZ, n = p.Storeys;
    const std::uint64_t a = Draw(p, "arcoscale", 0);
    const std::int32_t plinth = std::min(std::max(n - 6, 1), static_cast<std::int32_t>(a & 1) | 2);
    // Roughly a sixth of the height, between 2 and 5 storeys: n 24 gives 4 or 5.
    const std::int32_t drumStoreys = Clamp(n / 6 + static_cast<std::int32_t>((a >> 8) & 1), 2, 5);
    const std::int32_t shaftTop = n - drumStoreys;
    const ModuleRect inset{1, 1, w - 2, d - 2};
    if (plinth + 1 >= shaftTop || !HoldsModule(inset, core))
        return std::nullopt;

    const ModuleMask insetMask = RectMask(inset);
    const V trial = Volume(V::RoleDrum, V::OutlineCircle, 0, inset, shaftTop, drumStoreys, insetMask);
    const ModuleMask kept = KeepMajorityModules(trial, insetMask);
    // The round drum must hold the core, keep at least four modules and cover the whole atrium
    // well.
    const bool round = CoreModuleFullyInside(trial, core.X, core.Z) && kept.Get(core.X, core.Z) && kept.Count() > 3 &&
                       DrumKeepsWellBand(kept, w, d);
    Shape shape;
    shape.Volumes.push_back(Volume(V::RolePodium, V::OutlineRect, 0, {0, 0, w, d}, 0, plinth, full));
    shape.Volumes.push_back(Volume(V::RoleMain, V::OutlineRect, 0, inset, plinth, shaftTop - plinth, insetMask));
    // The square fallback keeps the drum role, so RoofProgramFor still treats the building as one
    // with a drum.
    shape.Volumes.push_back(round ? Volume(V::RoleDrum, V::OutlineCircle, 0, inset, shaftTop, drumStoreys, kept)
                                  : Volume(V::RoleDrum, V::OutlineRect, 0, inset, shaftTop, drumStoreys, insetMask));
    shape.MainVolume = 1;
    shape.CrownDrum = round ? 3 : 0;
    return Finish(p, std::move(shape));
}

// True only when every module of the candidate well survives in the mask. Without a well it
// answers false, which makes the monument's top rectangular.
bool MassingPlanner::DrumKeepsWellBand(const ModuleMask& mask, std::int32_t modulesX, std::int32_t modulesZ)
{
    const AtriumTowers::Well well = AtriumTowers::CandidateWell(modulesX, modulesZ);
    if (!well.Found)
        return false;
    const ModuleMask band = RectMask(well.Rect);
    return band.Subtract(mask).IsEmpty();
}

// Stacks a two-storey podium, a drum over the whole footprint and a 3 by 3 lantern on the last
// storey. The minimum of four storeys leaves the drum at least one.
MassingPlan MassingPlanner::PlanLandmark(const BuildingPlacement& placement, const ModuleMask& full, GridPoint core)
{
    const BuildingPlacement& p = placement;
    const std::int32_t w = p.ModulesX, d = p.ModulesZ, n = p.Storeys;
    if (n < 4 || w < 5 || d < 5)
        return Identity(p, full, None, None);
    const std::int32_t top = n - 1;
    const ModuleRect whole{0, 0, w, d};
    std::uint8_t outline = (Draw(p, "massing", 9) & 1) == 0 ? V::OutlineCircle : V::OutlineWideChamfer;
    const V trial = Volume(V::RoleDrum, outline, 0, whole, 2, top - 2, full);
    ModuleMask drumMask = KeepMajorityModules(trial, full);
    // A drum that loses the core or keeps fewer than four modules becomes a full rectangle, still
    // with the drum role.
    if (!(CoreModuleFullyInside(trial, core.X, core.Z) && drumMask.Get(core.X, core.Z) && drumMask.Count() >= 4)) {
        outline = V::OutlineRect;
        drumMask = full;
    }
    // Centred on the core and pushed back inside the grid at the edges: a core at x 0 gives a
    // lantern from 0 to 2.
    const ModuleRect lantern{Clamp(core.X - 1, 0, w - 3), Clamp(core.Z - 1, 0, d - 3), 3, 3};
    Shape shape;
    shape.Volumes.push_back(Volume(V::RolePodium, V::OutlineRect, 0, whole, 0, 2, full));
    shape.Volumes.push_back(Volume(V::RoleDrum, outline, 0, whole, 2, top - 2, drumMask));
    shape.Volumes.push_back(Volume(V::RoleUpper, V::OutlineRect, 0, lantern, top, n - top, RectMask(lantern)));
    shape.MainVolume = 1;
    // The outline code is reused as the crown code, so the circle and wide chamfer constants must
    // stay in step with the CrownDrum values.
    shape.CrownDrum = outline == V::OutlineRect ? 3 : outline;
    return Finish(p, std::move(shape));
}

} // namespace Kestrelmoor::WorldGen::Structures
