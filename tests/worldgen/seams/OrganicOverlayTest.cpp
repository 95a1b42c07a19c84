/*
 * Checks a square raster of one-byte column codes, each packing a street surface, three
 * street-furniture flags and a mark that the column is organic at all. The tests first pin the
 * byte layout, then place encoded samples in a small raster and read them back by world
 * coordinates as codes, samples and materials. Reads outside the raster, or from the shared empty
 * overlay, must give zero instead of failing. Construction rejects codes that do not match the
 * size.
 */
#include "worldgen/seams/OrganicOverlay.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "worldgen/seams/OrganicLot.hpp"

namespace Kestrelmoor::WorldGen::Seams {
namespace {

TEST(OrganicOverlayTest, EncodeAndDecode)
{
    EXPECT_EQ(OrganicOverlay::Encode(OrganicSample{}), 0x80); // organic, even without a street
    // The surface sits in the low bits under the 0x80 organic mark, so surface 2 gives 0x80 + 2 =
    // 0x82.
    EXPECT_EQ(OrganicOverlay::Encode(OrganicSample{2, false, false, false}), 0x82);
    EXPECT_EQ(OrganicOverlay::Encode(OrganicSample{1, true, false, false}), 0x85);
    // The flags lie above the surface: 0x80 + 3 + 0x1C for all three = 0x9F.
    EXPECT_EQ(OrganicOverlay::Encode(OrganicSample{3, true, true, true}), 0x9F);
    EXPECT_EQ((OrganicSample{3, true, false, true}).ToString(),
              "OrganicSample { Surface = 3, StreetTree = True, Lamp = False, TrafficSignal = True }");
}

TEST(OrganicOverlayTest, QueriesInsideAndOutsideTheRaster)
{
    // 3 x 3 columns from (-10, 20): a road-paint column with a lamp at (-9, 21), sidewalk with a
    // tree at (-8, 22), asphalt with a signal at (-10, 20), an organic column without street at
    // (-8, 20), the rest not organic.
    std::vector<std::uint8_t> codes(9, 0);
    codes[0] = OrganicOverlay::Encode({2, false, false, true});
    codes[2] = OrganicOverlay::Encode({});
    // Codes run row by row along x, so (-9, 21) is local (1, 1) and its index is 1 + 1 * 3 = 4.
    codes[1 + 3] = OrganicOverlay::Encode({3, false, true, false});
    codes[2 + 6] = OrganicOverlay::Encode({1, true, false, false});
    const OrganicOverlay overlay(codes, -10, 20, 3);

    EXPECT_EQ(overlay.At(-9, 21), codes[4]);
    EXPECT_EQ(overlay.SampleAt(-9, 21), (OrganicSample{3, false, true, false}));
    EXPECT_EQ(overlay.SampleAt(-8, 22), (OrganicSample{1, true, false, false}));
    EXPECT_EQ(overlay.SampleAt(-10, 20), (OrganicSample{2, false, false, true}));
    EXPECT_TRUE(overlay.IsOrganicAt(-8, 20));
    // Material 0 alone does not mean "not organic": this column is organic but has no street
    // surface.
    EXPECT_EQ(overlay.SurfaceMaterialAt(-8, 20), 0);
    EXPECT_FALSE(overlay.IsOrganicAt(-9, 20));

    using Core::Voxels::MaterialRegistry;
    EXPECT_EQ(MaterialRegistry::Get(overlay.SurfaceMaterialAt(-9, 21)).Name, "road_paint");
    EXPECT_EQ(MaterialRegistry::Get(overlay.SurfaceMaterialAt(-8, 22)).Name, "sidewalk");
    EXPECT_EQ(MaterialRegistry::Get(overlay.SurfaceMaterialAt(-10, 20)).Name, "asphalt");

    // No wrap-around on either side: one column before the origin, one past the end, far away.
    for (auto [x, z] : {std::pair<std::int64_t, std::int64_t>{-11, 20},
                        {-10, 19},
                        {-7, 20},
                        {-10, 23},
                        {std::numeric_limits<std::int64_t>::min(), 20},
                        {-10, std::numeric_limits<std::int64_t>::max()}}) {
        EXPECT_EQ(overlay.At(x, z), 0) << x << "," << z;
        EXPECT_EQ(overlay.SampleAt(x, z), OrganicSample{});
    }
}

TEST(OrganicOverlayTest, EmptyOverlayIsSharedAndReadsZero)
{
    const auto& empty = OrganicOverlay::Empty();
    // Comparing addresses shows that repeated calls hand out one object, not equal copies.
    EXPECT_EQ(empty.get(), OrganicOverlay::Empty().get());
    EXPECT_TRUE(empty->Codes.empty());
    EXPECT_EQ(empty->Size, 0);
    for (std::int64_t v :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1}, std::numeric_limits<std::int64_t>::min()}) {
        EXPECT_EQ(empty->At(v, v), 0);
        EXPECT_FALSE(empty->IsOrganicAt(v, 0));
        EXPECT_EQ(empty->SurfaceMaterialAt(0, v), 0);
    }
}

TEST(OrganicOverlayTest, CodesMustFillTheSquare)
{
    EXPECT_THROW(OrganicOverlay(std::vector<std::uint8_t>(8), 0, 0, 3), Core::ArgumentError);
    // No codes fail to fill (-1) * (-1) = 1 cell too, so the sign has to be tested before the
    // count to get this error type.
    EXPECT_THROW(OrganicOverlay({}, 0, 0, -1), Core::ArgumentOutOfRangeError);
    EXPECT_NO_THROW(OrganicOverlay(std::vector<std::uint8_t>(16), 0, 0, 4));
}

TEST(OrganicOverlayTest, LotText)
{
    const OrganicLot lot{99, -512, 768, 3, 2, Wfc::Direction::West, true};
    EXPECT_EQ(lot.ToString(), "OrganicLot { Seed = 99, OriginX = -512, OriginZ = 768, ModulesX = 3, ModulesZ = 2, "
                              "Entrance = West, FrontsStreet = True }");
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Seams
