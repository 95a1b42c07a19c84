/*
 * Lays out the streets of a city around a centre point and answers two questions about it: what
 * lies on a voxel column, and which building lots fit in a 256-voxel cell. The constructor groups
 * the owned cells of a window into rectangular districts, gives them seeded parameters, and then
 * makes boundary streets, interior streets or precinct paths, and mouth streets, in that order,
 * because each step reads the results of earlier ones. Geometry is kept in Q24.8 relative to the
 * plan origin, and the arterials are also indexed in square buckets. Gather collects the streets
 * near a raster window and Sample classifies single columns from that collection. LotsNearCell
 * finds free rectangles between the streets and caches the resulting lots per cell.
 */
#include "worldgen/streets/CityStreetPlan.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <map>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/IntMath.hpp"
#include "core/RecordText.hpp"
#include "worldgen/streets/RelaxedQuadMesh.hpp"
#include "worldgen/streets/StreetsGeometry.hpp"

namespace Kestrelmoor::WorldGen::Streets {

namespace {

using Core::WrappingAdd;
using Core::WrappingMul;
using Core::WrappingSub;
using Core::Determinism::SeedDerivation;

using I128 = __int128;

// A cell's edge in voxels; it must stay 2^8, since the mouth code finds cells with a shift by 8.
constexpr std::int64_t CellSize = 256;
// The same edge in Q24.8: 256 voxels of 256 units each, 65536.
constexpr std::int32_t CellSizeQ = 256 * 256;
// Streets shorter than 24 voxels are dropped.
constexpr std::int64_t ShortestStreetSquared = std::int64_t{24 * 256} * (24 * 256);
constexpr std::int32_t PrecinctEdgeQ = 0xB000;
// Angles count 256 steps to a full turn, as FramePoint takes the cosine as the sine 64 steps
// further on. 16 is therefore 22.5 degrees, and the negative entries turn the other way.
constexpr std::array<std::int32_t, 6> Angles{11, 16, 21, -11, -16, -21};
// Cross-street spacing in halves of the row spacing: 2 gives one row spacing, 5 gives two and a
// half. 2 and 3 are listed twice, so they are drawn twice as often as 4 and 5.
constexpr std::array<std::int32_t, 6> CrossMultipliers{2, 2, 3, 3, 4, 5};

// Null cells are an argument-null error, a count other than width * height an argument error.
void CheckWindow(std::int32_t width, std::int32_t height, std::span<const CityStreetPlan::PlanCellInfo> cells)
{
    // The pointer is tested before the size, so a span with null data is rejected even for a 0 x 0
    // window.
    if (cells.data() == nullptr)
        throw Core::ArgumentNullError("cells");
    // Negative sides are refused on their own because two of them multiply to a positive count: -2
    // x -3 would match six cells. The product is taken in 64 bits so that it cannot overflow.
    if (width < 0 || height < 0 || std::int64_t{width} * height != static_cast<std::int64_t>(cells.size()))
        throw Core::ArgumentError("ownership window size mismatch", "cells");
}

// A world voxel coordinate relative to the plan origin, in Q24.8 (32-bit, wrapping).
constexpr std::int32_t LocalQ(std::int64_t v, std::int64_t origin)
{
    // The arithmetic is unsigned, so wrapping is well defined, and the low 32 bits are then read
    // as signed. A voxel 3 past the origin gives 768, one before it gives -256. Results are exact
    // up to 2^23 voxels from the origin and wrap beyond that.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>((static_cast<std::uint64_t>(v) -
                                                                  static_cast<std::uint64_t>(origin)) *
                                                                 256u));
}

// Keeps the low 32 bits of a 64-bit intermediate. Values out of range wrap instead of saturating,
// in step with LocalQ.
constexpr std::int32_t NarrowCoord(std::int64_t v)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// a / b < c / d for positive denominators.
constexpr bool FractionLess(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d)
{
    // Cross-multiplies in 128 bits, so the comparison is exact and cannot overflow for 64-bit
    // inputs. A negative denominator would turn the answer round.
    return I128{a} * d < I128{c} * b;
}

} // namespace

std::string CityStreetPlan::MegaBlock::ToString() const
{
    return Core::RecordText("MegaBlock")
        .Field("ParcelX", ParcelX)
        .Field("ParcelZ", ParcelZ)
        .Field("ParcelsW", ParcelsW)
        .Field("ParcelsD", ParcelsD)
        .Str();
}

std::string CityStreetPlan::PlanCellInfo::ToString() const
{
    return Core::RecordText("PlanCellInfo")
        .Field("Owned", Owned)
        .Field("Kind", Tiers::ToString(Kind))
        .Field("MegaBlock", MegaBlock ? MegaBlock->ToString() : std::string("null"))
        .Str();
}

std::shared_ptr<const CityStreetPlan> CityStreetPlan::Build(std::uint64_t seed, std::int64_t centreX,
                                                            std::int64_t centreZ, std::int32_t radius,
                                                            std::int64_t originCellX, std::int64_t originCellZ,
                                                            std::int32_t width, std::int32_t height,
                                                            std::span<const PlanCellInfo> cells,
                                                            std::span<const Mouth> mouths)
{
    // The check comes first because the constructor indexes cells by width and height without
    // testing the size again.
    CheckWindow(width, height, cells);
    // The origin is the lowest corner of the square around the centre, so local coordinates inside
    // it are not negative: centre 1000 and radius 400 give origin 600 and local voxels 0 to 800.
    return std::shared_ptr<const CityStreetPlan>(new CityStreetPlan(seed, WrappingSub(centreX, radius),
                                                                    WrappingSub(centreZ, radius), radius, originCellX,
                                                                    originCellZ, width, height, cells, mouths, true));
}

// Builds only the districts and their parameters, which already fix the angle and the precinct
// flag. With the same seed, centre, radius and window it therefore agrees with the plan that Build
// makes, at a fraction of the work.
std::vector<std::uint8_t> CityStreetPlan::AxisAlignedCells(std::uint64_t seed, std::int64_t centreX,
                                                           std::int64_t centreZ, std::int32_t radius,
                                                           std::int64_t originCellX, std::int64_t originCellZ,
                                                           std::int32_t width, std::int32_t height,
                                                           std::span<const PlanCellInfo> cells)
{
    CheckWindow(width, height, cells);
    const CityStreetPlan districts(seed, WrappingSub(centreX, radius), WrappingSub(centreZ, radius), radius,
                                   originCellX, originCellZ, width, height, cells, {}, false);
    // One byte per cell in window order, row by row. Cells without a district stay 0.
    std::vector<std::uint8_t> aligned(cells.size(), 0);
    for (std::int32_t dz = 0; dz < height; ++dz)
        for (std::int32_t dx = 0; dx < width; ++dx)
            aligned[static_cast<std::size_t>(dx + dz * width)] =
                districts.IsAxisAlignedCell(WrappingAdd(originCellX, dx), WrappingAdd(originCellZ, dz)) ? 1 : 0;
    return aligned;
}

// The window's cells are copied, so the caller's array need not outlive the plan. With streets
// false, construction stops after the district parameters.
CityStreetPlan::CityStreetPlan(std::uint64_t seed, std::int64_t originX, std::int64_t originZ, std::int32_t radius,
                               std::int64_t originCellX, std::int64_t originCellZ, std::int32_t width,
                               std::int32_t height, std::span<const PlanCellInfo> cells, std::span<const Mouth> mouths,
                               bool streets)
    : Seed(seed),
      OriginX(originX),
      OriginZ(originZ),
      m_originCellX(originCellX),
      m_originCellZ(originCellZ),
      m_width(width),
      m_height(height),
      m_cells(cells.begin(), cells.end()),
      m_cellDistrict(cells.size(), -1),
      m_megaCell(cells.size(), false)
{
    // A bucket is 2^17 units, or 512 voxels, wide. Radius 1000 gives 2002 * 256 >> 17 = 3, plus 2
    // spare, so 5 buckets a side. The lower bound of 1 keeps the clamp in Bucket valid.
    const std::int64_t gridCells = ((std::int64_t{2} * radius + 2) * 256 >> 17) + 2;
    m_bucketsX = m_bucketsZ = static_cast<std::int32_t>(std::max<std::int64_t>(gridCells, 1));

    MakeDistricts();

    // Mega cells, in window order.
    for (std::int32_t dz = 0; dz < m_height; ++dz)
        for (std::int32_t dx = 0; dx < m_width; ++dx) {
            const std::size_t index = static_cast<std::size_t>(dx + dz * m_width);
            if (!m_cells[index].MegaBlock)
                continue;
            // The flag answers IsMegaCell, while the rectangle is what EmitLocalMinusMega cuts out
            // of streets. Both must be filled before interior streets are generated.
            m_megaCell[index] = true;
            const std::int64_t cx = WrappingAdd(m_originCellX, dx), cz = WrappingAdd(m_originCellZ, dz);
            const std::int32_t x0 = LocalQ(WrappingMul(cx, CellSize), OriginX);
            const std::int32_t z0 = LocalQ(WrappingMul(cz, CellSize), OriginZ);
            m_megaRects.push_back(
                {x0, z0, NarrowCoord(std::int64_t{x0} + CellSizeQ), NarrowCoord(std::int64_t{z0} + CellSizeQ)});
        }

    // Parameters depend only on the window and the district's own seed, so the order of districts
    // does not matter here.
    for (District& d : m_districts)
        SetDistrictParameters(d);
    // A plan that stops here can answer questions about districts only: its arterials and buckets
    // are still empty.
    if (!streets)
        return;

    // District boundaries: the north, then the west edge of every owned cell that meets another
    // district. Edges towards cells that are not owned carry no street; the mouths meet those.
    std::vector<StreetSegment> boundaries;
    // Looking only north and west gives each shared edge once, as the cell on the other side sees
    // it as its south or east edge. A long boundary becomes a chain of one-cell segments whose
    // ends match exactly, which the junction count below relies on.
    for (std::int32_t dz = 0; dz < m_height; ++dz)
        for (std::int32_t dx = 0; dx < m_width; ++dx) {
            const std::int64_t x = WrappingAdd(m_originCellX, dx), z = WrappingAdd(m_originCellZ, dz);
            const std::int32_t u = DistrictOf(x, z);
            if (u < 0)
                continue;
            const std::int64_t wx = WrappingMul(x, CellSize), wz = WrappingMul(z, CellSize);
            const std::int32_t north = DistrictOf(x, WrappingSub(z, 1));
            if (north >= 0 && north != u)
                boundaries.push_back({Pt(wx, wz), Pt(WrappingAdd(wx, CellSize), wz)});
            const std::int32_t west = DistrictOf(WrappingSub(x, 1), z);
            if (west >= 0 && west != u)
                boundaries.push_back({Pt(wx, wz), Pt(wx, WrappingAdd(wz, CellSize))});
        }

    // This must precede the mouth streets, which stop at the local streets and paths made here.
    for (District& d : m_districts) {
        if (d.Precinct)
            GeneratePrecinctPaths(d);
        else
            GenerateInteriorStreets(d);
    }

    // Mouth streets run from the entry point into the district until they meet another street,
    // or across the whole district.
    std::vector<MouthStreet> mouthStreets;
    for (const Mouth& mouth : mouths) {
        // Stepping one voxel in the mouth's direction picks the cell being entered. A mouth at X =
        // 512 heading west gives 511 >> 8 = 1, whereas 512 itself belongs to cell 2.
        const std::int32_t index = DistrictOf(WrappingAdd(mouth.X, mouth.Dx) >> 8, WrappingAdd(mouth.Z, mouth.Dz) >> 8);
        if (index < 0)
            continue;
        District& d = m_districts[static_cast<std::size_t>(index)];
        PointQ24_8 p0{LocalQ(mouth.X, OriginX), LocalQ(mouth.Z, OriginZ)};
        // The district's full extent along the direction of entry, so a street starting on the
        // near side reaches the far side before it is clipped.
        const std::int32_t ext = mouth.Dx != 0 ? d.MaxX - d.MinX : d.MaxZ - d.MinZ;
        PointQ24_8 p1{NarrowCoord(std::int64_t{p0.X} + std::int64_t{mouth.Dx} * ext),
                      NarrowCoord(std::int64_t{p0.Z} + std::int64_t{mouth.Dz} * ext)};
        ClipSegmentToRect(p0, p1, d.MinX, d.MinZ, d.MaxX, d.MaxZ);
        // Only this district's streets and the boundaries are tested. Earlier mouth streets are
        // not, except in a precinct, where they have already joined Paths; there the order of the
        // mouths affects the result.
        const std::optional<PointQ24_8> crossing = TryFirstCrossing(d, boundaries, p0, p1);
        const PointQ24_8 end = crossing.value_or(p1);
        // In a precinct the entry continues as a path, so it is not an arterial and takes no part
        // in the junction count.
        if (d.Precinct)
            d.Paths.push_back({p0, end});
        else
            mouthStreets.push_back({crossing.has_value(), p0, end});
    }

    // The arterials: boundaries first, then the mouth streets. An end where three or more
    // segment ends meet is a junction, and so is the inner end of a mouth street that hit a street.
    m_boundaryCount = static_cast<std::int32_t>(boundaries.size());
    // Boundaries take the first m_boundaryCount arterial indices and the mouth streets follow in
    // their own order. The junction marking below depends on that layout.
    for (const StreetSegment& s : boundaries) {
        m_segA.push_back(s.A);
        m_segB.push_back(s.B);
    }
    for (const MouthStreet& s : mouthStreets) {
        m_segA.push_back(s.A);
        m_segB.push_back(s.B);
    }
    // Ends are matched by exact coordinates, with no tolerance.
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> endCount;
    for (std::size_t i = 0; i < m_segA.size(); ++i) {
        ++endCount[{m_segA[i].X, m_segA[i].Z}];
        ++endCount[{m_segB[i].X, m_segB[i].Z}];
    }
    m_junctionA.resize(m_segA.size());
    m_junctionB.resize(m_segB.size());
    for (std::size_t i = 0; i < m_segA.size(); ++i) {
        // Two collinear pieces of one boundary share a corner with a count of 2, which is no
        // junction. A T-shaped meeting counts 3 and a crossing counts 4.
        m_junctionA[i] = endCount[{m_segA[i].X, m_segA[i].Z}] > 2;
        m_junctionB[i] = endCount[{m_segB[i].X, m_segB[i].Z}] > 2;
    }
    // A mouth street usually ends part-way along the street it hits, where the end count stays
    // low, so its inner end has to be marked explicitly.
    for (std::size_t i = 0; i < mouthStreets.size(); ++i)
        if (mouthStreets[i].Hit)
            m_junctionB[boundaries.size() + i] = true;

    // Comes last because the buckets store indices into the finished arterial arrays.
    IndexArterials();
}

// Scans the window row by row and starts a rectangle at each owned cell that has no district yet,
// growing it first along x and then along z. Each owned cell ends up in exactly one district, and
// a district holds owned cells only.
void CityStreetPlan::MakeDistricts()
{
    const auto free = [&](std::int64_t x, std::int64_t z) {
        const std::int64_t index = WindowIndex(x, z);
        return index >= 0 && m_cells[static_cast<std::size_t>(index)].Owned &&
               m_cellDistrict[static_cast<std::size_t>(index)] < 0;
    };
    for (std::int32_t dz = 0; dz < m_height; ++dz)
        for (std::int32_t dx = 0; dx < m_width; ++dx) {
            const std::int64_t j = WrappingAdd(m_originCellX, dx), i = WrappingAdd(m_originCellZ, dz);
            if (!free(j, i))
                continue;
            // The x cell fills the upper 32 bits of the key and the z cell the lower. The 32-bit
            // cast stops a negative z from spreading its sign bits over x. The key uses world
            // cells, so it does not change when the window moves.
            const std::uint64_t r =
                SeedDerivation::Derive(Seed, "vgdistrict",
                                       (static_cast<std::uint64_t>(j) << 32) ^
                                           static_cast<std::uint64_t>(static_cast<std::uint32_t>(i)));
            // Both sizes are 3 to 6 cells, from separate bits: r ending in 0x0201 wants 1 + 3 = 4
            // cells across and 2 + 3 = 5 deep.
            const auto wantedW = static_cast<std::int32_t>((r & 3) + 3);
            const auto wantedD = static_cast<std::int32_t>(((r >> 8) & 3) + 3);
            std::int32_t n = 0;
            // The starting cell is known to be free, so n is at least 1. If 5 cells are wanted but
            // the fourth is not free, n stays at 3.
            while (n < wantedW && free(WrappingAdd(j, n), i))
                ++n;
            // The first row was tested while n was found, so the depth starts at 1. A further row
            // is added only when it is free over the whole width, which keeps the district a
            // rectangle.
            std::int32_t k = 1;
            while (k < wantedD) {
                bool rowFree = true;
                for (std::int32_t l = 0; l < n && rowFree; ++l)
                    rowFree = free(WrappingAdd(j, l), WrappingAdd(i, k));
                if (!rowFree)
                    break;
                ++k;
            }
            District d;
            d.CellX = j;
            d.CellZ = i;
            d.CellsW = n;
            d.CellsD = k;
            d.Seed = r;
            // The maximum edges are the origins of the cells just past the district, so
            // neighbouring districts share exactly the same edge coordinates.
            d.MinX = LocalQ(WrappingMul(j, CellSize), OriginX);
            d.MinZ = LocalQ(WrappingMul(i, CellSize), OriginZ);
            d.MaxX = LocalQ(WrappingMul(WrappingAdd(j, n), CellSize), OriginX);
            d.MaxZ = LocalQ(WrappingMul(WrappingAdd(i, k), CellSize), OriginZ);
            const auto index = static_cast<std::int32_t>(m_districts.size());
            m_districts.push_back(std::move(d));
            // Claiming the cells is what makes the test for free cells fail for them. Without it
            // the next cell of the row would start an overlapping district.
            for (std::int32_t b = 0; b < k; ++b)
                for (std::int32_t a = 0; a < n; ++a)
                    m_cellDistrict[static_cast<std::size_t>(WindowIndex(WrappingAdd(j, a), WrappingAdd(i, b)))] = index;
        }
}

// Draws all parameters from one derived value, using different shifts of it. Changing which bits a
// choice reads changes existing cities for the same seed.
void CityStreetPlan::SetDistrictParameters(District& d) const
{
    const std::int32_t w = d.CellsW, dd = d.CellsD;
    const std::uint64_t g = SeedDerivation::Derive(d.Seed, "grid", 0);
    // 112 to 168 voxels in steps of 8; low bits of 3 give 136.
    d.RowSpacing = static_cast<std::int32_t>(g & 7) * 8 + 112;
    const std::int32_t multiplier = CrossMultipliers[static_cast<std::size_t>((g >> 8) % 6)];
    // With rows 136 apart, multiplier 3 gives 204, while 5 gives 340 and is capped at 240. The
    // result is never below 112, so it is a valid divisor and loop step later.
    d.CrossSpacing = std::min(multiplier * d.RowSpacing / 2, 240);

    const auto owned = [&](std::int64_t dx, std::int64_t dz) {
        return IsOwned(WrappingAdd(d.CellX, dx), WrappingAdd(d.CellZ, dz));
    };
    // Looks only at the cell beyond the middle of each side.
    const bool flankedX = owned(-1, dd / 2) && owned(w, dd / 2);
    const bool flankedZ = owned(w / 2, -1) && owned(w / 2, dd);
    // When owned land lies beyond both ends of just one axis, the long streets follow that axis.
    // Otherwise a side at least twice the other decides, so 6 x 3 cells run along x, and the rest
    // is a draw of one bit.
    if (flankedX != flankedZ)
        d.AlongX = flankedX;
    else if (w >= 2 * dd)
        d.AlongX = true;
    else if (dd >= 2 * w)
        d.AlongX = false;
    else
        d.AlongX = ((g >> 16) & 1) == 0;

    // Tests each cell that shares an edge with the district; the four diagonal corner cells are
    // not looked at.
    bool surrounded = true;
    for (std::int32_t x = 0; x < w && surrounded; ++x)
        surrounded = owned(x, -1) && owned(x, dd);
    for (std::int32_t z = 0; z < dd && surrounded; ++z)
        surrounded = owned(-1, z) && owned(w, z);
    // Only a district of at least 3 x 3 cells with owned land on every side may be turned, and
    // then in 220 of 1000 draws.
    if (surrounded && w > 2 && dd > 2 && (g >> 24) % 1000 < 220)
        d.Angle = Angles[static_cast<std::size_t>((g >> 34) % 6)];

    // Asking for a zero angle keeps the two special cases apart: a district is never both rotated
    // and a precinct.
    if (d.Angle == 0 && w > 1 && dd > 1) {
        bool commercial = false;
        for (std::int32_t z = 0; z < dd && !commercial; ++z)
            for (std::int32_t x = 0; x < w && !commercial; ++x)
                commercial =
                    KindOf(WrappingAdd(d.CellX, x), WrappingAdd(d.CellZ, z)) == Tiers::ZoneKind::Commercial;
        // One commercial cell is enough to qualify, and 180 of 1000 draws then make the district a
        // precinct.
        if (commercial && (g >> 44) % 1000 < 180)
            d.Precinct = true;
    }
}

// Lays long streets at even spacing along u, then fills the bands between them with cross streets.
// Distances are whole voxels in the district frame until EmitLocal converts them. A rotated
// district gets a larger grid, which is clipped back to its rectangle.
void CityStreetPlan::GenerateInteriorStreets(District& d) const
{
    // The district frame (u, v): u runs along the long streets.
    const std::int64_t U = std::int64_t{d.AlongX ? d.CellsW : d.CellsD} * 256;
    const std::int64_t V = std::int64_t{d.AlongX ? d.CellsD : d.CellsW} * 256;
    const std::int64_t rowSpacing = d.RowSpacing, crossSpacing = d.CrossSpacing;
    // Fits as many rows as leave at least 104 voxels at both edges, then centres them. V = 768 and
    // spacing 136 give 560 / 136 + 1 = 5 rows and offset (768 - 544) / 2 = 112, so they lie at
    // 112, 248, 384, 520 and 656.
    const std::int64_t count = V < 208 ? 0 : (V - 208) / rowSpacing + 1;
    const std::int64_t offset = count > 0 ? (V - (count - 1) * rowSpacing) / 2 : 0;

    const bool rotated = d.Angle != 0;
    // The diagonal is the longest stretch a turned line can have inside the rectangle, so a grid
    // this large covers it at any angle. The 2 makes up for the root being rounded down.
    const std::int64_t diag = StreetsGeometry::ISqrt(U * U + V * V) + 2;
    std::int64_t uStart = 0, uEnd = U, extra = 0;
    if (rotated) {
        uStart = (-(diag - U)) / 2 - crossSpacing;
        uEnd = (diag - U) / 2 + U + crossSpacing;
        // Rows added on each side. For U = V = 768 and spacing 136, diag is 1088 and extra is 320
        // / 272 + 1 = 2.
        extra = (diag - V) / (2 * rowSpacing) + 1;
    }

    // Row numbers below 0 and from count on are the extra rows of a rotated grid; without rotation
    // extra is 0.
    if (count > 0 || rotated)
        for (std::int64_t r = -extra; r <= count - 1 + extra; ++r) {
            const std::int64_t v = r * rowSpacing + offset;
            EmitLocal(d, uStart, v, uEnd, v, false);
        }

    // Cross streets: one band between each pair of neighbouring long streets and one beyond each
    // outermost, each band starting at its own seeded offset.
    const std::int64_t last = count == 0 ? -extra : count + extra;
    // Band s lies between rows s - 1 and s, so five rows without rotation give bands 0 to 5.
    for (std::int64_t s = -extra; s <= last; ++s) {
        // The first band starts at the edge of the grid because it has no row before it; in the
        // same way the last one ends at the far edge.
        const std::int64_t vLo =
            s == -extra ? (rotated ? (-(diag - V)) / 2 : 0) : (s - 1) * rowSpacing + offset;
        const std::int64_t vHi = s == last ? (rotated ? (diag - V) / 2 + V : V) : s * rowSpacing + offset;
        // Drops bands too shallow for a cross street, including empty ones. In the rotated example
        // above, the first row and the edge of the grid both lie at v = -160, so the first band
        // has no depth.
        if (vHi - vLo <= 51)
            continue;
        // A negative band number wraps to a large unsigned value, which is still a distinct and
        // repeatable key.
        const std::uint64_t q = SeedDerivation::Derive(d.Seed, "band", static_cast<std::uint64_t>(s));
        const std::int64_t limit = (rotated ? uEnd : U) - 104;
        // With crossSpacing 204, U = 768 and a remainder of 50, streets stand at u = 154, 358 and
        // 562; 766 is past the limit of 664. Street ends are recorded only without rotation, since
        // their directions are stored as axis steps.
        for (auto u = static_cast<std::int64_t>(q % static_cast<std::uint64_t>(crossSpacing)) + 104; u <= limit;
             u += crossSpacing)
            EmitLocal(d, u, vLo, u, vHi, !rotated);
    }
}

// Turns the edges of a relaxed quad mesh over the district's rectangle into footpaths. The result
// depends only on the district's seed and corners.
void CityStreetPlan::GeneratePrecinctPaths(District& d) const
{
    const std::array<PointQ24_8, 4> polygon{{{d.MinX, d.MinZ}, {d.MaxX, d.MinZ}, {d.MaxX, d.MaxZ}, {d.MinX, d.MaxZ}}};
    const RelaxedQuadMesh mesh =
        RelaxedQuadMesh::Generate(SeedDerivation::Derive(d.Seed, "precinct", 0), polygon, PrecinctEdgeQ);
    // Every mesh edge once (from the quad with the lower index), except those along the boundary.
    for (std::int32_t q = 0; q < mesh.QuadCount(); ++q)
        for (std::int32_t e = 0; e < 4; ++e) {
            // An edge shared by two quads was already handled if the neighbour has the lower
            // index. A negative neighbour means no other quad has the edge, so it passes this
            // test.
            const std::int32_t neighbour = mesh.QuadNbr[static_cast<std::size_t>(4 * q + e)];
            if (neighbour >= 0 && neighbour < q)
                continue;
            const auto a = static_cast<std::size_t>(mesh.Quads[static_cast<std::size_t>(4 * q + e)]);
            const auto b = static_cast<std::size_t>(mesh.Quads[static_cast<std::size_t>(4 * q + (e + 1) % 4)]);
            // The test is on the two vertices, so an inner edge that joins two boundary vertices
            // is left out as well.
            if (mesh.OnBoundary[a] && mesh.OnBoundary[b])
                continue;
            d.Paths.push_back({mesh.Vertices[a], mesh.Vertices[b]});
        }
}

// Maps frame voxels to plan Q24.8: u goes to x or z depending on AlongX, and a rotated district is
// then turned about its centre. The sines are scaled by 2^16, which the shifts take out again.
PointQ24_8 CityStreetPlan::FramePoint(const District& d, std::int64_t u, std::int64_t v) const
{
    std::int64_t x = (d.AlongX ? u : v) * 256 + d.MinX;
    std::int64_t z = (d.AlongX ? v : u) * 256 + d.MinZ;
    if (d.Angle != 0) {
        const std::int64_t cx = (std::int64_t{d.MinX} + d.MaxX) >> 1, cz = (std::int64_t{d.MinZ} + d.MaxZ) >> 1;
        const std::int64_t c = StreetsGeometry::SinQ16(d.Angle + 64), s = StreetsGeometry::SinQ16(d.Angle);
        const std::int64_t dx = x - cx, dz = z - cz;
        x = cx + ((dx * c - dz * s) >> 16);
        z = cz + ((dx * s + dz * c) >> 16);
    }
    return {NarrowCoord(x), NarrowCoord(z)};
}

// Clipping comes first, so streets stay inside their own district's rectangle. Cutting out mega
// cells works only for segments parallel to an axis, so rotated districts go straight to AddLocal.
void CityStreetPlan::EmitLocal(District& d, std::int64_t uA, std::int64_t vA, std::int64_t uB, std::int64_t vB,
                               bool ends) const
{
    PointQ24_8 p0 = FramePoint(d, uA, vA), p1 = FramePoint(d, uB, vB);
    if (!ClipSegmentToRect(p0, p1, d.MinX, d.MinZ, d.MaxX, d.MaxZ))
        return;
    if (m_megaRects.empty() || d.Angle != 0)
        AddLocal(d, p0, p1, ends);
    else
        EmitLocalMinusMega(d, p0, p1, ends, 0);
}

// Removes the mega rectangles from k onward and adds what remains. The part before a rectangle is
// handled by recursion and the part after it by the loop, so one street can split into several
// pieces. A street from 0 to 1000 with a rectangle from 300 to 556 leaves 0 to 300 and 556 to
// 1000.
void CityStreetPlan::EmitLocalMinusMega(District& d, PointQ24_8 a, PointQ24_8 b, bool ends, std::size_t k) const
{
    for (; k < m_megaRects.size(); ++k) {
        const MegaRect& r = m_megaRects[k];
        if (a.Z == b.Z) {
            const std::int32_t z = a.Z, lo = std::min(a.X, b.X), hi = std::max(a.X, b.X);
            // Across the street the rectangle is half-open, so a street on its far edge is kept
            // whole. Along the street, merely touching the rectangle does not count as overlap.
            if (!(r.Z0 <= z && z < r.Z1) || !(hi > r.X0 && lo < r.X1))
                continue;
            // The recursion can start at k + 1 because this part ends where the current rectangle
            // begins.
            if (lo < r.X0)
                EmitLocalMinusMega(d, {lo, z}, {r.X0, z}, ends, k + 1);
            // Nothing is left beyond the rectangle, and the part before it has already been
            // handled.
            if (hi <= r.X1)
                return;
            // The remainder runs from low to high, the order AddLocal needs to give the ends their
            // directions.
            a = {r.X1, z};
            b = {hi, z};
        } else if (a.X == b.X) {
            const std::int32_t x = a.X, lo = std::min(a.Z, b.Z), hi = std::max(a.Z, b.Z);
            if (!(r.X0 <= x && x < r.X1) || !(hi > r.Z0 && lo < r.Z1))
                continue;
            if (lo < r.Z0)
                EmitLocalMinusMega(d, {x, lo}, {x, r.Z0}, ends, k + 1);
            if (hi <= r.Z1)
                return;
            a = {x, r.Z1};
            b = {x, hi};
        }
    }
    AddLocal(d, a, b, ends);
}

// For streets with ends, a must be the end with the lower coordinate, as it gets the negative
// direction. Pieces under 24 voxels vanish together with their ends.
void CityStreetPlan::AddLocal(District& d, const PointQ24_8& a, const PointQ24_8& b, bool ends)
{
    if (a.DistanceSquaredTo(b) < ShortestStreetSquared)
        return;
    d.LocalStreets.push_back({a, b});
    if (!ends)
        return;
    // The cross streets run across the long streets, so their ends point along the other axis.
    if (d.AlongX) {
        d.Ends.push_back({0, -1, a});
        d.Ends.push_back({0, 1, b});
    } else {
        d.Ends.push_back({-1, 0, a});
        d.Ends.push_back({1, 0, b});
    }
}

// Liang-Barsky clipping with exact fractions: each side of the rectangle narrows the range t0 to
// t1 of the segment that lies inside. For x from -100 to 300 and minX 0, t0 becomes 100/400 and
// the start moves to 0. When nothing is inside, false is returned and both points are left as they
// were.
bool CityStreetPlan::ClipSegmentToRect(PointQ24_8& p0, PointQ24_8& p1, std::int32_t minX, std::int32_t minZ,
                                       std::int32_t maxX, std::int32_t maxZ)
{
    const std::int64_t dx = std::int64_t{p1.X} - p0.X, dz = std::int64_t{p1.Z} - p0.Z;
    // One pair per side; a point at parameter t is inside that side while p * t <= q.
    const std::array<std::array<std::int64_t, 2>, 4> pairs{{
        {-dx, std::int64_t{p0.X} - minX},
        {dx, std::int64_t{maxX} - p0.X},
        {-dz, std::int64_t{p0.Z} - minZ},
        {dz, std::int64_t{maxZ} - p0.Z},
    }};
    std::int64_t t0Num = 0, t0Den = 1, t1Num = 1, t1Den = 1;
    for (const auto& [p, q] : pairs) {
        // The segment runs parallel to this side, so it is either wholly inside it or wholly
        // outside.
        if (p == 0) {
            if (q < 0)
                return false;
        } else if (p < 0) {
            // Negative p means the segment enters across this side. Both signs are flipped because
            // FractionLess needs positive denominators.
            if (FractionLess(t0Num, t0Den, -q, -p)) {
                t0Num = -q;
                t0Den = -p;
            }
        } else if (FractionLess(q, p, t1Num, t1Den)) {
            t1Num = q;
            t1Den = p;
        }
    }
    // Equal fractions are accepted: a segment that only touches the rectangle becomes a single
    // point.
    if (FractionLess(t1Num, t1Den, t0Num, t0Den))
        return false;
    // The old start is kept because both new points are measured from it and p0 is overwritten
    // first.
    const PointQ24_8 start = p0;
    p0 = {NarrowCoord(start.X + StreetsGeometry::RoundDiv(WrappingMul(dx, t0Num), t0Den)),
          NarrowCoord(start.Z + StreetsGeometry::RoundDiv(WrappingMul(dz, t0Num), t0Den))};
    p1 = {NarrowCoord(start.X + StreetsGeometry::RoundDiv(WrappingMul(dx, t1Num), t1Den)),
          NarrowCoord(start.Z + StreetsGeometry::RoundDiv(WrappingMul(dz, t1Num), t1Den))};
    return true;
}

// Returns the crossing with the smallest fraction of the way from p0 to p1, or nothing. Local
// streets are tried first, then paths, then boundaries, and that order settles ties.
std::optional<PointQ24_8> CityStreetPlan::TryFirstCrossing(const District& d,
                                                           std::span<const StreetSegment> boundaries,
                                                           const PointQ24_8& p0, const PointQ24_8& p1)
{
    std::optional<PointQ24_8> best;
    std::int64_t bestNum = 0, bestDen = 1;
    const std::int32_t minX = std::min(p0.X, p1.X), maxX = std::max(p0.X, p1.X);
    const std::int32_t minZ = std::min(p0.Z, p1.Z), maxZ = std::max(p0.Z, p1.Z);
    const auto consider = [&](const StreetSegment& s) {
        // Segments whose bounding boxes are apart cannot cross; plan coordinates stay far below
        // the range where the cross products could wrap and say otherwise.
        if (std::max(s.A.X, s.B.X) < minX || std::min(s.A.X, s.B.X) > maxX || std::max(s.A.Z, s.B.Z) < minZ ||
            std::min(s.A.Z, s.B.Z) > maxZ)
            return;
        PointQ24_8 pt;
        std::int64_t num = 0, den = 1;
        if (!StreetsGeometry::SegmentIntersection(p0, p1, s.A, s.B, pt, num, den))
            return;
        // Strictly nearer only: the earlier candidate wins a tie.
        if (!best || FractionLess(num, den, bestNum, bestDen)) {
            best = pt;
            bestNum = num;
            bestDen = den;
        }
    };
    for (const StreetSegment& s : d.LocalStreets)
        consider(s);
    for (const StreetSegment& s : d.Paths)
        consider(s);
    for (const StreetSegment& s : boundaries)
        consider(s);
    return best;
}

// Enters each arterial in every bucket its bounding box touches. Readers must therefore expect the
// same index in several buckets.
void CityStreetPlan::IndexArterials()
{
    m_buckets.assign(static_cast<std::size_t>(m_bucketsX) * static_cast<std::size_t>(m_bucketsZ), {});
    for (std::size_t i = 0; i < m_segA.size(); ++i) {
        const PointQ24_8& a = m_segA[i];
        const PointQ24_8& b = m_segB[i];
        const auto [bx0, bz0] = Bucket(std::min(a.X, b.X), std::min(a.Z, b.Z));
        const auto [bx1, bz1] = Bucket(std::max(a.X, b.X), std::max(a.Z, b.Z));
        for (std::int32_t bz = bz0; bz <= bz1; ++bz)
            for (std::int32_t bx = bx0; bx <= bx1; ++bx)
                m_buckets[static_cast<std::size_t>(bz * m_bucketsX + bx)].push_back(static_cast<std::int32_t>(i));
    }
}

PointQ24_8 CityStreetPlan::Pt(std::int64_t x, std::int64_t z) const
{
    return {LocalQ(x, OriginX), LocalQ(z, OriginZ)};
}

// The shift gives 512-voxel buckets and floors negatives: 300 voxels before the origin gives -1,
// clamped to 0. Indexing and searching clamp in the same way, so a street outside the grid is
// still found in an edge bucket.
std::pair<std::int32_t, std::int32_t> CityStreetPlan::Bucket(std::int32_t x, std::int32_t z) const
{
    return {std::clamp(x >> 17, 0, m_bucketsX - 1), std::clamp(z >> 17, 0, m_bucketsZ - 1)};
}

std::span<const std::int32_t> CityStreetPlan::BucketAt(std::int32_t bx, std::int32_t bz) const
{
    if (bx < 0 || bz < 0 || bx >= m_bucketsX || bz >= m_bucketsZ)
        return {};
    return m_buckets[static_cast<std::size_t>(bz * m_bucketsX + bx)];
}

// Unsigned subtraction turns a cell before the window into a huge number, so one comparison per
// axis rejects both sides. The result is a row-by-row index, or -1 outside.
std::int64_t CityStreetPlan::WindowIndex(std::int64_t zx, std::int64_t zz) const
{
    const std::uint64_t dx = static_cast<std::uint64_t>(zx) - static_cast<std::uint64_t>(m_originCellX);
    const std::uint64_t dz = static_cast<std::uint64_t>(zz) - static_cast<std::uint64_t>(m_originCellZ);
    if (dx >= static_cast<std::uint64_t>(m_width) || dz >= static_cast<std::uint64_t>(m_height))
        return -1;
    return static_cast<std::int64_t>(dx + dz * static_cast<std::uint64_t>(m_width));
}

bool CityStreetPlan::IsOwned(std::int64_t zx, std::int64_t zz) const
{
    const std::int64_t index = WindowIndex(zx, zz);
    return index >= 0 && m_cells[static_cast<std::size_t>(index)].Owned;
}

// Cells outside the window count as water, so they never make a district commercial.
Tiers::ZoneKind CityStreetPlan::KindOf(std::int64_t zx, std::int64_t zz) const
{
    const std::int64_t index = WindowIndex(zx, zz);
    return index >= 0 ? m_cells[static_cast<std::size_t>(index)].Kind : Tiers::ZoneKind::Water;
}

// -1 stands both for a cell outside the window and for one that is not owned.
std::int32_t CityStreetPlan::DistrictOf(std::int64_t zx, std::int64_t zz) const
{
    const std::int64_t index = WindowIndex(zx, zz);
    return index >= 0 ? m_cellDistrict[static_cast<std::size_t>(index)] : -1;
}

bool CityStreetPlan::IsMegaCell(std::int64_t zx, std::int64_t zz) const
{
    const std::int64_t index = WindowIndex(zx, zz);
    return index >= 0 && m_megaCell[static_cast<std::size_t>(index)];
}

bool CityStreetPlan::IsAxisAlignedCell(std::int64_t zx, std::int64_t zz) const
{
    const std::int32_t index = DistrictOf(zx, zz);
    if (index < 0)
        return false;
    const District& d = m_districts[static_cast<std::size_t>(index)];
    return d.Angle == 0 && !d.Precinct;
}

// ---- The raster window and column sampling ----

bool CityStreetPlan::SegOverlaps(const PointQ24_8& a, const PointQ24_8& b, std::int32_t rx0, std::int32_t rz0,
                                 std::int32_t rx1, std::int32_t rz1)
{
    // Compares bounding boxes only, edges included. A slanted segment may pass without entering
    // the rectangle, which costs time but no accuracy, as exact distances are measured later.
    return std::max(a.X, b.X) >= rx0 && std::min(a.X, b.X) <= rx1 && std::max(a.Z, b.Z) >= rz0 &&
           std::min(a.Z, b.Z) <= rz1;
}

std::int64_t CityStreetPlan::SegLengthVox(const PointQ24_8& a, const PointQ24_8& b)
{
    // As floor(ISqrt(d2) / 256), from half the digits.
    return StreetsGeometry::ISqrt(a.DistanceSquaredTo(b) >> 16);
}

namespace {

std::int64_t SquaredLengthQ(const PointQ24_8& a, const PointQ24_8& b)
{
    const std::int64_t dx = std::int64_t{b.X} - a.X, dz = std::int64_t{b.Z} - a.Z;
    return WrappingAdd(WrappingMul(dx, dx), WrappingMul(dz, dz));
}

} // namespace

// Takes both square roots of a segment once, so that Sample need not repeat them for each column.
CityStreetPlan::SegmentRoots CityStreetPlan::RootsOf(const PointQ24_8& a, const PointQ24_8& b)
{
    return {StreetsGeometry::ISqrt(SquaredLengthQ(a, b)), SegLengthVox(a, b)};
}

std::int64_t CityStreetPlan::AlongVox(const PointQ24_8& p, const PointQ24_8& a, const PointQ24_8& b)
{
    return AlongVox(p, a, b, StreetsGeometry::ISqrt(SquaredLengthQ(a, b)));
}

// Projects p onto the segment and gives its distance from a in whole voxels. The length must be
// the Q24.8 root for these same ends. With a at 0, b at x = 25600 and p at x = 7680, the dot
// product over 25600 is 7680, which is 30 voxels.
std::int64_t CityStreetPlan::AlongVox(const PointQ24_8& p, const PointQ24_8& a, const PointQ24_8& b,
                                      std::int64_t length)
{
    // The root is 0 exactly when the squared length is not positive.
    if (length == 0)
        return 0;
    const std::int64_t dx = std::int64_t{b.X} - a.X, dz = std::int64_t{b.Z} - a.Z;
    const std::int64_t len2 = SquaredLengthQ(a, b);
    const std::int64_t dot =
        WrappingAdd(WrappingMul(std::int64_t{p.X} - a.X, dx), WrappingMul(std::int64_t{p.Z} - a.Z, dz));
    // Points before a count as 0 and points beyond b as the full length, so the result does not
    // leave the segment.
    const std::int64_t t = std::clamp<std::int64_t>(dot, 0, len2);
    return (t / length) >> 8;
}

// Takes inclusive voxel bounds, hence the 1 added to the upper ones, and widens them by
// GatherMarginQ so that streets outside the window which still affect its columns are included.
CityStreetPlan::RasterWindow CityStreetPlan::Gather(std::int64_t x0, std::int64_t z0, std::int64_t x1,
                                                    std::int64_t z1) const
{
    const std::int32_t rx0 = NarrowCoord(std::int64_t{LocalQ(x0, OriginX)} - GatherMarginQ);
    const std::int32_t rz0 = NarrowCoord(std::int64_t{LocalQ(z0, OriginZ)} - GatherMarginQ);
    const std::int32_t rx1 = NarrowCoord(std::int64_t{LocalQ(WrappingAdd(x1, 1), OriginX)} + GatherMarginQ);
    const std::int32_t rz1 = NarrowCoord(std::int64_t{LocalQ(WrappingAdd(z1, 1), OriginZ)} + GatherMarginQ);

    RasterWindow window;
    std::vector<std::int32_t> indices;
    // A street can sit in several of the visited buckets; the flags keep it from being listed
    // twice.
    std::vector<bool> seen(m_segA.size(), false);
    const auto [bx0, bz0] = Bucket(rx0, rz0);
    const auto [bx1, bz1] = Bucket(rx1, rz1);
    for (std::int32_t bz = bz0; bz <= bz1; ++bz)
        for (std::int32_t bx = bx0; bx <= bx1; ++bx)
            for (std::int32_t i : BucketAt(bx, bz))
                if (!seen[static_cast<std::size_t>(i)]) {
                    seen[static_cast<std::size_t>(i)] = true;
                    indices.push_back(i);
                }
    // Restores plan order, whichever buckets were visited. NearestWithin keeps the first of
    // equally near streets, so two windows that cover the same column must list its streets in the
    // same order.
    std::sort(indices.begin(), indices.end());
    for (std::int32_t i : indices) {
        const auto k = static_cast<std::size_t>(i);
        if (SegOverlaps(m_segA[k], m_segB[k], rx0, rz0, rx1, rz1)) {
            // Segments and roots are pushed in pairs, because RootsIn looks up a root by its
            // segment's position.
            window.Arterials.push_back({m_junctionA[k], m_junctionB[k], m_segA[k], m_segB[k]});
            window.ArterialRoots.push_back(RootsOf(m_segA[k], m_segB[k]));
        }
    }

    for (const District& d : m_districts) {
        // Local streets and paths were clipped to their district, so a district whose rectangle
        // misses the window can be skipped whole.
        if (!(rx0 <= d.MaxX && d.MinX <= rx1 && rz0 <= d.MaxZ && d.MinZ <= rz1))
            continue;
        for (const StreetSegment& s : d.LocalStreets)
            if (SegOverlaps(s.A, s.B, rx0, rz0, rx1, rz1)) {
                window.LocalStreets.push_back(s);
                window.LocalRoots.push_back(RootsOf(s.A, s.B));
            }
        for (const StreetSegment& s : d.Paths)
            if (SegOverlaps(s.A, s.B, rx0, rz0, rx1, rz1)) {
                window.Paths.push_back(s);
                window.PathRoots.push_back(RootsOf(s.A, s.B));
            }
    }
    return window;
}

namespace {

// Within 2^29 of the plan's origin no product of street geometry can wrap.
constexpr bool NearPlanOrigin(const PointQ24_8& q)
{
    // Coordinate differences stay below 2^30, their squares below 2^60 and a sum of two squares
    // below 2^61, which fits in 64 signed bits.
    constexpr std::int32_t Bound = 1 << 29;
    return q.X > -Bound && q.X < Bound && q.Z > -Bound && q.Z < Bound;
}

// The nearest segment of a list (the first of equal distances) when it lies less than reach whole
// voxels away, and its distance in whole voxels; (nullptr, CityStreetPlan::NoDistance) when none
// does. A column only looks at the streets within a few voxels of it, so most segments are passed
// over by their bounding box: the box's squared distance is a lower bound of the segment's own, so
// a segment whose box lies no nearer than the best so far cannot become the nearest. Far from the
// plan's origin, where products could wrap, every segment is measured in full.
template <typename TSegment>
std::pair<const TSegment*, std::int64_t> NearestWithin(const std::vector<TSegment>& segments, const PointQ24_8& p,
                                                       std::int64_t reach)
{
    const std::int64_t reachQ = reach * 256;
    const bool prune = NearPlanOrigin(p);
    const TSegment* best = nullptr;
    // Starting at the squared reach makes the limit exclusive: a segment exactly at the reach is
    // not returned.
    std::int64_t bestD2 = reachQ * reachQ;
    for (const TSegment& s : segments) {
        if (prune && NearPlanOrigin(s.A) && NearPlanOrigin(s.B)) {
            // The gap to the box along x, or 0 when p lies between its sides; oz is the same along
            // z.
            const std::int64_t ox = std::max({std::int64_t{std::min(s.A.X, s.B.X)} - p.X,
                                              std::int64_t{p.X} - std::max(s.A.X, s.B.X), std::int64_t{0}});
            const std::int64_t oz = std::max({std::int64_t{std::min(s.A.Z, s.B.Z)} - p.Z,
                                              std::int64_t{p.Z} - std::max(s.A.Z, s.B.Z), std::int64_t{0}});
            if (ox >= reachQ || oz >= reachQ || ox * ox + oz * oz >= bestD2)
                continue;
        }
        const std::int64_t d2 = StreetsGeometry::PointSegmentDistanceSquared(p, s.A, s.B);
        if (d2 < bestD2) {
            // Points into the given list, so it is valid only while that window is alive and
            // unchanged.
            best = &s;
            bestD2 = d2;
        }
    }
    // floor(floor(sqrt(n)) / 256) = floor(sqrt(floor(n / 65536))): whole voxels from half the digits.
    return {best, best == nullptr ? CityStreetPlan::NoDistance : StreetsGeometry::ISqrt(bestD2 >> 16)};
}

// A column farther than these whole voxels from every arterial, local street or path carries no
// feature of it.
constexpr std::int64_t ArterialReach = 34;
constexpr std::int64_t LocalReach = 20;
// The farthest path feature is the lamp at 6 voxels, so a reach of 7 just includes it.
constexpr std::int64_t PathReach = 7;

// The roots of a segment of a window's list: the ones Gather took, else measured here.
template <typename TSegment>
CityStreetPlan::SegmentRoots RootsIn(const std::vector<TSegment>& segments,
                                     const std::vector<CityStreetPlan::SegmentRoots>& roots, const TSegment& segment)
{
    // Covers a window whose segments were filled in without roots.
    if (roots.size() < segments.size())
        return CityStreetPlan::RootsOf(segment.A, segment.B);
    // The position comes from the address, so segment must be an element of this very list and not
    // a copy.
    return roots[static_cast<std::size_t>(&segment - segments.data())];
}

// Zebra stripes two voxels wide: asphalt where bit 1 of the distance is set, else paint.
constexpr std::uint8_t Stripe(std::int64_t distance)
{
    // Distances 0 and 1 are paint, 2 and 3 asphalt, 4 and 5 paint again.
    return (distance & 2) != 0 ? 2 : 3;
}

} // namespace

// Tests the features from strongest to weakest and returns at the first match: arterial roadway,
// local roadway, arterial edge, then local edge and paths. Reordering the tests changes what shows
// where streets meet.
Seams::OrganicSample CityStreetPlan::Sample(const RasterWindow& window, std::int64_t x, std::int64_t z) const
{
    // 128 is half a voxel, so distances are measured from the middle of the column.
    const PointQ24_8 p{NarrowCoord(std::int64_t{LocalQ(x, OriginX)} + 128),
                       NarrowCoord(std::int64_t{LocalQ(z, OriginZ)} + 128)};
    // Only columns this close to a centre line carry a feature of its street; the projections
    // along the streets cost a square root each, so they are taken only there. The local streets
    // and the paths are looked for only where no nearer street decides the column.
    const auto [arterial, dA] = NearestWithin(window.Arterials, p, ArterialReach);
    // The variable e is the distance along the arterial to its nearer junction end, and stays at
    // NoDistance when neither end is one. At 240 along a street of 256 with a junction at B, e is
    // 16.
    std::int64_t along = 0, e = NoDistance;
    if (dA < ArterialReach) {
        const SegmentRoots roots = RootsIn(window.Arterials, window.ArterialRoots, *arterial);
        along = AlongVox(p, arterial->A, arterial->B, roots.Length);
        const std::int64_t length = roots.LengthVox;
        if (arterial->JunctionA)
            e = std::min(e, along);
        if (arterial->JunctionB)
            e = std::min(e, length - along);
    }

    Seams::OrganicSample sample;
    if (dA < 22) {
        // Zebra crossings lie 16 to 23 voxels from a junction, and also at 30 to 37 of every 64
        // voxels when more than 30 from one. Elsewhere the centre line is dashed, 6 voxels of
        // paint in every 24.
        if ((16 <= e && e <= 23) || (along % 64 >= 30 && along % 64 <= 37 && e > 30))
            sample.Surface = Stripe(dA);
        else if (dA > 0)
            sample.Surface = 2;
        else
            sample.Surface = along % 24 < 6 ? 3 : 2;
        return sample;
    }
    const auto [local, dL] = NearestWithin(window.LocalStreets, p, LocalReach);
    const std::int64_t localAlong =
        dL < LocalReach
            ? AlongVox(p, local->A, local->B, RootsIn(window.LocalStreets, window.LocalRoots, *local).Length)
            : 0;
    // Placed before the arterial's edge so that a side street's roadway runs through it up to the
    // arterial. Its crossing covers 22 to 28 of every 48 voxels.
    if (dL < 12) {
        sample.Surface = localAlong % 48 >= 22 && localAlong % 48 <= 28 ? Stripe(dL) : 2;
        return sample;
    }
    // The signal stands on the first voxel beyond the roadway, 3 past the end of the crossing at
    // 16 to 23.
    if (dA == 22 && e == 26) {
        sample.Surface = 1;
        sample.TrafficSignal = true;
        return sample;
    }
    // Marked strips beside the roadway: 26 voxels long, 30 apart and more than 40 from a junction.
    // Paint outlines the two short ends and the outer side at 27; the rest is asphalt.
    if (dA >= 23 && dA <= 27 && e > 40 && along % 56 < 26) {
        const std::int64_t m = along % 56;
        sample.Surface = dA == 27 || m == 0 || m == 25 ? 3 : 2;
        return sample;
    }
    // What is left of the arterial's edge, out to 33 voxels. Trees stand at 22 and lamps at 28, so
    // they do not share a column.
    if (dA < ArterialReach) {
        sample.Surface = 1;
        sample.StreetTree = dA == 22 && along % 48 == 0;
        sample.Lamp = dA == 28 && along % 32 == 16;
        return sample;
    }
    // Paths are searched last, because a column decided by a street never needs them.
    const auto [path, dP] = NearestWithin(window.Paths, p, PathReach);
    if (dL < LocalReach || dP <= 3) {
        sample.Surface = 1;
        sample.StreetTree = dL == 12 && localAlong % 48 == 24;
        sample.Lamp = dL == 18 && localAlong % 32 == 16;
        return sample;
    }
    // Beside a path only trees at 4 voxels and lamps at 6 remain, and the surface keeps its
    // default. Past this line dP is within reach, so path is not null.
    if (dP != 4 && dP != 6)
        return sample;
    const std::int64_t pathAlong =
        AlongVox(p, path->A, path->B, RootsIn(window.Paths, window.PathRoots, *path).Length) % 96;
    if (dP == 4 && pathAlong == 8)
        sample.StreetTree = true;
    else if (dP == 6 && pathAlong == 56)
        sample.Lamp = true;
    return sample;
}

// ---- Building lots ----

namespace {

// A grid block of 4 x 4 voxels is free when its centre keeps these squared distances (Q24.8)
// from the centre lines: at least 37 voxels from an arterial, 23 from a local street, 9 from a path.
constexpr std::int64_t ArterialClearance = 89'718'783;
// One less than the square of the distance, because ClearOf blocks on less or equal: 23 * 256 =
// 5888, squared 34,668,544. A block exactly 23 voxels away is therefore free.
constexpr std::int64_t LocalClearance = 34'668'543;
constexpr std::int64_t PathClearance = 5'308'415;
// Streets and street ends are looked for this far around a cell (45 voxels).
constexpr std::int32_t LotMarginQ = 45 * 256;
// Lot sides are multiples of 24 voxels, which is six grid blocks of 4.
constexpr std::int32_t LotModule = 24;
constexpr std::int32_t SmallLot = 48;
// A small lot of 48 voxels plus a gap of 8.
constexpr std::int32_t SmallLotPitch = 56;
constexpr std::int32_t FrontageVoxels = 50;

bool ClearOf(const PointQ24_8& q, std::span<const CityStreetPlan::StreetSegment> segments, std::int64_t clearance)
{
    for (const auto& s : segments)
        if (StreetsGeometry::PointSegmentDistanceSquared(q, s.A, s.B) <= clearance)
            return false;
    return true;
}

} // namespace

CityStreetPlan::LotList CityStreetPlan::LotsNearCell(std::int64_t zx, std::int64_t zz) const
{
    // Made once however many threads ask; threads asking for other cells do not wait.
    return m_cellLots.GetOrAdd(
        zx, zz, [&] { return std::make_shared<const std::vector<Seams::OrganicLot>>(ComputeCellLots(zx, zz)); });
}

// Marks the grid blocks that keep clear of the streets, then takes the largest free rectangle up
// to three times and places lots in it. Mega cells and cells without a district get none. The
// result depends only on the finished plan and the cell, so it can be cached.
std::vector<Seams::OrganicLot> CityStreetPlan::ComputeCellLots(std::int64_t zx, std::int64_t zz) const
{
    std::vector<Seams::OrganicLot> lots;
    const std::int32_t districtIndex = DistrictOf(zx, zz);
    if (IsMegaCell(zx, zz) || districtIndex < 0)
        return lots;
    const District& district = m_districts[static_cast<std::size_t>(districtIndex)];

    const std::int32_t cellX = LocalQ(WrappingMul(zx, CellSize), OriginX);
    const std::int32_t cellZ = LocalQ(WrappingMul(zz, CellSize), OriginZ);
    // The margin of 45 voxels is larger than the widest clearance, 37, so a street just outside
    // the cell still blocks the blocks near its border.
    const std::int32_t gx0 = NarrowCoord(std::int64_t{cellX} - LotMarginQ),
                       gz0 = NarrowCoord(std::int64_t{cellZ} - LotMarginQ);
    const std::int32_t gx1 = NarrowCoord(std::int64_t{cellX} + CellSizeQ + LotMarginQ);
    const std::int32_t gz1 = NarrowCoord(std::int64_t{cellZ} + CellSizeQ + LotMarginQ);

    // The streets near the cell: arterials in bucket order (first sight), then per district.
    std::vector<StreetSegment> arterials, locals, paths;
    std::vector<StreetEnd> ends;
    std::vector<bool> seen(m_segA.size(), false);
    const auto [bx0, bz0] = Bucket(gx0, gz0);
    const auto [bx1, bz1] = Bucket(gx1, gz1);
    for (std::int32_t bz = bz0; bz <= bz1; ++bz)
        for (std::int32_t bx = bx0; bx <= bx1; ++bx)
            for (std::int32_t i : BucketAt(bx, bz)) {
                // Unlike Gather, this does not sort the indices: the lists serve only for
                // clearance tests and shortest distances, where order has no effect.
                const auto k = static_cast<std::size_t>(i);
                if (seen[k])
                    continue;
                seen[k] = true;
                if (SegOverlaps(m_segA[k], m_segB[k], gx0, gz0, gx1, gz1))
                    arterials.push_back({m_segA[k], m_segB[k]});
            }
    for (const District& d : m_districts) {
        if (!(gx0 <= d.MaxX && d.MinX <= gx1 && gz0 <= d.MaxZ && d.MinZ <= gz1))
            continue;
        for (const StreetSegment& s : d.LocalStreets)
            if (SegOverlaps(s.A, s.B, gx0, gz0, gx1, gz1))
                locals.push_back(s);
        for (const StreetSegment& s : d.Paths)
            if (SegOverlaps(s.A, s.B, gx0, gz0, gx1, gz1))
                paths.push_back(s);
        for (const StreetEnd& end : d.Ends)
            if (end.P.X >= gx0 && end.P.X <= gx1 && end.P.Z >= gz0 && end.P.Z <= gz1)
                ends.push_back(end);
    }

    std::array<bool, LotGridSize * LotGridSize> grid{};
    for (std::int32_t r = 0; r < LotGridSize; ++r)
        for (std::int32_t c = 0; c < LotGridSize; ++c) {
            // The middle of the block: column 3 lies 4 * 3 + 2 = 14 voxels from the cell's edge.
            const PointQ24_8 q{NarrowCoord(std::int64_t{cellX} + (4 * c + 2) * 256),
                               NarrowCoord(std::int64_t{cellZ} + (4 * r + 2) * 256)};
            grid[static_cast<std::size_t>(c + LotGridSize * r)] = ClearOf(q, arterials, ArterialClearance) &&
                                                                 ClearOf(q, locals, LocalClearance) &&
                                                                 ClearOf(q, paths, PathClearance);
        }

    // The cross-street end that the cell's first single lot is slid towards: of the ends that
    // point into the cell, the smallest point.
    const StreetEnd* facing = nullptr;
    for (const StreetEnd& end : ends) {
        // Looks 8192 units, or 32 voxels, ahead of the street's end. That point must fall in this
        // cell, so an end in a neighbouring cell can count if it points here.
        const std::int64_t px = std::int64_t{end.P.X} + std::int64_t{end.Dx} * 8192;
        const std::int64_t pz = std::int64_t{end.P.Z} + std::int64_t{end.Dz} * 8192;
        if (px < cellX || px >= std::int64_t{cellX} + CellSizeQ || pz < cellZ || pz >= std::int64_t{cellZ} + CellSizeQ)
            continue;
        // Comparing the points makes the choice independent of the order in which ends were
        // collected.
        if (facing == nullptr || PointQ24_8::CompareLex(end.P, facing->P) < 0)
            facing = &end;
    }

    const std::uint64_t s = SeedDerivation::Derive(Seed, "vglots",
                                                   (static_cast<std::uint64_t>(zx) << 32) ^
                                                       static_cast<std::uint64_t>(static_cast<std::uint32_t>(zz)));
    const bool precinct = district.Precinct;
    const std::size_t maxLots = precinct ? 2 : 6;
    const std::int64_t cellWorldX = WrappingMul(zx, CellSize), cellWorldZ = WrappingMul(zz, CellSize);
    const auto addLot = [&](std::int64_t x, std::int64_t z, std::int32_t modulesX, std::int32_t modulesZ) {
        const Entrance entrance =
            PickEntrance(arterials, locals, paths, x, z, modulesX * LotModule, modulesZ * LotModule);
        // The seed uses the number of lots made so far, so each lot of the cell gets its own key,
        // and a change in placement order changes the seeds.
        lots.push_back({SeedDerivation::Derive(s, "organiclot", lots.size()), x, z, modulesX, modulesZ, entrance.Side,
                        entrance.Distance < FrontageVoxels});
    };

    for (std::uint64_t k = 0; k < 3 && lots.size() < maxLots; ++k) {
        const GridRect rect = LargestRect(grid, LotGridSize, LotGridSize);
        // Whole modules that fit, at most 5 a side: 20 blocks give 20 / 6 = 3 modules, 72 of the
        // 80 free voxels.
        std::int32_t mx = std::min(rect.W / 6, 5), mz = std::min(rect.H / 6, 5);
        if (precinct) {
            mx = std::min(mx, 3);
            mz = std::min(mz, 3);
        }
        // Ends the search for the whole cell, not just for this rectangle.
        if (mx < 2 || mz < 2)
            break;
        const std::int64_t ox = WrappingAdd(cellWorldX, 4 * rect.X), oz = WrappingAdd(cellWorldZ, 4 * rect.Y);
        const std::int32_t freeW = 4 * rect.W, freeD = 4 * rect.H;
        // A precinct fills a rectangle in 550 of 1000 draws. A rejected one is still used up
        // below, so the next round finds another.
        const bool keep = !precinct || SeedDerivation::Derive(s, "keep", k) % 1000 < 550;
        // One large lot for a precinct, or where at least 4 modules fit both ways; smaller spaces
        // outside precincts are divided into rows of small lots.
        if (keep && (precinct || (mx > 3 && mz > 3))) {
            const std::int32_t lotW = LotModule * mx, lotD = LotModule * mz;
            std::int64_t h = ox + (freeW - lotW) / 2, j = oz + (freeD - lotD) / 2;
            if (facing != nullptr && district.Angle == 0) {
                // A street that ends along z is met by moving the lot along x until its middle
                // lines up with the street, and the other way round. The clamp keeps the lot in
                // its free rectangle: 120 wide in 140 free voxels, it can move by at most 20.
                if (facing->Dz != 0)
                    h = std::clamp<std::int64_t>(OriginX + (facing->P.X >> 8) - lotW / 2, ox, ox + freeW - lotW);
                else
                    j = std::clamp<std::int64_t>(OriginZ + (facing->P.Z >> 8) - lotD / 2, oz, oz + freeD - lotD);
                facing = nullptr; // only the first single lot slides
            }
            addLot(h, j, mx, mz);
        } else if (keep) {
            // The 8 is added because the last lot needs no gap after it: 104 voxels give 112 / 56
            // = 2 lots, 48 + 8 + 48. The offsets then centre the group.
            const std::int32_t cols = std::max((freeW + 8) / SmallLotPitch, 1);
            const std::int32_t rows = std::max((freeD + 8) / SmallLotPitch, 1);
            const std::int32_t offX = (freeW - SmallLotPitch * cols + 8) / 2;
            const std::int32_t offZ = (freeD - SmallLotPitch * rows + 8) / 2;
            for (std::int32_t j = 0; j < rows && lots.size() < maxLots; ++j)
                for (std::int32_t i = 0; i < cols && lots.size() < maxLots; ++i)
                    addLot(ox + offX + SmallLotPitch * i, oz + offZ + SmallLotPitch * j, SmallLot / LotModule,
                           SmallLot / LotModule);
        }
        // The rectangle, grown by one block, is used up whether or not it got lots.
        for (std::int32_t r = std::max(rect.Y - 1, 0); r < std::min(rect.Y + rect.H + 1, LotGridSize); ++r)
            for (std::int32_t c = std::max(rect.X - 1, 0); c < std::min(rect.X + rect.W + 1, LotGridSize); ++c)
                grid[static_cast<std::size_t>(c + LotGridSize * r)] = false;
    }
    return lots;
}

// Measures from the middle of each side to the nearest street of any kind and picks the nearest
// side. The lot's position is in world voxels and its size in voxels, not modules. Without any
// street the side keeps its default and the distance is NoDistance.
CityStreetPlan::Entrance CityStreetPlan::PickEntrance(std::span<const StreetSegment> arterials,
                                                      std::span<const StreetSegment> locals,
                                                      std::span<const StreetSegment> paths, std::int64_t ox,
                                                      std::int64_t oz, std::int32_t w, std::int32_t d) const
{
    // The middles of the four sides, in the order North, East, South, West.
    const std::array<PointQ24_8, 4> middles{{
        {LocalQ(ox + w / 2, OriginX), LocalQ(oz, OriginZ)},
        {LocalQ(ox + w, OriginX), LocalQ(oz + d / 2, OriginZ)},
        {LocalQ(ox + w / 2, OriginX), LocalQ(oz + d, OriginZ)},
        {LocalQ(ox, OriginX), LocalQ(oz + d / 2, OriginZ)},
    }};
    Entrance best;
    std::int64_t bestD2 = std::numeric_limits<std::int64_t>::max();
    for (std::size_t side = 0; side < middles.size(); ++side) {
        std::int64_t d2 = std::numeric_limits<std::int64_t>::max();
        for (const auto* list : {&arterials, &locals, &paths})
            for (const StreetSegment& s : *list)
                d2 = std::min(d2, StreetsGeometry::PointSegmentDistanceSquared(middles[side], s.A, s.B));
        // Strictly nearer only: ties go to the earlier side.
        if (d2 < bestD2) {
            bestD2 = d2;
            // The cast requires that Wfc::Direction numbers the sides in the same order as the
            // middles array.
            best.Side = static_cast<Wfc::Direction>(side);
        }
    }
    // The maximum value marks that no street was measured, and must not reach the root. Otherwise
    // the distance is rounded down, so 49.9 voxels counts as 49 and still passes the frontage
    // test.
    best.Distance = bestD2 == std::numeric_limits<std::int64_t>::max()
                        ? NoDistance
                        : static_cast<std::int32_t>(StreetsGeometry::ISqrt(bestD2) >> 8);
    return best;
}

// Finds the largest all-free rectangle by treating each row as the base of a histogram and
// scanning it with a stack, so the time grows with the number of blocks. A grid without a free
// block returns the default rectangle.
CityStreetPlan::GridRect CityStreetPlan::LargestRect(std::span<const bool> grid, std::int32_t width,
                                                     std::int32_t height)
{
    std::vector<std::int32_t> heights(static_cast<std::size_t>(std::max(width, 0)), 0);
    std::vector<std::int32_t> stack;
    GridRect best;
    std::int64_t bestArea = 0;
    for (std::int32_t r = 0; r < height; ++r) {
        for (std::int32_t c = 0; c < width; ++c) {
            auto& h = heights[static_cast<std::size_t>(c)];
            // The number of free blocks in a column counted upwards from this row; a blocked one
            // resets it to 0.
            h = grid[static_cast<std::size_t>(c + width * r)] ? h + 1 : 0;
        }
        stack.clear();
        // The extra step past the last column has height 0, which empties the stack and closes the
        // rectangles still open.
        for (std::int32_t c = 0; c <= width; ++c) {
            const std::int32_t current = c < width ? heights[static_cast<std::size_t>(c)] : 0;
            // The stack holds columns of strictly rising height. A column is popped once the
            // current one is no higher, as its rectangle cannot grow further to the right at full
            // height.
            while (!stack.empty() && heights[static_cast<std::size_t>(stack.back())] >= current) {
                const std::int32_t hTop = heights[static_cast<std::size_t>(stack.back())];
                stack.pop_back();
                if (hTop <= 0)
                    continue;
                // The rectangle reaches back to just after the next lower column. Heights 2, 3, 3
                // first give area 3 for the middle column, then at the closing step 2 x 3 = 6 from
                // column 1; the full width at height 2 is also 6 and does not replace it.
                const std::int32_t left = stack.empty() ? 0 : stack.back() + 1;
                const std::int64_t area = std::int64_t{c - left} * hTop;
                // Strictly larger only: of equal areas the first met is kept.
                if (area > bestArea) {
                    bestArea = area;
                    best = {left, r - hTop + 1, c - left, hTop};
                }
            }
            if (c < width)
                stack.push_back(c);
        }
    }
    return best;
}

} // namespace Kestrelmoor::WorldGen::Streets
