/*
 * Answers what ground, water, river and settlement a voxel column has. A question goes through the
 * slot table in SampleColumn; on a miss ComputeColumn takes the levelled base from BaseOfColumn,
 * lowers streets, carves the river and last floods what lies below zero. The base blends natural
 * relief toward CityTargetAt by FlattenWeightAt, and the target in turn rests on terraces, zone
 * edges and organic verdicts. Coordinates are shifted down from columns to zone cells (8 bits),
 * region cells (10) and town tiles (12), which floors negative ones too.
 */
#include "worldgen/outdoor/OutdoorWorld.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/Determinism/SeedDerivation.hpp"
#include "worldgen/seams/BusLoops.hpp"
#include "worldgen/tiers/CityNameGenerator.hpp"
#include "worldgen/tiers/ParkingBays.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

using Tiers::ZoneKind;

namespace {

constexpr std::int32_t StreetBandMin = Tiers::RoadGeometry::PavementMin;
constexpr std::int32_t StreetBandMax = Tiers::RoadGeometry::PavementMax;

// Both ends belong to the band. The test reads one cell-local coordinate, so a street along z is
// found by lx and a street along x by lz.
constexpr bool InStreetBand(std::int32_t v)
{
    return v >= StreetBandMin && v <= StreetBandMax;
}

// Region kinds whose river is a fixed canal between quays.
constexpr bool IsMetroRegion(RegionKind kind)
{
    return kind == RegionKind::City || kind == RegionKind::CityCore;
}

// Keeps the low 16 bits only, so a height or distance outside -32768 to 32767 would come back as a
// different number.
constexpr std::int16_t Narrow16(std::int32_t v)
{
    return static_cast<std::int16_t>(v);
}

} // namespace

// The initialisers follow the header's declaration order, and each tier takes pointers made above
// it. The planner's callback holds this world's address, which stays valid because the world can't
// be copied or assigned.
OutdoorWorld::OutdoorWorld(std::uint64_t seed)
    : m_columns(std::make_unique<std::array<SingleEntryMemo<ColMemo>, ColumnSlots>>()),
      m_seed(seed),
      m_continent(std::make_shared<const ContinentTier>(seed)),
      m_terrain(std::make_shared<const TerrainTier>(seed, m_continent)),
      m_cities(std::make_shared<const CityGrid>(seed, m_terrain)),
      m_rivers(std::make_shared<const RiverField>(seed, m_terrain)),
      m_regions(std::make_shared<const RegionTier>(seed, m_terrain, m_cities)),
      m_relief(std::make_shared<const ReliefField>(seed, m_terrain)),
      m_terraces(std::make_shared<const TerraceField>(m_relief, m_rivers, m_regions, m_cities)),
      m_zones(std::make_shared<const ZoneTier>(seed, m_regions, m_cities, m_rivers)),
      // The planner asks the rail network, made on first use, which legs cross a cell.
      m_streetPlanner(std::make_shared<const OrganicStreetPlanner>(
          m_regions, m_zones, m_cities, m_rivers,
          [this](std::int64_t zx, std::int64_t zz) { return RailGeometry().LegsCrossingZone(zx, zz); }))
{}

// Defined here because the header only forward-declares RailNetworkGen, and destroying the
// unique_ptr to it needs the complete type.
OutdoorWorld::~OutdoorWorld() = default;

const Transit::RailNetworkGen& OutdoorWorld::RailGeometry() const
{
    // Threads that arrive during the first call wait until the network is built, so the
    // dereference below finds it set. Asking for the network again from inside its own
    // construction would wait on itself.
    std::call_once(m_railOnce, [this] {
        // The network keeps a non-owning handle on this world: the world owns the network, so an
        // owning one would keep both alive for ever.
        m_rail = std::make_unique<const Transit::RailNetworkGen>(
            std::shared_ptr<const OutdoorWorld>(std::shared_ptr<const OutdoorWorld>(), this));
    });
    return *m_rail;
}

std::size_t OutdoorWorld::ColumnSlot(std::int64_t x, std::int64_t z)
{
    // The column's place in its 512 x 512 tile: columns are asked in neighbourhoods, and any
    // 512 x 512 window of columns (16 x 16 chunk columns) takes every slot once, where a hash
    // would leave a good part of such a window's columns sharing a slot.
    return static_cast<std::size_t>((static_cast<std::uint64_t>(x) & 511) | (static_cast<std::uint64_t>(z) & 511) << 9);
}

// Packs the sample into three words beside its full key. Unpack reads the same bit positions, so a
// field moved or widened here must change there too.
OutdoorWorld::ColMemo OutdoorWorld::Pack(std::int64_t x, std::int64_t z, const ColumnSample& s)
{
    // Going through the unsigned type of the same width stops a negative value's sign bits from
    // spreading over the fields above it: -1 becomes 0xFFFF, not 64 set bits.
    const auto u16 = [](std::int16_t v) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v)); };
    ColMemo m{};
    m.X = x;
    m.Z = z;
    m.A = static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.Ground)) |
          static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.WaterY)) << 32;
    // Part takes bits 0-7, NearRiver bit 8, and the distance, along and half-width values the
    // 16-bit fields at 16, 32 and 48.
    m.B = static_cast<std::uint64_t>(s.Part) | static_cast<std::uint64_t>(s.NearRiver) << 8 | u16(s.Dist) << 16 |
          u16(s.Along) << 32 | u16(s.HalfWidth) << 48;
    // River water level takes bits 0-15, Metro bit 16, City bits 24-31 and the city ground bits
    // 32-47.
    m.C = u16(s.RiverWaterY) | static_cast<std::uint64_t>(s.Metro) << 16 | static_cast<std::uint64_t>(s.City) << 24 |
          u16(s.CityGround) << 32;
    return m;
}

ColumnSample OutdoorWorld::Unpack(const ColMemo& m)
{
    // The cut to 16 unsigned bits drops the fields above, and the signed cast restores the sign,
    // so 0xFFFF reads back as -1.
    const auto i16 = [](std::uint64_t word, int shift) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(word >> shift));
    };
    ColumnSample s;
    s.Ground = static_cast<std::int32_t>(static_cast<std::uint32_t>(m.A));
    s.WaterY = static_cast<std::int32_t>(static_cast<std::uint32_t>(m.A >> 32));
    s.Part = static_cast<RiverPart>(m.B & 0xFF);
    s.NearRiver = ((m.B >> 8) & 1) != 0;
    s.Dist = i16(m.B, 16);
    s.Along = i16(m.B, 32);
    s.HalfWidth = i16(m.B, 48);
    s.RiverWaterY = i16(m.C, 0);
    s.Metro = ((m.C >> 16) & 1) != 0;
    s.City = static_cast<CityPart>((m.C >> 24) & 0xFF);
    s.CityGround = i16(m.C, 32);
    return s;
}

ColumnSample OutdoorWorld::SampleColumn(std::int64_t x, std::int64_t z) const
{
    // Columns 512 apart share a slot, such as (5, 7) and (517, 7). The lookup therefore compares
    // the full key, and a mismatch computes the column anew.
    const SingleEntryMemo<ColMemo>& slot = (*m_columns)[ColumnSlot(x, z)];
    return Unpack(slot.Get([&](const ColMemo& m) { return m.X == x && m.Z == z; },
                           [&] { return Pack(x, z, ComputeColumn(x, z)); }));
}

// Tells whether the column is carriageway, dropped kerb or parking bay, the surfaces ComputeColumn
// sets one voxel down. lx and lz are the column's place in the cell, 0 to 255.
bool OutdoorWorld::IsStreetColumn(std::int64_t zx, std::int64_t zz, std::int32_t lx, std::int32_t lz) const
{
    // The high byte holds the street edges (1 toward -z, 2 toward +x, 4 toward +z, 8 toward -x)
    // and the low byte the zone kind.
    const std::uint16_t surface = m_zones->GetZoneSurface(zx, zz);
    const auto edges = static_cast<std::uint8_t>(surface >> 8);
    const auto kind = static_cast<ZoneKind>(surface & 0xFF);
    if (edges == 0 || kind == ZoneKind::Water)
        return false;
    using Tiers::RoadGeometry;
    if (RoadGeometry::IsCarriageway(edges, lx, lz))
        return true;
    if (RoadGeometry::DroppedKerb(edges, lx, lz) && RoadGeometry::Surface(edges, lx, lz) != 0)
        return true;
    // The kind is tested first, so the bus ring is looked up only for cells that can have bays.
    return IsBayKind(kind) && Tiers::ParkingBays::PartAt(edges, static_cast<std::uint8_t>(BusRingAt(zx, zz) & 0xFF),
                                                         lx, lz) != Tiers::BayPart::None;
}

OutdoorWorld::ColumnBase OutdoorWorld::BaseOfColumn(std::int64_t x, std::int64_t z) const
{
    ColumnBase b;
    const bool found = m_rivers->TrySample(x, z, RiverReach, b.River);
    // Relief is asked with the river's distance; with no river within reach a fixed far distance
    // stands in, as b.River then holds no found sample.
    std::int32_t n = m_relief->Natural(x, z, found ? b.River.Distance : ReliefField::FarFromRiver);
    const std::int32_t w = FlattenWeightAt(x, z);
    // At weight 0 the target isn't asked for and City stays None, which marks the column as
    // outside a settlement.
    if (w > 0) {
        const std::int32_t t = CityTargetAt(x, z, true, b.City);
        // Weight 1024 gives the target itself and less gives a blend rounded down: n = 20, t = 12
        // and w = 512 add -8 * 512 >> 10 = -4, giving 16. The product is taken in 64 bits so that
        // it can't overflow.
        n = static_cast<std::int32_t>(n + ((static_cast<std::int64_t>(t) - n) * w >> 10));
    }
    b.Levelled = n;
    b.NearRiver = found && b.River.Distance <= NearRiverDistance;
    const auto lx = static_cast<std::int32_t>(x & 255), lz = static_cast<std::int32_t>(z & 255);
    // A cheap test without the cell's street edges: true means only that IsStreetColumn is worth
    // asking. Stair columns are left out so that their steps keep the heights CrossProfile gave
    // them.
    b.MayBeStreet = (InStreetBand(lx) || InStreetBand(lz)) && !b.NearRiver && b.City != CityPart::StairTread &&
                    b.City != CityPart::StairLanding;
    return b;
}

OutdoorWorld::GroundRange OutdoorWorld::GroundBounds(std::int64_t x, std::int64_t z) const
{
    const ColumnBase b = BaseOfColumn(x, z);
    // Away from rivers and above the sea line the ground is the levelled ground, or one voxel
    // lower on a street surface.
    if (!b.NearRiver && b.Levelled >= 1)
        return {b.MayBeStreet ? b.Levelled - 1 : b.Levelled, b.Levelled};
    const std::int32_t g = SampleColumn(x, z).Ground;
    return {g, g};
}

// The order matters: the river works on ground already cut for streets, and the sea rule comes
// last because carving can take the ground below zero.
ColumnSample OutdoorWorld::ComputeColumn(std::int64_t x, std::int64_t z) const
{
    ColumnSample s;
    const ColumnBase b = BaseOfColumn(x, z);
    const RiverSample& river = b.River;
    const std::int32_t n = b.Levelled;
    const CityPart cityPart = b.City;
    std::int32_t g = n;
    // Records the levelled height before street and river change it; BridgeDeckY measures metro
    // decks from it.
    s.CityGround = Narrow16(n);

    const auto lx = static_cast<std::int32_t>(x & 255), lz = static_cast<std::int32_t>(z & 255);
    // The shift floors, matching the masks above: x = -1 lies in cell -1 at local 255.
    const std::int64_t zx = x >> 8, zz = z >> 8;
    const bool nearRiver = b.NearRiver;
    // Cells with organic streets get no cut here. The planner is asked last, only once a street
    // surface is certain.
    if (b.MayBeStreet && IsStreetColumn(zx, zz, lx, lz) && !IsOrganicCell(zx, zz))
        g = n - 1;

    if (nearRiver) {
        const std::int32_t d = river.Distance, wY = river.WaterLevel;
        const bool metro = IsMetroRegion(m_regions->GetCell(x >> 10, z >> 10).Kind);
        const std::int32_t hw = metro ? MetroHalfWidth : river.HalfWidth;
        // Lifts low metro ground beside the channel to at least 3 above the water, so the quays
        // stand clear of it.
        if (metro && d > hw)
            g = std::max(g, wY + 3);
        if (d <= hw) {
            s.Part = RiverPart::Channel;
            // The bed lies at least 4 below the surface; ground that is already deeper stays as it
            // is.
            g = std::min(g, wY - 4);
            s.WaterY = wY;
        }
        else if (!metro) {
            // A bank rises at most one voxel per voxel away from the channel. With half-width 10,
            // distance 15 and water at 3 the limit is 8, so ground at 12 is cut to 8 and counts as
            // Bank, while ground at 7 is left alone.
            if (d - hw + wY < g) {
                g = d - hw + wY;
                s.Part = RiverPart::Bank;
            }
        }
        else {
            // The mask repeats the water stairs every 128 voxels along the river.
            const std::int32_t rise = g - wY, along = river.Along & 127;
            if (rise >= 3 && rise <= 24 && d <= hw + 4 && along <= rise + 1) {
                // The stair falls one voxel per step along the river and stops at the water. With
                // a rise of 6, steps 0 to 7 belong to it: step 0 keeps the ground, and steps 6 and
                // 7 lie at water level.
                g = std::max(g - along, wY);
                s.Part = RiverPart::WaterStair;
            }
            else if (d <= hw + 2)
                s.Part = RiverPart::QuayWall;
            else if (d <= hw + 8)
                s.Part = RiverPart::Promenade;
        }
        // Filled for every column within NearRiverDistance, not just the channel, since bridges
        // need these values beyond the water's edge.
        s.NearRiver = true;
        s.Dist = Narrow16(d);
        s.Along = Narrow16(river.Along);
        s.HalfWidth = Narrow16(hw);
        s.RiverWaterY = Narrow16(wY);
        s.Metro = metro;
    }

    // Ground below zero becomes sea with its surface at 0 and its bed at -10 or deeper. A river
    // surface at 0 or higher is kept, so a channel with water at 0 and its bed at -4 isn't
    // deepened.
    if (g < 0 && (s.WaterY == ColumnSample::NoWater || s.WaterY < 0)) {
        s.WaterY = 0;
        g = std::min(g, -10);
    }
    s.Ground = g;
    s.City = cityPart;
    return s;
}

std::int32_t OutdoorWorld::WaterLevelAt(std::int64_t x, std::int64_t z) const
{
    const ColumnSample s = SampleColumn(x, z);
    return s.HasWater() ? s.WaterY : ColumnSample::NoWater;
}

bool OutdoorWorld::IsOpenWaterColumn(std::int64_t x, std::int64_t z) const
{
    const ColumnSample s = SampleColumn(x, z);
    // Water within NearRiverDistance of a river doesn't count as open, even where the sea rule put
    // it there.
    return s.HasWater() && !s.NearRiver;
}

bool OutdoorWorld::IsManMadeGrade(std::int64_t x, std::int64_t z) const
{
    return IsManMadeGradeOver(x, z, [this](std::int64_t gx, std::int64_t gz) { return GroundHeight(gx, gz); });
}

bool OutdoorWorld::ManMadeFabricAllowed(const ColumnSample& sample, std::int64_t x, std::int64_t z) const
{
    // The shared test checks walls, stairs and rivers first, so the column and its four neighbours
    // are sampled only when none of these settles the answer.
    return ManMadeFabricAllowedOver(sample, x, z,
                                    [this](std::int64_t gx, std::int64_t gz) { return GroundHeight(gx, gz); });
}

bool OutdoorWorld::IsLongitudinalRiverRun(std::int64_t x, std::int64_t z, bool alongX) const
{
    constexpr std::int32_t MaxSteps = 160;
    // The starting column is counted without being tested, and both directions add to the same
    // count: 100 channel columns one way and 60 the other make 161, which is over the limit.
    std::int32_t count = 1;
    for (const std::int64_t dir : {-1, 1})
        for (std::int64_t i = 1; i <= MaxSteps; ++i) {
            const ColumnSample s = alongX ? SampleColumn(x + dir * i, z) : SampleColumn(x, z + dir * i);
            if (s.Part != RiverPart::Channel)
                break;
            if (++count > MaxSteps)
                return true;
        }
    return false;
}

// Needs a sample with NearRiver set, as ComputeColumn leaves the river fields at their defaults
// elsewhere. A metro deck clears both banks and water: city ground 10 and water 0 give max(12, 11)
// = 12.
std::int32_t OutdoorWorld::BridgeDeckY(const ColumnSample& s)
{
    if (s.Metro)
        return std::max(s.CityGround + 2, s.RiverWaterY + 11);
    return s.RiverWaterY + 5;
}

std::int32_t OutdoorWorld::BridgeSurfaceY(const ColumnSample& s)
{
    const std::int32_t deck = BridgeDeckY(s);
    // e counts voxels beyond the channel edge. The deck is level up to the edge, one voxel lower
    // at e = 1 and 2, and two lower at 3 and 4.
    const std::int32_t e = s.Dist - s.HalfWidth;
    return e > 0 ? deck - (e + 1) / 2 : deck;
}

bool OutdoorWorld::IsBayKind(ZoneKind kind)
{
    return kind == ZoneKind::HighDensityResidential || kind == ZoneKind::Commercial || kind == ZoneKind::Civic ||
           kind == ZoneKind::TransportHub;
}

std::uint16_t OutdoorWorld::BusRingAt(std::int64_t zx, std::int64_t zz) const
{
    // Cells on no ring are remembered as well, so a zero isn't worked out again.
    return m_busRings.GetOrAdd(zx, zz, [&] { return ComputeBusRing(zx, zz); });
}

// Finds the square bus loop that passes through the zone cell and returns its edges with the
// alternating flags. Looking at a block's eight neighbours as well catches loops that reach over a
// block border.
std::uint16_t OutdoorWorld::ComputeBusRing(std::int64_t zx, std::int64_t zz) const
{
    if (m_regions->GetCell(zx >> 2, zz >> 2).Kind == RegionKind::Water)
        return 0;
    const std::int64_t bx = zx >> 5, bz = zz >> 5;
    for (std::int64_t oz = -1; oz <= 1; ++oz)
        for (std::int64_t ox = -1; ox <= 1; ++ox) {
            const CityInfo& city = m_cities->GetCity(bx + ox, bz + oz);
            if (!city.Exists)
                continue;
            const std::int64_t dx = zx - (city.CenterX >> 8), dz = zz - (city.CenterZ >> 8);
            // The larger of the two offsets is the same all round a square, so comparing it with r
            // picks out the cells of one square loop.
            const std::int64_t r0 = CityGrid::Chebyshev(dx, dz);
            const std::int32_t loops = Seams::BusLoops::LoopCount(city.Seed);
            for (std::int32_t i = 0; i < loops; ++i) {
                // Loops lie 2, 4, 6 and so on cells from the centre. The first match returns, so
                // where loops of two cities meet, the city scanned first wins.
                const std::int64_t r = 2 + 2 * i;
                if (r != r0)
                    continue;
                std::uint32_t edges = 0, flags = 0;
                const auto odd = [](std::int64_t v) { return (v & 1) != 0; };
                // Each side counts its cells in the same direction round the ring, and odd ones
                // get the flag. With r = 2, dx = 1 and dz = -2 the edge is 1 and r + dx = 3 is
                // odd, so the result is 0x0101. A corner matches two sides and gets both edge
                // bits.
                if (dz == -r) {
                    edges |= 1;
                    flags |= odd(r + dx) ? 1u : 0u;
                }
                if (dx == r) {
                    edges |= 2;
                    flags |= odd(r + dz) ? 2u : 0u;
                }
                if (dz == r) {
                    edges |= 4;
                    flags |= odd(r - dx) ? 4u : 0u;
                }
                if (dx == -r) {
                    edges |= 8;
                    flags |= odd(r - dz) ? 8u : 0u;
                }
                return static_cast<std::uint16_t>(edges | flags << 8);
            }
        }
    return 0;
}

std::int32_t OutdoorWorld::FlattenWeightAt(std::int64_t x, std::int64_t z) const
{
    // Moving by half a region cell puts the corners of the blending square on region-cell centres,
    // where each cell's own weight holds.
    const std::int64_t u = x - 512, v = z - 512;
    const std::int64_t rx = u >> 10, rz = v >> 10;
    const std::int64_t fx = u & 1023, fz = v & 1023;
    // Neighbouring columns mostly fall in the same square and reuse its four corner weights
    // instead of asking for four region cells.
    const WeightMemo m = m_weights.Get([&](const WeightMemo& w) { return w.Rx == rx && w.Rz == rz; },
                                       [&] {
                                           const auto weight = [&](std::int64_t ax, std::int64_t az) {
                                               return static_cast<std::int64_t>(
                                                   RegionTier::FlattenWeight(m_regions->GetCell(ax, az).Kind));
                                           };
                                           return WeightMemo{rx,
                                                             rz,
                                                             weight(rx, rz),
                                                             weight(rx + 1, rz),
                                                             weight(rx, rz + 1),
                                                             weight(rx + 1, rz + 1)};
                                       });
    // Blends the four corners by distance. The factors sum to 1024 * 1024, which the shift by 20
    // divides out.
    const std::int64_t e =
        (((1024 - fx) * m.W00 + fx * m.W10) * (1024 - fz) + ((1024 - fx) * m.W01 + fx * m.W11) * fz) >> 20;
    // Doubling keeps full strength halfway to a neighbour of weight 0. Between corners of 1024 and
    // 0, fx = 512 gives e = 512 and so 1024, while fx = 768 gives e = 256 and so 512.
    return static_cast<std::int32_t>(std::min<std::int64_t>(2 * e, 1024));
}

std::int32_t OutdoorWorld::TerraceRespectingOrganic(std::int64_t zx, std::int64_t zz) const
{
    const std::int16_t level = m_terraces->TerraceAt(zx, zz);
    if (level == NoTerrace || IsOrganicCell(zx, zz))
        return NoTerrace;
    return level;
}

// Climbs or falls from edgeLevel at the cell edge to level inside the cell. Once the level is
// reached, cityPart keeps the caller's value, so only the slope itself is marked as stair or ramp.
std::int32_t OutdoorWorld::CrossProfile(std::int32_t level, std::int32_t edgeLevel, std::int32_t c, bool footway,
                                        CityPart& cityPart)
{
    const std::int32_t diff = std::abs(level - edgeLevel);
    const std::int32_t sign = level >= edgeLevel ? 1 : -1;
    std::int32_t e = 0;
    if (footway) {
        // Four treads of two voxels, then a six-voxel landing, per 14 voxels.
        const std::int32_t q = c / 14;
        // Each 14 voxels gain 4 in height: c = 5 gives tread 2 and e = 2, c = 8 to 13 is the
        // landing at 4, and c = 16 is one tread up the next flight at 5.
        std::int32_t r = (c % 14) / 2;
        const bool tread = r < 4;
        if (!tread)
            r = 4;
        e = r + 4 * q;
        if (e < diff)
            cityPart = tread ? CityPart::StairTread : CityPart::StairLanding;
    }
    else {
        // The ramp reaches the full difference at c = 64; with a difference of 8, c = 16 has
        // climbed 2.
        e = diff * c / 64;
        if (e < diff)
            cityPart = CityPart::Ramp;
    }
    return edgeLevel + sign * std::min(e, diff);
}

bool OutdoorWorld::CrossingTarget(std::int32_t level, std::int64_t nx, std::int64_t nz, std::int64_t boundaryX,
                                  std::int64_t boundaryZ, std::int32_t distance, bool footway, CityPart& cityPart,
                                  std::int32_t& target) const
{
    const std::int32_t edge = TerraceRespectingOrganic(nx, nz);
    // Two terraces meet at their midpoint, which both cells work out alike, so the street joins at
    // the edge. Levels 6 and 7 give 13 >> 1 = 6: the lower cell needs no slope and only the upper
    // one steps down. Beside a cell without a terrace, the smooth ring height at the boundary is
    // used.
    const std::int32_t edgeLevel = edge == NoTerrace
                                       ? static_cast<std::int32_t>(m_terraces->RingTargetAt(boundaryX, boundaryZ))
                                       : (edge + level) >> 1;
    // On false neither cityPart nor target has been touched, so the caller can go on to the next
    // edge.
    if (edgeLevel == level)
        return false;
    cityPart = CityPart::Terrace;
    target = CrossProfile(level, edgeLevel, distance, footway, cityPart);
    return true;
}

std::int32_t OutdoorWorld::CityTargetAt(std::int64_t x, std::int64_t z, bool withWalls, CityPart& cityPart) const
{
    const std::int64_t zx = x >> 8, zz = z >> 8;
    const std::int32_t level = TerraceRespectingOrganic(zx, zz);
    if (level == NoTerrace) {
        cityPart = CityPart::Smooth;
        return static_cast<std::int32_t>(m_terraces->RingTargetAt(x, z));
    }
    const auto lx = static_cast<std::int32_t>(x & 255), lz = static_cast<std::int32_t>(z & 255);
    std::int32_t target = 0;
    // Crossings take up the outer 78 columns at each end, 0 to 77 and 178 to 255; mirrored by 255
    // - lz, both give a distance of 0 to 77.
    if ((lz < 78 || lz > 177) && InStreetBand(lx)) {
        const auto edges = static_cast<std::uint8_t>(m_zones->GetZoneSurface(zx, zz) >> 8);
        // Band columns outside the carriageway are footway and get stairs instead of a ramp.
        const bool footway = lx < Tiers::RoadGeometry::CarriagewayMin || lx > Tiers::RoadGeometry::CarriagewayMax;
        if ((edges & 1) != 0 && lz < 78 &&
            CrossingTarget(level, zx, zz - 1, x, zz * 256, lz, footway, cityPart, target))
            return target;
        if ((edges & 4) != 0 && lz > 177 &&
            CrossingTarget(level, zx, zz + 1, x, (zz + 1) * 256, 255 - lz, footway, cityPart, target))
            return target;
    }
    // Reached only when no crossing along z gave a target, so z takes precedence where both street
    // bands cover a column.
    if ((lx < 78 || lx > 177) && InStreetBand(lz)) {
        const auto edges = static_cast<std::uint8_t>(m_zones->GetZoneSurface(zx, zz) >> 8);
        const bool footway = lz < Tiers::RoadGeometry::CarriagewayMin || lz > Tiers::RoadGeometry::CarriagewayMax;
        if ((edges & 8) != 0 && lx < 78 &&
            CrossingTarget(level, zx - 1, zz, zx * 256, z, lx, footway, cityPart, target))
            return target;
        if ((edges & 2) != 0 && lx > 177 &&
            CrossingTarget(level, zx + 1, zz, (zx + 1) * 256, z, 255 - lx, footway, cityPart, target))
            return target;
    }
    cityPart = CityPart::Terrace;
    // Only the cell's rim can be a wall, and street crossings have already returned above. The
    // column just outside, diagonal at a corner, is asked with withWalls false, which stops the
    // recursion after one step.
    if (withWalls && (lx == 0 || lx == 255 || lz == 0 || lz == 255)) {
        const std::int64_t ox = lx == 0 ? x - 1 : lx == 255 ? x + 1 : x;
        const std::int64_t oz = lz == 0 ? z - 1 : lz == 255 ? z + 1 : z;
        CityPart outside = CityPart::None;
        // Level 12 beside 7 becomes a wall, beside 8 it doesn't. Only the part changes, not the
        // height.
        if (level - CityTargetAt(ox, oz, false, outside) >= 5)
            cityPart = CityPart::TerraceWall;
    }
    return level;
}

Tiers::ZoneCellInfo OutdoorWorld::GetZone(std::int64_t zx, std::int64_t zz) const
{
    return m_zones->GetZone(zx, zz);
}

std::vector<Tiers::TownLabel> OutdoorWorld::TownsNear(std::int64_t x, std::int64_t z, std::int64_t radius) const
{
    std::vector<Tiers::TownLabel> towns;
    if (radius < 0)
        return towns;
    // The square's edges, clamped to the 64-bit range.
    const auto clampAdd = [](std::int64_t v, __int128 d) {
        const __int128 r = static_cast<__int128>(v) + d;
        return static_cast<std::int64_t>(std::clamp<__int128>(r, INT64_MIN, INT64_MAX));
    };
    // Town tiles are 4096 columns wide, so the scan covers more than the square asked for; the
    // test on each town's centre below makes the edge exact.
    const std::int64_t tz0 = clampAdd(z, -radius) >> 12, tz1 = clampAdd(z, radius) >> 12;
    const std::int64_t tx0 = clampAdd(x, -radius) >> 12, tx1 = clampAdd(x, radius) >> 12;
    for (std::int64_t tz = tz0; tz <= tz1; ++tz)
        for (std::int64_t tx = tx0; tx <= tx1; ++tx) {
            const TownInfo& town = m_cities->GetTown(tx, tz);
            if (!town.Exists)
                continue;
            const std::int64_t cx = town.CellX * 1024 + 512, cz = town.CellZ * 1024 + 512;
            // Taken in 128 bits because the difference of two 64-bit coordinates can overflow.
            const __int128 ddx = static_cast<__int128>(cx) - x, ddz = static_cast<__int128>(cz) - z;
            if ((ddx < 0 ? -ddx : ddx) > radius || (ddz < 0 ? -ddz : ddz) > radius)
                continue;
            towns.push_back({cx, cz,
                             Tiers::CityNameGenerator::Generate(m_cities->TownSeed(town.CellX, town.CellZ)),
                             m_cities->IsBigTown(town.CellX, town.CellZ)});
        }
    return towns;
}

OutdoorWorld::RetailParkTown OutdoorWorld::RetailParkTownAt(std::int64_t zx, std::int64_t zz) const
{
    // Four zone cells make one region cell a side. With no such town the default result has Found
    // false, which tells it apart from a town at cell (0, 0).
    const TownInfo town = m_cities->TownOwningRing(zx >> 2, zz >> 2, 2, 3);
    if (!town.Exists)
        return {};
    // A town is named by the region cell of its centre, as its label and its branch line are: the
    // park scan works round that cell in zone cells (4 to a region cell) and seeds from it.
    return {town.CellX, town.CellZ, m_cities->TownSeed(town.CellX, town.CellZ), true};
}

// The one organic test used for street cuts and terraces alike, so a cell the planner lays out
// loses both together.
bool OutdoorWorld::IsOrganicCell(std::int64_t zx, std::int64_t zz) const
{
    return m_streetPlanner->Verdict(zx, zz).Organic;
}

std::shared_ptr<const Seams::OrganicOverlay> OutdoorWorld::GetOverlay(std::int64_t x0, std::int64_t z0,
                                                                      std::int32_t size) const
{
    return m_streetPlanner->GetOverlay(x0, z0, size);
}

} // namespace Kestrelmoor::WorldGen::Outdoor
