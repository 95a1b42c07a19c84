/*
 * Pins the table of one-cell props to its exact contents and to the tables that must agree with
 * it. The tests walk All() and look the rows up again through Find, StampOf and the material
 * registry, so a row added, moved or renamed on one side alone fails here. VariantOf is compared
 * with a hash recomputed in the test. BuildIndex is also fed bad lists directly, because the real
 * table gives it nothing to refuse. The last test checks the PropStamp constructor that such
 * stamps depend on.
 */
#include "worldgen/structures/MicroPropCatalog.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "fixtures/ExpectError.hpp"
#include "worldgen/structures/PropStamp.hpp"

namespace {

using Kestrelmoor::Core::ArgumentError;
using Kestrelmoor::Core::IndexError;
using Kestrelmoor::Core::Determinism::SeedDerivation;
using Kestrelmoor::Core::Voxels::MaterialRegistry;
using namespace Kestrelmoor::WorldGen::Structures;

TEST(MicroPropCatalogTest, FiftyPropsOnTheirMaterialsInIdOrder)
{
    // Rows are in material order without gaps: row 0 is material 192 and row 49 is 241. Inserting
    // a row in the middle shifts the ids of those behind it.
    const auto all = MicroPropCatalog::All();
    ASSERT_EQ(all.size(), 50u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].Material, 192 + i) << all[i].Name;
        EXPECT_EQ(MaterialRegistry::Get(all[i].Material).Name, all[i].Name);
        EXPECT_TRUE(MaterialRegistry::IsMicroProp(all[i].Material)) << all[i].Name;
        // Compares addresses, not values: Find must point into the same storage that All()
        // exposes, so neither may hand out a copy.
        EXPECT_EQ(MicroPropCatalog::Find(all[i].Material), &all[i]);
        const PropStamp& stamp = *MicroPropCatalog::StampOf(all[i].Material);
        EXPECT_EQ(stamp.Name, all[i].Name);
        // A product of 1 means a single cell, which is why the cell at the origin is the whole
        // prop.
        EXPECT_EQ(stamp.SizeX * stamp.SizeY * stamp.SizeZ, 1);
        EXPECT_EQ(stamp.At(0, 0, 0), all[i].Material);
    }
    // An ordinary material, the first id past the last prop and a far larger id give null from
    // Find, while StampOf throws for an id without a prop.
    EXPECT_EQ(MicroPropCatalog::Find(5), nullptr);
    EXPECT_EQ(MicroPropCatalog::Find(242), nullptr);
    EXPECT_EQ(MicroPropCatalog::Find(60000), nullptr);
    EXPECT_THROW(MicroPropCatalog::StampOf(5), IndexError);
}

TEST(MicroPropCatalogTest, RowsCarryTheirThemeInteractionInterestAndVariants)
{
    struct Case {
        std::uint16_t Material;
        const char* Name;
        MicroTheme Theme;
        MicroInteraction Interaction;
        InterestTag Interest;
        std::int32_t Variants;
    };
    // A sample of rows. It includes the twelve props with more than one variant, so their exact
    // counts are pinned here while the set below shows that no other row exceeds 1.
    const Case cases[] = {
        {192, "micro_kettle", MicroTheme::Kitchen, MicroInteraction::Usable, InterestTag::Cooking, 1},
        {194, "micro_pan", MicroTheme::Kitchen, MicroInteraction::Usable, InterestTag::Cooking, 2},
        {197, "micro_mug", MicroTheme::Kitchen, MicroInteraction::Takeable, InterestTag::Dining, 3},
        {204, "micro_papers", MicroTheme::Office, MicroInteraction::Takeable, InterestTag::Working, 2},
        {207, "micro_book", MicroTheme::Library, MicroInteraction::Takeable, InterestTag::Reading, 3},
        {209, "micro_globe", MicroTheme::Library, MicroInteraction::Usable, InterestTag::Curiosity, 1},
        {213, "micro_meal_plate", MicroTheme::Cafe, MicroInteraction::Edible, InterestTag::Dining, 3},
        {222, "micro_photo_frame", MicroTheme::Home, MicroInteraction::None, InterestTag::None, 2},
        {223, "micro_vase", MicroTheme::Home, MicroInteraction::None, InterestTag::None, 2},
        {225, "micro_toy", MicroTheme::Home, MicroInteraction::Takeable, InterestTag::Play, 3},
        {228, "micro_toothbrushes", MicroTheme::Home, MicroInteraction::None, InterestTag::Hygiene, 1},
        {231, "micro_produce_crate", MicroTheme::Shop, MicroInteraction::Edible, InterestTag::Shopping, 4},
        {234, "micro_shoe_boxes", MicroTheme::Shop, MicroInteraction::Takeable, InterestTag::Shopping, 2},
        {235, "micro_goods_jars", MicroTheme::Shop, MicroInteraction::None, InterestTag::None, 2},
        {236, "micro_bottle", MicroTheme::Street, MicroInteraction::Takeable, InterestTag::None, 1},
        {237, "micro_cans", MicroTheme::Street, MicroInteraction::None, InterestTag::None, 2},
        {241, "micro_bar_stool", MicroTheme::Pub, MicroInteraction::Sittable, InterestTag::Social, 1},
    };
    for (const Case& c : cases) {
        const MicroPropSpec* prop = MicroPropCatalog::Find(c.Material);
        ASSERT_NE(prop, nullptr) << c.Name;
        // Compares the whole row at once; the braces follow the field order of MicroPropSpec.
        EXPECT_EQ(*prop, (MicroPropSpec{c.Material, c.Name, c.Theme, c.Interaction, c.Interest, c.Variants}));
    }
    // Exactly the twelve props the client's models tell apart have more than one variant.
    std::set<std::uint16_t> multi;
    for (const MicroPropSpec& prop : MicroPropCatalog::All())
        if (prop.Variants > 1)
            multi.insert(prop.Material);
    EXPECT_EQ(multi, (std::set<std::uint16_t>{194, 197, 204, 207, 213, 222, 223, 225, 231, 234, 235, 237}));
}

TEST(MicroPropCatalogTest, VariantOfHashesThePositionModuloTheVariantCount)
{
    struct Case {
        std::uint16_t Material;
        std::int64_t X, Y, Z;
    };
    // The origin hashes to 0, negative coordinates wrap, and the last row takes the products far
    // past 64 bits.
    const Case cases[] = {
        {197, 0, 0, 0},
        {197, 10, 64, -3},
        {231, -1000000, 70, 123456789},
        {231, 5, 5, 5},
        {194, INT64_MIN, 1, INT64_MAX},
    };
    for (const Case& c : cases) {
        // The casts come before the multiplications because unsigned arithmetic wraps modulo 2^64,
        // whereas INT64_MIN times a prime would be undefined as a signed product. The material is
        // not mixed in; it acts only through its variant count.
        const std::uint64_t h = (static_cast<std::uint64_t>(c.X) * 73856093u) ^
                                (static_cast<std::uint64_t>(c.Y) * 19349663u) ^
                                (static_cast<std::uint64_t>(c.Z) * 83492791u);
        const auto variants = static_cast<std::uint64_t>(MicroPropCatalog::Find(c.Material)->Variants);
        EXPECT_EQ(MicroPropCatalog::VariantOf(c.Material, c.X, c.Y, c.Z),
                  static_cast<std::int32_t>(SeedDerivation::Derive(h, "microvariant", 0) % variants));
    }
    // Single-variant props and other materials are always 0; a many-variant prop reaches all of its.
    std::set<std::int32_t> crate;
    // With one variant the remainder modulo 1 is 0. Material 5 has no row, so its 0 has to come
    // without a variant count. For 231, 64 neighbouring positions are enough to reach its four
    // variants.
    for (std::int64_t x = 0; x < 64; ++x) {
        EXPECT_EQ(MicroPropCatalog::VariantOf(192, x, 3, 7), 0);
        EXPECT_EQ(MicroPropCatalog::VariantOf(5, x, 3, 7), 0);
        crate.insert(MicroPropCatalog::VariantOf(231, x, 3, 7));
    }
    EXPECT_EQ(crate, (std::set<std::int32_t>{0, 1, 2, 3}));
}

TEST(MicroPropCatalogTest, TheIndexRefusesAMaterialListedTwice)
{
    const auto all = MicroPropCatalog::All();
    // The index maps a material id to its row number, with -1 for ids that have no row.
    const MicroPropCatalog::IndexTable index = MicroPropCatalog::BuildIndex(all);
    EXPECT_EQ(index[192], 0);
    EXPECT_EQ(index[241], 49);
    EXPECT_EQ(index[5], -1);
    // Rows 192, 193 and 194 followed by 193 again, so the message must name the repeated id and
    // not the last distinct one.
    std::vector<MicroPropSpec> twice(all.begin(), all.begin() + 3);
    twice.push_back(all[1]);
    Kestrelmoor::TestFixtures::ExpectError<Kestrelmoor::Core::InvalidOperationError>(
        [&] { MicroPropCatalog::BuildIndex(twice); }, "micro prop material 193 listed twice");
    std::vector<MicroPropSpec> outside{all[0]};
    // Valid ids end at SlotCount - 1, so SlotCount itself is the smallest id that must be refused.
    outside[0].Material = MaterialRegistry::SlotCount;
    EXPECT_THROW(MicroPropCatalog::BuildIndex(outside), IndexError);
    EXPECT_EQ(MicroPropCatalog::BuildIndex({})[192], -1);
}

TEST(MicroPropCatalogTest, PropStampRefusesAPayloadOfTheWrongSize)
{
    // A 2 by 2 by 2 stamp needs 8 cells and gets 7. The message uses the multiplication sign, not
    // the letter x.
    Kestrelmoor::TestFixtures::ExpectError<ArgumentError>(
        [] { PropStamp("crate", 2, 2, 2, std::vector<std::uint16_t>(7, 1)); },
        "Prop 'crate': cell payload must be 2\u00D72\u00D72.", "cells");
    // Cells run along x first: (2, 0, 0) is index 2, and (0, 1, 0) is index 3, one full row of
    // SizeX later. With a depth of 1 the place of z in the order is not exercised.
    const PropStamp stamp("shelf", 3, 2, 1, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(stamp.At(2, 0, 0), 3);
    EXPECT_EQ(stamp.At(0, 1, 0), 4);
}

} // namespace
