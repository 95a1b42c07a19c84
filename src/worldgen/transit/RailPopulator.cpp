/*
 * Stamps rail routes into one chunk: bed, viaduct decks, cutting and tunnel linings, corner arcs,
 * rails and buffer stops. Populate gathers the routes that meet the chunk, looks up their data in
 * parallel, then writes on a single thread in layers: the structures of all held routes, their
 * rails, their buffer stops, and last the hub concourses. Later writes replace earlier ones, so
 * this order decides what survives where routes overlap. The stamping code works in world
 * coordinates and the write primitives clip to the chunk, so a stamp may run past the border
 * without harm. Ground, road and network questions from the structure passes go through
 * Surroundings.
 */
#include "worldgen/transit/RailPopulator.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "core/Errors.hpp"
#include "core/IntMath.hpp"
#include "core/RecordText.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "worldgen/seams/SharedWork.hpp"
#include "worldgen/seams/WorldScale.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace {

namespace Ids = Core::Voxels::MaterialIds;
using Core::Voxels::Chunk32;
using Core::Worlds::VoxelCoord;

// Held as a signed 64-bit value so that mixing it with world coordinates never turns a negative
// difference into a huge unsigned one.
constexpr std::int64_t ChunkSize = Chunk32::Size;
// A deck this high over its ground is a viaduct; a ground this high over the deck a cutting, and
// this much higher a tunnel.
constexpr std::int64_t ViaductRise = 6;
constexpr std::int64_t CuttingDepth = 3;
// Example with the deck at 50: ground up to 44 gives a viaduct, 45 to 52 an ordinary bed, 53 to 68
// an open cutting, and 69 or more a tunnel.
constexpr std::int64_t TunnelDepth = 19;
// The clear space over the track bed, and the canopy cleared above it.
constexpr std::int64_t Headroom = 17;
// One more than Headroom: below it everything is cleared, from it upward only trees are. Change
// the two together, or a layer of leaves may be left hanging between them.
constexpr std::int64_t CanopyFrom = 18;
constexpr std::int64_t CanopyOverGround = 44;
constexpr std::int64_t CanopyOverDeck = 25;
// An embankment that meets no solid ground keeps filling this far under the deck.
constexpr std::int64_t BedDepth = 6;
constexpr std::int64_t TrackCentre = 7;
constexpr std::int64_t BedUnderTrack = 4;
// Two rails on each side of a track centre: 7 - 2 and 7 + 2, mirrored. Keep them in ascending
// order, since StampRails takes the first and last as the limits of its band. Its arc part tests 5
// and 9 directly and must follow any change here.
constexpr std::array<std::int64_t, 4> RailOffsets{-9, -5, 5, 9};
constexpr std::int64_t TunnelLightPitch = 16;
constexpr std::int64_t FencePostPitch = 4;
// A tunnel column looks this far both ways along its leg. If either probe is not in tunnel, the
// column belongs to a portal.
constexpr std::int64_t PortalProbe = 4;
// The platform windows around the end anchors and the stops.
constexpr std::int64_t EndWindow = 120;
// Compared with a strict less-than, so the window covers 66 blocks on each side of a stop.
constexpr std::int64_t StopWindow = 67;
// A buffer stop stands this far beyond its half's anchor.
constexpr std::int64_t BufferReach = 118;
// A hub's concourse may reach this far beyond its block.
constexpr std::int64_t ConcourseBlockReach = 512;

// The chunk's columns, local x and z from X0, Z0 to X1, Z1 inclusive, that lie in the band of
// some leg: along it from A0 - overrun to A1 + overrun and across it from cross0 to cross1 off its
// centre. Columns outside every band are passed over by every leg, so the column passes visit only
// this box, in their usual order. Empty (X0 > X1) when no band reaches the chunk.
struct LocalColumns {
    // The defaults make an empty box, over which the passes' inclusive loops run zero times.
    std::int64_t X0 = 0, Z0 = 0, X1 = -1, Z1 = -1;

    // Takes bounds already relative to the chunk and grows the box to enclose them. The result is
    // one bounding rectangle, so two crossing bands also take in columns that lie in neither;
    // callers must still test each column against each leg.
    void Add(std::int64_t minX, std::int64_t minZ, std::int64_t maxX, std::int64_t maxZ)
    {
        minX = std::max<std::int64_t>(minX, 0);
        minZ = std::max<std::int64_t>(minZ, 0);
        maxX = std::min<std::int64_t>(maxX, ChunkSize - 1);
        maxZ = std::min<std::int64_t>(maxZ, ChunkSize - 1);
        // A band that misses the chunk comes out of the clipping reversed, for example 40 to 60
        // becoming 40 to the last column. It must be dropped here, or the min and max below would
        // stretch the box towards it.
        if (minX > maxX || minZ > maxZ)
            return;
        if (X0 > X1) {
            *this = {minX, minZ, maxX, maxZ};
            return;
        }
        X0 = std::min(X0, minX);
        Z0 = std::min(Z0, minZ);
        X1 = std::max(X1, maxX);
        Z1 = std::max(Z1, maxZ);
    }
};

// The overrun and cross limits must be at least as wide as the caller's own per-column tests,
// because a column left out of the box is never visited. Arcs are not included; StampRails widens
// the box itself for them.
LocalColumns LegBands(const RouteGeom& geom, const VoxelCoord& origin, std::int64_t overrun, std::int64_t cross0,
                      std::int64_t cross1)
{
    LocalColumns box;
    for (std::int32_t i = 0; i < geom.LegCount(); ++i) {
        const RouteLeg& leg = geom.Leg(i);
        const std::int64_t a0 = leg.A0 - overrun, a1 = leg.A1 + overrun;
        const std::int64_t c0 = leg.Cross + cross0, c1 = leg.Cross + cross1;
        if (leg.AlongX)
            box.Add(a0 - origin.X, c0 - origin.Z, a1 - origin.X, c1 - origin.Z);
        else
            box.Add(c0 - origin.X, a0 - origin.Z, c1 - origin.X, a1 - origin.Z);
    }
    return box;
}

// The ground of the column, sampled on first use.
class LazyGround {
public:
    // Keeps a reference to the world, which must outlive this object.
    LazyGround(const RailPopulator::Surroundings& world, std::int64_t x, std::int64_t z) : m_world(world), m_x(x), m_z(z)
    {
    }
    std::int64_t operator()()
    {
        // A separate flag marks the sample as taken, since zero is a valid ground height. A column
        // that no leg covers costs no sample, and one shared by two legs costs one.
        if (!m_has) {
            m_g = m_world.Ground(m_x, m_z);
            m_has = true;
        }
        return m_g;
    }

private:
    const RailPopulator::Surroundings& m_world;
    std::int64_t m_x, m_z;
    std::int64_t m_g = 0;
    bool m_has = false;
};

// The composed world's surroundings: the outdoor world's ground and the network's answers.
class NetworkSurroundings final : public RailPopulator::Surroundings {
public:
    // Borrows the network without owning it. Populate creates this on its stack while its own
    // shared pointer keeps the network alive.
    explicit NetworkSurroundings(const RailNetworkGen& network) : m_network(network) {}

    std::int32_t Ground(std::int64_t x, std::int64_t z) const override
    {
        return m_network.Outdoor().SampleColumn(x, z).Ground;
    }
    std::uint16_t RoadSurface(std::int64_t x, std::int64_t z) const override { return m_network.RoadSurface(x, z); }
    bool BuildingAt(std::int64_t x, std::int64_t z) const override { return m_network.BuildingAt(x, z); }
    bool EnvelopeBlocksBand(const RouteGeom& geom, std::int64_t x, std::int64_t z, std::int32_t yLo,
                            std::int32_t yHi) const override
    {
        return m_network.RouteEnvelopeBlocksBand(geom, x, z, yLo, yHi);
    }
    bool IsServiceTerminus(const RouteGeom& geom, bool atF) const override
    {
        return m_network.IsServiceTerminus(geom, atF);
    }
    bool HubGroupBeyond(const StationHalf& h, std::int32_t dir) const override
    {
        return m_network.HubGroupBeyond(h, dir);
    }
    std::optional<RailNetworkGen::ComplexMember> TerminalNeighbor(const StationHalf& h,
                                                                  std::int32_t dir) const override
    {
        return m_network.TerminalNeighbor(h, dir);
    }
    bool TryGetHostSpec(const RouteGeom& geom, std::int32_t leg, std::int64_t along, RailHostSpec& host) const override
    {
        return m_network.TryGetHostSpec(geom, leg, along, host);
    }
    RailNetworkGen::HostResolution HostResolve(const RouteGeom& geom, const RailHostSpec& host) const override
    {
        return m_network.HostResolve(geom, host);
    }
    RailNetworkGen::InterchangeMatch InterchangePartner(const RouteGeom& geom, const RouteStop& stop) const override
    {
        return m_network.InterchangePartner(geom, stop);
    }

private:
    const RailNetworkGen& m_network;
};

bool IsEdge(std::int64_t e)
{
    return e == RailPopulator::BedLow || e == RailPopulator::BedHigh;
}

// True for offsets -11 to -3 and 3 to 11. The strip from -2 to 2 between the tracks is left out.
bool UnderTrack(std::int64_t e)
{
    return std::abs(e + TrackCentre) <= BedUnderTrack || std::abs(e - TrackCentre) <= BedUnderTrack;
}

} // namespace

RailPopulator::RailPopulator(std::shared_ptr<const RailNetworkGen> network) : m_network(std::move(network))
{
    // Tests the member, not the parameter, which has been emptied by the move.
    if (!m_network)
        throw Core::ArgumentNullError("network");
}

std::string RailPopulator::SupportPlan::ToString() const
{
    return Core::RecordText("SupportPlan")
        .Field("Kind", Kind == SupportKind::Pylon ? "Pylon" : Kind == SupportKind::Portal ? "Portal" : "Slid")
        .Field("PortalD", PortalD)
        .Field("NegA", NegA)
        .Field("PosA", PosA)
        .Str();
}

// Each step folds the running hash back in through the shifts, so the same numbers in another
// order normally give another hash. Every value hashed here must also take part in key equality,
// or equal keys could land in different buckets.
std::size_t RailPopulator::MemoKeyHash::operator()(const MemoKey& k) const noexcept
{
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    // The braces widen Dir to 64 bits so that the list has one element type.
    for (const std::int64_t v : {k.A, k.B, k.C, k.Order.BlockX, k.Order.BlockZ, std::int64_t{k.Order.Dir}}) {
        h ^= static_cast<std::uint64_t>(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    }
    return static_cast<std::size_t>(h);
}

// ---- Write primitives.

void RailPopulator::SetWorld(Chunk32& chunk, const VoxelCoord& origin, std::int64_t x, std::int64_t y, std::int64_t z,
                             std::uint16_t material)
{
    const std::int64_t lx = x - origin.X, ly = y - origin.Y, lz = z - origin.Z;
    if (lx < 0 || lx >= ChunkSize || ly < 0 || ly >= ChunkSize || lz < 0 || lz >= ChunkSize)
        return;
    chunk.Set(static_cast<int>(lx), static_cast<int>(ly), static_cast<int>(lz), material);
}

void RailPopulator::FillColumn(Chunk32& chunk, const VoxelCoord& origin, std::int64_t x, std::int64_t z,
                               std::int64_t yFrom, std::int64_t yTo, std::uint16_t material)
{
    const std::int64_t lx = x - origin.X, lz = z - origin.Z;
    if (lx < 0 || lx >= ChunkSize || lz < 0 || lz >= ChunkSize)
        return;
    FillColumnLocal(chunk, origin, static_cast<int>(lx), static_cast<int>(lz), yFrom, yTo, material);
}

// Both ends of the range are inclusive, and a reversed range writes nothing; StampLegs relies on
// that when it fills from g + 1 to d under ground higher than the deck. Example: with the chunk's
// origin at y 64, a fill from 60 to 70 writes local layers 0 to 6.
void RailPopulator::FillColumnLocal(Chunk32& chunk, const VoxelCoord& origin, int localX, int localZ,
                                    std::int64_t yFrom, std::int64_t yTo, std::uint16_t material)
{
    if (localX < 0 || localX >= ChunkSize || localZ < 0 || localZ >= ChunkSize)
        return;
    const std::int64_t y0 = std::max(yFrom, origin.Y) - origin.Y;
    const std::int64_t y1 = std::min(yTo, origin.Y + ChunkSize - 1) - origin.Y;
    for (std::int64_t y = y0; y <= y1; ++y)
        chunk.Set(localX, static_cast<int>(y), localZ, material);
}

// Removes only trunks and leaves, so hillsides and other blocks above the headroom stay. It works
// on what the chunk holds now: trees written after this call are not cut.
void RailPopulator::CarveCanopy(Chunk32& chunk, const VoxelCoord& origin, int localX, int localZ, std::int64_t yFrom,
                                std::int64_t yTo)
{
    if (localX < 0 || localX >= ChunkSize || localZ < 0 || localZ >= ChunkSize)
        return;
    const std::int64_t y0 = std::max(yFrom, origin.Y) - origin.Y;
    const std::int64_t y1 = std::min(yTo, origin.Y + ChunkSize - 1) - origin.Y;
    for (std::int64_t y = y0; y <= y1; ++y) {
        const std::uint16_t v = chunk.Get(localX, static_cast<int>(y), localZ);
        if (v == Ids::TreeTrunk || v == Ids::TreeLeaves)
            chunk.Set(localX, static_cast<int>(y), localZ, 0);
    }
}

void RailPopulator::CarveCanopyWorld(Chunk32& chunk, const VoxelCoord& origin, std::int64_t x, std::int64_t z,
                                     std::int64_t yFrom, std::int64_t yTo)
{
    const std::int64_t lx = x - origin.X, lz = z - origin.Z;
    if (lx < 0 || lx >= ChunkSize || lz < 0 || lz >= ChunkSize)
        return;
    CarveCanopy(chunk, origin, static_cast<int>(lx), static_cast<int>(lz), yFrom, yTo);
}

// ---- The stage.

void RailPopulator::Populate(Chunk32& chunk) const
{
    const VoxelCoord origin = chunk.Coord().Origin();
    const std::vector<const RouteGeom*> near =
        m_network->StoredRoutesIntersecting(origin.X, origin.Z, origin.X + ChunkSize - 1, origin.Z + ChunkSize - 1);
    // The routes are looked up one by one, each thread from a route of its own (a fresh world's
    // first chunks compute their routes' profiles side by side), and stamped in their order. A
    // route reads the network's own stored values, which live as long as the network: no thread
    // writes the ownership counts every thread reads.
    std::vector<std::optional<Route>> slots(near.size());
    // Each call writes only the slot of its own index, so the slots need no lock.
    Seams::SharedWork::ForEach(near.size(), [&](std::size_t i) {
        const RouteGeom& g = *near[i];
        if (m_network->EdgeCulled(g))
            return;
        const RouteProfile& profile = *m_network->ProfileFor(g);
        const std::vector<DeckHump>& humps = *m_network->HumpsFor(g);
        // Nothing of a route reaches more than 34 over its highest deck.
        if (std::int64_t{RouteGeom::MaxDeckTop(profile, humps)} + RouteReachAbove < origin.Y)
            return;
        slots[i].emplace(
            Route{g, profile, humps, m_network->ArcFor(g), *m_network->BridgeSpansFor(g), *m_network->StopsFor(g)});
    });
    // Packs the filled slots in lookup order, not in the order the threads finished, so
    // overlapping routes always overwrite each other the same way.
    std::vector<Route> held;
    for (const std::optional<Route>& slot : slots)
        if (slot)
            held.push_back(*slot);
    const NetworkSurroundings world(*m_network);
    for (const Route& r : held)
        StampStructures(chunk, r, world);
    // Rails need a pass of their own after all structures. A route's bed clears the air above its
    // deck: with two crossing decks at 50, the second would erase the first one's rails at 51 if
    // each route were finished in turn.
    for (const Route& r : held)
        StampRails(chunk, r);
    for (const Route& r : held) {
        if (m_network->IsServiceTerminus(r.Geom, true))
            StampBufferStop(chunk, r, true);
        if (m_network->IsServiceTerminus(r.Geom, false))
            StampBufferStop(chunk, r, false);
    }
    // Last, the concourses of the hubs whose blocks lie within reach of the chunk.
    for (std::int64_t bz = (origin.Z - ConcourseBlockReach) >> Seams::WorldScale::CityBlockShift;
         bz <= (origin.Z + ChunkSize - 1 + ConcourseBlockReach) >> Seams::WorldScale::CityBlockShift; ++bz)
        for (std::int64_t bx = (origin.X - ConcourseBlockReach) >> Seams::WorldScale::CityBlockShift;
             bx <= (origin.X + ChunkSize - 1 + ConcourseBlockReach) >> Seams::WorldScale::CityBlockShift; ++bx)
            StampHubConcourse(chunk, bx, bz);
}

// The bed comes first because it empties the headroom over the deck; anything placed there earlier
// would be wiped. The arc passes run only when the route has an arc, since StampArc dereferences
// it unchecked.
void RailPopulator::StampStructures(Chunk32& chunk, const Route& route, const Surroundings& world) const
{
    const Job job{{route, world}, chunk, chunk.Coord().Origin()};
    StampLegs(job);
    if (route.Arc) {
        StampArc(job);
        StampArcSupports(job);
    }
    StampSupports(job);
    for (const RailNetworkGen::BridgeSpan& span : route.Spans)
        StampBridgeSpan(job, span);
    StampCrossingPiers(job);
    // The stations stand over the track bed and supports: the two ends, then every stop.
    StampStation(job, true);
    StampStation(job, false);
    for (const RouteStop& stop : route.Stops)
        StampIntermediateStation(job, stop);
}

// The F end is measured on leg 0 and the S end on the last leg, which are the same leg on a
// one-leg route. With an end anchor at 1000, positions 881 to 1119 are inside and 880 and 1120 are
// not. StampLegs uses this to keep parapets, fences and signals off platforms.
bool RailPopulator::InPlatformWindow(const Route& route, std::int32_t leg, std::int64_t along)
{
    const RouteGeom& g = route.Geom;
    if (leg == 0 && std::abs(along - g.EndAnchorF()) < EndWindow)
        return true;
    if (leg == g.LegCount() - 1 && std::abs(along - g.EndAnchorS()) < EndWindow)
        return true;
    return std::any_of(route.Stops.begin(), route.Stops.end(), [&](const RouteStop& s) {
        return s.Leg == leg && std::abs(along - s.Along) < StopWindow;
    });
}

// ---- Track.

void RailPopulator::StampLegs(const Job& job)
{
    const RouteGeom& geom = job.R.Geom;
    const std::optional<RouteArc>& arc = job.R.Arc;
    const LocalColumns box = LegBands(geom, job.Origin, LegOverrun, BedLow, BedHigh);
    for (int lz = static_cast<int>(box.Z0); lz <= box.Z1; ++lz)
        for (int lx = static_cast<int>(box.X0); lx <= box.X1; ++lx) {
            const std::int64_t x = job.Origin.X + lx, z = job.Origin.Z + lz;
            LazyGround ground(job.World, x, z);
            for (std::int32_t i = 0; i < geom.LegCount(); ++i) {
                const RouteLeg& leg = geom.Leg(i);
                const std::int64_t along = leg.AlongX ? x : z;
                if (along < leg.A0 - LegOverrun || along > leg.A1 + LegOverrun)
                    continue;
                // Where there is an arc, the straight leg stops at the corner and StampArc lays
                // the bed that turns it.
                if (arc && arc->BeyondCorner(i, along))
                    continue;
                // Signed offset from the leg's centre line, whichever axis the leg runs along.
                const std::int64_t e = (leg.AlongX ? z : x) - leg.Cross;
                if (e < BedLow || e > BedHigh)
                    continue;
                const std::int64_t d = job.DeckAt(i, along);
                const std::int64_t g = ground();
                const std::int64_t canopyTo = std::max(g + CanopyOverGround, d + CanopyOverDeck);
                // Parapets, fences and signals stand on the bed's edges, clear of platforms and of
                // the route's other deck.
                const auto freeEdge = [&] {
                    // The leg's own deck is left out of the test by passing i. Without the test,
                    // one leg's parapet would stand across the other leg's track where they meet.
                    return IsEdge(e) && !geom.OnAnyDeck(x, z, i) && !InPlatformWindow(job.R, i, along);
                };
                // Example with deck 50 and ground 44: concrete at 49 and 50, air from 51 to 67,
                // trees cut from 68 to 88, the larger of 44 + 44 and 50 + 25. The continue keeps
                // ballast from being filled in below the deck.
                if (d - g >= ViaductRise) {
                    job.Fill(x, z, d - 1, d, Ids::Concrete);
                    job.Fill(x, z, d + 1, d + Headroom, 0);
                    CarveCanopy(job.Chunk, job.Origin, lx, lz, d + CanopyFrom, canopyTo);
                    if (freeEdge())
                        job.Set(x, d + 1, z, Ids::Concrete);
                    continue;
                }
                if (job.IsRoad(x, z)) {
                    // The road rises to the rails.
                    if (g < d)
                        job.Fill(x, z, g + 1, d, Ids::Asphalt);
                } else {
                    job.Fill(x, z, g + 1, d, Ids::Ballast);
                    // When the ground is at or above the deck the fill above writes nothing, so
                    // the layer under the tracks is set to ballast explicitly. Other columns keep
                    // their natural ground there.
                    if (UnderTrack(e))
                        job.Set(x, d, z, Ids::Ballast);
                    // Closes gaps the sampled ground does not show, such as a hollow just below
                    // the surface. With the deck at 50 it checks 50 down to 44 and replaces only
                    // blocks that are not solid.
                    for (std::int64_t y = d; y >= d - BedDepth; --y) {
                        const std::int64_t ly = y - job.Origin.Y;
                        if (ly < 0 || ly >= ChunkSize)
                            continue;
                        if (!Core::Voxels::MaterialRegistry::IsSolid(job.Chunk.Get(lx, static_cast<int>(ly), lz)))
                            job.Chunk.Set(lx, static_cast<int>(ly), lz, Ids::Ballast);
                    }
                }
                job.Fill(x, z, d + 1, d + Headroom, 0);
                CarveCanopy(job.Chunk, job.Origin, lx, lz, d + CanopyFrom, canopyTo);
                // Must follow the clearing above, which would otherwise remove the lining, signals
                // and fences placed from d + 1 up.
                if (g - d >= CuttingDepth) {
                    StampCutColumn(job, x, z, i, along, e, d, g);
                    if (g - d < TunnelDepth && freeEdge())
                        StampRoadSignal(job, x, z, i, along, e, d);
                } else if (freeEdge()) {
                    StampFenceOrSignal(job, x, z, i, along, e, d);
                }
            }
        }
}

// For whole numbers this is the same limit as a ground of d + TunnelDepth or more. It samples the
// centre line, not the caller's column, so the probes do not vary across the bed. Beyond the leg's
// overrun the answer is false, which makes a tunnel reaching that far end in a portal.
bool RailPopulator::IsTunnelAt(const Reader& in, std::int32_t leg, std::int64_t a)
{
    const RouteLeg& l = in.R.Geom.Leg(leg);
    if (a < l.A0 - LegOverrun || a > l.A1 + LegOverrun)
        return false;
    const auto [x, z] = Reader::Column(l, a, 0);
    return std::int64_t{in.World.Ground(x, z)} - in.DeckAt(leg, a) > TunnelDepth - 1;
}

// Lines the bed's edges and, in a tunnel, adds a roof. With the deck at 50, ground at 60 gives
// walls from 51 to 60 and no roof. Ground at 80 gives walls from 51 to 68 and a roof at 68; at a
// portal both gain one more layer, at 69.
void RailPopulator::StampCutColumn(const Job& job, std::int64_t x, std::int64_t z, std::int32_t leg,
                                   std::int64_t along, std::int64_t e, std::int64_t d, std::int64_t g)
{
    const bool deep = g >= d + TunnelDepth;
    const bool portal =
        deep && !(IsTunnelAt(job, leg, along - PortalProbe) && IsTunnelAt(job, leg, along + PortalProbe));
    if (IsEdge(e))
        job.Fill(x, z, d + 1, portal ? d + TunnelDepth : std::min(d + TunnelDepth - 1, g), Ids::Concrete);
    if (deep) {
        // Lights take the place of roof blocks above the two track centres. The floored remainder
        // of a world position keeps the spacing even through zero and across chunk borders: -16,
        // 0, 16.
        const bool light = Core::FloorMod(along, TunnelLightPitch) == 0 && (e == -TrackCentre || e == TrackCentre);
        job.Set(x, d + TunnelDepth - 1, z, light ? Ids::TunnelLight : Ids::Concrete);
        if (portal)
            job.Set(x, d + TunnelDepth, z, Ids::Concrete);
    }
}

void RailPopulator::StampFenceOrSignal(const Job& job, std::int64_t x, std::int64_t z, std::int32_t leg,
                                       std::int64_t along, std::int64_t e, std::int64_t d)
{
    // Road columns get no fence, so crossings stay open. StampRoadSignal does the stamping as well
    // as the test: when it returns true the signal already stands here and no fence may overwrite
    // it.
    if (job.IsRoad(x, z) || StampRoadSignal(job, x, z, leg, along, e, d))
        return;
    // The upper bar at d + 2 runs through each column, while the post below it appears only at
    // every fourth position.
    if (Core::FloorMod(along, FencePostPitch) == 0)
        job.Set(x, d + 1, z, Ids::RailFence);
    job.Set(x, d + 2, z, Ids::RailFence);
}

// Puts a signal on a column that is not road but has road one or two steps away along the track at
// the same offset. Returns whether it wrote one. The cutting branch ignores the result, and there
// the signal replaces part of the wall lining.
bool RailPopulator::StampRoadSignal(const Job& job, std::int64_t x, std::int64_t z, std::int32_t leg,
                                    std::int64_t along, std::int64_t e, std::int64_t d)
{
    if (job.IsRoad(x, z))
        return false;
    const RouteLeg& l = job.R.Geom.Leg(leg);
    bool nearRoad = false;
    for (const std::int64_t step : {-2, -1, 1, 2}) {
        const auto [rx, rz] = Reader::Column(l, along + step, e);
        if (job.IsRoad(rx, rz)) {
            nearRoad = true;
            break;
        }
    }
    if (!nearRoad)
        return false;
    job.Fill(x, z, d + 1, d + 3, Ids::Metal);
    job.Fill(x, z, d + 4, d + 5, Ids::SignRed);
    return true;
}

void RailPopulator::StampArc(const Job& job)
{
    const RouteArc& arc = *job.R.Arc;
    const RailRect chunkColumns{job.Origin.X, job.Origin.Z, job.Origin.X + ChunkSize - 1,
                                job.Origin.Z + ChunkSize - 1};
    if (!arc.Bounds().Meets(chunkColumns))
        return;
    // The whole arc lies at one height, read from leg 0 at the centre's x, without humps.
    // StampRails repeats this expression for the arc's rails, so the two must change together.
    const std::int64_t d = job.R.Profile.At(0, arc.CenterX());
    const std::int64_t cx = arc.CenterX(), cz = arc.CenterZ(), big = arc.Radius;
    for (int lz = 0; lz < ChunkSize; ++lz)
        for (int lx = 0; lx < ChunkSize; ++lx) {
            const std::int64_t x = job.Origin.X + lx, z = job.Origin.Z + lz;
            if (!arc.InSector(x, z))
                continue;
            const std::int64_t r = RouteArc::ISqrt((x - cx) * (x - cx) + (z - cz) * (z - cz));
            // The ring reaches equally far inside and outside the radius, using BedLow for both
            // sides, unlike a straight leg with its separate BedLow and BedHigh.
            if (r < big + BedLow || r > big - BedLow)
                continue;
            const std::int64_t g = job.World.Ground(x, z);
            const bool edgeRing = r == big + BedLow || r == big - BedLow;
            const bool offAxes = x != cx && z != cz;
            if (d - g >= ViaductRise) {
                job.Fill(x, z, d - 1, d, Ids::Concrete);
                job.Fill(x, z, d + 1, d + Headroom, 0);
                CarveCanopy(job.Chunk, job.Origin, lx, lz, d + CanopyFrom,
                            std::max(g + CanopyOverGround, d + CanopyOverDeck));
                if (edgeRing && offAxes)
                    job.Set(x, d + 1, z, Ids::Concrete);
                continue;
            }
            if (!job.IsRoad(x, z)) {
                job.Fill(x, z, g + 1, d, Ids::Ballast);
                // The curved form of UnderTrack: radii from 11 to 3 inside the arc's radius and
                // from 3 to 11 outside it.
                if (std::abs(r - big + TrackCentre) <= BedUnderTrack || std::abs(r - big - TrackCentre) <= BedUnderTrack)
                    job.Set(x, d, z, Ids::Ballast);
            }
            job.Fill(x, z, d + 1, d + Headroom, 0);
            if (g - d >= CuttingDepth) {
                if (edgeRing)
                    job.Fill(x, z, d + 1, std::min(d + TunnelDepth - 1, g), Ids::Concrete);
                if (g >= d + TunnelDepth) {
                    // A curve has no single along axis, so x + z spaces the lights, and the fence
                    // posts below. The lights accept a radius within one of the track centre,
                    // since whole-number radii on a curve rarely fall exactly in step with that
                    // spacing.
                    const bool light = Core::FloorMod(x + z, TunnelLightPitch) == 0 &&
                                       (std::abs(r - (big - TrackCentre)) <= 1 || std::abs(r - (big + TrackCentre)) <= 1);
                    job.Set(x, d + TunnelDepth - 1, z, light ? Ids::TunnelLight : Ids::Concrete);
                }
            } else if (edgeRing && offAxes) {
                if (Core::FloorMod(x + z, FencePostPitch) == 0)
                    job.Set(x, d + 1, z, Ids::RailFence);
                job.Set(x, d + 2, z, Ids::RailFence);
            }
        }
}

// Lays rails one block above the deck, for the legs and for an arc in reach. It draws no bed of
// its own and expects StampStructures to have run already.
void RailPopulator::StampRails(Chunk32& chunk, const Route& route)
{
    const VoxelCoord origin = chunk.Coord().Origin();
    const RailRect chunkColumns{origin.X, origin.Z, origin.X + ChunkSize - 1, origin.Z + ChunkSize - 1};
    const RouteGeom& geom = route.Geom;
    // An arc away from the chunk counts as none.
    const RouteArc* arc = route.Arc && route.Arc->Bounds().Meets(chunkColumns) ? &*route.Arc : nullptr;
    // With an arc in reach every column may carry its rails.
    LocalColumns box = LegBands(geom, origin, LegOverrun, RailOffsets.front(), RailOffsets.back());
    if (arc)
        box = {0, 0, ChunkSize - 1, ChunkSize - 1};
    for (int lz = static_cast<int>(box.Z0); lz <= box.Z1; ++lz)
        for (int lx = static_cast<int>(box.X0); lx <= box.X1; ++lx) {
            const std::int64_t x = origin.X + lx, z = origin.Z + lz;
            for (std::int32_t i = 0; i < geom.LegCount(); ++i) {
                const RouteLeg& leg = geom.Leg(i);
                const std::int64_t along = leg.AlongX ? x : z;
                if (along < leg.A0 - LegOverrun || along > leg.A1 + LegOverrun || (arc && arc->BeyondCorner(i, along)))
                    continue;
                const std::int64_t e = (leg.AlongX ? z : x) - leg.Cross;
                if (std::find(RailOffsets.begin(), RailOffsets.end(), e) != RailOffsets.end())
                    SetWorld(chunk, origin, x, std::int64_t{RouteGeom::DeckTopAt(i, along, route.Profile, route.Humps)} + 1,
                             z, Ids::Rail);
            }
            // The arc's rails leave out the centre's own row and column. With a radius of 40,
            // rails fall at 31, 35, 45 and 49.
            if (arc && arc->InSector(x, z) && x != arc->CenterX() && z != arc->CenterZ()) {
                const std::int64_t dx = x - arc->CenterX(), dz = z - arc->CenterZ();
                const std::int64_t off = std::abs(RouteArc::ISqrt(dx * dx + dz * dz) - arc->Radius);
                if (off == 5 || off == 9)
                    SetWorld(chunk, origin, x, std::int64_t{route.Profile.At(0, arc->CenterX())} + 1, z, Ids::Rail);
            }
        }
}

// Runs after the rails so that its concrete replaces them at d + 1. It builds four rows, starting
// at the far end and stepping back towards the anchor.
void RailPopulator::StampBufferStop(Chunk32& chunk, const Route& route, bool atF)
{
    const VoxelCoord origin = chunk.Coord().Origin();
    const RouteGeom& geom = route.Geom;
    const StationHalf& half = atF ? geom.F : geom.S;
    const std::int32_t leg = atF ? 0 : geom.LegCount() - 1;
    const std::int64_t s = half.AlongX ? half.Side : -half.Side;
    // h is the unit step from the anchor outwards, with opposite signs for the two ends. Example:
    // the F end along x with Side 1 and AnchorX 1000 gives h = -1 and p = 882, so the rows stand
    // at 882, 883, 884 and 885.
    const std::int64_t h = atF ? -s : s;
    const std::int64_t p = (half.AlongX ? half.AnchorX : half.AnchorZ) + BufferReach * h;
    const auto row = [&](std::int64_t q, std::int64_t eFrom, std::int64_t eTo, bool lamp) {
        // Each row reads the deck height at its own position, so the stop follows a deck that
        // changes height.
        const std::int64_t d = RouteGeom::DeckTopAt(leg, q, route.Profile, route.Humps);
        for (std::int64_t e = eFrom; e <= eTo; ++e) {
            const std::int64_t x = half.AlongX ? q : half.AnchorX + e;
            const std::int64_t z = half.AlongX ? half.AnchorZ + e : q;
            FillColumn(chunk, origin, x, z, d + 1, d + 2, Ids::Concrete);
            if (lamp)
                SetWorld(chunk, origin, x, d + 3, z, Ids::SignRed);
        }
    };
    // Two rows of the full bed, then two narrower rows with the red lamps on top.
    row(p, BedLow, BedHigh, false);
    row(p - h, BedLow, BedHigh, false);
    row(p - 2 * h, -11, 10, true);
    row(p - 3 * h, -11, 10, true);
}

} // namespace Kestrelmoor::WorldGen::Transit
