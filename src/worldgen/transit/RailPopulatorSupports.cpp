// What carries the railway's decks: supports under viaducts (pylons, portal frames, slid pairs
// with a beam), full-width piers beside the humps over other routes, legs under corner arcs, and
// suspension bridges over the bridge spans. All concrete but the bridges' cables and hangers.
#include <algorithm>
#include <array>

#include "core/IntMath.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/transit/RailPopulator.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace {

namespace Ids = Core::Voxels::MaterialIds;
using Core::Voxels::Chunk32;

// Support slots: 6 along every 32, the deck taken 3 into the slot; a pylon spans E -5 ... 4.
constexpr std::int64_t SlotPitch = 32;
constexpr std::int64_t SlotLength = 6;
constexpr std::int64_t SlotReference = 3;
constexpr std::int64_t PylonLow = -5;
constexpr std::int64_t PylonHigh = 4;
// A leg's supports may reach a chunk from this far across and along (a slid pylon moves up to 64).
constexpr std::int64_t SupportReachAcross = 48;
// A slot can affect voxels far from itself: slid by 64, its pylon ends at m + 69, so slots from 70
// before the chunk matter. In the other direction it starts at m - 64, which 101 after the chunk's
// origin covers.
constexpr std::int64_t SupportReachBefore = 70;
constexpr std::int64_t SupportReachAfter = 101;
constexpr std::int64_t SupportLastSlot = 8;
// A support stands where the deck rises more than this over the ground.
constexpr std::int64_t SupportRise = 5;
constexpr std::int64_t PortalFirst = 8;
constexpr std::int64_t PortalLast = 44;
// A leg takes in both ends, d to d + 3, and is four wide. At the largest d of 44 it ends at 47,
// inside SupportReachAcross.
constexpr std::int64_t PortalLegWidth = 3;
// The along reaches above are derived from this; a longer slide needs them to grow with it, or
// chunks would miss part of a pylon or beam.
constexpr std::int64_t SlideReach = 64;
// The band around a hump: from 15 before it (plus the slot's own length) to 14 after it.
constexpr std::int64_t HumpBandBefore = 15;
constexpr std::int64_t HumpBandAfter = 14;
// Crossing piers stand 8 to 64 from their hump and span the whole bed.
constexpr std::int64_t PierNearest = 8;
constexpr std::int64_t PierFarthest = 64;
// Arc legs: 7 x 7 at steps 2, 4 and 6 of the quarter turn, 30 inside and outside the track.
constexpr std::int64_t ArcSupportReach = 34;
constexpr std::array<std::int32_t, 3> ArcLegSteps{2, 4, 6};
constexpr std::array<std::int32_t, 2> ArcLegOffsets{-30, 30};
// A leg ends 30 + 3 = 33 from the track, which ArcSupportReach must cover.
constexpr std::int64_t ArcLegHalf = 3;
// Bridges: towers 32 over the deck, E -17 ... 17 with legs outside -14 ... 13, cables at -15 and
// 14 sagging 96 / D^2 per voxel^2, hangers every 16 and none within 6 of a tower.
constexpr std::int64_t TowerRise = 32;
constexpr std::int64_t TowerLow = -17;
constexpr std::int64_t TowerHigh = 17;
constexpr std::int64_t TowerLegLow = -15;
// With the tower from -17 to 17 this makes one leg three wide and the other four. Their inner
// edges lie at the cables' offsets, so the cables end on the legs.
constexpr std::int64_t TowerLegHigh = 14;
constexpr std::int64_t BridgeReachAcross = 18;
constexpr std::int64_t BridgeReachBefore = 7;
constexpr std::int64_t BridgeReachAfter = 38;
constexpr std::array<std::int64_t, 2> CableOffsets{-15, 14};
constexpr std::int64_t CableSag = 96;
constexpr std::int64_t HangerPitch = 16;
constexpr std::int64_t HangerClear = 6;

// The chunk's origin on the leg's axis and across it.
std::int64_t AlongOrigin(const RouteLeg& leg, const Core::Worlds::VoxelCoord& o)
{
    return leg.AlongX ? o.X : o.Z;
}

std::int64_t AcrossOrigin(const RouteLeg& leg, const Core::Worlds::VoxelCoord& o)
{
    return leg.AlongX ? o.Z : o.X;
}

} // namespace

// True when any part of the slot m to m + 5 touches the band. For a hump at 100 the band is 85 to
// 114, so m = 80 still counts through its last voxel at 85, and m = 115 does not.
bool RailPopulator::InCrossingBand(std::span<const DeckHump> humps, std::int32_t leg, std::int64_t m)
{
    return std::any_of(humps.begin(), humps.end(), [&](const DeckHump& h) {
        return h.Leg == leg && m + SlotLength - 1 >= h.Along - HumpBandBefore && h.Along + HumpBandAfter >= m;
    });
}

// Looks at the slot's first voxel alone, with both ends of the span included.
bool RailPopulator::InBridgeSpan(std::span<const RailNetworkGen::BridgeSpan> spans, std::int32_t leg, std::int64_t m)
{
    return std::any_of(spans.begin(), spans.end(),
                       [&](const RailNetworkGen::BridgeSpan& s) { return s.Leg == leg && s.A0 <= m && m <= s.A1; });
}

// ---- Supports.

bool RailPopulator::SupportFootprintClear(const Reader& in, std::int32_t leg, std::int64_t start, std::int64_t eFrom,
                                          std::int64_t eTo)
{
    const RouteLeg& l = in.R.Geom.Leg(leg);
    // One deck height, taken 3 into the slot, serves for the whole footprint. Anything that claims
    // space from there downwards, to 2 below the deck, blocks the support.
    const std::int32_t d = in.DeckAt(leg, start + SlotReference);
    // One blocked column rejects the footprint. Columns outside the chunk are tested as well, so
    // the answer does not depend on which chunk asks.
    for (std::int64_t a = start; a < start + SlotLength; ++a)
        for (std::int64_t e = eFrom; e <= eTo; ++e) {
            const auto [x, z] = Reader::Column(l, a, e);
            if (in.IsRoad(x, z) || in.World.BuildingAt(x, z) ||
                in.World.EnvelopeBlocksBand(in.R.Geom, x, z, Unbounded, d - 2))
                return false;
        }
    return true;
}

// Tries the places next to m first, so the result is the nearest clear one in direction s. For m =
// 96 and s = -1 it goes from 95 down to 32. Places that leave the leg and its overrun are skipped,
// and Missing is returned when none fits.
std::int64_t RailPopulator::FindClearAlong(const Reader& in, std::int32_t leg, std::int64_t m, std::int32_t s)
{
    const RouteLeg& l = in.R.Geom.Leg(leg);
    for (std::int64_t i = 1; i <= SlideReach; ++i) {
        const std::int64_t p = m + s * i;
        if (l.A0 - LegOverrun <= p && p + SlotLength - 1 <= l.A1 + LegOverrun &&
            SupportFootprintClear(in, leg, p, PylonLow, PylonHigh))
            return p;
    }
    return Missing;
}

// Prefers a plain pylon, then the narrowest portal with both legs clear, then two pylons slid
// along the track. A slid plan may hold Missing on one or both sides, which StampSupportAt has to
// check.
RailPopulator::SupportPlan RailPopulator::ComputeSupportPlan(const Reader& in, std::int32_t leg, std::int64_t m)
{
    if (SupportFootprintClear(in, leg, m, PylonLow, PylonHigh))
        return {SupportKind::Pylon, 0, 0, 0};
    // A portal straddles what blocks the pylon, its legs as close to the centre line as they fit.
    for (std::int64_t d = PortalFirst; d <= PortalLast; ++d)
        if (SupportFootprintClear(in, leg, m, d, d + PortalLegWidth) &&
            SupportFootprintClear(in, leg, m, -d - PortalLegWidth, -d))
            return {SupportKind::Portal, static_cast<std::int32_t>(d), 0, 0};
    return {SupportKind::Slid, 0, FindClearAlong(in, leg, m, -1), FindClearAlong(in, leg, m, 1)};
}

RailPopulator::SupportPlan RailPopulator::SupportPlanAt(const Route& route, const Surroundings& world, std::int32_t leg,
                                                        std::int64_t m) const
{
    // A plan depends on route, world, leg and slot but not on a chunk, so the result can be shared
    // by the chunks that a support touches. The third place of the key, where the pier anchors put
    // their direction, is 0 here.
    return Memoised(m_supportPlans, {m, leg, 0, route.Geom.Order}, [&] {
        return ComputeSupportPlan(Reader{route, world}, leg, m);
    });
}

void RailPopulator::StampSupports(const Job& job) const
{
    const RouteGeom& geom = job.R.Geom;
    for (std::int32_t i = 0; i < geom.LegCount(); ++i) {
        const RouteLeg& leg = geom.Leg(i);
        const std::int64_t c = AcrossOrigin(leg, job.Origin);
        if (leg.Cross + SupportReachAcross < c || c + Chunk32::Size - 1 < leg.Cross - SupportReachAcross)
            continue;
        const std::int64_t o = AlongOrigin(leg, job.Origin);
        // Limits the slots to those that could reach this chunk and that lie on the leg or just
        // beyond its ends.
        const std::int64_t lo = std::max(o - SupportReachBefore, leg.A0 - LegOverrun);
        const std::int64_t hi = std::min(o + SupportReachAfter, leg.A1 + SupportLastSlot);
        // Rounds up to a multiple of 32 in world coordinates, so each chunk finds the same slots:
        // lo = 33 gives 64, and lo = -40 gives -32. The simple tests below come before the search
        // for a plan, which may look at many columns.
        for (std::int64_t m = Core::FloorDiv(lo + SlotPitch - 1, SlotPitch) * SlotPitch; m <= hi; m += SlotPitch) {
            if (InCrossingBand(job.R.Humps, i, m))
                continue;
            // Both ends of the slot are tested, because the corner can fall inside it; past the
            // corner the arc has its own legs.
            if (job.R.Arc && (job.R.Arc->BeyondCorner(i, m) || job.R.Arc->BeyondCorner(i, m + SlotLength - 1)))
                continue;
            const auto [cx, cz] = Reader::Column(leg, m + SlotReference, 0);
            // Low decks need no support: at a rise of 5 or less above the ground in the slot's
            // middle, the slot is skipped.
            if (std::int64_t{job.R.Profile.At(i, m + SlotReference)} - job.World.Ground(cx, cz) <= SupportRise)
                continue;
            // Over a bridge span the towers and cables carry the deck instead.
            if (InBridgeSpan(job.R.Spans, i, m))
                continue;
            StampSupportAt(job, i, m);
        }
    }
}

void RailPopulator::StampSupportAt(const Job& job, std::int32_t leg, std::int64_t m) const
{
    const SupportPlan plan = SupportPlanAt(job.R, job.World, leg, m);
    const std::int64_t d = job.DeckAt(leg, m + SlotReference);
    switch (plan.Kind) {
    case SupportKind::Pylon: StampPylonColumns(job, leg, m, PylonLow, PylonHigh, d - 2); break;
    case SupportKind::Portal: {
        const std::int64_t w = plan.PortalD;
        // For w = 8 the legs cover 8 to 11 and -11 to -8. They reach d - 3, where the beam's lower
        // layer begins, so beam and legs join into one frame.
        StampPylonColumns(job, leg, m, w, w + PortalLegWidth, d - 3);
        StampPylonColumns(job, leg, m, -w - PortalLegWidth, -w, d - 3);
        StampBeam(job, leg, m, m + SlotLength - 1, -w - PortalLegWidth, w + PortalLegWidth, d);
        break;
    }
    // Each slid pylon ends under the deck at its own place, not at the slot's, because the track
    // may rise or fall over up to 64 voxels.
    case SupportKind::Slid:
        for (const std::int64_t p : {plan.NegA, plan.PosA})
            if (p != Missing && !InCrossingBand(job.R.Humps, leg, p))
                StampPylonColumns(job, leg, p, PylonLow, PylonHigh,
                                  std::int64_t{job.DeckAt(leg, p + SlotReference)} - 2);
        // The beam joins the two places even when a hump keeps one pylon away.
        if (plan.NegA != Missing && plan.PosA != Missing)
            StampBeam(job, leg, plan.NegA, plan.PosA + SlotLength - 1, PylonLow, PylonHigh, d);
        break;
    }
}

// Each column starts from its own ground, so a pylon on a slope has no gaps below it. The caller
// has already chosen a clear place; roads and buildings are not tested again here.
void RailPopulator::StampPylonColumns(const Job& job, std::int32_t leg, std::int64_t a, std::int64_t eFrom,
                                      std::int64_t eTo, std::int64_t top)
{
    const RouteLeg& l = job.R.Geom.Leg(leg);
    for (std::int64_t q = a; q < a + SlotLength; ++q)
        for (std::int64_t e = eFrom; e <= eTo; ++e) {
            const auto [x, z] = Reader::Column(l, q, e);
            if (job.HoldsColumn(x, z))
                job.Fill(x, z, std::int64_t{job.World.Ground(x, z)} + 1, top, Ids::Concrete);
        }
}

void RailPopulator::StampBeam(const Job& job, std::int32_t leg, std::int64_t from, std::int64_t to, std::int64_t eFrom,
                              std::int64_t eTo, std::int64_t level)
{
    const RouteLeg& l = job.R.Geom.Leg(leg);
    for (std::int64_t q = from; q <= to; ++q) {
        // Takes the lower of the deck at q and the support's level, so the beam dips with the deck
        // but does not climb above its supports. With level 80 and a deck of 78 at q, it fills 75
        // and 76.
        const std::int64_t e = std::min<std::int64_t>(job.DeckAt(leg, q), level);
        // The beam hangs just under the two-voxel deck slab at e - 1 and e.
        if (e - 2 < job.Origin.Y || e - 3 >= job.Origin.Y + Chunk32::Size)
            continue;
        for (std::int64_t k = eFrom; k <= eTo; ++k) {
            const auto [x, z] = Reader::Column(l, q, k);
            // The band is tested column by column, so the beam loses just the voxels that would
            // enter another route's space and goes on beyond them.
            if (!job.HoldsColumn(x, z) ||
                job.World.EnvelopeBlocksBand(job.R.Geom, x, z, static_cast<std::int32_t>(e - 3),
                                             static_cast<std::int32_t>(e - 2)))
                continue;
            job.Fill(x, z, e - 3, e - 2, Ids::Concrete);
        }
    }
}

// ---- Crossing piers.

std::int64_t RailPopulator::ComputeCrossingPierAnchor(const Reader& in, const DeckHump& hump, std::int32_t direction)
{
    const RouteLeg& l = in.R.Geom.Leg(hump.Leg);
    for (std::int64_t i = PierNearest; i <= PierFarthest; ++i) {
        // r is the pier's low end, so towards negative along the pier's length is taken off too.
        // For a hump at 100 and i = 8 the piers cover 87 to 92 and 108 to 113, both with 8 between
        // hump and nearest voxel.
        const std::int64_t r = direction < 0 ? hump.Along - i - (SlotLength - 1) : hump.Along + i;
        // Larger i moves farther out, so the search can end here instead of trying the remaining
        // distances.
        if (r < l.A0 - LegOverrun || r + SlotLength - 1 > l.A1 + LegOverrun)
            return Missing;
        // A pier has to be clear over the full width of the bed; unlike the slot supports it has
        // no narrower form to fall back on.
        if (SupportFootprintClear(in, hump.Leg, r, BedLow, BedHigh))
            return r;
    }
    return Missing;
}

std::int64_t RailPopulator::FindCrossingPierAnchor(const Route& route, const Surroundings& world, const DeckHump& hump,
                                                   std::int32_t direction) const
{
    // Direction is part of the key, as a hump has one anchor on either side. The job's chunk is
    // left out, since it must not influence the place.
    return Memoised(m_pierAnchors, {hump.Along, hump.Leg, direction, route.Geom.Order}, [&] {
        return ComputeCrossingPierAnchor(Reader{route, world}, hump, direction);
    });
}

void RailPopulator::StampCrossingPiers(const Job& job) const
{
    for (const DeckHump& hump : job.R.Humps) {
        const RouteLeg& l = job.R.Geom.Leg(hump.Leg);
        // A pier lies within the bed and 8 ... 64 (plus its length) of the hump: a chunk away from
        // that needs no anchor.
        const std::int64_t o = AlongOrigin(l, job.Origin), c = AcrossOrigin(l, job.Origin);
        if (l.Cross + BedHigh < c || l.Cross + BedLow > c + Chunk32::Size - 1 ||
            hump.Along + PierFarthest + SlotLength - 1 < o ||
            hump.Along - PierFarthest - SlotLength + 1 > o + Chunk32::Size - 1)
            continue;
        for (const std::int32_t direction : {-1, 1}) {
            const std::int64_t a = FindCrossingPierAnchor(job.R, job.World, hump, direction);
            if (a == Missing)
                continue;
            for (std::int64_t q = a; q < a + SlotLength; ++q) {
                // The top is taken afresh at each q, so the pier follows the slope of the deck up
                // to the hump.
                const std::int64_t top = std::int64_t{job.DeckAt(hump.Leg, q)} - 2;
                for (std::int64_t e = BedLow; e <= BedHigh; ++e) {
                    const auto [x, z] = Reader::Column(l, q, e);
                    if (job.HoldsColumn(x, z))
                        job.Fill(x, z, std::int64_t{job.World.Ground(x, z)} + 1, top, Ids::Concrete);
                }
            }
        }
    }
}

// ---- Corner arcs.

void RailPopulator::ArcSupportLegCenters(const Job& job, const RouteArc& arc, std::int64_t top,
                                         const std::function<void(std::int64_t, std::int64_t)>& sink)
{
    for (const std::int32_t k : ArcLegSteps) {
        const auto [tx, tz] = arc.RadialPoint(k, arc.Radius);
        // top is 2 below the deck, so adding 2 gives the rise of the deck itself, held to the same
        // limit as on the straight legs. It is measured under the track and decides for both legs
        // of the step.
        if (top - job.World.Ground(tx, tz) + 2 <= SupportRise)
            continue;
        for (const std::int32_t offset : ArcLegOffsets) {
            const auto [cx, cz] = arc.RadialPoint(k, arc.Radius + offset);
            // A leg wholly outside the chunk writes nothing, whatever its test would say.
            if (cx + ArcLegHalf < job.Origin.X || cx - ArcLegHalf > job.Origin.X + Chunk32::Size - 1 ||
                cz + ArcLegHalf < job.Origin.Z || cz - ArcLegHalf > job.Origin.Z + Chunk32::Size - 1)
                continue;
            // A blocked leg is dropped without looking for another place, while its partner on the
            // other side of the track can still stand. The whole 7 x 7 is tested, beyond the
            // chunk's edge too, so that no chunk builds half a leg.
            bool clear = true;
            for (std::int64_t x = cx - ArcLegHalf; clear && x <= cx + ArcLegHalf; ++x)
                for (std::int64_t z = cz - ArcLegHalf; clear && z <= cz + ArcLegHalf; ++z)
                    clear = !job.IsRoad(x, z) && !job.World.BuildingAt(x, z) &&
                            !job.World.EnvelopeBlocksBand(job.R.Geom, x, z, Unbounded, static_cast<std::int32_t>(top));
            if (clear)
                sink(cx, cz);
        }
    }
}

void RailPopulator::StampArcSupports(const Job& job)
{
    // The arc is read without a check, so this may be called just for routes that have one.
    const RouteArc& arc = *job.R.Arc;
    const RailRect b = arc.Bounds();
    const RailRect grown{b.MinX - ArcSupportReach, b.MinZ - ArcSupportReach, b.MaxX + ArcSupportReach,
                         b.MaxZ + ArcSupportReach};
    if (!grown.Meets({job.Origin.X, job.Origin.Z, job.Origin.X + Chunk32::Size - 1, job.Origin.Z + Chunk32::Size - 1}))
        return;
    // A single deck height, read on leg 0 at the arc's centre, serves for the entire corner.
    const std::int64_t d = job.R.Profile.At(0, arc.CenterX());
    ArcSupportLegCenters(job, arc, d - 2, [&](std::int64_t cx, std::int64_t cz) {
        for (std::int64_t x = cx - ArcLegHalf; x <= cx + ArcLegHalf; ++x)
            for (std::int64_t z = cz - ArcLegHalf; z <= cz + ArcLegHalf; ++z)
                if (job.HoldsColumn(x, z))
                    job.Fill(x, z, std::int64_t{job.World.Ground(x, z)} + 1, d - 2, Ids::Concrete);
    });
}

// ---- Suspension bridges.

std::int64_t RailPopulator::CableY(const RailNetworkGen::BridgeSpan& span, std::int64_t topA, std::int64_t topB,
                                   std::int64_t q)
{
    // The cable runs between the middles of the two towers. They are as far apart as the tower
    // starts, so d is the full length, and it must not be 0.
    const std::int64_t ca = span.TowerA + SlotReference, cb = span.TowerB + SlotReference;
    const std::int64_t d = span.TowerB - span.TowerA;
    // Truncating divisions, as the chord and the sag are defined.
    return topA + (topB - topA) * (q - ca) / d - (q - ca) * CableSag * (cb - q) / (d * d);
}

void RailPopulator::StampBridgeSpan(const Job& job, const RailNetworkGen::BridgeSpan& span)
{
    const RouteLeg& l = job.R.Geom.Leg(span.Leg);
    const std::int64_t o = AlongOrigin(l, job.Origin), c = AcrossOrigin(l, job.Origin);
    if (l.Cross + BridgeReachAcross < c || l.Cross - BridgeReachAcross > c + Chunk32::Size - 1)
        return;
    if (span.A1 < o - BridgeReachBefore || span.A0 > o + BridgeReachAfter)
        return;
    // Each tower rises 32 over the deck at its own middle, so the tops differ on a sloping bridge.
    // CableY takes the same two heights, which keeps the cable ends on the towers.
    const std::int64_t topA = std::int64_t{job.DeckAt(span.Leg, span.TowerA + SlotReference)} + TowerRise;
    const std::int64_t topB = std::int64_t{job.DeckAt(span.Leg, span.TowerB + SlotReference)} + TowerRise;
    for (const auto& [t, top] : {std::pair{span.TowerA, topA}, std::pair{span.TowerB, topB}}) {
        if (t + SlotLength - 1 < o - BridgeReachBefore || o + BridgeReachAfter < t)
            continue;
        for (std::int64_t q = t; q < t + SlotLength; ++q)
            for (std::int64_t e = TowerLow; e <= TowerHigh; ++e) {
                const auto [x, z] = Reader::Column(l, q, e);
                if (!job.HoldsColumn(x, z))
                    continue;
                // The outer columns stand on the ground and are tested from top downwards without
                // a lower limit. Between the legs just the top two voxels are filled, so the track
                // stays open.
                if (e <= TowerLegLow || e >= TowerLegHigh) {
                    if (!job.IsRoad(x, z) && !job.World.BuildingAt(x, z) &&
                        !job.World.EnvelopeBlocksBand(job.R.Geom, x, z, Unbounded, static_cast<std::int32_t>(top)))
                        job.Fill(x, z, std::int64_t{job.World.Ground(x, z)} + 1, top, Ids::Concrete);
                } else if (!job.World.EnvelopeBlocksBand(job.R.Geom, x, z, static_cast<std::int32_t>(top - 1),
                                                         static_cast<std::int32_t>(top))) {
                    // The cross beam over the track.
                    job.Fill(x, z, top - 1, top, Ids::Concrete);
                }
            }
    }
    const std::int64_t ca = span.TowerA + SlotReference, cb = span.TowerB + SlotReference;
    for (std::int64_t q = std::max(ca, o - BridgeReachBefore); q <= std::min(o + BridgeReachAfter, cb); ++q) {
        const std::int64_t y = CableY(span, topA, topB, q);
        // Fills from the previous height to this one, so the cable has no holes where it drops by
        // more than one per voxel. The earlier height is computed again instead of carried along,
        // so a chunk that starts in mid-span draws the same cable.
        const std::int64_t before = q == ca ? y : CableY(span, topA, topB, q - 1);
        const std::int64_t lo = std::min(before, y), hi = std::max(before, y);
        // Hangers are counted from the first tower's middle. With a length of 100, one would fall
        // at 96, but that is 4 from the second tower and is left out; the one at 80 stays.
        const bool hanger = q > ca + HangerClear && q < cb - HangerClear && (q - ca) % HangerPitch == 0;
        for (const std::int64_t e : CableOffsets) {
            const auto [x, z] = Reader::Column(l, q, e);
            job.Fill(x, z, lo, hi, Ids::Metal);
            // The hanger fills the space between the deck and the lowest cable voxel at q,
            // touching both without replacing either.
            if (hanger)
                job.Fill(x, z, std::int64_t{job.DeckAt(span.Leg, q)} + 1, lo - 1, Ids::Metal);
        }
    }
}

} // namespace Kestrelmoor::WorldGen::Transit
