#include "worldgen/structures/CivicAmenities.hpp"

#include <cstdint>
#include <map>
#include <utility>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "fixtures/FakeZoneQuery.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using Tiers::ZoneCellInfo;
using Tiers::ZoneKind;

// Host cells of every kind of street corner, seeded by their coordinates.
TestFixtures::FakeZoneQuery AmenityTown(ZoneKind kind = ZoneKind::Commercial)
{
    return TestFixtures::FakeZoneQuery([kind](std::int64_t zx, std::int64_t zz) {
        const std::uint64_t seed = Core::Determinism::SeedDerivation::Mix(static_cast<std::uint64_t>(zx) * 31 + 7,
                                                                          static_cast<std::uint64_t>(zz));
        return ZoneCellInfo{kind, seed, static_cast<std::uint8_t>(seed & 15), 0, 150};
    });
}

TEST(CivicAmenitiesTest, FloorDivRoundsDown)
{
    const std::pair<std::int64_t, std::int64_t> cases[] = {{-1, -1}, {-3, -1}, {-4, -2}, {2, 0}, {3, 1}, {0, 0}};
    for (const auto& [a, q] : cases)
        EXPECT_EQ(CivicAmenities::FloorDiv(a), q) << a;
}

// Without streets the block is the drawn start position, with no road-contact test.
TEST(CivicAmenitiesTest, BlockOfACellWithoutStreetsIsTheDrawnPosition)
{
    struct Case {
        std::uint64_t Draw;
        std::int32_t X, Z;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{5, 2, 1}, Case{13, 1, 1}, Case{8, 2, 2}}) {
        const auto block = CivicAmenities::TryFindBlock(0, c.Draw);
        EXPECT_EQ(block, (CivicAmenities::Block{true, c.X, c.Z, 2, 2})) << c.Draw;
    }
}

// North and East streets leave no room for 2 x 2; the block is 2 x 1 or 1 x 2 on free tiles
// touching a street, the order chosen by bit 32 of the draw.
TEST(CivicAmenitiesTest, NorthEastCornerTakesANarrowBlockBesideTheStreet)
{
    const std::uint8_t edges = Tiers::RoadGeometry::North | Tiers::RoadGeometry::East;
    EXPECT_EQ(CivicAmenities::TryFindBlock(edges, 9), (CivicAmenities::Block{true, 0, 3, 2, 1}));
    std::array<bool, 16> roads{};
    Tiers::RoadGeometry::MarkRoadParcels(edges, roads);
    for (std::uint64_t draw : {0ull, 3ull, 9ull, (1ull << 32) | 2, (1ull << 32) | 7}) {
        const auto block = CivicAmenities::TryFindBlock(edges, draw);
        ASSERT_TRUE(block.Found);
        EXPECT_EQ(block.W * block.D, 2);
        EXPECT_EQ(block.W, ((draw >> 32) & 1) != 0 ? 1 : 2) << "the first narrow shape fits somewhere";
        for (std::int32_t z = block.Z; z < block.Z + block.D; ++z)
            for (std::int32_t x = block.X; x < block.X + block.W; ++x)
                EXPECT_FALSE(roads[static_cast<std::size_t>(x + 4 * z)]);
        EXPECT_TRUE(MegaSites::TouchesRoad(roads, block.X, block.Z, block.W, block.D));
    }
}

TEST(CivicAmenitiesTest, OriginCellAndOtherKindsNeverHostAnAmenity)
{
    // Every cell a host: (0, 0) still is not, whatever its kind.
    const auto zones = AmenityTown();
    for (ZoneKind kind : {ZoneKind::Commercial, ZoneKind::Civic, ZoneKind::SuburbanResidential}) {
        const ZoneCellInfo origin{kind, 1, 0, 0, 200};
        EXPECT_FALSE(CivicAmenities::IsEligible(0, 0, origin).Found);
        EXPECT_FALSE(CivicAmenities::TryGetAmenity(zones, 0, 0, origin).Found);
        EXPECT_TRUE(CivicAmenities::IsEligible(1, 0, origin).Found);
    }
    EXPECT_FALSE(CivicAmenities::IsEligible(4, 4, {ZoneKind::Industrial, 1, 0, 0, 200}).Found);
    EXPECT_FALSE(CivicAmenities::IsEligible(4, 4, {ZoneKind::Park, 1, 0, 0, 200}).Found);
}

// Over 12 x 12 super-cells: one school each (every cell is a host), a library beside each school
// that is not itself a school, and every amenity answer agrees with the cell's role.
TEST(CivicAmenitiesTest, OneSchoolPerSuperCellAndLibrariesBesideThem)
{
    const auto zones = AmenityTown();
    std::map<std::pair<std::int64_t, std::int64_t>, int> schools;
    std::int32_t libraries = 0;
    for (std::int64_t zz = -18; zz < 18; ++zz)
        for (std::int64_t zx = -18; zx < 18; ++zx) {
            const auto amenity = CivicAmenities::TryGetAmenity(zones, zx, zz, zones.GetZone(zx, zz));
            if (!amenity.Found)
                continue;
            EXPECT_FALSE(zx == 0 && zz == 0);
            EXPECT_TRUE(amenity.W * amenity.D == 4 || amenity.W * amenity.D == 2);
            if (amenity.Archetype == BuildingArchetype::School) {
                ++schools[{CivicAmenities::FloorDiv(zx), CivicAmenities::FloorDiv(zz)}];
                continue;
            }
            ASSERT_EQ(amenity.Archetype, BuildingArchetype::Library);
            ++libraries;
            EXPECT_FALSE(CivicAmenities::IsSchoolCell(zones, zx, zz));
            bool besideSchool = false;
            for (const auto& [dx, dz] : CivicAmenities::Ring)
                besideSchool = besideSchool || CivicAmenities::IsSchoolCell(zones, zx + dx, zz + dz);
            EXPECT_TRUE(besideSchool);
        }
    EXPECT_EQ(schools.size(), 144u);
    for (const auto& [superCell, count] : schools)
        EXPECT_EQ(count, 1);
    EXPECT_GT(libraries, 100);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
