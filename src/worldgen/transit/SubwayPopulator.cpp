/*
 * Draws metro loops into one chunk at a time, working from world coordinates so that each chunk
 * can be filled without its neighbours. Populate fetches the loops that meet the chunk's columns,
 * and StampGeom draws each through a Writer that clips fills to the chunk. Heights are counted
 * from two levels: t, the floor slab shared by a whole loop, and the street level of the single
 * station. Later fills overwrite earlier ones, so the order of the passes is part of the result.
 */
#include "worldgen/transit/SubwayPopulator.hpp"

#include <algorithm>
#include <cstdint>

#include "core/Errors.hpp"
#include "core/IntMath.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/structures/SwitchbackStairs.hpp"
#include "worldgen/transit/RailRect.hpp"
#include "worldgen/transit/RouteArc.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace SubwayStamp {

namespace Ids = Core::Voxels::MaterialIds;
using Core::Voxels::Chunk32;

constexpr std::int64_t ChunkSize = Chunk32::Size;

// The chunk's writes, clipped to it, in world coordinates.
class Writer {
public:
    // Keeps a reference, so the chunk must outlive the writer; the const methods still change its
    // voxels.
    explicit Writer(Chunk32& chunk) : m_chunk(chunk)
    {
        const auto origin = chunk.Coord().Origin();
        m_ox = origin.X;
        m_oy = origin.Y;
        m_oz = origin.Z;
    }

    std::int64_t Ox() const { return m_ox; }
    std::int64_t Oy() const { return m_oy; }
    std::int64_t Oz() const { return m_oz; }
    RailRect Columns() const { return {m_ox, m_oz, m_ox + ChunkSize - 1, m_oz + ChunkSize - 1}; }

    // Fills the columns of the rectangle at heights y0 ... y1 (inclusive), clipped to the chunk.
    void Fill(const RailRect& r, std::int64_t y0, std::int64_t y1, std::uint16_t material) const
    {
        // A box that misses the chunk, or has y0 above y1, ends up with a start past its end, so
        // the loops write nothing.
        const std::int64_t x0 = std::max(r.MinX, m_ox), x1 = std::min(r.MaxX, m_ox + ChunkSize - 1);
        const std::int64_t z0 = std::max(r.MinZ, m_oz), z1 = std::min(r.MaxZ, m_oz + ChunkSize - 1);
        const std::int64_t ya = std::max(y0, m_oy), yb = std::min(y1, m_oy + ChunkSize - 1);
        for (std::int64_t y = ya; y <= yb; ++y)
            for (std::int64_t z = z0; z <= z1; ++z)
                for (std::int64_t x = x0; x <= x1; ++x)
                    Put(x, y, z, material);
    }

    void FillColumn(std::int64_t x, std::int64_t z, std::int64_t y0, std::int64_t y1, std::uint16_t material) const
    {
        Fill({x, z, x, z}, y0, y1, material);
    }

    // Caller has checked the column lies in the chunk.
    void Put(std::int64_t x, std::int64_t y, std::int64_t z, std::uint16_t material) const
    {
        // Nothing is clipped here: the height must lie in the chunk as well as the column, which
        // callers ensure through Fill's limits or Holds.
        m_chunk.Set(static_cast<int>(x - m_ox), static_cast<int>(y - m_oy), static_cast<int>(z - m_oz), material);
    }

    bool Holds(std::int64_t x, std::int64_t y, std::int64_t z) const
    {
        return x >= m_ox && x < m_ox + ChunkSize && y >= m_oy && y < m_oy + ChunkSize && z >= m_oz &&
               z < m_oz + ChunkSize;
    }

private:
    Chunk32& m_chunk;
    std::int64_t m_ox = 0, m_oy = 0, m_oz = 0;
};

// The columns of a leg within |l| <= reach of its centre line, or the line at l = +/-reach only.
RailRect LegRect(const SubwayGeom::Leg& leg, std::int64_t lo, std::int64_t hi)
{
    return leg.AlongX ? RailRect{leg.A0, leg.Cross + lo, leg.A1, leg.Cross + hi}
                      : RailRect{leg.Cross + lo, leg.A0, leg.Cross + hi, leg.A1};
}

// Floor slab at t, roof at t + 16 and side walls between them: for t = 20 the walls fill 21 to 35
// and the roof is at 36. The space inside is left for LegInterior.
void LegShell(const Writer& w, const SubwayGeom::Leg& leg, std::int64_t t)
{
    const RailRect all = LegRect(leg, -8, 8);
    w.Fill(all, t, t, Ids::Concrete);
    w.Fill(all, t + 16, t + 16, Ids::Concrete);
    w.Fill(LegRect(leg, -8, -8), t + 1, t + 15, Ids::Concrete);
    w.Fill(LegRect(leg, 8, 8), t + 1, t + 15, Ids::Concrete);
}

void LegInterior(const Writer& w, const SubwayGeom::Leg& leg, std::int64_t t)
{
    // One voxel in from the shell on each side, which leaves a clear space 15 wide and 15 high.
    w.Fill(LegRect(leg, -7, 7), t + 1, t + 15, 0);
}

void LegTrack(const Writer& w, const SubwayGeom::Leg& leg, std::int64_t t)
{
    w.Fill(LegRect(leg, -2, -2), t + 1, t + 1, Ids::Rail);
    w.Fill(LegRect(leg, 2, 2), t + 1, t + 1, Ids::Rail);
    // Two lit voxels every 16 along the leg.
    const RailRect line = LegRect(leg, 0, 0);
    const RailRect chunk = w.Columns();
    if (!line.Meets(chunk))
        return;
    // Only the stretch shared by the leg and the chunk is walked, measured on the leg's own axis.
    const std::int64_t a0 = std::max(leg.A0, leg.AlongX ? chunk.MinX : chunk.MinZ);
    const std::int64_t a1 = std::min(leg.A1, leg.AlongX ? chunk.MaxX : chunk.MaxZ);
    for (std::int64_t a = a0; a <= a1; ++a)
        if (Core::FloorMod(a, 16) <= 1) {
            // The test uses the world coordinate, so the pattern runs on unbroken across chunk
            // borders and below zero: 0 and 1 are lit, and so are -16 and -15. The lights take the
            // top layer of the cleared space, just under the roof.
            if (leg.AlongX)
                w.FillColumn(a, leg.Cross, t + 15, t + 15, Ids::TunnelLight);
            else
                w.FillColumn(leg.Cross, a, t + 15, t + 15, Ids::TunnelLight);
        }
}

// Corners are drawn in the same three passes as the legs, so StampGeom can finish one pass for the
// whole loop before the next.
enum class CornerStep { Shell, Interior, Track };

void Corner(const Writer& w, const RouteArc& arc, std::int64_t t, CornerStep step)
{
    const RailRect bounds = arc.Bounds();
    const RailRect grown{bounds.MinX - 1, bounds.MinZ - 1, bounds.MaxX + 1, bounds.MaxZ + 1};
    const RailRect chunk = w.Columns();
    if (!grown.Meets(chunk))
        return;
    const std::int64_t big = arc.Radius;
    const std::int64_t cx = arc.CenterX(), cz = arc.CenterZ();
    for (std::int64_t z = chunk.MinZ; z <= chunk.MaxZ; ++z)
        for (std::int64_t x = chunk.MinX; x <= chunk.MaxX; ++x) {
            if (!arc.InSector(x, z))
                continue;
            // The distance is a whole number, so the equality tests below pick out thin rings.
            // They use the same offsets as the straight legs (8 for walls, 7 for the interior, 2
            // for rails), with the arc's radius in place of Cross.
            const std::int64_t r = RouteArc::ISqrt((x - cx) * (x - cx) + (z - cz) * (z - cz));
            switch (step) {
            case CornerStep::Shell:
                if (r >= big - 8 && r <= big + 8) {
                    w.FillColumn(x, z, t, t, Ids::Concrete);
                    w.FillColumn(x, z, t + 16, t + 16, Ids::Concrete);
                    if (r == big - 8 || r == big + 8)
                        w.FillColumn(x, z, t + 1, t + 15, Ids::Concrete);
                }
                break;
            case CornerStep::Interior:
                if (r >= big - 7 && r <= big + 7)
                    w.FillColumn(x, z, t + 1, t + 15, 0);
                break;
            case CornerStep::Track:
                if (r == big - 2 || r == big + 2)
                    w.FillColumn(x, z, t + 1, t + 1, Ids::Rail);
                // A curve has no single axis to count along, so x + z spaces the lights: on the
                // centre ring, columns with a sum of 32 or 33 are lit.
                if (r == big && Core::FloorMod(x + z, 16) <= 1)
                    w.FillColumn(x, z, t + 15, t + 15, Ids::TunnelLight);
                break;
            }
        }
}

// The world columns of the station rectangle a0 ... a1 along by b0 ... b1 outwards.
RailRect StationRect(const SubwayStation& s, std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1)
{
    // With OutSign = -1 a larger b gives a smaller coordinate, so the corners must be sorted. For
    // AlongX and AnchorZ = 100, b from 8 to 24 maps to z 92 and 76, which becomes 76 to 92.
    const auto [x0, z0] = s.Column(a0, b0);
    const auto [x1, z1] = s.Column(a1, b1);
    return {std::min(x0, x1), std::min(z0, z1), std::max(x0, x1), std::max(z0, z1)};
}

bool StationTouches(const Writer& w, const SubwayStation& s)
{
    const std::int64_t ra = SubwayPopulator::StationReachAlong, rb = SubwayPopulator::StationReachAcross;
    const RailRect box = s.AlongX ? RailRect{s.AnchorX - ra, s.AnchorZ - rb, s.AnchorX + ra, s.AnchorZ + rb}
                                  : RailRect{s.AnchorX - rb, s.AnchorZ - ra, s.AnchorX + rb, s.AnchorZ + ra};
    return box.Meets(w.Columns());
}

void Hall(const Writer& w, const SubwayStation& s, std::int64_t t)
{
    // The platform edge opens the tube's outer wall.
    const RailRect edge = StationRect(s, -64, 63, 8, 8);
    // The tube's wall at offset 8 is replaced by a platform edge at t + 1 with air above it, so
    // this must run after the shells.
    w.Fill(edge, t, t, Ids::Concrete);
    w.Fill(edge, t + 1, t + 1, Ids::PlatformEdge);
    w.Fill(edge, t + 2, t + 15, 0);
    w.Fill(edge, t + 16, t + 16, Ids::Concrete);
    const RailRect deck = StationRect(s, -64, 63, 9, 24);
    w.Fill(deck, t, t, Ids::Concrete);
    w.Fill(deck, t + 1, t + 1, Ids::PlatformDeck);
    w.Fill(deck, t + 2, t + 15, 0);
    w.Fill(deck, t + 16, t + 16, Ids::Concrete);
    // A light every 8 along the platform on the line b = 12.
    for (std::int64_t a = -64; a <= 63; a += 8)
        w.Fill(StationRect(s, a, a, 12, 12), t + 16, t + 16, Ids::TunnelLight);
    // Back and end walls stand just outside the deck. The back wall is closed along its full
    // length here; ShaftAndKiosk cuts the passage through it afterwards.
    w.Fill(StationRect(s, -64, 63, 25, 25), t, t + 16, Ids::Concrete);
    w.Fill(StationRect(s, -65, -65, 8, 25), t, t + 16, Ids::Concrete);
    w.Fill(StationRect(s, 64, 64, 8, 25), t, t + 16, Ids::Concrete);
}

void ShaftAndKiosk(const Writer& w, const SubwayStation& s, std::int64_t t)
{
    const std::int64_t u = s.StreetY;
    // The shaft is open from the platform level up to u + 12, right below the kiosk roof at u +
    // 13.
    const RailRect shaft = StationRect(s, 16, 53, 29, 40);
    w.Fill(shaft, t, t, Ids::Concrete);
    w.Fill(shaft, t + 1, t + 1, Ids::PlatformDeck);
    w.Fill(shaft, t + 2, u + 12, 0);

    // Runs through the hall's back wall (b = 25) to the shaft's side wall (b = 28), with its floor
    // level with the platform deck.
    const RailRect passage = StationRect(s, 16, 23, 25, 28);
    w.Fill(passage, t, t, Ids::Concrete);
    w.Fill(passage, t + 1, t + 1, Ids::PlatformDeck);
    w.Fill(passage, t + 2, t + 13, 0);
    w.Fill(passage, t + 14, t + 14, Ids::Concrete);

    // Height from the platform floor to the street: t = 10 and u = 44 give 33. No stair is stamped
    // for a rise below 2.
    const std::int64_t rise = u - (t + 1);
    // The stair writes only inside the shaft's columns, from the base up to two over the street.
    if (rise >= 2 && shaft.Meets(w.Columns()) && t + 2 < w.Oy() + ChunkSize && u + 2 >= w.Oy()) {
        const Structures::SwitchbackStairs::Sink sink = [&](std::int32_t a, std::int32_t b, std::int32_t y,
                                                            std::uint16_t material) {
            // Stair coordinates start at the shaft's far end and run back towards the passage: a =
            // 0 is station column 53 and a = 37 is column 16. Put does not clip, so Holds must
            // filter each voxel.
            const auto [x, z] = s.Column(53 - std::int64_t{a}, 29 + std::int64_t{b});
            if (w.Holds(x, y, z))
                w.Put(x, y, z, material);
        };
        Structures::SwitchbackStairs::Stamp(sink, static_cast<std::int32_t>(rise), static_cast<std::int32_t>(t + 1),
                                            Ids::StairStone, Ids::PlatformDeck, Ids::Concrete);
    }

    w.Fill(StationRect(s, 15, 15, 25, 28), t, t + 14, Ids::Concrete);
    w.Fill(StationRect(s, 24, 24, 25, 28), t, t + 14, Ids::Concrete);
    w.Fill(StationRect(s, 15, 15, 29, 40), t, u + 13, Ids::Concrete);
    w.Fill(StationRect(s, 54, 54, 29, 40), t, u + 13, Ids::Concrete);
    // The side wall towards the hall stays open over the passage up to its roof.
    w.Fill(StationRect(s, 15, 15, 28, 28), t, u + 13, Ids::Concrete);
    // Starts one above the passage ceiling at t + 14, so the opening below is not walled up again.
    w.Fill(StationRect(s, 16, 23, 28, 28), t + 15, u + 13, Ids::Concrete);
    w.Fill(StationRect(s, 24, 54, 28, 28), t, u + 13, Ids::Concrete);
    w.Fill(StationRect(s, 15, 54, 41, 41), t, u + 13, Ids::Concrete);

    const RailRect roof = StationRect(s, 15, 54, 28, 41);
    // The canopy replaces the top layer of the walls, and the three layers above it are cleared.
    w.Fill(roof, u + 13, u + 13, Ids::StationCanopy);
    w.Fill(roof, u + 14, u + 16, 0);

    const RailRect door = StationRect(s, 48, 52, 41, 41);
    // Cut after the front wall is filled; the wall's two layers above the opening, u + 11 and u +
    // 12, remain under the roof.
    w.Fill(door, u, u, Ids::PlatformDeck);
    w.Fill(door, u + 1, u + 10, 0);
    // Centred over the door, in the space cleared above the roof, so it has to follow that
    // clearing.
    w.Fill(StationRect(s, 49, 51, 41, 41), u + 14, u + 15, Ids::TransitSign);

    const RailRect forecourt = StationRect(s, 44, 54, 42, 47);
    // Paves the ground outside the door at street level and clears 12 voxels above it, so terrain
    // does not block the way out.
    w.Fill(forecourt, u, u, Ids::PlatformDeck);
    w.Fill(forecourt, u + 1, u + 12, 0);
}

} // namespace SubwayStamp

SubwayPopulator::SubwayPopulator(std::shared_ptr<const SubwayNetworkGen> network) : m_network(std::move(network))
{
    // Tests the member, because the parameter has already been moved from.
    if (!m_network)
        throw Core::ArgumentNullError("network");
}

void SubwayPopulator::Populate(Core::Voxels::Chunk32& chunk) const
{
    const auto origin = chunk.Coord().Origin();
    constexpr std::int64_t last = Core::Voxels::Chunk32::Size - 1;
    // The query covers columns only; StampGeom does the height test.
    for (const SubwayGeomPtr& geom : m_network->GeomsIntersecting(origin.X, origin.Z, origin.X + last, origin.Z + last))
        StampGeom(chunk, *geom);
}

void SubwayPopulator::StampGeom(Core::Voxels::Chunk32& chunk, const SubwayGeom& geom)
{
    using namespace SubwayStamp;
    const Writer w(chunk);
    const std::int64_t t = geom.TunnelY;
    // Skips a chunk wholly above the loop's highest point or wholly below its floor slab.
    if (geom.MaxSurfaceY() < w.Oy() || t >= w.Oy() + ChunkSize)
        return;
    const auto legs = geom.Legs();
    const auto arcs = geom.CornerArcs();
    for (const SubwayGeom::Leg& leg : legs)
        LegShell(w, leg, t);
    for (const RouteArc& arc : arcs)
        Corner(w, arc, t, CornerStep::Shell);
    // Interiors wait until every shell is down, since a shell drawn later could close off the end
    // of a piece already cleared.
    for (const SubwayGeom::Leg& leg : legs)
        LegInterior(w, leg, t);
    for (const RouteArc& arc : arcs)
        Corner(w, arc, t, CornerStep::Interior);
    // Rails and lights lie inside the volume the interior pass empties, so they come after it.
    for (const SubwayGeom::Leg& leg : legs)
        LegTrack(w, leg, t);
    for (const RouteArc& arc : arcs)
        Corner(w, arc, t, CornerStep::Track);
    for (const SubwayStation& station : *geom.Stations)
        if (StationTouches(w, station))
            Hall(w, station, t);
    // Each shaft must follow its hall, whose back wall would otherwise close the passage.
    for (const SubwayStation& station : *geom.Stations)
        if (StationTouches(w, station))
            ShaftAndKiosk(w, station, t);
}

} // namespace Kestrelmoor::WorldGen::Transit
