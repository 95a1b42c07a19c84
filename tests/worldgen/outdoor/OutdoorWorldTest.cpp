#include "worldgen/outdoor/OutdoorWorld.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ConcurrentAsk.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

constexpr std::uint64_t OutdoorWorldSeed = 77;

const OutdoorWorld& OutdoorTestWorld()
{
    return *SharedOutdoorWorld(OutdoorWorldSeed);
}

struct ScanColumn {
    std::int64_t X;
    std::int64_t Z;
};

// The columns of a coarse scan around the spawn, where the spawn city, its river and the sea lie.
const std::vector<ScanColumn>& ScanColumns()
{
    static const std::vector<ScanColumn> columns = [] {
        std::vector<ScanColumn> c;
        for (std::int64_t z = -12288; z < 12288; z += 24)
            for (std::int64_t x = -12288; x < 12288; x += 24)
                c.push_back({x, z});
        return c;
    }();
    return columns;
}

TEST(OutdoorWorldTest, ColumnsThatShareASlotEvictEachOtherAndStayCorrect)
{
    const OutdoorWorld& w = OutdoorTestWorld();
    // Find a second column with the first one's slot.
    const std::size_t slot = OutdoorWorld::ColumnSlot(100, 200);
    ScanColumn other{0, 0};
    for (std::int64_t x = 101;; ++x)
        if (OutdoorWorld::ColumnSlot(x, 200) == slot) {
            other = {x, 200};
            break;
        }
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(w.SampleColumn(100, 200), w.ComputeColumn(100, 200));
        EXPECT_EQ(w.SampleColumn(other.X, other.Z), w.ComputeColumn(other.X, other.Z));
    }
    // Any 512 x 512 window of columns (16 x 16 chunk columns), here one straddling four tiles and
    // the sign change, takes every slot exactly once.
    std::vector<bool> taken(OutdoorWorld::ColumnSlots, false);
    for (std::int64_t z = -100; z < 412; ++z)
        for (std::int64_t x = 300; x < 812; ++x) {
            const std::size_t s = OutdoorWorld::ColumnSlot(x, z);
            ASSERT_LT(s, OutdoorWorld::ColumnSlots);
            ASSERT_FALSE(taken[s]) << "column (" << x << ", " << z << ") shares slot " << s;
            taken[s] = true;
        }
}

// Every column of the scan keeps the rules that tie its members together, and the scan meets
// channel, bank, sea, quay, terrace and street columns, so each rule is really exercised.
TEST(OutdoorWorldTest, ColumnSamplesKeepTheirRulesAcrossAScan)
{
    const OutdoorWorld& w = OutdoorTestWorld();
    std::map<std::string, int> seen;
    for (const ScanColumn& c : ScanColumns()) {
        const ColumnSample s = w.SampleColumn(c.X, c.Z);
        SCOPED_TRACE(s.ToString() + " at " + std::to_string(c.X) + "," + std::to_string(c.Z));
        if (!s.NearRiver) {
            ASSERT_EQ(s.Part, RiverPart::None);
            ASSERT_EQ(s.Dist, 0);
            ASSERT_EQ(s.Along, 0);
            ASSERT_EQ(s.HalfWidth, 0);
            ASSERT_EQ(s.RiverWaterY, 0);
            ASSERT_FALSE(s.Metro);
        }
        else {
            ASSERT_LE(s.Dist, 96);
        }
        if (s.Part == RiverPart::Channel) {
            ++seen[s.Metro ? "metro channel" : "channel"];
            ASSERT_LE(s.Dist, s.HalfWidth);
            // A river below sea level runs into the sea, whose surface is 0.
            ASSERT_EQ(s.WaterY, s.RiverWaterY >= 0 ? s.RiverWaterY : 0);
            ASSERT_LE(s.Ground, s.RiverWaterY - 4);
        }
        if (s.Metro) {
            ASSERT_EQ(s.HalfWidth, 48);
        }
        if (s.Part == RiverPart::Bank) {
            ++seen["bank"];
            ASSERT_FALSE(s.Metro);
            // The bank falls to the water line; below sea level it is sea floor.
            if (s.WaterY == ColumnSample::NoWater) {
                ASSERT_EQ(s.Ground, s.Dist - s.HalfWidth + s.RiverWaterY);
            }
            else {
                ASSERT_EQ(s.WaterY, 0);
                ASSERT_LE(s.Ground, -10);
            }
        }
        if (s.Part == RiverPart::QuayWall || s.Part == RiverPart::Promenade || s.Part == RiverPart::WaterStair) {
            ++seen["quay"];
            ASSERT_TRUE(s.Metro);
        }
        if (s.WaterY == 0 && !s.NearRiver) {
            ++seen["sea"];
            ASSERT_LE(s.Ground, -10);
        }
        if (s.WaterY == ColumnSample::NoWater) {
            ASSERT_GE(s.Ground, 0) << "land below sea level without water";
        }
        if (s.City == CityPart::Terrace)
            ++seen["terrace"];
        if (s.City != CityPart::None && !s.NearRiver && s.Ground == s.CityGround - 1)
            ++seen["street cut"];
        ASSERT_EQ(w.WaterLevelAt(c.X, c.Z), s.HasWater() ? s.WaterY : ColumnSample::NoWater);
        ASSERT_EQ(w.IsOpenWaterColumn(c.X, c.Z), s.HasWater() && !s.NearRiver);
    }
    for (const char* kind : {"channel", "bank", "sea", "terrace", "street cut"})
        EXPECT_GT(seen[kind], 0) << kind;
}

// A column's ground bounds hold its ground and lie at most one voxel apart, a street cut at the
// low end and the rest at the high end; they are exact where a river or the sea may move it.
TEST(OutdoorWorldTest, GroundBoundsHoldTheGround)
{
    const OutdoorWorld& w = OutdoorTestWorld();
    std::map<std::string, int> seen;
    for (const ScanColumn& c : ScanColumns()) {
        const ColumnSample s = w.SampleColumn(c.X, c.Z);
        const OutdoorWorld::GroundRange r = w.GroundBounds(c.X, c.Z);
        SCOPED_TRACE(s.ToString() + " at " + std::to_string(c.X) + "," + std::to_string(c.Z));
        ASSERT_LE(r.Lo, s.Ground);
        ASSERT_GE(r.Hi, s.Ground);
        ASSERT_LE(r.Hi - r.Lo, 1);
        if (s.NearRiver || s.HasWater()) {
            ASSERT_EQ(r.Lo, r.Hi);
            ++seen["exact by the water"];
        } else if (r.Lo < r.Hi) {
            ++seen[s.Ground == r.Lo ? "street cut at the low end" : "no cut at the high end"];
        }
    }
    for (const char* kind : {"exact by the water", "street cut at the low end", "no cut at the high end"})
        EXPECT_GT(seen[kind], 0) << kind;
}

// A few columns pinned as they are generated today, in the tool's record form: a change to any
// field or to the text form shows here.
TEST(OutdoorWorldTest, PinnedColumns)
{
    const OutdoorWorld& w = OutdoorTestWorld();
    EXPECT_EQ(w.SampleColumn(0, 0).ToString(),
              "ColumnSample { Ground = 8, WaterY = -2147483648, Part = None, NearRiver = False, Dist = 0, Along = 0, "
              "HalfWidth = 0, RiverWaterY = 0, Metro = False, City = Terrace, CityGround = 8, HasWater = False }");
    // A carriageway column of the spawn city's street is cut one voxel below the levelled ground.
    EXPECT_EQ(w.SampleColumn(128, 40).ToString(),
              "ColumnSample { Ground = 7, WaterY = -2147483648, Part = None, NearRiver = False, Dist = 0, Along = 0, "
              "HalfWidth = 0, RiverWaterY = 0, Metro = False, City = Terrace, CityGround = 8, HasWater = False }");
}

TEST(OutdoorWorldTest, CrossProfileCases)
{
    struct Case {
        std::int32_t Level, EdgeLevel, C;
        bool Footway;
        std::int32_t Expected;
        CityPart Part;
    };
    const Case cases[] = {
        {20, 20, 30, false, 20, CityPart::Terrace},      // equal levels: the level, part untouched
        {30, 20, 32, false, 25, CityPart::Ramp},         // half way up a ramp of 10
        {20, 30, 32, false, 25, CityPart::Ramp},         // and down
        {30, 20, 0, false, 20, CityPart::Ramp},          // at the edge both meet at the edge level
        {30, 20, 64, false, 30, CityPart::Terrace},      // the full difference 64 from the edge
        {30, 20, 0, true, 20, CityPart::StairTread},     // first tread
        {30, 20, 7, true, 23, CityPart::StairTread},     // r = 3
        {30, 20, 9, true, 24, CityPart::StairLanding},   // r = 4: a landing
        {30, 20, 14, true, 24, CityPart::StairTread},    // second flight starts at 4
        {30, 20, 40, true, 30, CityPart::Terrace},       // q = 2, r = 6 -> 4: e = 12 >= 10
        {20, 30, 9, true, 26, CityPart::StairLanding},   // going down
    };
    for (const Case& c : cases) {
        CityPart part = CityPart::Terrace;
        EXPECT_EQ(OutdoorWorld::CrossProfile(c.Level, c.EdgeLevel, c.C, c.Footway, part), c.Expected)
            << c.Level << " " << c.EdgeLevel << " " << c.C;
        EXPECT_EQ(part, c.Part) << c.Level << " " << c.EdgeLevel << " " << c.C;
    }
}

TEST(OutdoorWorldTest, BridgeHeights)
{
    ColumnSample s;
    s.NearRiver = true;
    s.RiverWaterY = 10;
    s.CityGround = 30;
    s.HalfWidth = 20;
    s.Dist = 15;
    EXPECT_EQ(OutdoorWorld::BridgeDeckY(s), 15);
    EXPECT_EQ(OutdoorWorld::BridgeSurfaceY(s), 15);
    s.Dist = 25; // 5 beyond the channel: down by 3
    EXPECT_EQ(OutdoorWorld::BridgeSurfaceY(s), 12);
    s.Metro = true;
    EXPECT_EQ(OutdoorWorld::BridgeDeckY(s), 32);
    s.CityGround = 5;
    EXPECT_EQ(OutdoorWorld::BridgeDeckY(s), 21);
}

// Bus rings around the spawn city: every ring cell lies at a ring radius from the city's centre
// cell, its edges say which sides of the ring it is on (two at a corner), and its flags alternate
// along the ring.
TEST(OutdoorWorldTest, BusRingsLieOnTheRingsAroundTheCity)
{
    const OutdoorWorld& w = OutdoorTestWorld();
    const CityInfo& city = w.Cities().GetCity(0, 0);
    ASSERT_TRUE(city.Exists);
    const std::int64_t ccx = city.CenterX >> 8, ccz = city.CenterZ >> 8;
    int corners = 0, cells = 0;
    for (std::int64_t dz = -10; dz <= 10; ++dz)
        for (std::int64_t dx = -10; dx <= 10; ++dx) {
            const std::uint16_t ring = w.BusRingAt(ccx + dx, ccz + dz);
            EXPECT_EQ(ring, w.ComputeBusRing(ccx + dx, ccz + dz));
            const std::uint8_t edges = ring & 0xFF, flags = ring >> 8;
            EXPECT_EQ(flags & ~edges, 0);
            if (edges == 0)
                continue;
            ++cells;
            const std::int64_t r = std::max(std::abs(dx), std::abs(dz));
            EXPECT_TRUE(r == 2 || r == 4 || r == 6 || r == 8) << dx << "," << dz;
            EXPECT_EQ((edges & 1) != 0, dz == -r);
            EXPECT_EQ((edges & 2) != 0, dx == r);
            EXPECT_EQ((edges & 4) != 0, dz == r);
            EXPECT_EQ((edges & 8) != 0, dx == -r);
            if (dz == -r) {
                EXPECT_EQ((flags & 1) != 0, ((r + dx) & 1) != 0);
            }
            if (dx == -r && dz == -r) {
                ++corners;
                EXPECT_EQ(edges, 9);
            }
        }
    EXPECT_GE(cells, 2 * 16) << "at least the two inner rings";
    EXPECT_GE(corners, 2);
}

TEST(OutdoorWorldTest, FlattenWeightIsFullInSettlementsAndFadesOut)
{
    const OutdoorWorld& w = OutdoorTestWorld();
    // The spawn's region cells are settled.
    EXPECT_EQ(w.FlattenWeightAt(0, 0), 1024);
    bool partial = false, none = false;
    for (const ScanColumn& c : ScanColumns()) {
        const std::int32_t f = w.FlattenWeightAt(c.X, c.Z);
        ASSERT_GE(f, 0);
        ASSERT_LE(f, 1024);
        partial = partial || (f > 0 && f < 1024);
        none = none || f == 0;
        if (f == 0) {
            ASSERT_EQ(w.SampleColumn(c.X, c.Z).City, CityPart::None);
        }
    }
    EXPECT_TRUE(partial);
    EXPECT_TRUE(none);
}

TEST(OutdoorWorldTest, ManMadeGradeLooksEightColumnsAway)
{
    const OutdoorWorld& w = OutdoorTestWorld();
    int flat = 0, steep = 0;
    for (const ScanColumn& c : ScanColumns()) {
        std::int32_t lo = w.GroundHeight(c.X, c.Z), hi = lo;
        for (const auto& [dx, dz] : {std::pair{-8, 0}, std::pair{8, 0}, std::pair{0, -8}, std::pair{0, 8}}) {
            lo = std::min(lo, w.GroundHeight(c.X + dx, c.Z + dz));
            hi = std::max(hi, w.GroundHeight(c.X + dx, c.Z + dz));
        }
        const bool grade = w.IsManMadeGrade(c.X, c.Z);
        ASSERT_EQ(grade, hi - lo <= 6);
        (grade ? flat : steep)++;
    }
    EXPECT_GT(flat, 0);
    EXPECT_GT(steep, 0);
}

TEST(OutdoorWorldTest, TownsNearListTownsWithinTheRadius)
{
    const OutdoorWorld& w = OutdoorTestWorld();
    const auto towns = w.TownsNear(0, 0, 40000);
    ASSERT_FALSE(towns.empty());
    std::set<std::pair<std::int64_t, std::int64_t>> centres;
    for (const Tiers::TownLabel& t : towns) {
        EXPECT_LE(std::abs(t.X), 40000);
        EXPECT_LE(std::abs(t.Z), 40000);
        EXPECT_EQ((t.X - 512) % 1024, 0);
        EXPECT_FALSE(t.Name.empty());
        EXPECT_TRUE(centres.insert({t.X, t.Z}).second);
        // Every town listed is found again from its own centre with radius 0.
        const auto self = w.TownsNear(t.X, t.Z, 0);
        ASSERT_EQ(self.size(), 1u);
        EXPECT_EQ(self[0], t);
    }
    EXPECT_TRUE(w.TownsNear(0, 0, -1).empty());
}

// Many threads sampling the same columns and bus rings, in different orders, agree with a fresh
// world asked from one thread.
TEST(OutdoorWorldConcurrencyTest, SamplesAndRingsDoNotDependOnTheThreads)
{
    std::vector<ScanColumn> columns;
    for (std::int64_t z = -1024; z < 1024; z += 13)
        for (std::int64_t x = -1024; x < 1024; x += 11)
            columns.push_back({x, z});
    const auto ask = [&](const OutdoorWorld& w, std::size_t i) {
        const ScanColumn& c = columns[i];
        const ColumnSample s = w.SampleColumn(c.X, c.Z);
        return std::pair<std::string, std::uint16_t>(s.ToString(), w.BusRingAt(c.X >> 8, c.Z >> 8));
    };
    const OutdoorWorld reference(OutdoorWorldSeed + 5);
    std::vector<std::pair<std::string, std::uint16_t>> expected(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i)
        expected[i] = ask(reference, i);
    const OutdoorWorld fresh(OutdoorWorldSeed + 5);
    const auto racing = TestFixtures::AskFromRacingThreads<std::pair<std::string, std::uint16_t>>(
        columns.size(), 8, [&](std::size_t i) { return ask(fresh, i); });
    for (const auto& answers : racing)
        EXPECT_EQ(answers, expected);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
