/*
 * Turns outdoor column samples into the voxels of one chunk. Populate samples its columns, leaves
 * early for open sky or deep stone, then writes each column's ground, water, bridge, quay, stair
 * and pond voxels, and last runs PlantTrees and StampParkFeatures. These two also visit columns
 * beyond the chunk and clip what they build, so an object crossing a border is raised by each
 * chunk it touches from the same world-coordinate decisions. Context carries the chunk, samples,
 * streets and zones between the steps. The order matters, because most stamps fill only air and
 * yield to what was written before.
 */
#include "worldgen/outdoor/TerrainPopulator.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/tiers/ParkingBays.hpp"
#include "worldgen/tiers/PlazaJunctions.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

using Core::Determinism::SeedDerivation;
using Core::Voxels::Chunk32;
using Tiers::RoadGeometry;
using Tiers::ZoneCellInfo;
using Tiers::ZoneKind;
namespace Ids = Core::Voxels::MaterialIds;

namespace {

constexpr std::int32_t Size = Chunk32::Size;

// Tests one coordinate within a zone cell against the street corridor, both ends included; both
// coordinates in the band mean a junction.
constexpr bool InBand(std::int32_t v)
{
    return v >= RoadGeometry::PavementMin && v <= RoadGeometry::PavementMax;
}

// Writes straight into the chunk when the absolute height lies inside it.
void SetDirect(Chunk32& chunk, std::int32_t lx, std::int32_t y, std::int32_t lz, std::int32_t y0,
               std::uint16_t material)
{
    // Unlike SetIfAir, this takes an absolute height and overwrites what is there, even with air,
    // so it can carve ground or set piers in water. Writing 0 leaves IsEmpty as it was.
    const std::int32_t ly = y - y0;
    if (ly < 0 || ly >= Size || lx < 0 || lx >= Size || lz < 0 || lz >= Size)
        return;
    chunk.Voxels[static_cast<std::size_t>(Chunk32::Index(lx, ly, lz))] = material;
    if (material != 0)
        chunk.IsEmpty = false;
}

// A vertical run [from, to] of absolute heights through SetIfAir.
void Column(Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0, std::int32_t from, std::int32_t to,
            std::uint16_t material)
{
    // Clamping first means a tall run costs only the part inside the chunk: with y0 = 32 a run
    // from 60 to 70 writes 60 to 63, and one that misses the chunk writes nothing.
    const std::int32_t lo = std::max(from, y0), hi = std::min(to, y0 + Size - 1);
    for (std::int32_t y = lo; y <= hi; ++y)
        TerrainPopulator::SetIfAir(chunk, lx, y - y0, lz, material);
}

// The usual checks before anything is planted or stood on the ground.
bool PlantableGround(const ColumnSample& s)
{
    // Heights 2 to 189 qualify: below that WildSurfaceIn lays sand, and from 190 rock or snow.
    return s.Ground > 1 && s.Ground < 190 && s.Part == RiverPart::None && !s.HasWater() && !IsWallOrStair(s.City);
}

bool FeatureGround(const ColumnSample& s)
{
    // Like PlantableGround, but with no upper height limit.
    return s.Ground >= 2 && s.Part == RiverPart::None && !s.HasWater() && !IsWallOrStair(s.City);
}

std::uint64_t TreeHash(std::uint64_t seed, std::int64_t x, std::int64_t z)
{
    // The hash depends only on the seed and world coordinates, so each chunk that a tree reaches
    // comes to the same decision and shape. Changing the mixing order would replant the world.
    return SeedDerivation::Mix(
        SeedDerivation::Mix(SeedDerivation::Mix(seed, TerrainPopulator::TreeSalt), static_cast<std::uint64_t>(x)),
        static_cast<std::uint64_t>(z));
}

} // namespace

// What one Populate call works with: the chunk, its origin, the street overlay around it, its
// column samples and the zone cells of the 2 x 2 block that covers every column its dressing
// reaches (at most 16 columns beyond the chunk, so at most two cells on each axis).
struct TerrainPopulator::Context {
    Chunk32& Chunk;
    std::int64_t X0;
    std::int32_t Y0;
    std::int64_t Z0;
    // Stays null until Populate knows that the chunk is neither sky nor deep stone, so the methods
    // that read it must run after that point.
    std::shared_ptr<const Seams::OrganicOverlay> Overlay;
    std::array<ColumnSample, Size * Size> Samples{};
    std::int64_t BaseZx = 0;
    std::int64_t BaseZz = 0;
    std::array<ZoneCellInfo, 4> Zones{};

    const ZoneCellInfo& ZoneOf(std::int64_t x, std::int64_t z) const
    {
        // The shift rounds down for negative coordinates too: with X0 = 0 the base is -1, so
        // column -5 falls in slot 0 and column 3 in slot 1. There is no range check, so callers
        // must stay inside the block.
        const std::int64_t i = (x >> 8) - BaseZx, j = (z >> 8) - BaseZz;
        return Zones[static_cast<std::size_t>(j * 2 + i)];
    }
};

TerrainPopulator::TerrainPopulator(std::shared_ptr<const OutdoorWorld> world, std::shared_ptr<const ParkPlanner> parks)
    : m_world(std::move(world)),
      m_parks(std::move(parks))
{
    if (!m_world)
        throw Core::ArgumentNullError("world");
    if (!m_parks)
        throw Core::ArgumentNullError("parks");
}

// Without a query, or after passing null, FootprintAllows accepts the spot. The plain assignment
// is not synchronised with Populate, so set the query before other threads populate chunks.
void TerrainPopulator::SetFootprintQuery(std::shared_ptr<const Seams::IFootprintQuery> query)
{
    m_footprints = std::move(query);
}

bool TerrainPopulator::IsCityKind(ZoneKind kind)
{
    // Sharing the bay test keeps street furniture, bus lanes and parking bays on the same zone
    // kinds.
    return OutdoorWorld::IsBayKind(kind);
}

// Takes chunk-local coordinates, y included, and drops those outside, which lets the stamps run
// over the border without clipping each voxel themselves. The first material written to a voxel
// stays.
void TerrainPopulator::SetIfAir(Chunk32& chunk, std::int32_t lx, std::int32_t y, std::int32_t lz,
                                std::uint16_t material)
{
    if (lx < 0 || lx >= Size || y < 0 || y >= Size || lz < 0 || lz >= Size)
        return;
    auto& voxel = chunk.Voxels[static_cast<std::size_t>(Chunk32::Index(lx, y, lz))];
    if (voxel != 0)
        return;
    voxel = material;
    if (material != 0)
        chunk.IsEmpty = false;
}

// Reuses the chunk's own samples and asks the world only for columns beyond it, so Samples must be
// filled before the first call.
ColumnSample TerrainPopulator::SampleAt(const Context& c, std::int64_t x, std::int64_t z) const
{
    const std::int64_t lx = x - c.X0, lz = z - c.Z0;
    if (lx >= 0 && lx < Size && lz >= 0 && lz < Size)
        return c.Samples[static_cast<std::size_t>(lz * Size + lx)];
    return m_world->SampleColumn(x, z);
}

// A null context means there is no chunk at hand, as in SurfaceMaterial and WildSurface; the
// height then comes from the world.
std::int32_t TerrainPopulator::GroundAt(const Context* c, std::int64_t x, std::int64_t z) const
{
    return c != nullptr ? SampleAt(*c, x, z).Ground : m_world->GroundHeight(x, z);
}

// Gives OutdoorWorld's rule a height lookup through GroundAt, so the neighbours it tests come from
// the cached samples where the chunk has them.
bool TerrainPopulator::FabricAllowed(const Context* c, const ColumnSample& s, std::int64_t x, std::int64_t z) const
{
    return OutdoorWorld::ManMadeFabricAllowedOver(
        s, x, z, [this, c](std::int64_t gx, std::int64_t gz) { return GroundAt(c, gx, gz); });
}

bool TerrainPopulator::ManMadeGrade(const Context* c, std::int64_t x, std::int64_t z) const
{
    return OutdoorWorld::IsManMadeGradeOver(
        x, z, [this, c](std::int64_t gx, std::int64_t gz) { return GroundAt(c, gx, gz); });
}

void TerrainPopulator::Populate(Chunk32& chunk) const
{
    // X and Z are widened before multiplying so that far chunks do not overflow; Y stays in 32
    // bits.
    Context c{chunk, std::int64_t{chunk.X} * Size, chunk.Y * Size, std::int64_t{chunk.Z} * Size, nullptr};

    std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
    std::int32_t highest = std::numeric_limits<std::int32_t>::min();
    for (std::int32_t lz = 0; lz < Size; ++lz)
        for (std::int32_t lx = 0; lx < Size; ++lx) {
            const ColumnSample s = m_world->SampleColumn(c.X0 + lx, c.Z0 + lz);
            c.Samples[static_cast<std::size_t>(lz * Size + lx)] = s;
            // The highest of ground, water and bridge deck, with two voxels above the deck for its
            // railing. Leaving one out would let the sky test below drop a chunk that holds it.
            std::int32_t top = s.Ground;
            if (s.WaterY != ColumnSample::NoWater && s.WaterY > top)
                top = s.WaterY;
            if (s.NearRiver)
                top = std::max(top, OutdoorWorld::BridgeDeckY(s) + 2);
            lowest = std::min(lowest, s.Ground);
            highest = std::max(highest, top);
        }

    // SkyMargin has to cover the tallest stamp, a tree of 44 voxels, or crowns would be cut off at
    // a chunk border. Chunks at or below height 0 skip this test.
    if (c.Y0 > 0 && static_cast<std::int64_t>(c.Y0) > static_cast<std::int64_t>(highest) + SkyMargin)
        return;
    // The whole chunk lies at least four voxels under the lowest ground, where the column loop
    // would write body material. With lowest = 40 the chunk from 0 to 31 is filled, since 31 < 37.
    if (static_cast<std::int64_t>(c.Y0) + 31 < static_cast<std::int64_t>(lowest) - 3) {
        chunk.Voxels.fill(Ids::Stone);
        chunk.Reindex();
        return;
    }
    // Only a chunk that holds the surface asks for the organic streets around it.
    c.Overlay = m_world->GetOverlay(c.X0 - 9, c.Z0 - 9, 50);

    // From 16 columns before the chunk to 16 after it is a span of 64, less than one 256-voxel
    // cell, so it crosses at most one cell border on each axis.
    c.BaseZx = (c.X0 - 16) >> 8;
    c.BaseZz = (c.Z0 - 16) >> 8;
    for (std::int64_t j = 0; j < 2; ++j)
        for (std::int64_t i = 0; i < 2; ++i)
            c.Zones[static_cast<std::size_t>(j * 2 + i)] = m_world->GetZone(c.BaseZx + i, c.BaseZz + j);

    // A chunk lies inside one zone cell.
    const std::int64_t zx = c.X0 >> 8, zz = c.Z0 >> 8;
    const ZoneCellInfo& zone = c.ZoneOf(c.X0, c.Z0);
    // Only a park has a plan; for other zones the null pointer switches the pond step off.
    const ParkPlan* plan = zone.Kind == ZoneKind::Park ? &m_parks->PlanFor(zx, zz) : nullptr;

    for (std::int32_t lz = 0; lz < Size; ++lz)
        for (std::int32_t lx = 0; lx < Size; ++lx) {
            const ColumnSample& s = c.Samples[static_cast<std::size_t>(lz * Size + lx)];
            const std::int64_t x = c.X0 + lx, z = c.Z0 + lz;
            // The mask gives a position from 0 to 255 even for negative coordinates: x = -1 gives
            // 255.
            const auto cx = static_cast<std::int32_t>(x & 255), cz = static_cast<std::int32_t>(z & 255);
            const bool organic = c.Overlay->IsOrganicAt(x, z);

            std::uint16_t road = 0;
            if (zone.Kind != ZoneKind::Water) {
                if (organic) {
                    // An organic street is dropped over water, channel, quay wall and water stair,
                    // which leaves road at 0. A grid road keeps its material there, because
                    // StampBridgeColumn lays it on the deck.
                    const bool wet = s.HasWater() || s.Part == RiverPart::Channel || s.Part == RiverPart::QuayWall ||
                                     s.Part == RiverPart::WaterStair;
                    road = wet ? 0 : c.Overlay->SurfaceMaterialAt(x, z);
                } else
                    road = RoadGeometry::Surface(zone.RoadEdges, cx, cz);
            }
            const std::uint16_t surface = SurfaceMaterialIn(&c, zone, x, z, road, s, organic);
            std::uint16_t body = Ids::Stone;
            // Chooses what lies under the surface layer. The shore test comes last, behind the
            // cheap height range, because it looks at up to four neighbouring columns.
            if (s.Part == RiverPart::QuayWall || s.Part == RiverPart::WaterStair)
                body = Ids::QuayStone;
            else if (s.City == CityPart::TerraceWall)
                body = Ids::RetainingWall;
            else if (!s.HasWater() && !s.NearRiver && s.Ground >= 0 && s.Ground <= 4 && IsBuiltShoreEdge(x, z))
                body = Ids::QuayStone;

            const std::int32_t top = s.HasWater() ? s.WaterY : s.Ground;
            const std::int32_t last = std::min(top, c.Y0 + Size - 1);
            for (std::int32_t y = c.Y0; y <= last; ++y) {
                // Four voxels of surface lie on the body, with water above: for ground 20 the body
                // ends at 16, the surface fills 17 to 20, and water runs from 21 to WaterY.
                const std::uint16_t m = y <= s.Ground - 4 ? body : y <= s.Ground ? surface : Ids::Water;
                chunk.Voxels[static_cast<std::size_t>(Chunk32::Index(lx, y - c.Y0, lz))] = m;
                if (m != 0)
                    chunk.IsEmpty = false;
            }

            if (s.NearRiver) {
                bool longRun = false;
                // Asked only where exactly one coordinate is in the street band, which leaves out
                // junctions. Where the answer is true, no bridge is built over the channel.
                if (s.Part == RiverPart::Channel && InBand(cx) != InBand(cz))
                    longRun = m_world->IsLongitudinalRiverRun(x, z, InBand(cz));
                // Quay railings and lamps go only where there is no road, so the railing stays
                // open where a street meets the river.
                if (road == 0)
                    StampQuayDressing(c, lx, lz, s);
                else if (!organic && !longRun)
                    StampBridgeColumn(c, lx, lz, s, zone.RoadEdges, cx, cz, road);
            } else if (s.City != CityPart::None)
                StampCityDressing(c, lx, lz, s, cx, cz);

            // Runs after the ground is written, because the pond replaces and carves it.
            if (plan && !s.NearRiver && s.Ground > 1)
                StampPondColumn(c, lx, lz, *plan, cx, cz, s.Ground);
        }

    // Both passes fill mostly air, so they need the finished ground. Trees go first and keep the
    // voxels they share with a park feature.
    PlantTrees(c);
    StampParkFeatures(c);
}

bool TerrainPopulator::IsBuiltShoreEdge(std::int64_t x, std::int64_t z) const
{
    // Looks at the four side neighbours, not the diagonals. The region kind is read only next to
    // open water; x >> 10 turns a column into its 1024-voxel region cell.
    const bool shore = m_world->IsOpenWaterColumn(x - 1, z) || m_world->IsOpenWaterColumn(x + 1, z) ||
                       m_world->IsOpenWaterColumn(x, z - 1) || m_world->IsOpenWaterColumn(x, z + 1);
    return shore && IsSettled(m_world->Regions().GetCell(x >> 10, z >> 10).Kind);
}

// Tries the special surfaces before the plain road and returns 0 when there is none, which lets
// SurfaceMaterialIn go on to natural ground.
std::uint16_t TerrainPopulator::ManMadeSurface(const ZoneCellInfo& zone, std::int64_t x, std::int64_t z,
                                               std::uint16_t road, const ColumnSample& s, bool organic) const
{
    const std::int64_t zx = x >> 8, zz = z >> 8;
    const auto cx = static_cast<std::int32_t>(x & 255), cz = static_cast<std::int32_t>(z & 255);
    // A plaza replaces the whole junction: a 16 x 16 square from 120 to 135 in the middle, with
    // pavement around it.
    if (!organic && IsCityKind(zone.Kind) && InBand(cx) && InBand(cz) && Tiers::PlazaJunctions::IsPlaza(zone, zx, zz))
        return cx >= 120 && cx <= 135 && cz >= 120 && cz <= 135 ? Ids::ParkPath : Ids::Sidewalk;
    if (!organic && !s.NearRiver && OutdoorWorld::IsBayKind(zone.Kind)) {
        const auto ring = static_cast<std::uint8_t>(m_world->BusRingAt(zx, zz) & 0xFF);
        const Tiers::BayPart part = Tiers::ParkingBays::PartAt(zone.RoadEdges, ring, cx, cz);
        if (part == Tiers::BayPart::Line)
            return Ids::RoadPaint;
        if (part == Tiers::BayPart::Surface)
            return Ids::Asphalt;
    }
    // A checkerboard of 8 x 8 squares: cx = 0 with cz = 0 stays Sidewalk, and cx = 8 gives
    // PavingSlab. A cell holds 32 squares a side, an even count, so the pattern runs on across
    // cell borders.
    if (road == Ids::Sidewalk)
        return (((cx >> 3) ^ (cz >> 3)) & 1) != 0 ? Ids::PavingSlab : Ids::Sidewalk;
    if (road == Ids::Asphalt && IsCityKind(zone.Kind))
        if (const std::uint16_t lane = BusLaneSurface(zx, zz, cx, cz); lane != 0)
            return lane;
    return road;
}

std::uint16_t TerrainPopulator::SurfaceMaterial(const ZoneCellInfo& zone, std::int64_t x, std::int64_t z,
                                                std::uint16_t road, const ColumnSample& s, bool organic) const
{
    return SurfaceMaterialIn(nullptr, zone, x, z, road, s, organic);
}

std::uint16_t TerrainPopulator::SurfaceMaterialIn(const Context* c, const ZoneCellInfo& zone, std::int64_t x,
                                                  std::int64_t z, std::uint16_t road, const ColumnSample& s,
                                                  bool organic) const
{
    // River and city structures come first, so a road cannot paint over them. Where a bridge
    // crosses the channel, the bed is kept here and the deck is stamped above it.
    switch (s.Part) {
    case RiverPart::Channel: return Ids::RiverBed;
    case RiverPart::QuayWall: return Ids::QuayStone;
    case RiverPart::WaterStair: return Ids::StairStone;
    default: break;
    }
    switch (s.City) {
    case CityPart::TerraceWall: return Ids::RetainingWall;
    case CityPart::StairTread: return Ids::StepStreet;
    case CityPart::StairLanding: return Ids::Sidewalk;
    default: break;
    }
    // The fabric test looks at five columns, so it is only asked where a man-made surface exists.
    if (zone.Kind != ZoneKind::Water)
        if (const std::uint16_t made = ManMadeSurface(zone, x, z, road, s, organic);
            made != 0 && FabricAllowed(c, s, x, z))
            return made;
    // Tested after the man-made surface, so a street crossing the promenade or the bank keeps its
    // own material.
    if (s.Part == RiverPart::Promenade)
        return Ids::Sidewalk;
    if (s.Part == RiverPart::Bank)
        return Ids::Sand;
    switch (zone.Kind) {
    case ZoneKind::Water: return Ids::Sand;
    case ZoneKind::Park:
        return ParkSurface(m_parks->PlanFor(x >> 8, z >> 8), static_cast<std::int32_t>(x & 255),
                           static_cast<std::int32_t>(z & 255), s.Ground);
    case ZoneKind::Farmland: return Ids::FarmSoil;
    case ZoneKind::HighDensityResidential:
    case ZoneKind::Commercial:
    case ZoneKind::Civic:
    // Dry ground that the overlay marks as organic is grass here, while the same zones on the grid
    // are paved.
    case ZoneKind::TransportHub: return organic && s.Ground > 1 ? Ids::Grass : Ids::Sidewalk;
    case ZoneKind::Industrial: return Ids::Asphalt;
    case ZoneKind::Ruins: return Ids::Rubble;
    default: return WildSurfaceIn(c, x, z, s.Ground);
    }
}

std::uint16_t TerrainPopulator::WildSurface(std::int64_t x, std::int64_t z, std::int32_t ground) const
{
    return WildSurfaceIn(nullptr, x, z, ground);
}

std::uint16_t TerrainPopulator::WildSurfaceIn(const Context* c, std::int64_t x, std::int64_t z,
                                              std::int32_t ground) const
{
    if (ground < 2)
        return Ids::Sand;
    if (ground >= 260)
        return Ids::Snow;
    if (ground >= 190)
        return Ids::Rock;
    // Lower ground returns before the slope test, so only heights from 64 to 189 pay for the four
    // lookups.
    if (ground < 64)
        return Ids::Grass;
    // Four voxels of difference over a distance of two makes rock: with ground 100, a neighbour at
    // 96 gives rock and one at 97 does not.
    for (const auto& [dx, dz] : {std::pair{-2, 0}, std::pair{2, 0}, std::pair{0, -2}, std::pair{0, 2}})
        if (std::abs(GroundAt(c, x + dx, z + dz) - ground) >= 4)
            return Ids::Rock;
    return Ids::Grass;
}

std::uint16_t TerrainPopulator::ParkSurface(const ParkPlan& plan, std::int32_t cx, std::int32_t cz,
                                            std::int32_t ground) const
{
    if (ground < 2)
        return Ids::Sand;
    // The pond is tested before the paths, so a path that meets it ends at the rim. From ring 2
    // inwards StampPondColumn may add water over this bed.
    const std::int32_t ring = plan.PondRing(cx, cz);
    if (ring == 1)
        return Ids::PondRim;
    if (ring >= 2)
        return Ids::PondBed;
    return plan.OnPath(cx, cz) ? Ids::ParkPath : Ids::Grass;
}

// Bits 1 and 4 of the low byte put a lane on the low and high z side of a street along x; bits 8
// and 2 do the same on the low and high x side of a street along z. Lanes take 106 to 125 or 130
// to 149, leaving 126 to 129 as road, and there is none where both coordinates are in the
// carriageway.
std::uint16_t TerrainPopulator::BusLaneSurface(std::int64_t zx, std::int64_t zz, std::int32_t cx, std::int32_t cz) const
{
    const std::uint16_t ring = m_world->BusRingAt(zx, zz);
    const auto e = static_cast<std::uint8_t>(ring & 0xFF), f = static_cast<std::uint8_t>(ring >> 8);
    const auto inner = [](std::int32_t v) { return v >= 106 && v < 150; };
    if (e == 0 || (inner(cx) && inner(cz)))
        return 0;
    if (inner(cz)) {
        if ((e & 1) != 0 && cz < 126)
            return StencilOrLane(f, 1, cx, cz, 1, 106);
        if ((e & 4) != 0 && cz >= 130)
            return StencilOrLane(f, 4, cx, cz, -1, 130);
    }
    if (inner(cx)) {
        if ((e & 8) != 0 && cx < 126)
            return StencilOrLane(f, 8, cz, cx, -1, 106);
        if ((e & 2) != 0 && cx >= 130)
            return StencilOrLane(f, 2, cz, cx, 1, 130);
    }
    return 0;
}

std::uint16_t TerrainPopulator::StencilOrLane(std::uint8_t flags, std::uint8_t bit, std::int32_t along,
                                              std::int32_t across, std::int32_t dir, std::int32_t base)
{
    // The stencil starts 44 voxels from 126 in the given direction and one voxel into the lane:
    // dir 1 with base 106 covers rows 170 to 174 and columns 107 to 117. Voxels without a stencil
    // mark stay bus lane.
    if ((flags & bit) != 0) {
        const std::int32_t row = along - (126 + 44 * dir), column = across - (base + 1);
        if (row >= 0 && row < 5 && column >= 0 && column <= 10 &&
            BusStencil[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == '1')
            return Ids::RoadPaint;
    }
    return Ids::BusLane;
}

bool TerrainPopulator::IsCorridorEdge(std::uint8_t edges, std::int32_t cx, std::int32_t cz)
{
    // The lines at 94 and 161 count only in the half of the cell that has an arm: cx = 94 needs
    // bit 1 at cz = 40 and bit 4 at cz = 200.
    if ((cx == 94 || cx == 161) && (((edges & 1) != 0 && cz < 128) || ((edges & 4) != 0 && cz >= 128)))
        return true;
    return (cz == 94 || cz == 161) && (((edges & 8) != 0 && cx < 128) || ((edges & 2) != 0 && cx >= 128));
}

void TerrainPopulator::StampBridgeColumn(Context& c, std::int32_t lx, std::int32_t lz, const ColumnSample& s,
                                         std::uint8_t edges, std::int32_t cx, std::int32_t cz, std::uint16_t road) const
{
    const std::int32_t deck = OutdoorWorld::BridgeSurfaceY(s);
    // Where the ground reaches the deck, the surface Populate has already written serves as the
    // road.
    if (s.Ground >= deck)
        return;
    SetDirect(c.Chunk, lx, deck - 1, lz, c.Y0, Ids::Concrete);
    SetDirect(c.Chunk, lx, deck, lz, c.Y0, road);
    // Beyond the channel the deck rests on a solid support; over it on two-voxel piers every 24
    // voxels from the centre line, under the carriageway only.
    const bool support = s.Dist > s.HalfWidth || (s.Dist > 13 && (s.Dist - 14) % 24 < 2 && road != Ids::Sidewalk);
    // Piers stand at Dist 14, 15, 38, 39 and so on. The Dist > 13 test also keeps the remainder
    // from going negative, which would pass the < 2 test and fill the middle. SetDirect is needed
    // because Column would leave the water voxels in place.
    if (support)
        for (std::int32_t y = s.Ground + 1; y <= deck - 2; ++y)
            SetDirect(c.Chunk, lx, y, lz, c.Y0, Ids::Concrete);
    if (IsCorridorEdge(edges, cx, cz))
        Column(c.Chunk, lx, lz, c.Y0, deck + 1, deck + 2, Ids::QuayRailing);
}

void TerrainPopulator::StampQuayDressing(Context& c, std::int32_t lx, std::int32_t lz, const ColumnSample& s) const
{
    // The railing follows the one line of wall next to the channel; lamps stand four columns
    // further out, every 64 voxels along the river.
    if (s.Part == RiverPart::QuayWall && s.Dist == s.HalfWidth + 1)
        Column(c.Chunk, lx, lz, c.Y0, s.Ground + 1, s.Ground + 2, Ids::QuayRailing);
    else if (s.Part == RiverPart::Promenade && s.Dist == s.HalfWidth + 5 && (s.Along & 63) == 0)
        StampLamp(c.Chunk, lx, lz, c.Y0, s.Ground);
}

void TerrainPopulator::StampCityDressing(Context& c, std::int32_t lx, std::int32_t lz, const ColumnSample& s,
                                         std::int32_t cx, std::int32_t cz) const
{
    if (s.City == CityPart::TerraceWall) {
        Column(c.Chunk, lx, lz, c.Y0, s.Ground + 1, s.Ground + 2, Ids::QuayRailing);
        return;
    }
    if (s.City != CityPart::StairTread && s.City != CityPart::StairLanding)
        return;
    // The stair's direction follows from which coordinate lies in the band; where both do, it
    // counts as running along z.
    const bool alongZ = InBand(cx);
    const std::int32_t across = alongZ ? cx : cz, along = alongZ ? cz : cx;
    if (across == 94 || across == 161) {
        // Measured from the nearer end, so lamps sit mirrored at 11, 25, 39 and so on: along = 244
        // gives 255 - 244 = 11. The rest of the edge carries railing.
        if (s.City == CityPart::StairLanding && std::min(along, 255 - along) % 14 == 11)
            StampLamp(c.Chunk, lx, lz, c.Y0, s.Ground);
        else
            Column(c.Chunk, lx, lz, c.Y0, s.Ground + 1, s.Ground + 2, Ids::QuayRailing);
    } else if (across == 105 || across == 150) {
        Column(c.Chunk, lx, lz, c.Y0, s.Ground + 1, s.Ground + 1, Ids::PlanterStone);
        Column(c.Chunk, lx, lz, c.Y0, s.Ground + 2, s.Ground + 2, Ids::Hedge);
    }
}

void TerrainPopulator::StampPondColumn(Context& c, std::int32_t lx, std::int32_t lz, const ParkPlan& plan,
                                       std::int32_t cx, std::int32_t cz, std::int32_t ground) const
{
    const std::int32_t ring = plan.PondRing(cx, cz), level = plan.PondLevel;
    // Ground more than two voxels off the pond level keeps its dry surface, which prevents water
    // standing above the ground or at the bottom of a pit.
    if (ring < 2 || std::abs(ground - level) > 2)
        return;
    // Ring 3 is two voxels deep, other rings one. With level 20 and ground 22, ring 3 gets its bed
    // at 18, water at 19 and 20, and air at 21 and 22.
    const std::int32_t bed = ring == 3 ? level - 2 : level - 1;
    SetDirect(c.Chunk, lx, bed, lz, c.Y0, Ids::PondBed);
    for (std::int32_t y = bed + 1; y <= level; ++y)
        SetDirect(c.Chunk, lx, y, lz, c.Y0, Ids::Water);
    for (std::int32_t y = level + 1; y <= ground; ++y)
        SetDirect(c.Chunk, lx, y, lz, c.Y0, 0);
}

// Returns a code that PlantTrees turns into a stamp: 1 lamp, 2 street tree, 3 a block of furniture
// wood, 5 metal with a graphite top, 6 sign post, 7 traffic signal, 0 nothing.
std::int32_t TerrainPopulator::StreetFurniture(std::uint8_t edges, std::int32_t cx, std::int32_t cz)
{
    if (InBand(cx) && InBand(cz)) {
        // Corner furniture needs an arm on both axes, so a street running straight through has
        // none.
        if ((edges & (1 | 4)) == 0 || (edges & (2 | 8)) == 0)
            return 0;
        const bool kerbX = cx == 96 || cx == 159;
        if (kerbX && (cz == 96 || cz == 159))
            return 6;
        if (kerbX && (cz == 99 || cz == 156))
            return 7;
        return 0;
    }
    // An arm's furniture by the position across it and along it.
    const auto arm = [](std::int32_t across, std::int32_t along) {
        // These two rows repeat every 32 voxels, with a tree at 16 and wood at 18 and 19. The rows
        // at 105 and 150 repeat every 48, with lamps at 8 on one side and at 40 on the other, so
        // they are staggered.
        if (across == 99 || across == 156) {
            const std::int32_t m = along % 32;
            return m == 16 ? 2 : m == 18 || m == 19 ? 3 : 0;
        }
        const std::int32_t m = along % 48;
        if (across == 105)
            return m == 8 ? 1 : m == 9 ? 5 : 0;
        if (across == 150)
            return m == 40 ? 1 : m == 41 ? 5 : 0;
        return 0;
    };
    // The arms stop short of the junction band. The coordinates are swapped for streets along x,
    // so that arm receives across and along in both cases.
    if (((edges & 1) != 0 && cz < 94) || ((edges & 4) != 0 && cz > 161))
        return arm(cx, cz);
    if (((edges & 8) != 0 && cx < 94) || ((edges & 2) != 0 && cx > 161))
        return arm(cz, cx);
    return 0;
}

bool TerrainPopulator::NearRoad(Context& c, std::int64_t x, std::int64_t z, std::int32_t r) const
{
    // Searches a square of 2r + 1 columns a side, 225 columns for r = 7, so callers run cheaper
    // tests first. Radius 7 matches the widest crown that StampTree builds.
    for (std::int64_t zz = z - r; zz <= z + r; ++zz)
        for (std::int64_t xx = x - r; xx <= x + r; ++xx) {
            if (c.Overlay->IsOrganicAt(xx, zz)) {
                if (c.Overlay->SampleAt(xx, zz).Surface != 0)
                    return true;
                continue;
            }
            if (RoadGeometry::Surface(c.ZoneOf(xx, zz).RoadEdges, static_cast<std::int32_t>(xx & 255),
                                      static_cast<std::int32_t>(zz & 255)) != 0)
                return true;
        }
    return false;
}

bool TerrainPopulator::FootprintAllows(std::int64_t x, std::int64_t z, std::int32_t radius, bool thin,
                                       std::uint64_t h) const
{
    if (!m_footprints)
        return true;
    // A set bit in the low byte refuses the spot; the upper 32 bits hold a distance used for
    // thinning.
    const std::int64_t v = m_footprints->TreeVerdict(x, z, radius);
    if ((v & 0xFF) != 0)
        return false;
    if (!thin)
        return true;
    const std::int64_t d = v >> 32;
    // From distance 24 on the plant stays; nearer, the share falls to 300 in 1000 at distance 0.
    // Distance 12 keeps 12 * 700 / 24 + 300 = 650. The hash decides, so neighbouring chunks agree.
    return d >= 24 || static_cast<std::int64_t>((h >> 40) % 1000) < d * 700 / 24 + 300;
}

void TerrainPopulator::PlantTrees(Context& c) const
{
    const std::uint64_t seed = m_world->Seed();
    // Seven columns beyond each side, the radius of the widest crown, so a tree rooted outside
    // still brings its leaves in. A wider stamp would need a wider scan here.
    for (std::int64_t z = c.Z0 - 7; z <= c.Z0 + 38; ++z)
        for (std::int64_t x = c.X0 - 7; x <= c.X0 + 38; ++x) {
            const ZoneCellInfo& zone = c.ZoneOf(x, z);
            const auto lx = static_cast<std::int32_t>(x - c.X0), lz = static_cast<std::int32_t>(z - c.Z0);
            const bool organic = c.Overlay->IsOrganicAt(x, z);
            if (organic) {
                const Seams::OrganicSample o = c.Overlay->SampleAt(x, z);
                if (o.TrafficSignal || o.Lamp || o.StreetTree) {
                    const ColumnSample s = SampleAt(c, x, z);
                    // A spot marked by the overlay that fails these tests stays bare; it does not
                    // fall through to random planting.
                    if (s.Ground < 2 || s.Part != RiverPart::None || s.HasWater() || !FabricAllowed(&c, s, x, z))
                        continue;
                    if (o.TrafficSignal)
                        StampTrafficSignal(c.Chunk, lx, lz, c.Y0, s.Ground);
                    else if (o.Lamp)
                        StampLamp(c.Chunk, lx, lz, c.Y0, s.Ground);
                    else
                        StampStreetTree(c.Chunk, lx, lz, c.Y0, s.Ground);
                    continue;
                }
            }
            const auto cx = static_cast<std::int32_t>(x & 255), cz = static_cast<std::int32_t>(z & 255);
            if (IsCityKind(zone.Kind) && zone.RoadEdges != 0 && !organic) {
                const std::int32_t k = StreetFurniture(zone.RoadEdges, cx, cz);
                if (k != 0) {
                    // Signals need all four arms and no plaza; other junctions leave the spot
                    // empty.
                    if (k == 7 && (zone.RoadEdges != 15 || Tiers::PlazaJunctions::IsPlaza(zone, x >> 8, z >> 8)))
                        continue;
                    const ColumnSample s = SampleAt(c, x, z);
                    // Near a river, ground below the bridge surface means that the street is up on
                    // the deck, so nothing is placed beneath it.
                    if (s.Ground < 2 || s.Part != RiverPart::None || s.HasWater() ||
                        (s.NearRiver && s.Ground < OutdoorWorld::BridgeSurfaceY(s)) || IsWallOrStair(s.City) ||
                        !FabricAllowed(&c, s, x, z))
                        continue;
                    switch (k) {
                    case 1: StampLamp(c.Chunk, lx, lz, c.Y0, s.Ground); break;
                    case 2: StampStreetTree(c.Chunk, lx, lz, c.Y0, s.Ground); break;
                    case 3: Column(c.Chunk, lx, lz, c.Y0, s.Ground + 1, s.Ground + 1, Ids::FurnitureWood); break;
                    case 5:
                        Column(c.Chunk, lx, lz, c.Y0, s.Ground + 1, s.Ground + 1, Ids::Metal);
                        Column(c.Chunk, lx, lz, c.Y0, s.Ground + 2, s.Ground + 2, Ids::Graphite);
                        break;
                    case 6: StampSignPost(c.Chunk, lx, lz, c.Y0, s.Ground); break;
                    default: StampTrafficSignal(c.Chunk, lx, lz, c.Y0, s.Ground); break;
                    }
                    continue;
                }
            }
            // Density is trees per 1000 columns. Parks have their own rules, and their continue
            // goes on to the next column rather than only leaving the switch.
            std::int32_t density = 0;
            switch (zone.Kind) {
            case ZoneKind::Nature: density = 20; break;
            case ZoneKind::SuburbanResidential: density = 15; break;
            case ZoneKind::Park: PlantParkColumn(c, x, z); continue;
            default: density = IsCityKind(zone.Kind) && organic ? 3 : 0; break;
            }
            if (density == 0)
                continue;
            const std::uint64_t h = TreeHash(seed, x, z);
            const bool tree = static_cast<std::int32_t>(h % 1000) < density;
            // Shrubs draw on the upper half of the hash: in Nature 20 columns in 1000 pass as
            // trees and 30 in 1000 of the rest as shrubs. About 95 in 100 columns stop here,
            // before the costly road scan and sampling.
            if (!tree && static_cast<std::int32_t>((h >> 32) % 1000) >= (density > 3 ? density + 10 : density + 3))
                continue;
            if (NearRoad(c, x, z, tree ? 7 : 3))
                continue;
            if (!FootprintAllows(x, z, tree ? 7 : 2, true, h))
                continue;
            const ColumnSample s = SampleAt(c, x, z);
            if (!PlantableGround(s))
                continue;
            if (tree)
                StampTree(c.Chunk, lx, lz, c.Y0, s.Ground, h, Ids::TreeTrunk, Ids::TreeLeaves);
            else
                StampShrub(c.Chunk, lx, lz, c.Y0, s.Ground, h, Ids::TreeLeaves);
        }
}

void TerrainPopulator::PlantParkColumn(Context& c, std::int64_t x, std::int64_t z) const
{
    const ParkPlan& plan = m_parks->PlanFor(x >> 8, z >> 8);
    const auto cx = static_cast<std::int32_t>(x & 255), cz = static_cast<std::int32_t>(z & 255);
    const auto lx = static_cast<std::int32_t>(x - c.X0), lz = static_cast<std::int32_t>(z - c.Z0);
    // The railing leaves a gap within one column of a road. Away from roads a rail column ends
    // here even when the ground refuses the railing, so nothing is planted in the fence line.
    if (plan.RailAt(cx, cz) && !NearRoad(c, x, z, 1)) {
        const ColumnSample s = SampleAt(c, x, z);
        if (s.Ground > 1 && s.Part == RiverPart::None && !s.HasWater() && !IsWallOrStair(s.City) &&
            ManMadeGrade(&c, x, z))
            Column(c.Chunk, lx, lz, c.Y0, s.Ground + 1, s.Ground + 1, Ids::QuayRailing);
        return;
    }
    if (plan.BlocksPlanting(cx, cz))
        return;
    const std::uint64_t h = TreeHash(m_world->Seed(), x, z);
    const std::int32_t module = plan.ModuleClass(cx, cz);
    if (module == 2) {
        // Flowers fill 650 of 1000 columns of a module of class 2, before the road and ground
        // tests.
        if (h % 1000 > 649 || NearRoad(c, x, z, 1))
            return;
        const ColumnSample s = SampleAt(c, x, z);
        if (!PlantableGround(s))
            return;
        Column(c.Chunk, lx, lz, c.Y0, s.Ground + 1, s.Ground + 1,
               (h & (1ull << 12)) != 0 ? Ids::FlowerYellow : Ids::FlowerRed);
        return;
    }
    const bool grove = module == 1;
    // A grove gets 15 trees per 1000 columns and other modules 1; the shrub limits below are 8 and
    // 3.
    const bool tree = h % 1000 < (grove ? 15u : 1u);
    if (!tree && (h >> 32) % 1000 >= (grove ? 8u : 3u))
        return;
    // thin is false here, so footprints can refuse a park tree but do not thin out those around
    // them.
    if (NearRoad(c, x, z, tree ? 7 : 3) || !FootprintAllows(x, z, tree ? 7 : 2, false, h))
        return;
    const ColumnSample s = SampleAt(c, x, z);
    if (!PlantableGround(s))
        return;
    // One bit chooses both trunk and leaves, so the two materials come from the same pair.
    const bool second = (h & (1ull << 44)) != 0;
    const std::uint16_t trunk = second ? plan.TrunkB : plan.TrunkA;
    const std::uint16_t leaves = second ? plan.LeavesB : plan.LeavesA;
    if (tree)
        StampTree(c.Chunk, lx, lz, c.Y0, s.Ground, h, trunk, leaves);
    else
        StampShrub(c.Chunk, lx, lz, c.Y0, s.Ground, h, leaves);
}

void TerrainPopulator::StampParkFeatures(Context& c) const
{
    // The widest reach of a feature is nine columns, the playground's sand, so 16 are enough. The
    // range must not exceed what Zones covers.
    const std::int64_t minX = c.X0 - 16, minZ = c.Z0 - 16, endX = c.X0 + 48, endZ = c.Z0 + 48;
    for (std::int64_t zz = minZ >> 8; zz <= (endZ - 1) >> 8; ++zz)
        for (std::int64_t zx = minX >> 8; zx <= (endX - 1) >> 8; ++zx) {
            if (c.Zones[static_cast<std::size_t>((zz - c.BaseZz) * 2 + (zx - c.BaseZx))].Kind != ZoneKind::Park)
                continue;
            for (const ParkFeature& f : m_parks->PlanFor(zx, zz).Features) {
                // Feature positions are local to the zone cell, so they are moved to world
                // coordinates before the range test.
                const std::int64_t x = zx * 256 + f.X, z = zz * 256 + f.Z;
                if (x < minX || x >= endX || z < minZ || z >= endZ)
                    continue;
                const ColumnSample s = SampleAt(c, x, z);
                if (!FeatureGround(s) || !ManMadeGrade(&c, x, z))
                    continue;
                const auto lx = static_cast<std::int32_t>(x - c.X0), lz = static_cast<std::int32_t>(z - c.Z0);
                switch (f.Kind) {
                case ParkFeatureKind::Fountain: StampFountain(c.Chunk, lx, lz, c.Y0, s.Ground); break;
                case ParkFeatureKind::Bandstand: StampBandstand(c.Chunk, lx, lz, c.Y0, s.Ground); break;
                case ParkFeatureKind::Playground: StampPlayground(c.Chunk, lx, lz, c.Y0, s.Ground); break;
                case ParkFeatureKind::Statue: StampStatue(c.Chunk, lx, lz, c.Y0, s.Ground); break;
                default: StampBenchPair(c.Chunk, lx, lz, c.Y0, s.Ground); break;
                }
            }
        }
}

void TerrainPopulator::StampCanopySlab(Chunk32& chunk, std::int32_t lx, std::int32_t y, std::int32_t lz,
                                       std::int32_t radius, std::uint16_t material)
{
    // Leaves before the loops when the slab misses the chunk; one that overlaps it is clipped
    // voxel by voxel in SetIfAir.
    if (y < 0 || y >= Size || lx + radius < 0 || lx - radius >= Size || lz + radius < 0 || lz - radius >= Size)
        return;
    // Cuts the corners off the square: radius 4 gives reach 6, so an offset of 4 and 2 is filled
    // and one of 4 and 3 is not. Radius 1 stays a full 3 x 3, and radius 0 is a single voxel.
    const std::int32_t reach = radius + (radius + 1) / 2;
    for (std::int32_t dz = -radius; dz <= radius; ++dz)
        for (std::int32_t dx = -radius; dx <= radius; ++dx)
            if (std::abs(dx) + std::abs(dz) <= reach)
                SetIfAir(chunk, lx + dx, y, lz + dz, material);
}

void TerrainPopulator::StampStreetTree(Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0,
                                       std::int32_t g)
{
    Column(chunk, lx, lz, y0, g + 1, g + 16, Ids::TreeTrunk);
    // One radius for each layer from g + 17 to g + 24, straight above the trunk.
    constexpr std::array<std::int32_t, 8> radii{4, 4, 6, 6, 6, 4, 4, 2};
    for (std::size_t i = 0; i < radii.size(); ++i)
        StampCanopySlab(chunk, lx, g + 17 + static_cast<std::int32_t>(i) - y0, lz, radii[i], Ids::TreeLeaves);
}

void TerrainPopulator::StampLamp(Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0, std::int32_t g)
{
    Column(chunk, lx, lz, y0, g + 1, g + 20, Ids::LampPost);
    Column(chunk, lx, lz, y0, g + 21, g + 22, Ids::LampLight);
}

void TerrainPopulator::StampTrafficSignal(Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0,
                                          std::int32_t g)
{
    Column(chunk, lx, lz, y0, g + 1, g + 12, Ids::LampPost);
    Column(chunk, lx, lz, y0, g + 13, g + 13, Ids::SignalGreen);
    Column(chunk, lx, lz, y0, g + 14, g + 14, Ids::SignalAmber);
    Column(chunk, lx, lz, y0, g + 15, g + 15, Ids::SignalRed);
}

void TerrainPopulator::StampSignPost(Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0, std::int32_t g)
{
    Column(chunk, lx, lz, y0, g + 1, g + 8, Ids::LampPost);
    // The two arms sit at different heights, along x at g + 8 and along z at g + 7, and start one
    // voxel out because the post fills the middle.
    for (std::int32_t d = 1; d <= 3; ++d) {
        SetIfAir(chunk, lx + d, g + 8 - y0, lz, Ids::TransitSign);
        SetIfAir(chunk, lx, g + 7 - y0, lz + d, Ids::TransitSign);
    }
}

void TerrainPopulator::StampTree(Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0, std::int32_t g,
                                 std::uint64_t h, std::uint16_t trunk, std::uint16_t leaves)
{
    // Heights run from 16 to 44, and about one tree in three is a conifer. Both come from the
    // hash, so chunks sharing a tree build the same one.
    const auto height = static_cast<std::int32_t>((h >> 16) % 29) + 16;
    const bool conifer = (h >> 14) % 3 == 0;
    // The trunk takes a third of a conifer and five eighths of other trees. It reaches one voxel
    // into the crown and, being stamped first, is kept there by SetIfAir.
    const std::int32_t t = conifer ? height / 3 : 5 * height / 8;
    const std::int32_t c = height - t;
    Column(chunk, lx, lz, y0, g + 1, g + t + 1, trunk);
    if (conifer) {
        const std::int32_t r = std::min(height / 8 + 2, 5);
        // The radius shrinks upwards to a point: height 24 gives c = 16 and r = 5, so layer 0 has
        // 5, layer 8 has 2 and layer 15 has 0.
        for (std::int32_t j = 0; j < c; ++j)
            StampCanopySlab(chunk, lx, g + t + 1 + j - y0, lz, std::max(r - (r + 1) * j / c, 0), leaves);
    } else {
        const std::int32_t r = std::min(height / 7 + 2, 7);
        const std::int32_t divisor = c <= 1 ? 1 : c;
        // The crown is widest in the middle: height 24 gives c = 9 and r = 5, so layer 4 has 5 and
        // layers 0 and 8 have 1.
        for (std::int32_t j = 0; j < c; ++j)
            StampCanopySlab(chunk, lx, g + t + 1 + j - y0, lz, std::max(r - std::abs(2 * j - (c - 1)) * r / divisor, 1),
                            leaves);
    }
}

void TerrainPopulator::StampShrub(Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0, std::int32_t g,
                                  std::uint64_t h, std::uint16_t leaves)
{
    const auto n = static_cast<std::int32_t>((h >> 24) & 3) + 3;
    // Bit 25 also feeds n, so shrubs of 5 or 6 layers start with radius 2 and those of 3 or 4 with
    // radius 1.
    const std::int32_t b = (h & (1ull << 25)) != 0 ? 2 : 1;
    for (std::int32_t i = 1; i <= n; ++i) {
        // The top layer is a single voxel. With n = 5 and b = 2 the radii are 2, 2, 2, 1, 0.
        const std::int32_t r = i == n ? 0 : std::max(b - b * (i - 1) / n, 0);
        StampCanopySlab(chunk, lx, g + i - y0, lz, r, leaves);
    }
}

void TerrainPopulator::StampFountain(Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0, std::int32_t g)
{
    const std::int32_t y = g + 1 - y0;
    for (std::int32_t dz = -3; dz <= 3; ++dz)
        for (std::int32_t dx = -3; dx <= 3; ++dx) {
            const std::int32_t d2 = dx * dx + dz * dz;
            // The squared distance shapes the basin: up to 5 water, 6 to 12 rim, beyond that
            // nothing. The middle is skipped because water there would block the foot of the
            // column set below.
            if (d2 > 12 || d2 == 0)
                continue;
            SetIfAir(chunk, lx + dx, y, lz + dz, d2 > 5 ? Ids::PondRim : Ids::Water);
        }
    Column(chunk, lx, lz, y0, g + 1, g + 3, Ids::PondRim);
    Column(chunk, lx, lz, y0, g + 4, g + 5, Ids::Water);
}

void TerrainPopulator::StampBandstand(Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0, std::int32_t g)
{
    for (std::int32_t dz = -7; dz <= 7; ++dz)
        for (std::int32_t dx = -7; dx <= 7; ++dx)
            if (std::abs(dx) + std::abs(dz) <= 10)
                SetIfAir(chunk, lx + dx, g + 1 - y0, lz + dz, Ids::PondRim);
    // The posts stand on the floor at g + 1 and end right under the roof, which starts at g + 9.
    constexpr std::array<std::array<std::int32_t, 2>, 8> posts{
        {{6, 0}, {-6, 0}, {0, 6}, {0, -6}, {4, 4}, {4, -4}, {-4, 4}, {-4, -4}}};
    for (const auto& p : posts)
        Column(chunk, lx + p[0], lz + p[1], y0, g + 2, g + 8, Ids::WoodDark);
    for (std::int32_t k = 0; k <= 3; ++k) {
        // The roof steps in by two on each layer, with half widths 8, 6, 4 and 2; the lowest
        // overhangs the floor by one voxel.
        const std::int32_t e = 8 - 2 * k;
        for (std::int32_t dz = -e; dz <= e; ++dz)
            for (std::int32_t dx = -e; dx <= e; ++dx)
                if (std::abs(dx) + std::abs(dz) <= e + e / 2)
                    SetIfAir(chunk, lx + dx, g + 9 + k - y0, lz + dz, Ids::RoofCopper);
    }
}

void TerrainPopulator::StampPlayground(Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0,
                                       std::int32_t g)
{
    Column(chunk, lx - 4, lz, y0, g + 1, g + 6, Ids::Metal);
    Column(chunk, lx + 4, lz, y0, g + 1, g + 6, Ids::Metal);
    for (std::int32_t dx = -4; dx <= 4; ++dx)
        SetIfAir(chunk, lx + dx, g + 7 - y0, lz, Ids::Metal);
    // Each swing is a seat at g + 3 and a metal piece at g + 5 below the bar, with air between
    // them.
    for (const std::int32_t dx : {-2, 1}) {
        SetIfAir(chunk, lx + dx, g + 3 - y0, lz, Ids::FurnitureWood);
        SetIfAir(chunk, lx + dx, g + 5 - y0, lz, Ids::Metal);
    }
    // The sand replaces ground at height g, which SetIfAir would leave alone.
    for (std::int32_t dz = 5; dz <= 9; ++dz)
        for (std::int32_t dx = -2; dx <= 2; ++dx)
            SetDirect(chunk, lx + dx, g, lz + dz, y0, Ids::Sand);
    SetIfAir(chunk, lx - 3, g + 1 - y0, lz + 7, Ids::AwningRed);
    SetIfAir(chunk, lx + 3, g + 1 - y0, lz + 7, Ids::AwningYellow);
}

void TerrainPopulator::StampStatue(Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0, std::int32_t g)
{
    for (std::int32_t dz = -2; dz <= 2; ++dz)
        for (std::int32_t dx = -2; dx <= 2; ++dx) {
            SetIfAir(chunk, lx + dx, g + 1 - y0, lz + dz, Ids::PondRim);
            // Two more layers on the inner 3 x 3 make a stepped plinth, so the figure starts at g
            // + 4.
            if (std::abs(dx) <= 1 && std::abs(dz) <= 1) {
                SetIfAir(chunk, lx + dx, g + 2 - y0, lz + dz, Ids::PondRim);
                SetIfAir(chunk, lx + dx, g + 3 - y0, lz + dz, Ids::PondRim);
            }
        }
    Column(chunk, lx, lz, y0, g + 4, g + 8, Ids::StatueBronze);
    SetIfAir(chunk, lx - 1, g + 7 - y0, lz, Ids::StatueBronze);
    SetIfAir(chunk, lx + 1, g + 7 - y0, lz, Ids::StatueBronze);
    SetIfAir(chunk, lx + 1, g + 8 - y0, lz, Ids::StatueBronze);
    Column(chunk, lx, lz, y0, g + 9, g + 10, Ids::StatueBronze);
    // The plaque stands on the outer step, against the side of the plinth at lz - 1.
    SetIfAir(chunk, lx, g + 2 - y0, lz - 2, Ids::PlaqueBrass);
}

void TerrainPopulator::StampBenchPair(Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0, std::int32_t g)
{
    // The sign mirrors the bench across the centre: seat three columns out, back four columns out
    // and two voxels high, so the two benches face each other.
    for (const std::int32_t s : {-1, 1})
        for (std::int32_t dx = -2; dx <= 1; ++dx) {
            SetIfAir(chunk, lx + dx, g + 1 - y0, lz + 3 * s, Ids::FurnitureWood);
            SetIfAir(chunk, lx + dx, g + 1 - y0, lz + 4 * s, Ids::WoodDark);
            SetIfAir(chunk, lx + dx, g + 2 - y0, lz + 4 * s, Ids::WoodDark);
        }
}

} // namespace Kestrelmoor::WorldGen::Outdoor
