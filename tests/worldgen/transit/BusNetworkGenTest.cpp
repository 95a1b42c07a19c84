#include "worldgen/transit/BusNetworkGen.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ConcurrentAsk.hpp"
#include "fixtures/ExpectError.hpp"
#include "fixtures/SeedMemo.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/seams/BusLoops.hpp"
#include "worldgen/tiers/CityNameGenerator.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

using Core::Worlds::VoxelCoord;

// One network per seed for the process, as the world composition holds one.
const BusNetworkGen& BusNetwork(std::uint64_t seed)
{
    static TestFixtures::SeedMemo<std::unique_ptr<const BusNetworkGen>> networks;
    return *networks.Get(seed,
                         [seed] { return std::make_unique<const BusNetworkGen>(Outdoor::SharedOutdoorWorld(seed)); });
}

// The ids of shared or plain line pointers, in order.
template <typename TLines>
std::vector<std::int64_t> IdsOf(const TLines& lines)
{
    std::vector<std::int64_t> ids;
    for (const auto& line : lines)
        ids.push_back(line->Id);
    return ids;
}

std::int32_t GroundAt(const BusNetworkGen& network, std::int64_t x, std::int64_t z)
{
    return network.Outdoor().SampleColumn(x, z).Ground;
}

enum class SpurKind { None, OnRing, Beyond };

// The loops of real cities: which loops are kept (rings touching the sea are refused, loops with a
// wet stop or waypoint dropped, and the others keep their own index and number), with the station
// spur of the outermost. Every loop but the one with a spur has 8h waypoints and 4h stops at the
// odd indices; the spur adds one waypoint and one stop when the station's cell is on the ring, and
// the way out and back (2(c - h) + 1 waypoints) and one stop when it lies beyond.
TEST(BusNetworkGenTest, LoopsOfCities)
{
    struct Case {
        std::uint64_t Seed;
        std::int64_t Bx, Bz;
        std::vector<std::int32_t> Kept;
        SpurKind Spur;
        std::int64_t StationCells; // c, the station's distance in cells from the centre
    };
    const Case cases[] = {
        {77, 0, 0, {0, 1, 2, 3}, SpurKind::OnRing, 8}, {77, 1, 0, {0, 1}, SpurKind::Beyond, 8},
        {1, 0, 0, {0, 1, 2}, SpurKind::None, 0},     // no rail station
        {78, -5, 5, {0, 1, 3}, SpurKind::OnRing, 8}, // loop 2 is wet
        {89, 1, 1, {0, 2}, SpurKind::Beyond, 8},     // loop 1 is wet
        {16, 0, 1, {0}, SpurKind::Beyond, 8},        // ring 1 touches the sea
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.Seed << " block " << c.Bx << "," << c.Bz);
        const BusNetworkGen& network = BusNetwork(c.Seed);
        const Outdoor::CityInfo& city = network.Outdoor().Cities().GetCity(c.Bx, c.Bz);
        ASSERT_TRUE(city.Exists);
        const std::string name = Tiers::CityNameGenerator::Generate(city.Seed);
        const auto lines = network.LinesOf(c.Bx, c.Bz);
        ASSERT_EQ(lines->size(), c.Kept.size());
        for (std::size_t k = 0; k < lines->size(); ++k) {
            const Simulation::TransitLine& line = *(*lines)[k];
            const std::int32_t i = c.Kept[k];
            const std::int32_t h = Seams::BusLoops::HalfSize(i);
            SCOPED_TRACE(line.Name);
            EXPECT_EQ(line.Id, Seams::BusLoops::EncodeLineId(c.Bx, c.Bz, i));
            EXPECT_EQ(line.Name, name + " Bus Loop " + std::to_string(i + 1));
            const bool spur = k + 1 == lines->size() && c.Spur != SpurKind::None;
            const std::int64_t extra = !spur ? 0 : c.Spur == SpurKind::OnRing ? 1 : 2 * (c.StationCells - h) + 1;
            EXPECT_EQ(static_cast<std::int64_t>(line.Waypoints->size()), 8 * h + extra);
            ASSERT_EQ(line.Stops->size(), static_cast<std::size_t>(4 * h + (spur ? 1 : 0)));
            for (const VoxelCoord& w : *line.Waypoints)
                EXPECT_EQ(w.Y, GroundAt(network, w.X, w.Z)) << w.ToString();
            for (std::size_t s = 0; s < line.Stops->size(); ++s) {
                const Simulation::TransitStop& stop = (*line.Stops)[s];
                EXPECT_EQ(stop.Point.Y, GroundAt(network, stop.Point.X, stop.Point.Z));
                if (!spur) {
                    EXPECT_EQ(stop.WaypointIndex, 2 * static_cast<std::int32_t>(s) + 1);
                }
                if (s > 0) {
                    EXPECT_LT((*line.Stops)[s - 1].WaypointIndex, stop.WaypointIndex);
                }
                ASSERT_LT(static_cast<std::size_t>(stop.WaypointIndex), line.Waypoints->size());
                // Beside its waypoint: on the kerb 12 or 13 voxels out from the lane, level with
                // the waypoint along the road.
                const VoxelCoord& w = (*line.Waypoints)[static_cast<std::size_t>(stop.WaypointIndex)];
                const std::int64_t dx = std::abs(stop.Point.X - w.X), dz = std::abs(stop.Point.Z - w.Z);
                EXPECT_TRUE((dx == 0 && (dz == 12 || dz == 13)) || (dz == 0 && (dx == 12 || dx == 13)))
                    << stop.ToString() << " beside " << w.ToString();
            }
        }
    }
}

// The loops of the spawn city of seed 77 (centre cell (0, 0)) and of Karton (centre cell (44, 19))
// at their literal positions: corners diagonally out, stop cells 64 along the road, stops on the
// kerb; the station spurs where they join their rings.
TEST(BusNetworkGenTest, WaypointsAndStopsWhereTheyBelong)
{
    const BusNetworkGen& network = BusNetwork(77);
    struct Point {
        std::size_t Line, Index;
        std::int64_t X, Z;
    };
    const auto spawn = network.LinesOf(0, 0);
    const auto karton = network.LinesOf(1, 0);
    ASSERT_EQ(spawn->size(), 4u);
    ASSERT_EQ(karton->size(), 2u);
    const Point waypoints[] = {
        {0, 0, -394, -394},
        {0, 1, -64, -394},
        {0, 2, 128, -394},
        {0, 4, 650, -394},
        {0, 5, 650, -64},
        {0, 8, 650, 650},
        {0, 9, 320, 650},
        {0, 12, -394, 650},
        {0, 13, -394, 320},
        {0, 15, -394, -192},
        // The station's cell (0, -8) lies on ring 3: one waypoint after the north side's middle.
        {3, 8, 128, -1930},
        {3, 9, 192, -1930},
        {3, 10, 448, -1930},
    };
    for (const Point& p : waypoints) {
        const VoxelCoord& w = (*(*spawn)[p.Line]->Waypoints)[p.Index];
        EXPECT_EQ(w, (VoxelCoord{p.X, GroundAt(network, p.X, p.Z), p.Z})) << p.Line << " " << p.Index;
    }
    struct Stop {
        std::size_t Line, Position;
        std::int32_t Index;
        std::int64_t X, Z;
    };
    const Stop stops[] = {
        {0, 0, 1, -64, -407},  {0, 2, 5, 662, -64},   {0, 4, 9, 320, 662},    {0, 6, 13, -407, 320},
        {3, 3, 7, -64, -1943}, {3, 4, 9, 192, -1943}, {3, 5, 10, 448, -1943},
    };
    for (const Stop& s : stops) {
        const Simulation::TransitStop& stop = (*(*spawn)[s.Line]->Stops)[s.Position];
        EXPECT_EQ(stop, (Simulation::TransitStop{s.Index, {s.X, GroundAt(network, s.X, s.Z), s.Z}}))
            << s.Line << " " << s.Position;
    }

    // Karton's station lies 8 cells east, beyond ring 1 (h = 4): after the east side's middle
    // waypoint 12 the spur runs out along z = 19 * 256 + 138 to 64 short of the station cell's
    // centre, where its stop stands at z = 19 * 256 + 150, and back; the ring's later stops move up
    // by the spur's 9 waypoints.
    const Simulation::TransitLine& outer = *(*karton)[1];
    const std::vector<std::pair<std::int64_t, std::int64_t>> spur{
        {12426, 4992}, {12426, 5002}, {12672, 5002}, {12928, 5002}, {13184, 5002}, {13376, 5002},
        {13184, 5002}, {12928, 5002}, {12672, 5002}, {12426, 5002}, {12426, 5312}};
    for (std::size_t k = 0; k < spur.size(); ++k) {
        const auto [x, z] = spur[k];
        EXPECT_EQ((*outer.Waypoints)[12 + k], (VoxelCoord{x, GroundAt(network, x, z), z})) << 12 + k;
    }
    const std::vector<Simulation::TransitStop> around{
        {11, {12438, GroundAt(network, 12438, 4800), 4800}},
        {17, {13376, GroundAt(network, 13376, 5014), 5014}},
        {22, {12438, GroundAt(network, 12438, 5312), 5312}},
    };
    EXPECT_EQ(std::vector(outer.Stops->begin() + 5, outer.Stops->begin() + 8), around);
    // The spur's points all lie on a road.
    for (std::size_t k = 13; k <= 21; ++k)
        EXPECT_TRUE(network.DriveOk((*outer.Waypoints)[k].X, (*outer.Waypoints)[k].Z)) << k;
}

TEST(BusNetworkGenTest, LineById)
{
    const BusNetworkGen& network = BusNetwork(77);
    for (const auto& [bx, bz] : {std::pair{0, 0}, std::pair{1, 0}})
        for (const Seams::TransitLinePtr& line : *network.LinesOf(bx, bz))
            EXPECT_EQ(network.LineById(line->Id), line) << line->Name;
    // Karton runs two loops only; block (-1, 0) has no city; seed 89's block (1, 1) drops loop 1.
    EXPECT_EQ(network.LineById(Seams::BusLoops::EncodeLineId(1, 0, 2)), nullptr);
    ASSERT_FALSE(network.Outdoor().Cities().GetCity(-1, 0).Exists);
    EXPECT_EQ(network.LineById(Seams::BusLoops::EncodeLineId(-1, 0, 0)), nullptr);
    EXPECT_EQ(BusNetwork(89).LineById(Seams::BusLoops::EncodeLineId(1, 1, 1)), nullptr);
    EXPECT_NE(BusNetwork(89).LineById(Seams::BusLoops::EncodeLineId(1, 1, 2)), nullptr);
    // Bits 48-63 belong to no field: an id with them set is no line's, though its fields name one.
    const std::int64_t karton = Seams::BusLoops::EncodeLineId(1, 0, 1);
    ASSERT_NE(network.LineById(karton), nullptr);
    for (const std::int64_t high : {std::int64_t{1} << 48, std::int64_t{0x7FFF} << 48, INT64_MIN})
        EXPECT_EQ(network.LineById(karton | high), nullptr) << high;
}

// Around seed 77's origin the cities are Margate (0, 0), Karton (1, 0), Oshaven (0, 1) and
// Lorawick (1, 1). Loop i of a city counts as near when its centre lies within the radius plus
// (2i + 3) * 256 voxels.
TEST(BusNetworkGenTest, LinesNear)
{
    const BusNetworkGen& network = BusNetwork(77);
    struct Case {
        std::int64_t X, Z, Radius;
        std::vector<std::int64_t> Ids;
    };
    const std::int64_t karton = Seams::BusLoops::EncodeLineId(1, 0, 0),
                       oshaven = Seams::BusLoops::EncodeLineId(0, 1, 0),
                       lorawick = Seams::BusLoops::EncodeLineId(1, 1, 0);
    const Case cases[] = {
        // At Margate's centre: its own four loops.
        {0, 0, 0, {0, 1, 2, 3}},
        // Margate's loop 0 reaches 768 from its centre, loop 1 1280.
        {768, -768, 0, {0, 1, 2, 3}},
        {769, 0, 0, {1, 2, 3}},
        {0, -1281, 0, {2, 3}},
        // From Karton's centre (11433, 4915), 11433 from Margate's: Margate's loops 2 and 3 (reach
        // 10000 + 1792 and + 2304), not 0 and 1; Oshaven and Lorawick whole.
        {11433, 4915, 10000, {2, 3, oshaven, oshaven + 1, oshaven + 2, karton, karton + 1, lorawick, lorawick + 1}},
        {11433, 4915, -1000000, {}},
    };
    for (const Case& c : cases) {
        const auto near = network.LinesNear(c.X, c.Z, c.Radius);
        EXPECT_EQ(IdsOf(near), c.Ids) << c.X << "," << c.Z << " r " << c.Radius;
        for (const Seams::TransitLinePtr& line : near)
            EXPECT_EQ(network.LineById(line->Id), line) << "the stored line itself";
    }
    // Radii at the ends of the 64-bit range do not overflow.
    EXPECT_EQ(IdsOf(network.LinesNear(0, 0, INT64_MAX)).size(), IdsOf(network.LinesNear(0, 0, 1 << 20)).size());
    EXPECT_TRUE(network.LinesNear(0, 0, INT64_MIN).empty());
}

// The blocks around the box, rows outer, without a geometric test.
TEST(BusNetworkGenTest, LinesIntersecting)
{
    const BusNetworkGen& network = BusNetwork(77);
    const std::int64_t karton = Seams::BusLoops::EncodeLineId(1, 0, 0),
                       oshaven = Seams::BusLoops::EncodeLineId(0, 1, 0),
                       lorawick = Seams::BusLoops::EncodeLineId(1, 1, 0);
    EXPECT_EQ(IdsOf(network.LinesIntersecting(100, 100, 131, 131)),
              (std::vector<std::int64_t>{0, 1, 2, 3, karton, karton + 1, oshaven, oshaven + 1, oshaven + 2, lorawick,
                                         lorawick + 1}));
    // A box across the border of blocks (0, 0) and (1, 0) sees blocks -1 ... 2: the same cities,
    // some of its blocks laid out by the first call and some not.
    const auto across = network.LinesIntersecting(8180, 0, 8200, 0);
    EXPECT_EQ(across.size(), 11u);
    for (const Simulation::TransitLine* line : across)
        EXPECT_EQ(line, network.LineById(line->Id).get()) << "the stored line itself";
}

TEST(BusNetworkGenTest, StoredLinesAreSharedAndRebuiltLinesAreOtherRecords)
{
    const BusNetworkGen& network = BusNetwork(77);
    const auto first = network.LinesOf(1, 0);
    EXPECT_EQ(network.LinesOf(1, 0), first) << "the one stored array";
    const auto rebuilt = network.ComputeLines(1, 0);
    ASSERT_EQ(rebuilt.size(), first->size());
    for (std::size_t k = 0; k < rebuilt.size(); ++k) {
        const Simulation::TransitLine& a = *(*first)[k];
        const Simulation::TransitLine& b = *rebuilt[k];
        EXPECT_EQ(a.Id, b.Id);
        EXPECT_EQ(a.Name, b.Name);
        EXPECT_EQ(*a.Waypoints, *b.Waypoints);
        EXPECT_EQ(*a.Stops, *b.Stops);
        EXPECT_NE(a, b) << "equality compares the collections by identity";
    }
    EXPECT_TRUE(network.LinesOf(-1, 0)->empty());
}

TEST(BusNetworkGenTest, GroundTests)
{
    const BusNetworkGen& network = BusNetwork(16);
    // Seed 16's city of block (0, 1): ring 0 on land, ring 1 touching the sea.
    const Outdoor::CityInfo& city = network.Outdoor().Cities().GetCity(0, 1);
    ASSERT_TRUE(city.Exists);
    EXPECT_TRUE(network.RingIsOnLand(city.CenterX >> 8, city.CenterZ >> 8, 2));
    EXPECT_FALSE(network.RingIsOnLand(city.CenterX >> 8, city.CenterZ >> 8, 4));

    const BusNetworkGen& spawn = BusNetwork(77);
    const Simulation::TransitStop& stop = (*(*spawn.LinesOf(0, 0))[0]->Stops)[0];
    EXPECT_FALSE(spawn.StopFootprintWet(stop.Point.X, stop.Point.Z));
    // A wet column counts 5 columns away on either axis: east of the centre of seed 89's city of
    // block (1, 1) lies a river.
    const BusNetworkGen& riverside = BusNetwork(89);
    const Outdoor::OutdoorWorld& outdoor = riverside.Outdoor();
    const Outdoor::CityInfo& city89 = outdoor.Cities().GetCity(1, 1);
    std::int64_t wetX = 0;
    const std::int64_t z = city89.CenterZ;
    for (std::int64_t x = city89.CenterX; x < city89.CenterX + 8192 && wetX == 0; ++x)
        if (outdoor.SampleColumn(x, z).HasWater())
            wetX = x;
    ASSERT_NE(wetX, 0);
    ASSERT_FALSE(outdoor.SampleColumn(wetX - 1, z).HasWater());
    for (const auto& [a, b] : {std::pair{-5, -5}, std::pair{-5, 5}, std::pair{5, -5}, std::pair{5, 5}, std::pair{0, 0}})
        EXPECT_TRUE(riverside.StopFootprintWet(wetX + a, z + b)) << a << "," << b;

    // A lane of the ring road drives; the middle of a block does not.
    EXPECT_TRUE(spawn.DriveOk(-64, -394));
    EXPECT_FALSE(spawn.DriveOk(20, 20));
}

TEST(BusNetworkGenTest, NeedsAnOutdoorWorld)
{
    TestFixtures::ExpectError<Core::ArgumentNullError>([] { BusNetworkGen network(nullptr); }, "Value cannot be null.",
                                                       "outdoor");
}

// Eight threads ask for the lines of the same blocks at once, in different orders, through all
// three doors; every one of them gets the very line objects stored first, equal in content to
// lines computed alone.
TEST(BusNetworkGenThreadsTest, EveryCallerSharesTheFirstStoredLines)
{
    const BusNetworkGen network(Outdoor::SharedOutdoorWorld(77));
    constexpr std::int64_t Side = 4;
    const auto answers = TestFixtures::AskFromRacingThreads<std::vector<Seams::TransitLinePtr>>(
        static_cast<std::size_t>(Side * Side * 3), 8, [&](std::size_t k) {
            const std::int64_t bx = static_cast<std::int64_t>(k / 3) % Side - 1;
            const std::int64_t bz = static_cast<std::int64_t>(k / 3) / Side - 1;
            switch (k % 3) {
            case 0: return *network.LinesOf(bx, bz);
            case 1:
                return std::vector<Seams::TransitLinePtr>{network.LineById(Seams::BusLoops::EncodeLineId(bx, bz, 1))};
            default: return network.LinesNear(bx * 8192 + 4096, bz * 8192 + 4096, 0);
            }
        });
    for (std::size_t t = 1; t < answers.size(); ++t)
        EXPECT_EQ(answers[t], answers[0]) << "thread " << t;
    for (std::int64_t bz = -1; bz < Side - 1; ++bz)
        for (std::int64_t bx = -1; bx < Side - 1; ++bx) {
            const auto stored = network.LinesOf(bx, bz);
            const auto alone = network.ComputeLines(bx, bz);
            ASSERT_EQ(stored->size(), alone.size());
            for (std::size_t k = 0; k < alone.size(); ++k) {
                EXPECT_EQ(*(*stored)[k]->Waypoints, *alone[k]->Waypoints);
                EXPECT_EQ(*(*stored)[k]->Stops, *alone[k]->Stops);
            }
        }
    EXPECT_EQ(network.LinesOf(0, 0)->size(), 4u);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
