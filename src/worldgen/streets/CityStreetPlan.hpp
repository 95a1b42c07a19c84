#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "worldgen/seams/ConcurrentTable.hpp"
#include "worldgen/seams/OrganicLot.hpp"
#include "worldgen/seams/OrganicSample.hpp"
#include "worldgen/streets/PointQ24_8.hpp"
#include "worldgen/tiers/ZoneKind.hpp"
#include "worldgen/wfc/Direction.hpp"

namespace Kestrelmoor::WorldGen::Streets {

// The organic street network of one city, built once from the city's seed and an ownership window
// of zone cells around its centre, then only asked. The owned cells are divided into rectangular
// districts; each gets a (possibly rotated) grid of local streets or, in some commercial
// districts, a relaxed quad mesh of footpaths; the shared edges of neighbouring districts become
// arterials, and a street runs inward from every point where the square road grid enters. The
// arterials are indexed in a bucket grid of 512 voxels. Points are Q24.8 relative to the plan
// origin (city centre - radius); everything is integer arithmetic.
//
// A finished plan is immutable and read without locks, except for the lots of its cells, which
// are computed on first demand under the plan's own lot lock.
class CityStreetPlan {
public:
    struct StreetSegment {
        PointQ24_8 A;
        PointQ24_8 B;

        friend bool operator==(const StreetSegment&, const StreetSegment&) = default;
    };

    // The outward end of a cross street: direction (-1, 0 or 1 each) and end point.
    struct StreetEnd {
        std::int8_t Dx = 0;
        std::int8_t Dz = 0;
        PointQ24_8 P;

        friend bool operator==(const StreetEnd&, const StreetEnd&) = default;
    };

    // Where the square road grid enters the organic area: the entry point in world voxels and the
    // unit direction pointing inward.
    struct Mouth {
        std::int64_t X = 0;
        std::int64_t Z = 0;
        std::int32_t Dx = 0;
        std::int32_t Dz = 0;

        friend bool operator==(const Mouth&, const Mouth&) = default;
    };

    struct MouthStreet {
        bool Hit = false;
        PointQ24_8 A;
        PointQ24_8 B;
    };

    // The local rectangle of one mega-block cell (a whole zone cell).
    struct MegaRect {
        std::int32_t X0 = 0;
        std::int32_t Z0 = 0;
        std::int32_t X1 = 0;
        std::int32_t Z1 = 0;

        friend bool operator==(const MegaRect&, const MegaRect&) = default;
    };

    // The parcel-tile rectangle of a mega site in its cell; the plan only tests whether a cell has one.
    struct MegaBlock {
        std::int32_t ParcelX = 0;
        std::int32_t ParcelZ = 0;
        std::int32_t ParcelsW = 0;
        std::int32_t ParcelsD = 0;

        std::string ToString() const;

        friend bool operator==(const MegaBlock&, const MegaBlock&) = default;
    };

    // One cell of the ownership window.
    struct PlanCellInfo {
        bool Owned = false;
        Tiers::ZoneKind Kind = Tiers::ZoneKind::Water;
        std::optional<CityStreetPlan::MegaBlock> MegaBlock;

        std::string ToString() const;

        friend bool operator==(const PlanCellInfo&, const PlanCellInfo&) = default;
    };

    // One rectangle of owned zone cells with its streets.
    struct District {
        std::vector<StreetSegment> LocalStreets;
        // Precinct paths, and the mouth paths of a precinct district.
        std::vector<StreetSegment> Paths;
        // The outward ends of the cross streets (unrotated districts only).
        std::vector<StreetEnd> Ends;
        std::int64_t CellX = 0;
        std::int64_t CellZ = 0;
        std::uint64_t Seed = 0;
        std::int32_t CellsW = 0;
        std::int32_t CellsD = 0;
        std::int32_t MinX = 0;
        std::int32_t MinZ = 0;
        std::int32_t MaxX = 0;
        std::int32_t MaxZ = 0;
        std::int32_t RowSpacing = 0;
        std::int32_t CrossSpacing = 0;
        // Rotation of the street grid in 1/256 turns: 0, +-11, +-16 or +-21.
        std::int32_t Angle = 0;
        bool AlongX = false;
        bool Precinct = false;
    };

    struct ArterialSegment {
        bool JunctionA = false;
        bool JunctionB = false;
        PointQ24_8 A;
        PointQ24_8 B;

        friend bool operator==(const ArterialSegment&, const ArterialSegment&) = default;
    };

    // What the projections onto a segment need of its length: the root of its squared length
    // (Q24.8, as AlongVox takes it) and its length in whole voxels (SegLengthVox).
    struct SegmentRoots {
        std::int64_t Length = 0;
        std::int64_t LengthVox = 0;

        friend bool operator==(const SegmentRoots&, const SegmentRoots&) = default;
    };

    // The segments of a plan near a rectangle of columns, for sampling the columns one by one.
    struct RasterWindow {
        // Ascending arterial index.
        std::vector<ArterialSegment> Arterials;
        // By district index, then creation order.
        std::vector<StreetSegment> LocalStreets;
        std::vector<StreetSegment> Paths;
        // The roots of each list's segments, in the same order, taken once by Gather rather than
        // once per sampled column. A list put together without them (shorter than its segments)
        // is measured column by column instead, to the same values.
        std::vector<SegmentRoots> ArterialRoots;
        std::vector<SegmentRoots> LocalRoots;
        std::vector<SegmentRoots> PathRoots;
    };

    // A rectangle of the largest-rectangle search: corner and size in grid cells.
    struct GridRect {
        std::int32_t X = 0;
        std::int32_t Y = 0;
        std::int32_t W = 0;
        std::int32_t H = 0;

        friend bool operator==(const GridRect&, const GridRect&) = default;
    };

    struct Entrance {
        Wfc::Direction Side = Wfc::Direction::North;
        // Whole voxels from the middle of that side to the nearest street.
        std::int32_t Distance = 0;

        friend bool operator==(const Entrance&, const Entrance&) = default;
    };

    using LotList = std::shared_ptr<const std::vector<Seams::OrganicLot>>;

    // The voxels of street features (centre lines are gathered this far around a window).
    static constexpr std::int32_t GatherMarginQ = 36 * 256;
    static constexpr std::int32_t LotGridSize = 64;
    static constexpr std::int32_t NoDistance = 0x7FFFFFFF;

    // The plan of a city: seed, centre (world voxels), radius (voxels), the ownership window
    // (first cell, width and height in cells, cells row-major: index dx + dz * width) and the
    // mouths in order. Null cells (an empty span without data) are an argument-null error naming
    // "cells"; a cell count other than width * height is an argument error naming "cells".
    static std::shared_ptr<const CityStreetPlan> Build(std::uint64_t seed, std::int64_t centreX, std::int64_t centreZ,
                                                       std::int32_t radius, std::int64_t originCellX,
                                                       std::int64_t originCellZ, std::int32_t width,
                                                       std::int32_t height, std::span<const PlanCellInfo> cells,
                                                       std::span<const Mouth> mouths);

    // For every cell of the ownership window (row-major, as cells), whether the plan Build makes
    // from these cells answers IsAxisAlignedCell for it, whatever its mega blocks and mouths: the
    // districts and their grids follow from the cells' ownership and kinds alone, so this lays out
    // the districts without the streets. Arguments as for Build.
    static std::vector<std::uint8_t> AxisAlignedCells(std::uint64_t seed, std::int64_t centreX, std::int64_t centreZ,
                                                      std::int32_t radius, std::int64_t originCellX,
                                                      std::int64_t originCellZ, std::int32_t width, std::int32_t height,
                                                      std::span<const PlanCellInfo> cells);

    CityStreetPlan(const CityStreetPlan&) = delete;
    CityStreetPlan& operator=(const CityStreetPlan&) = delete;

    // The local point of a world column corner.
    PointQ24_8 Pt(std::int64_t x, std::int64_t z) const;
    // The cell has a district whose street grid is unrotated and which is not a precinct.
    bool IsAxisAlignedCell(std::int64_t zx, std::int64_t zz) const;
    // The bucket of a local point, clamped to the grid.
    std::pair<std::int32_t, std::int32_t> Bucket(std::int32_t x, std::int32_t z) const;
    // The district of an owned cell, or -1.
    std::int32_t DistrictOf(std::int64_t zx, std::int64_t zz) const;
    bool IsMegaCell(std::int64_t zx, std::int64_t zz) const;

    // The segments near the columns [x0, x1] x [z0, z1] (inclusive, world voxels).
    RasterWindow Gather(std::int64_t x0, std::int64_t z0, std::int64_t x1, std::int64_t z1) const;
    // The street of one world column against a window gathered around it.
    Seams::OrganicSample Sample(const RasterWindow& window, std::int64_t x, std::int64_t z) const;

    // The building lots of one zone cell of the plan, computed once and kept.
    LotList LotsNearCell(std::int64_t zx, std::int64_t zz) const;
    std::vector<Seams::OrganicLot> ComputeCellLots(std::int64_t zx, std::int64_t zz) const;
    // The side of a lot (world corner ox, oz; w x d voxels) nearest to a street, and how far.
    Entrance PickEntrance(std::span<const StreetSegment> arterials, std::span<const StreetSegment> locals,
                          std::span<const StreetSegment> paths, std::int64_t ox, std::int64_t oz, std::int32_t w,
                          std::int32_t d) const;

    // The largest all-true rectangle of a row-major grid (the first of equal areas in scan
    // order); (0, 0, 0, 0) when nothing is true.
    static GridRect LargestRect(std::span<const bool> grid, std::int32_t width, std::int32_t height);

    // The closed bounding box of a-b meets the closed rectangle.
    static bool SegOverlaps(const PointQ24_8& a, const PointQ24_8& b, std::int32_t rx0, std::int32_t rz0,
                            std::int32_t rx1, std::int32_t rz1);
    // The length of a-b in whole voxels.
    static std::int64_t SegLengthVox(const PointQ24_8& a, const PointQ24_8& b);
    // The distance from a of p's projection onto a-b, clamped to the segment, in whole voxels.
    static std::int64_t AlongVox(const PointQ24_8& p, const PointQ24_8& a, const PointQ24_8& b);
    // The same with the segment's root (RootsOf(a, b).Length) already taken.
    static std::int64_t AlongVox(const PointQ24_8& p, const PointQ24_8& a, const PointQ24_8& b, std::int64_t length);
    static SegmentRoots RootsOf(const PointQ24_8& a, const PointQ24_8& b);
    // Exact clipping of p0-p1 to the closed rectangle; false (points untouched) when nothing is left.
    static bool ClipSegmentToRect(PointQ24_8& p0, PointQ24_8& p1, std::int32_t minX, std::int32_t minZ,
                                  std::int32_t maxX, std::int32_t maxZ);

    const std::uint64_t Seed;
    const std::int64_t OriginX;
    const std::int64_t OriginZ;
    const std::vector<District>& Districts() const { return m_districts; }
    std::span<const PointQ24_8> SegA() const { return m_segA; }
    std::span<const PointQ24_8> SegB() const { return m_segB; }
    const std::vector<bool>& JunctionA() const { return m_junctionA; }
    const std::vector<bool>& JunctionB() const { return m_junctionB; }
    std::int32_t BoundaryCount() const { return m_boundaryCount; }
    std::int32_t BucketsX() const { return m_bucketsX; }
    std::int32_t BucketsZ() const { return m_bucketsZ; }
    // The arterial indices of bucket bz * BucketsX + bx (empty where none).
    std::span<const std::int32_t> BucketAt(std::int32_t bx, std::int32_t bz) const;
    std::span<const MegaRect> MegaRects() const { return m_megaRects; }

private:
    // Without streets the plan stops once its districts and their grids are laid out (what
    // AxisAlignedCells reads): no arterials, local streets, paths or buckets.
    CityStreetPlan(std::uint64_t seed, std::int64_t originX, std::int64_t originZ, std::int32_t radius,
                   std::int64_t originCellX, std::int64_t originCellZ, std::int32_t width, std::int32_t height,
                   std::span<const PlanCellInfo> cells, std::span<const Mouth> mouths, bool streets);

    // The window index of a cell, or -1 outside the window.
    std::int64_t WindowIndex(std::int64_t zx, std::int64_t zz) const;
    bool IsOwned(std::int64_t zx, std::int64_t zz) const;
    Tiers::ZoneKind KindOf(std::int64_t zx, std::int64_t zz) const;

    void MakeDistricts();
    void SetDistrictParameters(District& d) const;
    void GenerateInteriorStreets(District& d) const;
    void GeneratePrecinctPaths(District& d) const;
    PointQ24_8 FramePoint(const District& d, std::int64_t u, std::int64_t v) const;
    void EmitLocal(District& d, std::int64_t uA, std::int64_t vA, std::int64_t uB, std::int64_t vB, bool ends) const;
    void EmitLocalMinusMega(District& d, PointQ24_8 a, PointQ24_8 b, bool ends, std::size_t k) const;
    static void AddLocal(District& d, const PointQ24_8& a, const PointQ24_8& b, bool ends);
    static std::optional<PointQ24_8> TryFirstCrossing(const District& d, std::span<const StreetSegment> boundaries,
                                                      const PointQ24_8& p0, const PointQ24_8& p1);
    void IndexArterials();

    std::int64_t m_originCellX;
    std::int64_t m_originCellZ;
    std::int32_t m_width;
    std::int32_t m_height;
    std::vector<PlanCellInfo> m_cells;
    // District index per window cell, -1 where the cell is not owned.
    std::vector<std::int32_t> m_cellDistrict;
    std::vector<bool> m_megaCell;
    std::vector<District> m_districts;
    std::vector<PointQ24_8> m_segA;
    std::vector<PointQ24_8> m_segB;
    std::vector<bool> m_junctionA;
    std::vector<bool> m_junctionB;
    std::int32_t m_boundaryCount = 0;
    std::int32_t m_bucketsX = 0;
    std::int32_t m_bucketsZ = 0;
    std::vector<std::vector<std::int32_t>> m_buckets;
    std::vector<MegaRect> m_megaRects;

    Seams::ConcurrentTable<LotList> m_cellLots;
};

} // namespace Kestrelmoor::WorldGen::Streets
