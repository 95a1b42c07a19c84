/*
 * Builds the stations of one route into one chunk: terminals, through hubs, intermediate stops and
 * platforms inside host buildings. The part being stamped is walked in its own coordinates, mostly
 * a StationFrame with a along the track and b across it, and turned into world columns just before
 * writing. Large parts first compare a bounding box with the chunk, then skip rows or columns
 * outside it. A later step may write over voxels of an earlier one, so the order of clearing,
 * floors, walls and furniture is part of the shape. Choices that shape a whole part are made from
 * the route and the world, so neighbouring chunks arrive at the same station.
 */
#include "worldgen/transit/RailPopulator.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/IntMath.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/structures/SwitchbackStairs.hpp"
#include "worldgen/transit/RailRect.hpp"
#include "worldgen/transit/StationGeometry.hpp"

namespace Kestrelmoor::WorldGen::Transit {

// The names of this file live in namespaces of their own: the library may be compiled in unity
// batches.
namespace StationIds = Core::Voxels::MaterialIds;

namespace StationDims {

constexpr std::int64_t ChunkSize = Core::Voxels::Chunk32::Size;

// A terminal reaches this far along and across its anchor; a through hub or a stop this far.
constexpr std::int64_t TerminalAlong = 219;
// Wide enough for the stair towers, whose shafts end 46 across. StampStation leaves early by this
// box, so a part built farther out would be cut off in chunks that nothing else reaches.
constexpr std::int64_t TerminalAcross = 49;
// The ramps of a low stop begin 64 along, so up to 79 steps fit within this reach: 64 + 78 = 142.
constexpr std::int64_t HubAlong = 142;
constexpr std::int64_t HubAcross = 87;
// Trees are cleared over the whole station up to this far above the platforms.
constexpr std::int64_t CanopyHeight = 34;
// The platforms stand from 14 to 23 across on both sides of the two tracks.
constexpr std::int64_t PlatformNear = 14;
constexpr std::int64_t PlatformFar = 23;
// The shed's side wall and the floor that joins two sheds.
constexpr std::int64_t ShedWall = 26;
constexpr std::int64_t ShedJoinFar = 32;
// The shared floor runs on to 32 across, while the space that is cleared and glazed over between
// two sheds ends at 29.
constexpr std::int64_t ShedGapFar = 29;
// The head house from 119 to the street front at 150, 29 either side.
constexpr std::int64_t HouseBack = 119;
constexpr std::int64_t HouseHalfWidth = 29;
// Counted from the platform top p: the room below is cleared from p + 1 to p + 24, so the roof
// lies directly on it.
constexpr std::int64_t HouseRoof = 25;
// The hall over a through hub or a stop.
constexpr std::int64_t HallFrom = -48;
constexpr std::int64_t HallTo = 47;
constexpr std::int64_t HallHalfWidth = 26;
// A stair tower's landing (a 0 ... 5, c 14 ... 34) and its shaft (a 0 ... 37, c 35 ... 46).
constexpr std::int64_t TowerLength = 38;
constexpr std::int64_t TowerShaft = 35;
constexpr std::int64_t TowerFar = 46;
// The canopy at p + 13 closes the space exactly above this headroom; change the two together.
constexpr std::int64_t TowerHeadroom = 12;

// Benches stand four along in every sixteen.
bool BenchAlong(std::int64_t i)
{
    // The floored remainder keeps the pattern even for negative i: -10 gives 6 and is a bench,
    // where the % operator would give -10.
    const std::int64_t m = Core::FloorMod(i, 16);
    return m >= 6 && m <= 9;
}

// A through hub's or host's platform top: the line-coloured stripe, the edge, the deck.
std::uint16_t StripedDeck(std::int64_t i, std::int64_t j, std::uint16_t color)
{
    // The stripe is tested before the edge, so the line colour wins where both would fall on the
    // same voxel.
    if (StationGeometry::PlatformStripe(i, j))
        return color;
    return j == PlatformNear ? StationIds::PlatformEdge : StationIds::PlatformDeck;
}

// Keeps "no neighbour" apart from both signs, so callers can compare the result with a frame's
// Sign directly: an empty optional equals neither 1 nor -1.
std::optional<std::int32_t> NeighbourOverrun(const std::optional<RailNetworkGen::ComplexMember>& n)
{
    if (!n)
        return std::nullopt;
    return StationGeometry::OverrunSign(n->Half, n->AtF);
}

} // namespace StationDims

// ---- The station frame.

std::pair<std::int64_t, std::int64_t> RailPopulator::StationFrame::Col(std::int64_t a, std::int64_t b) const
{
    // Sign turns only the along axis. In a terminal's frame it points positive a at the head
    // house; b is passed on as it is, so the sides do not swap with it.
    return StationGeometry::Column(H, Sign * a, b);
}

bool RailPopulator::StationFrame::Holds(std::int64_t a, std::int64_t b) const
{
    const auto [x, z] = Col(a, b);
    return J.HoldsColumn(x, z);
}

// Tests the along coordinate alone, with b = 0 standing for the whole row. A row that passes can
// still have columns beside the chunk, so loops that use this without Holds depend on the job's
// writes to drop those.
bool RailPopulator::StationFrame::RowMeets(std::int64_t a) const
{
    const auto [x, z] = Col(a, 0);
    const std::int64_t along = H.AlongX ? x : z;
    const std::int64_t origin = H.AlongX ? J.Origin.X : J.Origin.Z;
    return along >= origin && along < origin + StationDims::ChunkSize;
}

// The corners may come in either order, since a Sign or side of -1 reverses them; sorting them
// first keeps the box valid. The box is inclusive on both ends, hence the chunk's last voxel at
// origin + size - 1.
bool RailPopulator::StationFrame::Meets(std::int64_t aLo, std::int64_t aHi, std::int64_t bLo, std::int64_t bHi) const
{
    const auto [x0, z0] = Col(aLo, bLo);
    const auto [x1, z1] = Col(aHi, bHi);
    const RailRect box{std::min(x0, x1), std::min(z0, z1), std::max(x0, x1), std::max(z0, z1)};
    return box.Meets(
        {J.Origin.X, J.Origin.Z, J.Origin.X + StationDims::ChunkSize - 1, J.Origin.Z + StationDims::ChunkSize - 1});
}

void RailPopulator::StationFrame::Set(std::int64_t a, std::int64_t b, std::int64_t y, std::uint16_t m) const
{
    const auto [x, z] = Col(a, b);
    J.Set(x, y, z, m);
}

void RailPopulator::StationFrame::Fill(std::int64_t a, std::int64_t b, std::int64_t y0, std::int64_t y1,
                                       std::uint16_t m) const
{
    const auto [x, z] = Col(a, b);
    J.Fill(x, z, y0, y1, m);
}

void RailPopulator::StationFrame::Carve(std::int64_t a, std::int64_t b, std::int64_t y0, std::int64_t y1) const
{
    const auto [x, z] = Col(a, b);
    CarveCanopyWorld(J.Chunk, J.Origin, x, z, y0, y1);
}

// This is also asked for columns outside the chunk, for example the probe column of a stair tower.
// A height taken there is the same for each chunk that the tower crosses, so its pieces fit
// together.
std::int32_t RailPopulator::StationFrame::Ground(std::int64_t a, std::int64_t b) const
{
    const auto [x, z] = Col(a, b);
    return J.World.Ground(x, z);
}

// Keeps foundations, piers and steps off roads and buildings. Floors and roofs above are laid
// without this test, so a station can span a road.
bool RailPopulator::StationFrame::Blocked(std::int64_t a, std::int64_t b) const
{
    const auto [x, z] = Col(a, b);
    return J.IsRoad(x, z) || J.World.BuildingAt(x, z);
}

// Has to run before the building steps, because benches, walls and roofs stand within the carved
// levels p + 1 to p + 34.
void RailPopulator::StationFrame::ClearCanopy(std::int64_t aFrom, std::int64_t aTo, std::int64_t half,
                                              std::int32_t p) const
{
    for (std::int64_t a = aFrom; a <= aTo; ++a) {
        if (!RowMeets(a))
            continue;
        for (std::int64_t b = -half; b <= half; ++b)
            Carve(a, b, p + 1, p + StationDims::CanopyHeight);
    }
}

// Lays both platforms as a slab three thick: with top = 70, concrete fills 68 and 69 and the deck
// lies at 70. The deck callback gets j as the distance from the centre line, the same for both
// sides, so the two platforms mirror each other.
void RailPopulator::StationFrame::LayPlatforms(
    std::int64_t iFrom, std::int64_t iTo, std::int64_t top,
    const std::function<std::uint16_t(std::int64_t i, std::int64_t j)>& deck) const
{
    for (std::int64_t i = iFrom; i <= iTo; ++i) {
        if (!RowMeets(i))
            continue;
        for (std::int64_t j = StationDims::PlatformNear; j <= StationDims::PlatformFar; ++j)
            for (const std::int32_t s : Sides) {
                Fill(i, s * j, top - 2, top - 1, StationIds::Concrete);
                Set(i, s * j, top, deck(i, j));
            }
    }
}

// ---- Terminals.

void RailPopulator::StampStation(const Job& job, bool atF)
{
    const RouteGeom& geom = job.R.Geom;
    const StationHalf& h = atF ? geom.F : geom.S;
    // OverrunSign decides which way the terminal faces. Head house and front steps use positive a,
    // the crossover on the approach negative a.
    const StationFrame f{job, h, StationGeometry::OverrunSign(h, atF)};
    if (!f.Meets(-StationDims::TerminalAlong, StationDims::TerminalAlong, -StationDims::TerminalAcross,
                 StationDims::TerminalAcross))
        return;
    // The level from the profile is already the platform top here, whereas
    // StampIntermediateStation adds 1 to what the profile gives.
    const std::int32_t p = atF ? job.R.Profile.LevelF() : job.R.Profile.LevelS();
    // Where the route runs on through the complex its trains stop at a through hub.
    if (!job.World.IsServiceTerminus(geom, atF)) {
        StampThroughHub(job, h, p);
        return;
    }
    // Reaches from the outer row of the entry gable at -68 to the street front at 150.
    f.ClearCanopy(-68, 150, 31, p);
    // The edge strip ends before i = 64; from there to 118 the near row is plain deck.
    f.LayPlatforms(-64, 118, p, [](std::int64_t i, std::int64_t j) {
        return j == StationDims::PlatformNear && i < 64 ? StationIds::PlatformEdge : StationIds::PlatformDeck;
    });
    if (!h.Town)
        StampPlatformBenches(f, p);
    // plus is the neighbour towards positive b and minus the one towards negative b.
    // StampTrainshed picks between them by the sign of the side it is working on.
    const auto plus = job.World.TerminalNeighbor(h, h.Side);
    const auto minus = job.World.TerminalNeighbor(h, -h.Side);
    StampTrainshed(f, p, plus, minus);
    StampHeadHouse(f, p, plus, minus);
    for (const std::int32_t s : Sides)
        if (!job.World.HubGroupBeyond(h, s * h.Side))
            StampStairTower(job, h, p, s);
    // The towers just above come after the shed because their landings are cut through its side
    // wall. The crossover lies on the approach, clear of the head house.
    StampCrossover(f, p, atF);
}

// The seat is one high at 22 and the back two high at 23, the platform's outer row. The range cuts
// the first and last bench to two voxels, at -56, -55 and at 54, 55.
void RailPopulator::StampPlatformBenches(const StationFrame& f, std::int32_t p)
{
    for (std::int64_t i = -56; i <= 55; ++i) {
        if (!StationDims::BenchAlong(i) || !f.RowMeets(i))
            continue;
        for (const std::int32_t s : Sides) {
            f.Set(i, 22 * s, p + 1, StationIds::FurnitureWood);
            f.Fill(i, 23 * s, p + 1, p + 2, StationIds::WoodDark);
        }
    }
}

void RailPopulator::StampTrainshed(const StationFrame& f, std::int32_t p,
                                   const std::optional<RailNetworkGen::ComplexMember>& plus,
                                   const std::optional<RailNetworkGen::ComplexMember>& minus)
{
    // Both signs are worked out once, as they do not depend on i; whether a side is joined is
    // still decided row by row below.
    const std::optional<std::int32_t> overrunPlus = StationDims::NeighbourOverrun(plus),
                                      overrunMinus = StationDims::NeighbourOverrun(minus);
    for (std::int64_t i = -66; i <= 118; ++i) {
        if (!f.RowMeets(i))
            continue;
        const bool rib = StationGeometry::ShedRib(i);
        const bool endZone = StationGeometry::ShedEndZone(i);
        for (const std::int32_t s : Sides) {
            // A side can be joined along one stretch and closed along another, because the
            // neighbour may face the other way and its shed then covers different rows.
            const bool joined = StationGeometry::ShedJoined(s > 0 ? overrunPlus : overrunMinus, f.Sign, i);
            for (std::int64_t j = 24; j <= StationDims::ShedWall; ++j)
                f.Set(i, s * j, p, joined ? StationIds::PlatformDeck : StationIds::Concrete);
            if (joined)
                for (std::int64_t j = StationDims::ShedWall + 1; j <= StationDims::ShedJoinFar; ++j) {
                    // The floor beyond the wall line gets its own concrete layer underneath, since
                    // LayPlatforms stops at 23 across.
                    f.Set(i, s * j, p - 1, StationIds::Concrete);
                    f.Set(i, s * j, p, StationIds::PlatformDeck);
                }
            // A joined side keeps just the piers at the ribs, so people can walk between the
            // sheds. In the end zones no side wall is written, joined or not.
            const std::int64_t w = StationDims::ShedWall * s;
            // The side wall: a sandstone plinth and piers, glass between them.
            if (!endZone && (rib || !joined))
                for (std::int64_t y = p + 1; y <= p + 13; ++y)
                    f.Set(i, w, y, rib || y <= p + 3 ? StationIds::Sandstone : StationIds::Glass);
            // The pier goes on down below the floor to the column's own ground. Holds is tested
            // first, so that ground and obstacles are looked up just for columns in this chunk.
            if (rib && f.Holds(i, w) && !f.Blocked(i, w))
                f.Fill(i, w, std::int64_t{f.Ground(i, w)} + 1, p - 1, StationIds::Sandstone);
            // Between two joined sheds a glazed gap over the shared floor.
            if (joined)
                for (std::int64_t j = StationDims::ShedWall + 1; j <= StationDims::ShedGapFar; ++j) {
                    f.Set(i, s * j, p - 1, StationIds::Concrete);
                    f.Set(i, s * j, p, StationIds::PlatformDeck);
                    f.Fill(i, s * j, p + 1, p + 13, 0);
                    f.Set(i, s * j, p + 14, rib ? StationIds::Metal : StationIds::Glass);
                }
        }
        // The arch takes one voxel for each b, at a height that depends on b alone. It covers the
        // end zones too, where the side walls are left out.
        for (std::int64_t b = -StationDims::ShedWall; b <= StationDims::ShedWall; ++b)
            f.Set(i, b, p + StationGeometry::ArchRise(b), rib ? StationIds::Metal : StationIds::Glass);
    }
    // The entry gable closes the arch over the approach.
    for (const std::int64_t i : {-67, -68}) {
        if (!f.RowMeets(i))
            continue;
        for (std::int64_t b = -StationDims::ShedWall; b <= StationDims::ShedWall; ++b) {
            // The gable follows the arch with a band four thick: if the arch is at 90, sandstone
            // fills 87 to 90.
            const std::int64_t top = p + StationGeometry::ArchRise(b);
            f.Fill(i, b, top - 3, top, StationIds::Sandstone);
            // Tracks and platforms end at 23 across, so the middle stays open below the band. The
            // rows at 24 to 26 become posts, filled up to the band and down to the ground.
            if (std::abs(b) <= 23)
                continue;
            f.Fill(i, b, p + 1, top - 3, StationIds::Sandstone);
            if (f.Holds(i, b) && !f.Blocked(i, b))
                f.Fill(i, b, std::int64_t{f.Ground(i, b)} + 1, p, StationIds::Sandstone);
        }
    }
}

void RailPopulator::StampHeadHouse(const StationFrame& f, std::int32_t p,
                                   const std::optional<RailNetworkGen::ComplexMember>& plus,
                                   const std::optional<RailNetworkGen::ComplexMember>& minus)
{
    // A neighbour that ends the same way continues the head house on that side.
    const bool samePlus = StationDims::NeighbourOverrun(plus) == f.Sign;
    // Without a neighbour the optional is empty and does not equal Sign, so the house counts as
    // ending on that side.
    const bool sameMinus = StationDims::NeighbourOverrun(minus) == f.Sign;
    for (std::int64_t i = StationDims::HouseBack; i <= StationGeometry::HeadHouseFront; ++i) {
        if (!f.RowMeets(i))
            continue;
        for (std::int64_t b = -StationDims::HouseHalfWidth; b <= StationDims::HouseHalfWidth; ++b) {
            if (!f.Holds(i, b))
                continue;
            f.Set(i, b, p - 1, StationIds::Concrete);
            f.Set(i, b, p, StationIds::PlatformDeck);
            // The room is emptied before the walls go up. Openings and the space for furniture are
            // simply what later steps leave as air.
            f.Fill(i, b, p + 1, p + 24, 0);
            f.Set(i, b, p + StationDims::HouseRoof, StationIds::RoofSlate);
            if (!StationGeometry::HeadHousePerimeter(i, b, samePlus, sameMinus))
                continue;
            // An opening leaves out the wall up to height 13 and keeps it from 14 to 24, so the
            // front above a doorway is still closed.
            const bool opening = StationGeometry::HeadHouseOpening(i, b);
            for (std::int32_t height = 1; height <= 24; ++height) {
                if (opening && height <= 13)
                    continue;
                f.Set(i, b, std::int64_t{p} + height,
                      StationGeometry::HeadHouseGlass(i, b, height) ? StationIds::Glass : StationIds::Sandstone);
            }
            // A parapet one above the roof slab, which lies at p + 25.
            f.Set(i, b, p + 26, StationIds::Sandstone);
            // The foundation ends at p - 2 because p - 1 is already the concrete under the floor.
            // On a road or building it is left out and the house spans the obstacle.
            if (!f.Blocked(i, b))
                f.Fill(i, b, std::int64_t{f.Ground(i, b)} + 1, p - 2, StationIds::Sandstone);
        }
    }
    // Comes after the loop, which would otherwise wipe the furniture with its clearing. A house
    // whose minus neighbour faces the same way goes without board and desks, so that joined houses
    // do not each repeat them.
    StampConcourseFurniture(f, p, StationGeometry::HeadHouseFront, std::int64_t{p} + StationDims::HouseRoof,
                            !sameMinus);
    StampFrontSteps(f, p, StationGeometry::HeadHouseFront);
}

// Has no chunk tests of its own: the few voxels are offered to the frame and those outside the
// chunk must be dropped by the job. The room has to be cleared already.
void RailPopulator::StampConcourseFurniture(const StationFrame& f, std::int32_t p, std::int64_t front,
                                            std::int64_t ceiling, bool withDesks)
{
    if (withDesks) {
        // The departure board on two legs.
        for (std::int64_t b = -7; b <= 7; ++b)
            for (std::int64_t y = p + 6; y <= p + 10; ++y)
                f.Set(122, b, y, std::abs(b) == 7 ? StationIds::Metal : StationIds::ScreenDark);
        // The legs meet the metal ends of the board at b = -7 and 7, which start at p + 6.
        for (const std::int64_t b : {-7, 7})
            f.Fill(122, b, p + 1, p + 5, StationIds::Metal);
    }
    for (const std::int64_t along : {129, 137})
        for (const std::int64_t start : {-20, -7, 12})
            for (std::int64_t b = start; b <= start + 5; ++b)
                f.Set(along, b, p + 1, StationIds::FurnitureWood);
    if (withDesks)
        for (const std::int32_t s : Sides)
            for (std::int64_t k = 9; k <= 17; ++k) {
                // A desk is nine long, k from 9 to 17, three behind the front. Its upper row
                // carries the till in the middle, at k = 13.
                f.Set(front - 3, s * k, p + 1, StationIds::CounterTop);
                f.Set(front - 3, s * k, p + 2, k == 13 ? StationIds::Till : StationIds::CounterTop);
            }
    // With the roof at p + 25 the lights hang at p + 24, the top level of the cleared room.
    for (const std::int64_t along : {123, 131, 139, 147})
        for (const std::int64_t b : {-24, -12, 0, 12, 24})
            f.Set(along, b, ceiling - 1, StationIds::TunnelLight);
}

void RailPopulator::StampFrontSteps(const StationFrame& f, std::int32_t p, std::int64_t front)
{
    // The steps end before the level where they would fall below 0.
    const std::int64_t reach = 2 * std::int64_t{p} + 3;
    // The longest flight that could be built is compared with the chunk before its length is
    // worked out from the ground. For p = 10 it is 23 long; for p below -1 the reach falls under 1
    // and there are no steps.
    if (reach < 1 || !f.Meets(front + 1, front + reach, -7, 7))
        return;
    const auto length =
        StationGeometry::FrontStepsLength(p, [&](std::int64_t along, std::int64_t b) { return f.Ground(along, b); });
    // No length means that no flight is built at all.
    if (!length)
        return;
    const std::int64_t end = front + *length;
    // Looks at the whole flight, also outside this chunk. One road or building column drops all
    // the steps, and since each chunk sees the same columns, none builds a fragment.
    for (std::int64_t k = front + 1; k <= end; ++k)
        for (std::int64_t b = -7; b <= 7; ++b)
            if (f.Blocked(k, b))
                return;
    for (std::int64_t k = front + 1; k <= end; ++k) {
        if (!f.RowMeets(k))
            continue;
        const std::int64_t top = StationGeometry::FrontStepTop(p, k);
        for (std::int64_t b = -7; b <= 7; ++b) {
            if (!f.Holds(k, b))
                continue;
            const std::int64_t g = f.Ground(k, b);
            // Where the ground already reaches the step, the terrain is left as it is and no
            // headroom is cut.
            if (g >= top)
                continue;
            // With ground at 60 and a step at 63, sandstone fills 61 to 63. At b = -7 and 7 a wall
            // follows at 64 and 65; in between, 63 becomes the step surface and 64 to 75 are
            // cleared.
            f.Fill(k, b, g + 1, top, StationIds::Sandstone);
            if (std::abs(b) == 7) {
                f.Fill(k, b, top + 1, top + 2, StationIds::Sandstone);
            } else {
                f.Set(k, b, top, StationIds::StepStreet);
                f.Fill(k, b, top + 1, top + 12, 0);
            }
        }
    }
}

// Runs on the side away from the head house: i counts positive distances from 112 to 168, and the
// frame is given -i. The two rails keep 2 either side of the centre line that CrossoverCentre
// gives for i.
void RailPopulator::StampCrossover(const StationFrame& f, std::int32_t p, bool atF)
{
    for (std::int64_t i = 112; i <= 168; ++i) {
        if (!f.RowMeets(-i))
            continue;
        const std::int64_t centre = StationGeometry::CrossoverCentre(i, atF);
        f.Set(-i, centre - 2, p, StationIds::Rail);
        f.Set(-i, centre + 2, p, StationIds::Rail);
    }
}

// ---- Stair towers.

void RailPopulator::StampStairTower(const Job& job, const StationHalf& h, std::int32_t p, std::int32_t side)
{
    // Sign stays 1 here even at a terminal, because TowerAlong already turns the tower's own a
    // into the frame's along.
    const StationFrame f{job, h, 1};
    const auto along = [&](std::int64_t a) { return StationGeometry::TowerAlong(h, a); };
    if (!f.Meets(along(0), along(StationDims::TowerLength - 1), side * StationDims::PlatformNear,
                 side * StationDims::TowerFar))
        return;
    // The tower's floor e comes from a single probe column and not from each chunk's own ground,
    // so the stairs meet at chunk borders. If p and e do not suit each other, the platform gets no
    // tower on this side.
    const std::int32_t e =
        StationGeometry::TowerFloor(f.Ground(along(StationGeometry::TowerProbeA), side * StationGeometry::TowerProbeC));
    if (!StationGeometry::TowerFits(p, e))
        return;
    // The landing that joins the platform.
    for (std::int64_t a = 0; a <= 5; ++a)
        for (std::int64_t c = StationDims::PlatformNear; c < StationDims::TowerShaft; ++c) {
            // The landing runs from the platform's near edge to the shaft. Clearing 12 above it
            // also cuts a way through a shed or hall wall at 26 across, so towers must be stamped
            // after those walls.
            f.Set(along(a), side * c, p - 1, StationIds::Concrete);
            f.Set(along(a), side * c, p, StationIds::PlatformDeck);
            f.Fill(along(a), side * c, p + 1, p + StationDims::TowerHeadroom, 0);
        }
    for (std::int64_t a = 0; a < StationDims::TowerLength; ++a)
        for (std::int64_t c = StationDims::TowerShaft; c <= StationDims::TowerFar; ++c) {
            if (!f.Holds(along(a), side * c))
                continue;
            // Empties the shaft before the stairs go in, then lays its floor and fills below it.
            // With e = 64 and p = 80, 65 to 92 are cleared, the floor is at 64, and concrete
            // reaches from the ground up to 63.
            f.Fill(along(a), side * c, e + 1, p + StationDims::TowerHeadroom, 0);
            f.Set(along(a), side * c, e, StationIds::PlatformDeck);
            f.Fill(along(a), side * c, std::int64_t{f.Ground(along(a), side * c)} + 1, e - 1, StationIds::Concrete);
        }
    // Places the stairs' own coordinates in the tower: their b = 0 falls on the shaft's first row,
    // 35 across, and side mirrors them to the other platform.
    const Structures::SwitchbackStairs::Sink sink = [&](std::int32_t a, std::int32_t b, std::int32_t y,
                                                        std::uint16_t material) {
        f.Set(along(a), side * (std::int64_t{b} + StationDims::TowerShaft), y, material);
    };
    // The stairs climb p - e levels from the floor at e, which brings them up to the platform.
    Structures::SwitchbackStairs::Stamp(sink, p - e, e, StationIds::StairStone, StationIds::PlatformDeck,
                                        StationIds::Concrete);
    // Four posts of two by two stand in the corners of the 38 by 12 shaft. They are written after
    // the stairs and so win where the two overlap.
    for (const std::int64_t a : {0, 1, 36, 37})
        for (const std::int64_t c : {35, 36, 45, 46})
            f.Fill(along(a), side * c, e + 1, p + 13, StationIds::Concrete);
    // The canopy goes on last and replaces the top voxel of the corner posts, which also reach p +
    // 13.
    for (std::int64_t a = 0; a < StationDims::TowerLength; ++a)
        for (std::int64_t c = StationDims::TowerShaft; c <= StationDims::TowerFar; ++c)
            f.Set(along(a), side * c, p + 13, StationIds::StationCanopy);
}

// ---- Through hubs, intermediate and host stations.

void RailPopulator::StampStationHall(const StationFrame& f, std::int32_t p, std::optional<std::uint16_t> color)
{
    // An empty color leaves the end walls plain brick, as at intermediate stops.
    if (!f.Meets(StationDims::HallFrom, StationDims::HallTo, -StationDims::HallHalfWidth, StationDims::HallHalfWidth))
        return;
    for (std::int64_t a = StationDims::HallFrom; a <= StationDims::HallTo; ++a) {
        if (!f.RowMeets(a))
            continue;
        const bool rib = StationGeometry::HallRib(a);
        const bool endWall = StationGeometry::HallEndWall(a);
        for (std::int64_t b = -StationDims::HallHalfWidth; b <= StationDims::HallHalfWidth; ++b) {
            if (!f.Holds(a, b))
                continue;
            // The hall stands over the tracks: slab and floor at p + 18 and p + 19, walls from 20
            // to 30, roof at 31 and a parapet at 32.
            f.Set(a, b, p + 18, StationIds::Concrete);
            f.Set(a, b, p + 19, StationIds::WoodFloor);
            f.Set(a, b, p + 31, StationIds::RoofSlate);
            if (endWall || std::abs(b) == StationDims::HallHalfWidth) {
                for (std::int32_t height = 20; height <= 30; ++height)
                    f.Set(a, b, std::int64_t{p} + height,
                          StationGeometry::HallGlass(a, height) ? StationIds::Glass : StationIds::BrickRed);
                f.Set(a, b, p + 32, StationIds::BrickRed);
            }
            if (endWall) {
                // Below the floor the end wall is a single course at p + 17 with brick down to the
                // platform level beyond 23 across. Tracks and platforms pass through the opening
                // left between.
                f.Set(a, b, p + 17, StationIds::BrickRed);
                if (std::abs(b) > 23)
                    f.Fill(a, b, p + 1, p + 16, StationIds::BrickRed);
                // The line's colour is painted over the wall just written, 17 wide and two high,
                // so it must follow the wall loop.
                if (color && std::abs(b) < 9)
                    f.Fill(a, b, p + 20, p + 21, *color);
            }
            // The hall's legs stand on the ground beside the platforms.
            if (rib && std::abs(b) > 23 && !f.Blocked(a, b))
                f.Fill(a, b, std::int64_t{f.Ground(a, b)} + 1, p + 17, StationIds::BrickRed);
        }
    }
}

void RailPopulator::StampThroughHub(const Job& job, const StationHalf& h, std::int32_t p)
{
    // A through hub has no end to face, so its frame keeps Sign at 1.
    const StationFrame f{job, h, 1};
    if (!f.Meets(-StationDims::HubAlong, StationDims::HubAlong, -StationDims::HubAcross, StationDims::HubAcross))
        return;
    const std::uint16_t color = LineColor(job.R.Geom.Line.ColorIndex);
    f.ClearCanopy(-66, 65, 28, p);
    f.LayPlatforms(-64, 63, p,
                   [color](std::int64_t i, std::int64_t j) { return StationDims::StripedDeck(i, j, color); });
    if (!h.Town)
        StampPlatformBenches(f, p);
    StampStationHall(f, p, color);
    // Worked out once in the order of Sides, because two loops need it: a side with a further
    // platform group gets a joining floor, the other a stair tower.
    const bool beyond[] = {job.World.HubGroupBeyond(h, Sides[0] * h.Side),
                           job.World.HubGroupBeyond(h, Sides[1] * h.Side)};
    // Towards another platform group the platforms and the hall floor run on to meet it.
    for (std::size_t k = 0; k < Sides.size(); ++k) {
        if (!beyond[k])
            continue;
        const std::int32_t s = Sides[k];
        for (std::int64_t a = -64; a <= 63; ++a) {
            if (!f.RowMeets(a))
                continue;
            // Clearing p + 1 to p + 17 takes away the hall's legs and lower end walls from 24
            // across outwards, which opens the way to the next group. This has to come after
            // StampStationHall, which would put them back.
            for (std::int64_t j = 24; j <= 32; ++j) {
                f.Fill(a, s * j, p - 2, p - 1, StationIds::Concrete);
                f.Set(a, s * j, p, StationIds::PlatformDeck);
                f.Fill(a, s * j, p + 1, p + 17, 0);
                f.Set(a, s * j, p + 18, StationIds::Concrete);
                f.Set(a, s * j, p + 19, StationIds::WoodFloor);
            }
        }
    }
    // The rise is measured at the anchor alone and decides for both sides; without enough of it no
    // tower is built.
    if (!StationGeometry::TakesTowers(p - f.Ground(0, 0)))
        return;
    for (std::size_t k = 0; k < Sides.size(); ++k)
        if (!beyond[k])
            StampStairTower(job, h, p, Sides[k]);
}

void RailPopulator::StampIntermediateStation(const Job& job, const RouteStop& stop)
{
    const RouteGeom& geom = job.R.Geom;
    // A stop inside a building is stamped there and nowhere else. If the host's data cannot be
    // found or does not resolve, the code falls through and builds an ordinary stop in its place.
    if (stop.Host) {
        RailHostSpec host;
        if (job.World.TryGetHostSpec(geom, stop.Leg, stop.Along, host)) {
            const RailNetworkGen::HostResolution resolved = job.World.HostResolve(geom, host);
            if (resolved.Ok) {
                StampHostStation(job, stop, host, resolved.DeckTop);
                return;
            }
        }
    }
    const RouteLeg& leg = geom.Leg(stop.Leg);
    // Gives a stop on a leg the same kind of anchor as a route end, so that hall, platforms and
    // towers can be shared with the hubs.
    const StationHalf half = StationGeometry::StopHalf(leg, stop);
    const StationFrame f{job, half, 1};
    if (!f.Meets(-StationDims::HubAlong, StationDims::HubAlong, -StationDims::HubAcross, StationDims::HubAcross))
        return;
    // The platform top lies one above the level that the profile gives for the track.
    const std::int32_t p = job.R.Profile.At(stop.Leg, stop.Along) + 1;
    f.ClearCanopy(-66, 65, 28, p);
    f.LayPlatforms(-64, 63, p, [](std::int64_t, std::int64_t j) {
        return j == StationDims::PlatformNear ? StationIds::PlatformEdge : StationIds::PlatformDeck;
    });
    StampStationHall(f, p, std::nullopt);
    // The rise at the anchor chooses one way down for the whole stop: a tower on both sides, or
    // four ramps.
    const std::int32_t rise = p - f.Ground(0, 0);
    if (StationGeometry::TakesTowers(rise)) {
        StampStairTower(job, half, p, 1);
        StampStairTower(job, half, p, -1);
    } else {
        // Ramps down from both ends of both platforms, one level every two along.
        const std::int64_t steps = StationGeometry::RampSteps(rise);
        for (const std::int32_t s : Sides)
            for (const std::int32_t r : Sides)
                for (std::int64_t k = 0; k < steps; ++k) {
                    // Step k = 0 lies at 64 along on one end and at -64 on the other; larger k
                    // moves outwards.
                    const std::int64_t a = r * (k + 64);
                    if (!f.RowMeets(a))
                        continue;
                    const std::int64_t y = StationGeometry::RampLevel(p, k);
                    for (std::int64_t j = StationDims::PlatformNear; j <= StationDims::PlatformFar; ++j) {
                        if (!f.Holds(a, s * j))
                            continue;
                        const std::int64_t g = f.Ground(a, s * j);
                        // A ramp column stops mattering where the terrain is as high as the ramp,
                        // so the ramp runs out into a slope without cutting it.
                        if (g >= y)
                            continue;
                        f.Fill(a, s * j, g + 1, y, StationIds::Concrete);
                        f.Set(a, s * j, y, StationIds::StepStreet);
                    }
                }
    }
    if (!stop.Interchange)
        return;
    const RailNetworkGen::InterchangeMatch partner = job.World.InterchangePartner(geom, stop);
    // The stair is built from the higher of the two stops, so it is not stamped twice; stops on
    // the same level need none.
    if (partner.Found && partner.Level < p)
        StampTransferStair(job, stop, p, partner.Stop, partner.Level);
}

void RailPopulator::StampHostStation(const Job& job, const RouteStop& stop, const RailHostSpec& host,
                                     std::int32_t deckTop)
{
    const RouteLeg& leg = job.R.Geom.Leg(stop.Leg);
    const std::int64_t a = stop.Along;
    // The anchor combines the stop's place along the leg with the host's own cross line, which
    // puts the platforms on the track through the building.
    StationHalf half;
    half.AlongX = leg.AlongX;
    half.AnchorX = leg.AlongX ? a : host.Cross;
    half.AnchorZ = leg.AlongX ? host.Cross : a;
    half.Side = 1;
    const StationFrame f{job, half, 1};
    // Measures to the farther end of the building, with 2 to spare. For a stop at 100 in a
    // building from 20 to 170 that is 80 + 2 = 82.
    const std::int64_t reach = std::max(a - host.AlongMin, host.AlongMax - a) + 2;
    if (!f.Meets(-reach, reach, -28, 28))
        return;
    const std::uint16_t color = LineColor(job.R.Geom.Line.ColorIndex);
    const std::int64_t c = deckTop;
    f.LayPlatforms(-64, 63, c + 1,
                   [color](std::int64_t i, std::int64_t j) { return StationDims::StripedDeck(i, j, color); });
    // The portal frames where the track enters and leaves the building.
    for (const std::int64_t t : {host.AlongMin - a, host.AlongMax - a}) {
        if (!f.RowMeets(t))
            continue;
        // The posts stand 15 across, within the platforms' range, and are written after them so
        // that a frame which falls on a platform stays whole. The lintel at c + 18 lies on both
        // posts.
        f.Fill(t, 15, c + 1, c + 17, color);
        f.Fill(t, -15, c + 1, c + 17, color);
        for (std::int64_t b = -15; b <= 15; ++b)
            f.Set(t, b, c + 18, color);
    }
}

void RailPopulator::StampTransferStair(const Job& job, const RouteStop& stop, std::int32_t p, const RouteStop& partner,
                                       std::int32_t partnerLevel)
{
    const RouteLeg& leg = job.R.Geom.Leg(stop.Leg);
    // The stair uses its own i and j, counted from the stop in the directions chosen here, instead
    // of a StationFrame. Without such directions nothing is built.
    const auto dirs = StationGeometry::TransferDirections(leg, stop, partner);
    if (!dirs)
        return;
    const auto set = [&](std::int64_t i, std::int64_t j, std::int64_t y, std::uint16_t m) {
        const auto [x, z] = StationGeometry::At(leg, stop, *dirs, i, j);
        job.Set(x, y, z, m);
    };
    const auto fill = [&](std::int64_t i, std::int64_t j, std::int64_t y0, std::int64_t y1, std::uint16_t m) {
        const auto [x, z] = StationGeometry::At(leg, stop, *dirs, i, j);
        job.Fill(x, z, y0, y1, m);
    };
    // The landing beside the platform, railed but for the way down.
    for (std::int64_t i = -33; i <= -15; ++i)
        for (std::int64_t j = StationDims::PlatformNear; j <= StationDims::PlatformFar; ++j) {
            set(i, j, p - 1, StationIds::Concrete);
            set(i, j, p, StationIds::PlatformDeck);
            fill(i, j, p + 1, p + 9, 0);
            // The far row j = 23 has a railing just at i = -33. The steps start from that row at i
            // = -23 to -15, so a rail there would close the way down.
            if (i == -33 || j == StationDims::PlatformNear || (i == -15 && j != StationDims::PlatformFar))
                fill(i, j, p + 1, p + 2, StationIds::QuayRailing);
        }
    const std::int64_t c = partnerLevel;
    const std::int64_t steps = StationGeometry::TransferStepCount(p, partnerLevel);
    for (std::int64_t k = 0; k < steps; ++k) {
        const std::int64_t y = StationGeometry::TransferStepLevel(p, partnerLevel, k);
        // The first step follows directly on the landing, which ends at j = 23; each further step
        // lies one farther out.
        const std::int64_t j = k + 24;
        for (std::int64_t i = -23; i <= -15; ++i) {
            // Each step is solid down to one below the partner's level. With c = 60 and y = 63,
            // concrete fills 59 to 62, the step is at 63 and 64 to 72 are cleared. The railing
            // goes in after the clearing, which would remove it.
            fill(i, j, c - 1, y - 1, StationIds::Concrete);
            set(i, j, y, y == c ? StationIds::PlatformDeck : StationIds::StairStone);
            fill(i, j, y + 1, y + 9, 0);
            if (i == -23 || i == -15)
                fill(i, j, y + 1, y + 2, StationIds::QuayRailing);
        }
    }
}

} // namespace Kestrelmoor::WorldGen::Transit
