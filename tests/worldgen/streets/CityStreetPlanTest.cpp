#include "worldgen/streets/CityStreetPlan.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ExpectError.hpp"
#include "core/Determinism/DeterministicRng.hpp"
#include "worldgen/streets/StreetsGeometry.hpp"

namespace Kestrelmoor::WorldGen::Streets {
namespace {

using Plan = CityStreetPlan;
using Tiers::ZoneKind;

constexpr std::int32_t Radius = 4608;

// A plan whose window starts at zone cell (0, 0) and whose local origin is the world origin, so a
// world voxel v is local v * 256. "#" marks an owned cell, "M" an owned mega-block cell, "C" an
// owned commercial cell; rows run south.
std::shared_ptr<const Plan> PlanOf(const std::vector<std::string>& rows, std::uint64_t seed = 7,
                                   const std::vector<Plan::Mouth>& mouths = {})
{
    const auto height = static_cast<std::int32_t>(rows.size());
    const auto width = static_cast<std::int32_t>(rows[0].size());
    std::vector<Plan::PlanCellInfo> cells;
    for (const std::string& row : rows)
        for (char c : row) {
            Plan::PlanCellInfo cell;
            cell.Owned = c != '.';
            cell.Kind = c == 'C' ? ZoneKind::Commercial : ZoneKind::HighDensityResidential;
            if (c == 'M')
                cell.MegaBlock = Plan::MegaBlock{0, 0, 4, 4};
            cells.push_back(cell);
        }
    return Plan::Build(seed, Radius, Radius, Radius, 0, 0, width, height, cells, mouths);
}

bool InsideRect(const PointQ24_8& p, const Plan::District& d)
{
    return p.X >= d.MinX && p.X <= d.MaxX && p.Z >= d.MinZ && p.Z <= d.MaxZ;
}

TEST(CityStreetPlanTest, BuildRefusesMissingOrMismatchedCells)
{
    using TestFixtures::ExpectError;
    ExpectError<Core::ArgumentNullError>([] { Plan::Build(1, 0, 0, Radius, 0, 0, 1, 1, {}, {}); },
                                         "Value cannot be null.", "cells");
    const std::vector<Plan::PlanCellInfo> three(3);
    ExpectError<Core::ArgumentError>([&] { Plan::Build(1, 0, 0, Radius, 0, 0, 2, 2, three, {}); },
                                     "ownership window size mismatch", "cells");
    EXPECT_EQ((Plan::PlanCellInfo{true, ZoneKind::Commercial, Plan::MegaBlock{1, 2, 3, 4}}).ToString(),
              "PlanCellInfo { Owned = True, Kind = Commercial, MegaBlock = MegaBlock { ParcelX = 1, ParcelZ = 2, "
              "ParcelsW = 3, ParcelsD = 4 } }");
}

TEST(CityStreetPlanTest, SingleOwnedCellIsOnePlainDistrict)
{
    for (std::uint64_t seed : {1ull, 2ull, 3ull, 99ull}) {
        const auto plan = PlanOf({"...", ".#.", "..."}, seed);
        EXPECT_EQ(plan->OriginX, 0);
        EXPECT_EQ(plan->BucketsX(), 20);
        EXPECT_EQ(plan->BucketsZ(), 20);
        ASSERT_EQ(plan->Districts().size(), 1u);
        const Plan::District& d = plan->Districts()[0];
        EXPECT_EQ(d.CellX, 1);
        EXPECT_EQ(d.CellZ, 1);
        EXPECT_EQ(d.CellsW, 1);
        EXPECT_EQ(d.CellsD, 1);
        EXPECT_EQ(d.MinX, 256 * 256);
        EXPECT_EQ(d.MaxZ, 512 * 256);
        EXPECT_EQ(d.Angle, 0);
        EXPECT_FALSE(d.Precinct);
        EXPECT_GE(d.RowSpacing, 112);
        EXPECT_LE(d.RowSpacing, 168);
        EXPECT_LE(d.CrossSpacing, 240);
        EXPECT_EQ(plan->SegA().size(), 0u);
        EXPECT_EQ(plan->BoundaryCount(), 0);
        EXPECT_TRUE(plan->IsAxisAlignedCell(1, 1));
        EXPECT_FALSE(plan->IsAxisAlignedCell(0, 0));

        // V = 256: one long street at v = 128, across the whole cell.
        ASSERT_FALSE(d.LocalStreets.empty());
        const Plan::StreetSegment& longStreet = d.LocalStreets[0];
        if (d.AlongX)
            EXPECT_EQ(longStreet, (Plan::StreetSegment{{256 * 256, 384 * 256}, {512 * 256, 384 * 256}}));
        else
            EXPECT_EQ(longStreet, (Plan::StreetSegment{{384 * 256, 256 * 256}, {384 * 256, 512 * 256}}));
        for (const auto& s : d.LocalStreets) {
            EXPECT_TRUE(InsideRect(s.A, d) && InsideRect(s.B, d));
            EXPECT_GE(s.A.DistanceSquaredTo(s.B), std::int64_t{24 * 256} * (24 * 256));
        }
        // Cross streets have outward ends, two per street, pointing across the long street.
        EXPECT_EQ(d.Ends.size(), 2 * (d.LocalStreets.size() - 1));
        for (const auto& end : d.Ends)
            EXPECT_EQ(d.AlongX ? end.Dx : end.Dz, 0);
    }
}

TEST(CityStreetPlanTest, DistrictsCoverExactlyTheOwnedCells)
{
    const std::vector<std::string> rows{"..####....", ".#######..", "##########", "#####..###", "..######..",
                                        "....###..."};
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        const auto plan = PlanOf(rows, seed);
        std::vector<int> cover(rows.size() * rows[0].size(), 0);
        for (std::size_t k = 0; k < plan->Districts().size(); ++k) {
            const auto& d = plan->Districts()[k];
            EXPECT_GE(d.CellsW, 1);
            EXPECT_LE(d.CellsW, 6);
            EXPECT_GE(d.CellsD, 1);
            EXPECT_LE(d.CellsD, 6);
            for (std::int64_t z = d.CellZ; z < d.CellZ + d.CellsD; ++z)
                for (std::int64_t x = d.CellX; x < d.CellX + d.CellsW; ++x) {
                    ++cover[static_cast<std::size_t>(z) * rows[0].size() + static_cast<std::size_t>(x)];
                    EXPECT_EQ(plan->DistrictOf(x, z), static_cast<std::int32_t>(k));
                }
            for (const auto* list : {&d.LocalStreets, &d.Paths})
                for (const auto& s : *list)
                    EXPECT_TRUE(InsideRect(s.A, d) && InsideRect(s.B, d));
        }
        for (std::size_t z = 0; z < rows.size(); ++z)
            for (std::size_t x = 0; x < rows[0].size(); ++x)
                EXPECT_EQ(cover[z * rows[0].size() + x], rows[z][x] == '#' ? 1 : 0) << x << "," << z;
        // Every arterial lies on a cell edge between two districts, in the bucket of its box.
        for (std::size_t i = 0; i < static_cast<std::size_t>(plan->BoundaryCount()); ++i) {
            const PointQ24_8 a = plan->SegA()[i], b = plan->SegB()[i];
            EXPECT_EQ(a.DistanceSquaredTo(b), std::int64_t{65536} * 65536);
            EXPECT_TRUE(a.X % 65536 == 0 && a.Z % 65536 == 0);
            const auto [bx, bz] = plan->Bucket(a.X, a.Z);
            const auto bucket = plan->BucketAt(bx, bz);
            EXPECT_NE(std::find(bucket.begin(), bucket.end(), static_cast<std::int32_t>(i)), bucket.end());
        }
    }
}

// The districts laid out alone answer as the whole plan does, whatever mega blocks and mouths the
// plan holds: random windows of owned, commercial and mega cells, with a window that does not
// start at the world origin.
TEST(CityStreetPlanTest, AxisAlignedCellsAnswerAsTheBuiltPlan)
{
    Core::Determinism::DeterministicRng rng(77);
    int aligned = 0, turnedOrPrecinct = 0;
    for (int round = 0; round < 60; ++round) {
        const std::int32_t w = 1 + rng.NextInt(31), h = 1 + rng.NextInt(31);
        const std::int64_t ox = rng.NextInt(64) - 32, oz = rng.NextInt(64) - 32;
        const std::int32_t density = 500 + rng.NextInt(500);
        std::vector<Plan::PlanCellInfo> cells(static_cast<std::size_t>(w * h));
        std::vector<Plan::Mouth> mouths;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            Plan::PlanCellInfo& cell = cells[i];
            cell.Owned = rng.NextInt(1000) < density;
            cell.Kind = rng.NextInt(3) == 0 ? ZoneKind::Commercial : ZoneKind::HighDensityResidential;
            if (cell.Owned && rng.NextInt(8) == 0)
                cell.MegaBlock = Plan::MegaBlock{0, 0, 4, 4};
            if (cell.Owned && rng.NextInt(6) == 0) {
                const std::int64_t x = ox + static_cast<std::int64_t>(i % static_cast<std::size_t>(w));
                const std::int64_t z = oz + static_cast<std::int64_t>(i / static_cast<std::size_t>(w));
                mouths.push_back({x * 256, z * 256 + 128, 1, 0});
            }
        }
        const std::uint64_t seed = rng.NextUInt64();
        const std::int64_t centreX = (ox + w / 2) * 256, centreZ = (oz + h / 2) * 256;
        const auto plan = Plan::Build(seed, centreX, centreZ, Radius, ox, oz, w, h, cells, mouths);
        const std::vector<std::uint8_t> alone =
            Plan::AxisAlignedCells(seed, centreX, centreZ, Radius, ox, oz, w, h, cells);
        ASSERT_EQ(alone.size(), cells.size());
        for (std::int32_t z = 0; z < h; ++z)
            for (std::int32_t x = 0; x < w; ++x) {
                const bool expected = plan->IsAxisAlignedCell(ox + x, oz + z);
                EXPECT_EQ(alone[static_cast<std::size_t>(x + z * w)] != 0, expected) << round << ": " << x << "," << z;
                const bool owned = cells[static_cast<std::size_t>(x + z * w)].Owned;
                aligned += expected ? 1 : 0;
                turnedOrPrecinct += owned && !expected ? 1 : 0;
            }
    }
    // Both answers occur among owned cells (rotated grids and precincts are not rare).
    EXPECT_GT(aligned, 0);
    EXPECT_GT(turnedOrPrecinct, 0);

    const std::vector<Plan::PlanCellInfo> three(3);
    EXPECT_THROW(Plan::AxisAlignedCells(1, 0, 0, Radius, 0, 0, 2, 2, three), Core::ArgumentError);
    EXPECT_THROW(Plan::AxisAlignedCells(1, 0, 0, Radius, 0, 0, 1, 1, {}), Core::ArgumentNullError);
}

TEST(CityStreetPlanTest, TwoDistrictsShareOneArterialWithoutJunctions)
{
    // (0, 0) and (1, 0) form one district (no cell below (0, 0)); (1, 1) gets its own.
    const auto plan = PlanOf({"##", ".#"});
    ASSERT_EQ(plan->Districts().size(), 2u);
    ASSERT_EQ(plan->SegA().size(), 1u);
    EXPECT_EQ(plan->BoundaryCount(), 1);
    EXPECT_EQ(plan->SegA()[0], (PointQ24_8{256 * 256, 256 * 256}));
    EXPECT_EQ(plan->SegB()[0], (PointQ24_8{512 * 256, 256 * 256}));
    EXPECT_FALSE(plan->JunctionA()[0]);
    EXPECT_FALSE(plan->JunctionB()[0]);
}

TEST(CityStreetPlanTest, MouthStreetsRunInwardAndEndOnTheFirstCrossing)
{
    // A west mouth into cell (0, 0) of a single-cell district and a north mouth into (0, 0).
    const std::vector<Plan::Mouth> mouths{{0, 128, 1, 0}, {128, 0, 0, 1}, {5000, 5000, 1, 0}};
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        const auto plan = PlanOf({"#."}, seed, mouths);
        ASSERT_EQ(plan->SegA().size(), 2u) << "the mouth outside every district is ignored";
        const auto& d = plan->Districts()[0];
        for (std::size_t i = 0; i < 2; ++i) {
            const PointQ24_8 a = plan->SegA()[i], b = plan->SegB()[i];
            EXPECT_EQ(a, i == 0 ? (PointQ24_8{0, 128 * 256}) : (PointQ24_8{128 * 256, 0}));
            EXPECT_TRUE(InsideRect(b, d));
            // Either it ran the whole district, or it ended on a local street, at a junction.
            const bool full = i == 0 ? b.X == d.MaxX : b.Z == d.MaxZ;
            bool onStreet = false;
            for (const auto& s : d.LocalStreets)
                onStreet = onStreet || StreetsGeometry::PointSegmentDistanceSquared(b, s.A, s.B) <= 2;
            EXPECT_TRUE(full || onStreet) << seed << " " << b.ToString();
            if (!full) {
                EXPECT_TRUE(plan->JunctionB()[i]);
            }
        }
    }
}

TEST(CityStreetPlanTest, MegaCellsCutTheLocalStreetsAndHaveNoLots)
{
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        const auto plan = PlanOf({"#M#"}, seed);
        ASSERT_EQ(plan->MegaRects().size(), 1u);
        const Plan::MegaRect r = plan->MegaRects()[0];
        EXPECT_EQ(r, (Plan::MegaRect{65536, 0, 131072, 65536}));
        EXPECT_TRUE(plan->IsMegaCell(1, 0));
        EXPECT_TRUE(plan->LotsNearCell(1, 0)->empty());
        const auto& d = plan->Districts()[0];
        ASSERT_EQ(d.CellsW, 3);
        ASSERT_TRUE(d.AlongX);
        bool west = false, east = false;
        for (const auto& s : d.LocalStreets) {
            // No street runs through the inside of the mega cell.
            const PointQ24_8 mid{(s.A.X + s.B.X) / 2, (s.A.Z + s.B.Z) / 2};
            EXPECT_FALSE(mid.X > r.X0 && mid.X < r.X1 && mid.Z >= r.Z0 && mid.Z < r.Z1) << s.A.ToString();
            west = west || (s.A.Z == s.B.Z && std::max(s.A.X, s.B.X) == r.X0);
            east = east || (s.A.Z == s.B.Z && std::min(s.A.X, s.B.X) == r.X1);
        }
        EXPECT_TRUE(west && east) << "the long street is cut at both sides of the mega cell";
    }
}

TEST(CityStreetPlanTest, ClipSegmentToRect)
{
    struct Case {
        PointQ24_8 P0, P1;
        bool Ok;
        PointQ24_8 Q0, Q1;
    };
    const Case cases[] = {
        {{10, 10}, {20, 20}, true, {10, 10}, {20, 20}},     // inside: unchanged
        {{-50, 50}, {150, 50}, true, {0, 50}, {100, 50}},   // through both sides
        {{50, -100}, {50, 50}, true, {50, 0}, {50, 50}},    // enters from the north
        {{-10, -10}, {-5, 200}, false, {-10, -10}, {-5, 200}}, // left of the rectangle
        {{-100, 0}, {0, -100}, false, {-100, 0}, {0, -100}},   // misses the corner
        {{-100, 100}, {100, -100}, true, {0, 0}, {0, 0}},      // touches one corner: a single point
        {{150, 0}, {150, 100}, false, {150, 0}, {150, 100}},   // parallel, outside
        {{0, 0}, {100, 100}, true, {0, 0}, {100, 100}},        // on the boundary corners
        {{-1, 0}, {2, 3}, true, {0, 1}, {2, 3}},               // rounds to the nearest point
    };
    for (const Case& c : cases) {
        PointQ24_8 p0 = c.P0, p1 = c.P1;
        EXPECT_EQ(Plan::ClipSegmentToRect(p0, p1, 0, 0, 100, 100), c.Ok) << c.P0.ToString();
        EXPECT_EQ(p0, c.Q0) << c.P0.ToString();
        EXPECT_EQ(p1, c.Q1) << c.P0.ToString();
    }
}

TEST(CityStreetPlanTest, AlongAndLength)
{
    const PointQ24_8 a{0, 0}, b{100 * 256, 0};
    EXPECT_EQ(Plan::SegLengthVox(a, b), 100);
    EXPECT_EQ(Plan::SegLengthVox(a, {3 * 256, 4 * 256}), 5);
    EXPECT_EQ(Plan::AlongVox({40 * 256 + 128, 7 * 256}, a, b), 40);
    EXPECT_EQ(Plan::AlongVox({-30 * 256, 0}, a, b), 0);   // clamped to the start
    EXPECT_EQ(Plan::AlongVox({300 * 256, 0}, a, b), 100); // and to the end
    EXPECT_EQ(Plan::AlongVox({5, 5}, a, a), 0);           // a point segment
    EXPECT_EQ(Plan::RootsOf(a, {3 * 256, 4 * 256}), (Plan::SegmentRoots{5 * 256, 5}));
    EXPECT_EQ(Plan::AlongVox({40 * 256 + 128, 7 * 256}, a, b, Plan::RootsOf(a, b).Length), 40);
    EXPECT_TRUE(Plan::SegOverlaps(a, b, 100 * 256, 0, 200 * 256, 10));
    EXPECT_FALSE(Plan::SegOverlaps(a, b, 100 * 256 + 1, 0, 200 * 256, 10));
    EXPECT_FALSE(Plan::SegOverlaps(a, b, 0, 1, 10, 10));
}

// ---- Column sampling ----

class SampleTest : public ::testing::Test {
protected:
    // A plan with nothing owned: its origin is the world origin, and windows are made by hand.
    std::shared_ptr<const Plan> plan = PlanOf({"."});

    static Plan::ArterialSegment Arterial(std::int32_t z, bool junctionA = false)
    {
        return {junctionA, false, {0, z * 256}, {2000 * 256, z * 256}};
    }
    static Plan::StreetSegment Street(std::int32_t z) { return {{0, z * 256}, {2000 * 256, z * 256}}; }
};

struct SampleCase {
    std::int64_t X, Z;
    Seams::OrganicSample Expected;
};

TEST_F(SampleTest, ArterialCrossSection)
{
    // Along the street equals x; the street has no junction, so e is unbounded.
    Plan::RasterWindow window;
    window.Arterials.push_back(Arterial(1000));
    const SampleCase cases[] = {
        {0, 1000, {3, false, false, false}},  // centre line, dash (along 0..5)
        {5, 1000, {3, false, false, false}},
        {6, 1000, {2, false, false, false}},  // centre line between dashes
        {24, 1000, {3, false, false, false}}, // the dashes repeat every 24
        {30, 1000, {3, false, false, false}}, // mid-block crossing, stripe at distance 0
        {33, 1002, {2, false, false, false}}, // stripe gap (bit 1 of the distance)
        {33, 1004, {3, false, false, false}},
        {10, 1010, {2, false, false, false}}, // carriageway
        {10, 990, {2, false, false, false}},
        {0, 1022, {1, true, false, false}},   // sidewalk with a tree every 48
        {26, 1022, {1, false, false, false}}, // no signal without a junction
        {1, 1025, {2, false, false, false}},  // parking bay
        {0, 1025, {3, false, false, false}},  // bay outline, m = 0
        {25, 1025, {3, false, false, false}}, // m = 25
        {5, 1027, {3, false, false, false}},  // outer outline
        {30, 1025, {1, false, false, false}}, // between bays: sidewalk
        {16, 1028, {1, false, true, false}},  // lamp every 32
        {16, 1033, {1, false, false, false}},
        {16, 1034, {0, false, false, false}}, // open ground
    };
    for (const SampleCase& c : cases)
        EXPECT_EQ(plan->Sample(window, c.X, c.Z), c.Expected) << c.X << "," << c.Z;
}

TEST_F(SampleTest, JunctionCrossingsAndSignals)
{
    Plan::RasterWindow window;
    window.Arterials.push_back(Arterial(1000, true)); // e = along
    const SampleCase cases[] = {
        {20, 1000, {3, false, false, false}}, // crossing 16..23 from the junction
        {20, 1002, {2, false, false, false}},
        {10, 1000, {2, false, false, false}}, // e = 10: no crossing; centre line between dashes
        {26, 1022, {1, false, false, true}},  // signal 26 voxels from the junction, no tree
        {27, 1022, {1, false, false, false}},
        {57, 1025, {2, false, false, false}}, // bays only beyond 40 voxels from the junction
        {1, 1025, {1, false, false, false}},
    };
    for (const SampleCase& c : cases)
        EXPECT_EQ(plan->Sample(window, c.X, c.Z), c.Expected) << c.X << "," << c.Z;

    // Two arterials at the same distance: the first in the list decides along and e.
    Plan::RasterWindow tie;
    tie.Arterials.push_back(Arterial(1000));
    tie.Arterials.push_back(Arterial(1045, true));
    EXPECT_EQ(plan->Sample(tie, 26, 1022), (Seams::OrganicSample{1, false, false, false}));
    std::swap(tie.Arterials[0], tie.Arterials[1]);
    EXPECT_EQ(plan->Sample(tie, 26, 1022), (Seams::OrganicSample{1, false, false, true}));
}

TEST_F(SampleTest, LocalStreetsAndPaths)
{
    Plan::RasterWindow window;
    window.LocalStreets.push_back(Street(500));
    window.Paths.push_back(Street(300));
    const SampleCase cases[] = {
        {5, 500, {2, false, false, false}},  // local carriageway
        {22, 500, {3, false, false, false}}, // local crossing at along 22..28 (mod 48)
        {28, 500, {3, false, false, false}},
        {29, 500, {2, false, false, false}},
        {22, 502, {2, false, false, false}},
        {5, 511, {2, false, false, false}},
        {5, 488, {2, false, false, false}},  // 11.5 voxels north of the centre line
        {24, 512, {1, true, false, false}},  // local sidewalk tree (dL 12, along 24)
        {16, 518, {1, false, true, false}},  // local lamp (dL 18, along 16)
        {5, 519, {1, false, false, false}},
        {5, 520, {0, false, false, false}},  // 20 from the local street: open ground
        {5, 302, {1, false, false, false}},  // path
        {8, 304, {0, true, false, false}},   // path tree every 96
        {104, 304, {0, true, false, false}},
        {56, 306, {0, false, true, false}},  // path lamp
        {57, 306, {0, false, false, false}},
    };
    for (const SampleCase& c : cases)
        EXPECT_EQ(plan->Sample(window, c.X, c.Z), c.Expected) << c.X << "," << c.Z;

    // A local carriageway beats the sidewalk (with its tree) of an arterial 22 voxels away.
    Plan::RasterWindow both;
    both.LocalStreets.push_back(Street(500));
    both.Arterials.push_back(Arterial(531));
    EXPECT_EQ(plan->Sample(both, 0, 508), (Seams::OrganicSample{2, false, false, false}));
    EXPECT_EQ(plan->Sample(both, 0, 553), (Seams::OrganicSample{1, true, false, false}));

    const Plan::RasterWindow empty;
    for (auto [x, z] : {std::pair<std::int64_t, std::int64_t>{0, 0}, {-5000, 77}, {1 << 20, -3}})
        EXPECT_EQ(plan->Sample(empty, x, z), Seams::OrganicSample{});
}

TEST_F(SampleTest, GatherKeepsTheSegmentsNearTheWindow)
{
    const auto built = PlanOf({"..........", "..##..##..", "..##..##..", ".........."}, 5);
    // Columns of cell (2, 1) only: the districts of cells 2-3 meet it, those of 6-7 lie 3 cells away.
    const Plan::RasterWindow w = built->Gather(512, 256, 767, 511);
    const std::int32_t rx0 = 512 * 256 - Plan::GatherMarginQ, rx1 = 768 * 256 + Plan::GatherMarginQ;
    std::size_t expected = 0;
    for (const auto& d : built->Districts())
        for (const auto& s : d.LocalStreets)
            if (Plan::SegOverlaps(s.A, s.B, rx0, 256 * 256 - Plan::GatherMarginQ, rx1, 512 * 256 + Plan::GatherMarginQ))
                ++expected;
    EXPECT_GT(expected, 0u);
    EXPECT_EQ(w.LocalStreets.size(), expected);
    for (const auto& s : w.LocalStreets)
        EXPECT_LT(std::min(s.A.X, s.B.X), 1024 * 256);

    // The roots gathered with the segments are theirs, and the columns read from them sample as
    // the same window without them, measured column by column.
    ASSERT_EQ(w.ArterialRoots.size(), w.Arterials.size());
    ASSERT_EQ(w.LocalRoots.size(), w.LocalStreets.size());
    ASSERT_EQ(w.PathRoots.size(), w.Paths.size());
    for (std::size_t i = 0; i < w.LocalStreets.size(); ++i)
        EXPECT_EQ(w.LocalRoots[i], Plan::RootsOf(w.LocalStreets[i].A, w.LocalStreets[i].B));
    Plan::RasterWindow bare = w;
    bare.ArterialRoots.clear();
    bare.LocalRoots.clear();
    bare.PathRoots.clear();
    for (std::int64_t z = 256; z < 512; z += 3)
        for (std::int64_t x = 512; x < 768; ++x)
            ASSERT_EQ(built->Sample(w, x, z), built->Sample(bare, x, z)) << x << "," << z;
}

// ---- Building lots ----

// The plain method the lot search must agree with: every rectangle, the largest area, and of
// equal areas the first the row-by-row scan meets: the lowest bottom row, then the leftmost right
// edge, then (as the scan closes the tallest column first) the rightmost left edge.
Plan::GridRect BruteLargest(const std::vector<bool>& grid, std::int32_t w, std::int32_t h)
{
    Plan::GridRect best;
    std::int64_t bestArea = 0;
    int bestKey[3] = {0, 0, 0};
    for (std::int32_t y1 = 0; y1 < h; ++y1)
        for (std::int32_t x1 = 1; x1 <= w; ++x1)
            for (std::int32_t x0 = 0; x0 < x1; ++x0)
                for (std::int32_t y0 = 0; y0 <= y1; ++y0) {
                    bool all = true;
                    for (std::int32_t y = y0; y <= y1 && all; ++y)
                        for (std::int32_t x = x0; x < x1 && all; ++x)
                            all = grid[static_cast<std::size_t>(x + w * y)];
                    if (!all)
                        continue;
                    const std::int64_t area = std::int64_t{x1 - x0} * (y1 - y0 + 1);
                    const int key[3] = {y1, x1, -x0};
                    if (area > bestArea || (area == bestArea && std::lexicographical_compare(key, key + 3, bestKey,
                                                                                              bestKey + 3))) {
                        bestArea = area;
                        best = {x0, y0, x1 - x0, y1 - y0 + 1};
                        std::copy(key, key + 3, bestKey);
                    }
                }
    return best;
}

TEST(CityStreetPlanLotsTest, LargestRectMatchesAPlainSearchOnRandomGrids)
{
    Core::Determinism::DeterministicRng rng(2024);
    for (int round = 0; round < 300; ++round) {
        const std::int32_t w = 1 + rng.NextInt(12), h = 1 + rng.NextInt(12);
        const std::int32_t density = 300 + rng.NextInt(650);
        std::vector<bool> grid(static_cast<std::size_t>(w * h));
        for (std::size_t i = 0; i < grid.size(); ++i)
            grid[i] = rng.NextInt(1000) < density;
        const auto bytes = std::make_unique<bool[]>(grid.size());
        std::copy(grid.begin(), grid.end(), bytes.get());
        const Plan::GridRect fast = Plan::LargestRect({bytes.get(), grid.size()}, w, h);
        const Plan::GridRect plain = BruteLargest(grid, w, h);
        EXPECT_EQ(std::int64_t{fast.W} * fast.H, std::int64_t{plain.W} * plain.H) << round;
        EXPECT_EQ(fast, plain) << round;
    }
    const std::array<bool, 6> none{};
    EXPECT_EQ(Plan::LargestRect(none, 3, 2), (Plan::GridRect{}));
}

TEST(CityStreetPlanLotsTest, PickEntranceTakesTheNearestSideAndTiesGoNorthFirst)
{
    const auto plan = PlanOf({"."});
    const std::vector<Plan::StreetSegment> none;
    // A lot at (100, 100), 48 x 48: a street along z = 200 faces its south side 52 voxels away.
    const std::vector<Plan::StreetSegment> south{{{0, 200 * 256}, {400 * 256, 200 * 256}}};
    EXPECT_EQ(plan->PickEntrance(none, south, none, 100, 100, 48, 48),
              (Plan::Entrance{Wfc::Direction::South, 52}));
    EXPECT_EQ(plan->PickEntrance(south, none, none, 100, 100, 48, 48),
              (Plan::Entrance{Wfc::Direction::South, 52}));
    // Equally far from north and east: north wins.
    const std::vector<Plan::StreetSegment> corner{{{180 * 256, 0}, {180 * 256, 400 * 256}},
                                                  {{0, 68 * 256}, {400 * 256, 68 * 256}}};
    EXPECT_EQ(plan->PickEntrance(none, none, corner, 100, 100, 48, 48),
              (Plan::Entrance{Wfc::Direction::North, 32}));
    EXPECT_EQ(plan->PickEntrance(none, none, none, 100, 100, 48, 48),
              (Plan::Entrance{Wfc::Direction::North, Plan::NoDistance}));
}

// Lots of a cell: inside the cell, on modules, disjoint, clear of every street of the plan.
void ExpectSoundLots(const Plan& plan, std::int64_t zx, std::int64_t zz)
{
    const auto lots = plan.LotsNearCell(zx, zz);
    EXPECT_EQ(lots, plan.LotsNearCell(zx, zz)) << "computed once";
    const std::int32_t district = plan.DistrictOf(zx, zz);
    if (district < 0) {
        EXPECT_TRUE(lots->empty());
        return;
    }
    const bool precinct = plan.Districts()[static_cast<std::size_t>(district)].Precinct;
    EXPECT_LE(lots->size(), precinct ? 2u : 6u);
    const Plan::RasterWindow window = plan.Gather(zx * 256, zz * 256, zx * 256 + 255, zz * 256 + 255);
    for (std::size_t i = 0; i < lots->size(); ++i) {
        const Seams::OrganicLot& lot = (*lots)[i];
        EXPECT_GE(lot.ModulesX, 2);
        EXPECT_LE(lot.ModulesX, precinct ? 3 : 5);
        EXPECT_GE(lot.ModulesZ, 2);
        EXPECT_LE(lot.ModulesZ, precinct ? 3 : 5);
        const std::int64_t x1 = lot.OriginX + 24 * lot.ModulesX, z1 = lot.OriginZ + 24 * lot.ModulesZ;
        EXPECT_GE(lot.OriginX, zx * 256);
        EXPECT_LE(x1, zx * 256 + 256);
        EXPECT_GE(lot.OriginZ, zz * 256);
        EXPECT_LE(z1, zz * 256 + 256);
        for (std::int64_t z = lot.OriginZ; z < z1; ++z)
            for (std::int64_t x = lot.OriginX; x < x1; ++x)
                ASSERT_EQ(plan.Sample(window, x, z).Surface, 0) << lot.ToString() << " at " << x << "," << z;
        for (std::size_t j = 0; j < i; ++j) {
            const Seams::OrganicLot& o = (*lots)[j];
            const bool apart = o.OriginX + 24 * o.ModulesX <= lot.OriginX || x1 <= o.OriginX ||
                               o.OriginZ + 24 * o.ModulesZ <= lot.OriginZ || z1 <= o.OriginZ;
            EXPECT_TRUE(apart) << lot.ToString() << " overlaps " << o.ToString();
        }
    }
}

TEST(CityStreetPlanLotsTest, LotsStayOffTheStreetsAndEachOther)
{
    const std::vector<std::string> rows{"#######", "#######", "###C###", "#######", "#######"};
    std::size_t total = 0;
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        const auto plan = PlanOf(rows, seed);
        for (std::int64_t zz = 0; zz < 5; ++zz)
            for (std::int64_t zx = 0; zx < 7; ++zx) {
                ExpectSoundLots(*plan, zx, zz);
                total += plan->LotsNearCell(zx, zz)->size();
            }
    }
    EXPECT_GT(total, 20u);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Streets
