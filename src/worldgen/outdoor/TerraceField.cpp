/*
 * Works out the flat levels that settlements stand on and the surface that blends them into
 * natural ground. SettlementTarget is the shared core: it picks a city, district or town level,
 * and both the terrace path from TerraceAt and the ring path from RingTargetAt draw on it. Natural
 * heights enter through DampedNatural, so river damping applies before a level is quantised.
 * Results are kept in caches keyed by window, city block or town cell, which works because a level
 * depends only on its coordinates and the constructor's inputs.
 */
#include "worldgen/outdoor/TerraceField.hpp"
#include "worldgen/seams/WorldScale.hpp"

#include <algorithm>
#include <limits>

#include "core/Errors.hpp"
#include "core/IntMath.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

namespace {

using Core::WrappingAdd;
using Core::WrappingMul;
using Core::WrappingSub;

// The level of the spawn city and of a block without a city.
constexpr std::int16_t SpawnLevel = 8;
// A city whose ground spans this much around its centre is terraced district by district.
constexpr std::int32_t HillsideSpan = 42;

// The centre plus the sides and corners of a square reaching 2048 voxels out, so a slope along a
// diagonal is measured as well.
constexpr std::array<std::array<std::int64_t, 2>, 9> HillsideOffsets{{
    {0, 0},
    {2048, 0},
    {-2048, 0},
    {0, 2048},
    {0, -2048},
    {2048, 2048},
    {2048, -2048},
    {-2048, 2048},
    {-2048, -2048},
}};

// The order in which an unsettled ring cell looks for a settled neighbour.
constexpr std::array<std::array<std::int64_t, 2>, 8> RingNeighbours{{
    {0, -1},
    {0, 1},
    {-1, 0},
    {1, 0},
    {-1, -1},
    {1, -1},
    {-1, 1},
    {1, 1},
}};

constexpr std::int64_t Centre(std::int64_t regionCell)
{
    return Seams::WorldScale::RegionCentre(regionCell);
}

} // namespace

TerraceField::TerraceField(std::shared_ptr<const ReliefField> relief, std::shared_ptr<const RiverField> rivers,
                           std::shared_ptr<const RegionTier> regions, std::shared_ptr<const CityGrid> cities)
    : m_relief(std::move(relief)),
      m_rivers(std::move(rivers)),
      m_regions(std::move(regions)),
      m_cities(std::move(cities)),
      m_terraces([this](std::int64_t wx, std::int64_t wz) { return SolveCellWindow(wx, wz); })
{
    if (!m_relief)
        throw Core::ArgumentNullError("relief");
    if (!m_rivers)
        throw Core::ArgumentNullError("rivers");
    if (!m_regions)
        throw Core::ArgumentNullError("regions");
    if (!m_cities)
        throw Core::ArgumentNullError("cities");
}

namespace {

// floor((h + offset) / step) * step + 8, narrowed to 16 bits. Worked in 128 bits so that heights
// near the ends of the 64-bit range cannot overflow on the way.
constexpr std::int16_t QuantizeSteps(std::int64_t h, std::int64_t offset, std::int64_t step)
{
    const __int128 shifted = static_cast<__int128>(h) + offset;
    __int128 steps = shifted / step;
    // Division truncates towards zero, so a negative remainder needs one step less to round down:
    // h = 4 in Quantize gives -1 / 7 = 0 with remainder -1, hence step -1 and level 1.
    if (shifted % step < 0)
        --steps;
    return static_cast<std::int16_t>(steps * step + 8);
}

} // namespace

std::int16_t TerraceField::Quantize(std::int64_t h)
{
    // With offset -5 a level takes the heights from three below to three above it: 5 to 11 give 8,
    // and 12 gives 15.
    return QuantizeSteps(h, -5, 7);
}

std::int16_t TerraceField::QuantizeDistrict(std::int64_t h)
{
    // Heights from -13 to 28 give level 8, and 29 gives 50.
    return QuantizeSteps(h, 13, 42);
}

std::int64_t TerraceField::RampFraction(std::int64_t t)
{
    if (t <= 416)
        return 0;
    if (t >= 608)
        return 1024;
    // The ramp is 192 wide and centred on 512: t = 464 gives 48 * 1024 / 192 = 256.
    return (t - 416) * 1024 / 192;
}

std::int32_t TerraceField::DampedNatural(std::int64_t x, std::int64_t z) const
{
    RiverSample river;
    const bool found = m_rivers->TrySample(x, z, 768, river);
    const std::int64_t damp =
        found ? std::min<std::int64_t>(river.Distance, ReliefField::FarFromRiver) : ReliefField::FarFromRiver;
    // Without a river the floor is the lowest int, so max leaves the relief's height alone; with
    // water at 10 the result is at least 16.
    const std::int32_t floor = found ? river.WaterLevel + 6 : std::numeric_limits<std::int32_t>::min();
    return std::max(m_relief->Natural(x, z, damp), floor);
}

std::int32_t TerraceField::DampedNaturalAtCentre(std::int64_t rx, std::int64_t rz) const
{
    return DampedNatural(Centre(rx), Centre(rz));
}

bool TerraceField::IsSettlementCell(std::int64_t rx, std::int64_t rz) const
{
    return RegionTier::IsSpawnPinned(rx, rz) || IsSettled(m_regions->GetCell(rx, rz).Kind);
}

bool TerraceField::IsHillside(std::int64_t bx, std::int64_t bz) const
{
    if (bx == 0 && bz == 0)
        return false;
    return m_hillsides.GetOrAdd(bx, bz, [&] {
        const CityInfo& city = m_cities->GetCity(bx, bz);
        if (!city.Exists)
            return false;
        std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
        std::int32_t highest = std::numeric_limits<std::int32_t>::min();
        for (const auto& offset : HillsideOffsets) {
            const std::int32_t h =
                DampedNatural(WrappingAdd(city.CenterX, offset[0]), WrappingAdd(city.CenterZ, offset[1]));
            lowest = std::min(lowest, h);
            highest = std::max(highest, h);
        }
        // Widened first because the difference of two 32-bit heights can overflow. The limit is
        // inclusive: heights from 20 to 62 span 42 and make a hillside city.
        return static_cast<std::int64_t>(highest) - lowest >= HillsideSpan;
    });
}

std::int16_t TerraceField::CityBase(std::int64_t bx, std::int64_t bz) const
{
    if (bx == 0 && bz == 0)
        return SpawnLevel;
    return m_cityBases.GetOrAdd(bx, bz, [&] {
        const CityInfo& city = m_cities->GetCity(bx, bz);
        return city.Exists ? Quantize(DampedNatural(city.CenterX, city.CenterZ)) : SpawnLevel;
    });
}

std::int16_t TerraceField::TownPlateauAt(std::int64_t rx, std::int64_t rz) const
{
    // Scans the 3 x 3 terrain cells around the region cell. The pointer is kept across later
    // GetTown calls, so the references they return must stay valid until the scan ends.
    const TownInfo* nearest = nullptr;
    std::int64_t nearestDistance = 0;
    for (std::int64_t dz = -1; dz <= 1; ++dz)
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            const TownInfo& town = m_cities->GetTown(WrappingAdd(Seams::WorldScale::TerrainOfRegion(rx), dx),
                                                     WrappingAdd(Seams::WorldScale::TerrainOfRegion(rz), dz));
            if (!town.Exists)
                continue;
            const std::int64_t d = CityGrid::Chebyshev(WrappingSub(rx, town.CellX), WrappingSub(rz, town.CellZ));
            // Strictly less, so of two towns equally far the first in scan order wins.
            if (nearest == nullptr || d < nearestDistance) {
                nearest = &town;
                nearestDistance = d;
            }
        }
    if (nearest == nullptr)
        return NoLevel;
    const std::int64_t cellX = nearest->CellX, cellZ = nearest->CellZ;
    // Keyed by the town's own cell rather than the asking one, so the region cells nearest to this
    // town share one solved level.
    return m_townPlateaus.GetOrAdd(cellX, cellZ, [&] { return Quantize(DampedNaturalAtCentre(cellX, cellZ)); });
}

// Tries the sources by priority: the pinned spawn level, a city whose cone reaches CityStrength,
// the nearest town, and last the cell's own quantised height, so there is an answer even where no
// city or town reaches.
std::int16_t TerraceField::SettlementTarget(std::int64_t rx, std::int64_t rz) const
{
    if (RegionTier::IsSpawnPinned(rx, rz))
        return SpawnLevel;
    const RegionTier::CityCone cone = m_regions->CityConeAt(rx, rz);
    if (cone.Strength >= CityStrength) {
        // A hillside city uses this cell's own centre, so neighbouring cells can land on different
        // district steps; other cities share the level of their centre.
        if (IsHillside(cone.BlockX, cone.BlockZ))
            return QuantizeDistrict(DampedNaturalAtCentre(rx, rz));
        return CityBase(cone.BlockX, cone.BlockZ);
    }
    const std::int16_t plateau = TownPlateauAt(rx, rz);
    return plateau != NoLevel ? plateau : Quantize(DampedNaturalAtCentre(rx, rz));
}

std::int16_t TerraceField::SolveCell(std::int64_t zx, std::int64_t zz) const
{
    const std::int64_t rx = Seams::WorldScale::RegionOfZone(zx), rz = Seams::WorldScale::RegionOfZone(zz);
    if (RegionTier::IsSpawnPinned(rx, rz))
        return SpawnLevel;
    switch (m_regions->GetCell(rx, rz).Kind) {
    case RegionKind::CityCore: return SettlementTarget(rx, rz);
    // A City cell inside a strong cone gets NoLevel here, although SettlementTarget would give it
    // a level; outside such a cone the target is a town plateau or the cell's own height.
    case RegionKind::City:
        return m_regions->CityConeAt(rx, rz).Strength < CityStrength ? SettlementTarget(rx, rz) : NoLevel;
    default: return NoLevel;
    }
}

TerraceField::TerraceWindow TerraceField::SolveCellWindow(std::int64_t wx, std::int64_t wz) const
{
    TerraceWindow levels{};
    // The index must match TierWindow::IndexOf, which TerraceAt uses to read the finished window.
    for (std::int32_t z = 0; z < TierWindow::Size; ++z)
        for (std::int32_t x = 0; x < TierWindow::Size; ++x)
            levels[static_cast<std::size_t>(x + TierWindow::Size * z)] =
                SolveCell(TierWindow::CellOf(wx, x), TierWindow::CellOf(wz, z));
    return levels;
}

std::int16_t TerraceField::TerraceAt(std::int64_t zx, std::int64_t zz) const
{
    return m_terraces.Get(TierWindow::Of(zx),
                          TierWindow::Of(zz))[static_cast<std::size_t>(TierWindow::IndexOf(zx, zz))];
}

// A settled level of 8 packs as 17; an unsettled cell beside it borrows the level of its first
// settled neighbour and packs as 16. Negative heights survive too: -3 settled packs as -5, and -5
// >> 1 is -3.
std::int32_t TerraceField::SolveRingCell(std::int64_t rx, std::int64_t rz) const
{
    if (IsSettlementCell(rx, rz))
        return 2 * std::int32_t{SettlementTarget(rx, rz)} + 1;
    for (const auto& offset : RingNeighbours) {
        const std::int64_t nx = WrappingAdd(rx, offset[0]), nz = WrappingAdd(rz, offset[1]);
        if (IsSettlementCell(nx, nz))
            return 2 * std::int32_t{SettlementTarget(nx, nz)};
    }
    return 2 * DampedNaturalAtCentre(rx, rz);
}

// Each cell gets the marker before the window is shared. The marker is even, so the only result it
// could be mistaken for is an unsettled target of -1073741824.
TerraceField::RingCells::RingCells()
{
    for (std::atomic<std::int32_t>& cell : Packed)
        cell.store(Unsolved, std::memory_order_relaxed);
}

std::int32_t TerraceField::PackedRingCell(std::int64_t rx, std::int64_t rz) const
{
    const RingCells& window =
        *m_rings.GetOrAdd(TierWindow::Of(rx), TierWindow::Of(rz), [] { return std::make_unique<const RingCells>(); });
    std::atomic<std::int32_t>& cell = window.Packed[static_cast<std::size_t>(TierWindow::IndexOf(rx, rz))];
    std::int32_t packed = cell.load(std::memory_order_relaxed);
    if (packed == RingCells::Unsolved) {
        packed = SolveRingCell(rx, rz);
        cell.store(packed, std::memory_order_relaxed);
    }
    return packed;
}

TerraceField::RingValue TerraceField::RingCell(std::int64_t rx, std::int64_t rz) const
{
    return Unpacked(PackedRingCell(rx, rz));
}

std::int64_t TerraceField::RingTargetAt(std::int64_t x, std::int64_t z) const
{
    // Shifted back half a region so that the blend runs between cell centres: a column in the
    // middle of a cell gets offset 0 and so exactly that cell's target.
    const std::int64_t u = WrappingSub(x, Seams::WorldScale::RegionSize / 2),
                       v = WrappingSub(z, Seams::WorldScale::RegionSize / 2);
    const std::int64_t rx = Seams::WorldScale::RegionOfVoxel(u), rz = Seams::WorldScale::RegionOfVoxel(v);
    const std::int64_t fx = Seams::WorldScale::RegionOffset(u), fz = Seams::WorldScale::RegionOffset(v);
    const RingSquare square =
        m_lastSquare.Get([&](const RingSquare& s) { return s.Rx == rx && s.Rz == rz; },
                         [&] {
                             const std::int64_t rx1 = WrappingAdd(rx, 1), rz1 = WrappingAdd(rz, 1);
                             return RingSquare{rx,
                                               rz,
                                               {PackedRingCell(rx, rz), PackedRingCell(rx1, rz),
                                                PackedRingCell(rx, rz1), PackedRingCell(rx1, rz1)}};
                         });
    const RingValue r00 = Unpacked(square.Packed[0]), r10 = Unpacked(square.Packed[1]),
                    r01 = Unpacked(square.Packed[2]), r11 = Unpacked(square.Packed[3]);
    // Between settled cells the height holds each level and changes only in the middle of the span.
    const std::int64_t fxTop = r00.Settled && r10.Settled ? RampFraction(fx) : fx;
    const std::int64_t fxBottom = r01.Settled && r11.Settled ? RampFraction(fx) : fx;
    // The z ramp needs all four corners settled, while each x edge needs only its own two.
    const std::int64_t fzRamp = r00.Settled && r10.Settled && r01.Settled && r11.Settled ? RampFraction(fz) : fz;
    // The two weights multiply to 1024 * 1024, which the shift by 20 takes out, rounding down.
    // With settled levels 8 and 15 along x, fx = 400 is ramped to 0 and gives 8 at fz = 0, where a
    // plain blend would give 10.
    return (((1024 - fxTop) * r00.Target + fxTop * r10.Target) * (1024 - fzRamp) +
            ((1024 - fxBottom) * r01.Target + fxBottom * r11.Target) * fzRamp) >>
           20;
}

} // namespace Kestrelmoor::WorldGen::Outdoor
