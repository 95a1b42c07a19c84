/*
 * Checks the parcel tile sets by zone kind: the tile ids a kind offers, their weights, the ports
 * that glue multi-tile buildings together, and the archetype or default building that goes with an
 * id or kind. Describe turns a whole set into strings, so the density test compares id, weight,
 * ports and order in one step. NeighboursOn reads the set's compatibility bits instead, so the
 * adjacency test sees what the ports lead to. The tests share no state; each one builds the sets
 * it needs.
 */
#include "worldgen/structures/ParcelTiles.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using Tiers::ZoneKind;

// A tile as "id:weight" with its non-zero ports, e.g. "20:12 E1 S3".
std::vector<std::string> Describe(const Wfc::TileSet& set)
{
    // Tiles come out in the set's own order, so comparing with a literal list also fails when
    // tiles are merely reordered.
    std::vector<std::string> out;
    for (const Wfc::TileDefinition& t : set.Tiles()) {
        std::string s = std::to_string(t.Id) + ":" + std::to_string(t.Weight);
        // The letters must stay in the order of the ports array below, since both are read with
        // the same index. Port 0 is an open side and is left out: a tile 33 of weight 10 with
        // north port 10 and west port 8 gives "33:10 N10 W8".
        const char* sides = "NESW";
        const std::uint16_t ports[] = {t.North, t.East, t.South, t.West};
        for (int i = 0; i < 4; ++i)
            if (ports[i] != 0)
                s += std::string(" ") + sides[i] + std::to_string(ports[i]);
        out.push_back(s);
    }
    return out;
}

TEST(ParcelTilesTest, SetsAtDensity119And120)
{
    struct Case {
        ZoneKind Kind;
        std::vector<std::string> Sparse; // density 119
        std::vector<std::string> Dense;  // density 120
    };
    // Glued tiles carry the same port number on the sides that meet: 20 E1 with 21 W1, 20 S3 with
    // 22 N3, 21 S4 with 23 N4 and 22 E2 with 23 W2 form the block 20 21 over 22 23. Where the two
    // lists of a kind differ, only weights change, for example the commercial yard from 20 to 1.
    const std::vector<Case> cases{
        {ZoneKind::SuburbanResidential, {"1:1", "2:40", "10:60"}, {"1:1", "2:40", "10:60"}},
        {ZoneKind::HighDensityResidential,
         {"1:1", "2:20", "12:50", "30:10 E7 S9", "31:10 S10 W7", "32:10 N9 E8", "33:10 N10 W8", "34:2 E11", "35:2 W11",
          "36:2 S12", "37:2 N12"},
         {"1:1", "2:1", "12:40", "30:18 E7 S9", "31:18 S10 W7", "32:18 N9 E8", "33:18 N10 W8", "34:12 E11", "35:12 W11",
          "36:12 S12", "37:12 N12"}},
        {ZoneKind::Commercial,
         {"1:1", "2:20", "11:55", "12:1", "20:8 E1 S3", "21:8 S4 W1", "22:8 N3 E2", "23:8 N4 W2"},
         {"1:1", "2:1", "11:42", "12:16", "20:12 E1 S3", "21:12 S4 W1", "22:12 N3 E2", "23:12 N4 W2"}},
        {ZoneKind::Industrial,
         {"1:1", "2:25", "24:20 E5", "25:20 W5", "26:20 S6", "27:20 N6"},
         {"1:1", "2:25", "24:20 E5", "25:20 W5", "26:20 S6", "27:20 N6"}},
        {ZoneKind::Civic, {"1:1", "2:45", "13:45"}, {"1:1", "2:15", "13:75"}},
        {ZoneKind::TransportHub, {"1:1", "2:45", "14:45"}, {"1:1", "2:15", "14:75"}},
        {ZoneKind::Ruins,
         {"1:1", "2:30", "10:30", "11:20", "12:10", "15:10"},
         {"1:1", "2:30", "10:30", "11:20", "12:10", "15:10"}},
    };
    for (const Case& c : cases) {
        const auto sparse = ParcelTiles::ForZone(c.Kind, 119);
        const auto dense = ParcelTiles::ForZone(c.Kind, 120);
        // Stops the test here when a set is null, because the lines below dereference both.
        ASSERT_TRUE(sparse && dense) << ToString(c.Kind);
        EXPECT_EQ(Describe(*sparse), c.Sparse) << ToString(c.Kind);
        EXPECT_EQ(Describe(*dense), c.Dense) << ToString(c.Kind);
        EXPECT_EQ(sparse->FallbackId(), ParcelTiles::Yard);
        EXPECT_EQ(dense->FallbackId(), ParcelTiles::Yard);
        // Density ends at the dense threshold: 0 and 255 agree with 119 and 120.
        EXPECT_EQ(Describe(*ParcelTiles::ForZone(c.Kind, 0)), c.Sparse);
        EXPECT_EQ(Describe(*ParcelTiles::ForZone(c.Kind, 255)), c.Dense);
    }
}

TEST(ParcelTilesTest, OpenLandHasNoSet)
{
    // The result is null rather than an empty set, so a caller has to test it before use.
    for (ZoneKind kind : {ZoneKind::Water, ZoneKind::Nature, ZoneKind::Park, ZoneKind::Farmland})
        EXPECT_EQ(ParcelTiles::ForZone(kind, 200), nullptr) << ToString(kind);
}

TEST(ParcelTilesTest, EveryCallBuildsAFreshSet)
{
    // Both temporaries live until the comparison is done. Different addresses therefore mean two
    // objects, not one address used again after the first set was freed.
    EXPECT_NE(ParcelTiles::ForZone(ZoneKind::Commercial, 130).get(),
              ParcelTiles::ForZone(ZoneKind::Commercial, 130).get());
}

// The tiles that may stand on side `side` of tile `id` in the set.
std::vector<std::int32_t> NeighboursOn(const Wfc::TileSet& set, std::int32_t id, Wfc::Direction side)
{
    // Compat takes the side of the tile asked about and the facing side of its neighbour. The
    // result holds one row of Words() words per tile, so the row of this tile starts at
    // IndexOf(id) * Words().
    const int a = static_cast<int>(side), b = static_cast<int>(Wfc::Opposite(side));
    const auto row = set.Compat(a, b).subspan(static_cast<std::size_t>(set.IndexOf(id) * set.Words()),
                                              static_cast<std::size_t>(set.Words()));
    // Bit k stands for the tile at position k of Tiles(), not for tile id k; position 70 would be
    // bit 6 of word 1. The ids come back in set order, which the expected lists below rely on.
    std::vector<std::int32_t> ids;
    for (std::int32_t k = 0; k < set.Count(); ++k)
        if ((row[static_cast<std::size_t>(k >> 6)] >> (k & 63)) & 1u)
            ids.push_back(set.Tiles()[static_cast<std::size_t>(k)].Id);
    return ids;
}

TEST(ParcelTilesTest, QuartersOfAMallMeetOnlyAlongTheirGluedSides)
{
    using Wfc::Direction;
    const auto set = ParcelTiles::ForZone(ZoneKind::Commercial, 150);
    EXPECT_EQ(NeighboursOn(*set, 20, Direction::East), (std::vector<std::int32_t>{21}));
    EXPECT_EQ(NeighboursOn(*set, 20, Direction::South), (std::vector<std::int32_t>{22}));
    EXPECT_EQ(NeighboursOn(*set, 23, Direction::North), (std::vector<std::int32_t>{21}));
    EXPECT_EQ(NeighboursOn(*set, 23, Direction::West), (std::vector<std::int32_t>{22}));
    // Open sides take any tile with an open facing side: road, yard, single buildings and the
    // quarters whose facing side is open.
    EXPECT_EQ(NeighboursOn(*set, 20, Direction::North), (std::vector<std::int32_t>{1, 2, 11, 12, 22, 23}));
    // A yard never stands east of 20.
    const auto westOfYard = NeighboursOn(*set, ParcelTiles::Yard, Direction::West);
    // The yard's west side is open while 20 has port 1 on its east, so the two cannot meet. Asking
    // from the yard checks the rule from the other side than the lookups starting at 20.
    EXPECT_EQ(std::count(westOfYard.begin(), westOfYard.end(), 20), 0);

    // The two-tile pairs have one port number each: 11 joins 34 to 35 eastward, 12 joins 36 to 37
    // southward, and 6 does the same for 26 and 27.
    const auto towers = ParcelTiles::ForZone(ZoneKind::HighDensityResidential, 10);
    EXPECT_EQ(NeighboursOn(*towers, 34, Direction::East), (std::vector<std::int32_t>{35}));
    EXPECT_EQ(NeighboursOn(*towers, 36, Direction::South), (std::vector<std::int32_t>{37}));
    const auto works = ParcelTiles::ForZone(ZoneKind::Industrial, 10);
    EXPECT_EQ(NeighboursOn(*works, 26, Direction::South), (std::vector<std::int32_t>{27}));
}

TEST(ParcelTilesTest, ArchetypeOfBuildingTiles)
{
    using A = BuildingArchetype;
    // Several ids share an archetype, such as 15, 24 and 27, so an archetype cannot be turned back
    // into one tile id.
    const std::vector<std::pair<std::int32_t, A>> cases{
        {10, A::SmallHouse}, {11, A::Shop},      {12, A::ApartmentTower}, {13, A::CivicHall},
        {14, A::Station},    {15, A::Warehouse}, {20, A::Mall},           {23, A::Mall},
        {24, A::Warehouse},  {27, A::Warehouse}, {30, A::ApartmentTower}, {37, A::ApartmentTower},
    };
    for (auto [id, archetype] : cases)
        EXPECT_EQ(ParcelTiles::ArchetypeOf(id), archetype) << id;
    // These ids lie below, between and above the building ranges, with a negative one added.
    for (std::int32_t id : {0, 1, 2, 9, 16, 19, 28, 29, 38, 40, 47, -1}) {
        try {
            ParcelTiles::ArchetypeOf(id);
            ADD_FAILURE() << id << " was taken for a building tile";
        } catch (const Core::ArgumentOutOfRangeError& e) {
            // The message must match exactly, so the parameter name and the offending id travel in
            // their own fields and not in the text.
            EXPECT_STREQ(e.what(), "Not a building tile.");
            EXPECT_EQ(e.ParamName(), "tileId");
            EXPECT_EQ(e.ActualValue(), id);
        }
    }
}

TEST(ParcelTilesTest, DefaultBuildingTileByKind)
{
    // The industrial default 15 does not occur in the industrial set above, whose buildings are
    // the paired halves 24 to 27; a single tile needs no partner. Water has no set at all and
    // still gets 10.
    const std::vector<std::pair<ZoneKind, std::int32_t>> cases{
        {ZoneKind::HighDensityResidential, 12},
        {ZoneKind::Commercial, 11},
        {ZoneKind::Industrial, 15},
        {ZoneKind::Civic, 13},
        {ZoneKind::TransportHub, 14},
        {ZoneKind::SuburbanResidential, 10},
        {ZoneKind::Ruins, 10},
        {ZoneKind::Water, 10},
    };
    for (auto [kind, tile] : cases)
        EXPECT_EQ(ParcelTiles::DefaultBuildingTile(kind), tile) << ToString(kind);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
