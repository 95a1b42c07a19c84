/*
 * Checks the data a solver reads before it starts: side directions, tile ports, the validation
 * done while a tile set is built, and the bit tables of the finished set. Tiles go into a builder
 * one by one, Build either throws or returns a set, and bit k of each mask then stands for the
 * tile inserted at position k. Small sets are compared with masks worked out by hand; a 70-tile
 * set is used to check the table kept per label against the table kept per tile. Error cases also
 * fix which problem is reported when several apply.
 */
#include "worldgen/wfc/TileSet.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "fixtures/ExpectError.hpp"
#include "worldgen/wfc/TileSetBuilder.hpp"
#include "worldgen/wfc/TestTiles.hpp"

namespace Kestrelmoor::WorldGen::Wfc {
namespace {

using TestFixtures::ExpectError;

TEST(DirectionTest, ValuesAndGeometry)
{
    // These numbers double as side labels: Port(2) is the South label, and Compat and LabelCount
    // take them as plain ints. Reordering them would change the meaning of those indices.
    EXPECT_EQ(static_cast<int>(Direction::North), 0);
    EXPECT_EQ(static_cast<int>(Direction::East), 1);
    EXPECT_EQ(static_cast<int>(Direction::South), 2);
    EXPECT_EQ(static_cast<int>(Direction::West), 3);
    static_assert(sizeof(Direction) == 1);
    EXPECT_EQ(Opposite(Direction::North), Direction::South);
    EXPECT_EQ(Opposite(Direction::West), Direction::East);
    // North is -Z (row y - 1), East is +X.
    EXPECT_EQ(OffsetZ(Direction::North), -1);
    EXPECT_EQ(OffsetX(Direction::East), 1);
    EXPECT_EQ(OffsetZ(Direction::South), 1);
    EXPECT_EQ(OffsetX(Direction::West), -1);
    // Each side owns one bit, 1 shifted left by its value: North 1, East 2 and South 4 give 7, and
    // West is 8.
    EXPECT_EQ(EdgeBit(Direction::North) | EdgeBit(Direction::East) | EdgeBit(Direction::South), 7);
    EXPECT_EQ(EdgeBit(Direction::West), 8);
    EXPECT_EQ(ToString(Direction::South), "South");
}

TEST(TileDefinitionTest, PortsOfFourSidedAndListedTiles)
{
    const TileDefinition four = Tile(1, 1, 10, 11, 12, 13);
    EXPECT_EQ(four.PortCount(), 4);
    EXPECT_EQ(four.Port(Direction::North), 10);
    EXPECT_EQ(four.Port(Direction::West), 13);
    EXPECT_EQ(four.Port(static_cast<Direction>(7)), 13); // anything past South is West
    EXPECT_EQ(four.Port(2), 12);
    // The int overload rejects what the Direction overload folds into West: there 7 gave 13, while
    // here 4 throws.
    for (int bad : {-1, 4, 100})
        ExpectError<Core::ArgumentOutOfRangeError>([&] { four.Port(bad); },
                                                   "A 4-port (N/E/S/W) tile has side labels 0-3.", "sideLabel");

    TileDefinition listed = four;
    // Once Ports is set, it replaces the four side labels: the count drops to 3 although the tile
    // still holds 10 to 13, and a bad index raises IndexError instead of ArgumentOutOfRangeError.
    listed.Ports = std::vector<std::uint16_t>{7, 8, 9};
    EXPECT_EQ(listed.PortCount(), 3);
    EXPECT_EQ(listed.Port(0), 7);
    EXPECT_EQ(listed.Port(2), 9);
    EXPECT_THROW(listed.Port(3), Core::IndexError);
    EXPECT_THROW(listed.Port(-1), Core::IndexError);
}

TEST(TileSetBuilderTest, WeightBelowOneIsRefused)
{
    TileSetBuilder builder(4);
    for (int weight : {0, -3}) {
        ExpectError<Core::ArgumentOutOfRangeError>([&] { builder.Add(Tile(7, weight, 1, 1, 1, 1)); },
                                                   "Tile 7: weight must be >= 1 (fixed-point share of the roll).",
                                                   "tile");
        // The error carries the refused weight.
        try {
            // The Add is repeated because ExpectError is given only the text and parameter name,
            // while the refused value must be read from the exception itself.
            builder.Add(Tile(7, weight, 1, 1, 1, 1));
        } catch (const Core::ArgumentOutOfRangeError& e) {
            EXPECT_EQ(e.ActualValue(), std::optional<std::int64_t>(weight));
        }
    }
    // Four Add calls threw, two for each weight, and none of them left a tile behind.
    EXPECT_EQ(builder.Count(), 0);
}

TEST(TileSetBuilderTest, BuildErrorsInOrder)
{
    ExpectError<Core::InvalidOperationError>([] { TileSetBuilder(4).Build(); },
                                             "A TileSet requires at least one tile.");

    // Port count is checked before duplicates.
    TileDefinition three = Tile(5, 1, 0, 0, 0, 0);
    // The set below holds tile 2 twice as well as this three-port tile, so both errors apply and
    // the port message shows which check comes first.
    three.Ports = std::vector<std::uint16_t>{1, 2, 3};
    ExpectError<Core::InvalidOperationError>(
        [&] { TileSetBuilder(4).Add(Tile(2, 1, 0, 0, 0, 0)).Add(three).Add(Tile(2, 1, 0, 0, 0, 0)).Build(); },
        "Tile 5 carries 3 ports but the set has 4 side labels.");
    ExpectError<Core::InvalidOperationError>([] { TileSetBuilder(3).Add(Tile(1, 1, 0, 0, 0, 0)).Build(); },
                                             "Tile 1 carries 4 ports but the set has 3 side labels.");

    // The first duplicate in ascending id order, wherever the copies were inserted.
    ExpectError<Core::InvalidOperationError>(
        [] {
            TileSetBuilder b(4);
            // The copies of 5 sit at positions 0 and 3, so the duplicate is found although they
            // are not adjacent.
            for (int id : {5, 1, 3, 5})
                b.Add(Tile(id, 1, 0, 0, 0, 0));
            b.Build();
        },
        "Duplicate tile id 5.");
    ExpectError<Core::InvalidOperationError>(
        [] {
            TileSetBuilder b(4);
            // Reading in insertion order, 7 repeats first, at position 3; 2 is reported instead
            // because it is the lower id.
            for (int id : {7, 2, 9, 7, 2})
                b.Add(Tile(id, 1, 0, 0, 0, 0));
            b.Build();
        },
        "Duplicate tile id 2.");
    // Both tiles pass the earlier checks, the negative id -4 included, so the unknown fallback is
    // what fails.
    ExpectError<Core::InvalidOperationError>(
        [] { TileSetBuilder(4).Add(Tile(3, 1, 0, 0, 0, 0)).Add(Tile(-4, 1, 0, 0, 0, 0)).SetFallback(42).Build(); },
        "Fallback tile id 42 is not in the set.");
}

TEST(TileSetBuilderTest, FallbackDefaultsToFirstTileAdded)
{
    const auto set = TileSetBuilder(4).Add(Tile(9, 1, 0, 0, 0, 0)).Add(Tile(3, 1, 0, 0, 0, 0)).Build();
    // The index is the insertion position, not the rank by id: 9 is at 0 although 3 sorts before
    // it.
    EXPECT_EQ(set->FallbackId(), 9);
    EXPECT_EQ(set->FallbackIndex(), 0);
    const auto chosen =
        TileSetBuilder(4).Add(Tile(9, 1, 0, 0, 0, 0)).Add(Tile(3, 1, 0, 0, 0, 0)).SetFallback(3).Build();
    EXPECT_EQ(chosen->FallbackId(), 3);
    EXPECT_EQ(chosen->FallbackIndex(), 1);
}

TEST(TileSetTest, SortedIdsWeightsAndMasks)
{
    TileSetBuilder b(4);
    // 65 tiles: two words per domain.
    for (int i = 0; i < 65; ++i)
        b.Add(Tile(1000 - 7 * i, i + 1, 0, 0, 0, 0));
    // Ids fall from 1000 to 552 as the index rises, so the sorted order is the exact reverse of
    // the insertion order and the two cannot be confused.
    const auto set = b.Build();
    EXPECT_EQ(set->Count(), 65);
    EXPECT_EQ(set->Words(), 2);
    EXPECT_EQ(set->SideCount(), 4);
    ASSERT_EQ(set->AllMask().size(), 2u);
    // 65 tiles fill the 64 bits of word 0 and leave one bit in word 1; the unused high bits stay
    // zero.
    EXPECT_EQ(set->AllMask()[0], ~0ull);
    EXPECT_EQ(set->AllMask()[1], 1ull);
    EXPECT_EQ(set->Weights()[64], 65);
    EXPECT_EQ(set->SortedIds().front(), 1000 - 7 * 64);
    EXPECT_EQ(set->SortedIndices().front(), 64);
    EXPECT_EQ(set->SortedIds().back(), 1000);
    EXPECT_EQ(set->IndexOf(1000), 0);
    EXPECT_EQ(set->IndexOf(1000 - 7 * 10), 10);
    // 999 lies between the ids 993 and 1000, and -5 lies below the smallest, so both a gap and an
    // out-of-range id give -1.
    EXPECT_EQ(set->IndexOf(999), -1);
    EXPECT_EQ(set->IndexOf(-5), -1);

    const auto one = TileSetBuilder(4).Add(Tile(1, 1, 0, 0, 0, 0)).Build();
    EXPECT_EQ(one->Words(), 1);
    EXPECT_EQ(one->AllMask()[0], 1ull);
}

TEST(TileSetTest, CompatibilityRowsCompareSideLabels)
{
    // Tile 0: N1 E2 S3 W4; tile 1: N2 E2 S1 W4; tile 2 (listed ports): 3 1 2 4.
    TileDefinition listed;
    listed.Id = 30;
    listed.Ports = std::vector<std::uint16_t>{3, 1, 2, 4};
    const auto set = TileSetBuilder(4).Add(Tile(10, 1, 1, 2, 3, 4)).Add(Tile(20, 1, 2, 2, 1, 4)).Add(listed).Build();
    // Word k is the whole row of tile k because three tiles need one word per row. A larger set
    // would need k * Words() + w, as in the 70-tile test below.
    const auto row = [&](int a, int b, int k) { return set->Compat(a, b)[static_cast<std::size_t>(k)]; };
    // Side pair (South, North): tile k's south label against tile l's north label.
    EXPECT_EQ(row(2, 0, 0), 0b100ull); // S3 == tile 2's N3
    // Rows run from tile k to the tiles l it accepts: tile 1's south label 1 equals the north
    // label of tile 0, which is bit 0.
    EXPECT_EQ(row(2, 0, 1), 0b001ull); // S1 == tile 0's N1
    EXPECT_EQ(row(2, 0, 2), 0b010ull); // S2 == tile 1's N2
    // (East, West): every West is 4, no East is 4.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(row(1, 3, k), 0ull);
    // (West, West): all equal.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(row(3, 3, k), 0b111ull);
    // (North, East): tile 1's N2 matches the E2 of tiles 0 and 1.
    EXPECT_EQ(row(0, 1, 1), 0b011ull);
    // Three tiles times one word per row.
    EXPECT_EQ(set->Compat(3, 2).size(), 3u);
}

TEST(TileSetTest, LabelRowsAreTheRowsOfTheirTiles)
{
    TileSetBuilder b(4);
    for (int i = 0; i < 70; ++i)
        b.Add(Tile(i, 1, static_cast<std::uint16_t>(i % 3), static_cast<std::uint16_t>(i % 5),
                   static_cast<std::uint16_t>(i % 7 == 0 ? 9 : 1), static_cast<std::uint16_t>(i / 10)));
    const auto set = b.Build();
    // North is i % 3, giving 3 labels; South is either 9 or 1, giving 2; West is i / 10 for i up
    // to 69, giving 7.
    EXPECT_EQ(set->LabelCount(0), 3);
    EXPECT_EQ(set->LabelCount(2), 2);
    EXPECT_EQ(set->LabelCount(3), 7);
    for (int a = 0; a < 4; ++a) {
        // The label groups partition the tiles.
        std::vector<std::uint64_t> all(2, 0);
        for (int i = 0; i < set->LabelCount(a); ++i)
            for (int w = 0; w < 2; ++w) {
                // Checked before the OR below, so that a tile found in two label groups shows up
                // as an overlap. Coverage is checked after the loop against AllMask.
                EXPECT_EQ(all[static_cast<std::size_t>(w)] & set->TilesWithLabel(a, i)[static_cast<std::size_t>(w)],
                          0u);
                all[static_cast<std::size_t>(w)] |= set->TilesWithLabel(a, i)[static_cast<std::size_t>(w)];
            }
        EXPECT_EQ(all, std::vector<std::uint64_t>(set->AllMask().begin(), set->AllMask().end()));
        for (int b2 = 0; b2 < 4; ++b2)
            for (int k = 0; k < 70; ++k) {
                // Finds the label group that holds tile k; the partition checked above makes it
                // unique.
                int label = -1;
                for (int i = 0; i < set->LabelCount(a); ++i)
                    if ((set->TilesWithLabel(a, i)[static_cast<std::size_t>(k / 64)] >> (k % 64)) & 1)
                        label = i;
                ASSERT_GE(label, 0);
                // Two words per row: a label's row starts at label * 2 and a tile's at k * 2.
                // Tiles sharing a label on side a must therefore have identical rows.
                for (int w = 0; w < 2; ++w)
                    ASSERT_EQ(set->CompatByLabel(a, b2)[static_cast<std::size_t>(label * 2 + w)],
                              set->Compat(a, b2)[static_cast<std::size_t>(k * 2 + w)]);
            }
    }
    // Id equals index here, so 0 is bit 0 of word 0, while 64 and 69 are bits 0 and 5 of word 1.
    const std::vector<std::int32_t> ids{0, 64, 69};
    EXPECT_EQ(set->MaskOf(ids), (std::vector<std::uint64_t>{1ull, 1ull | (1ull << 5)}));
    const std::vector<std::int32_t> unknown{3, 70};
    ExpectError<Core::ArgumentError>([&] { set->MaskOf(unknown); }, "Tile id 70 is not in this TileSet.");
}

TEST(TileSetTest, PackedValuesNumberTheLabelsOfAllSides)
{
    // Values 2, 5, 9 and 40 over all sides: indices 0-3 whatever side they are on.
    TileSetBuilder b(4);
    b.Add(Tile(10, 1, 5, 2, 40, 9));
    b.Add(Tile(11, 1, 9, 9, 2, 2));
    b.Add(Tile(12, 1, 2, 40, 5, 5));
    const auto set = b.Build();
    ASSERT_TRUE(set->ValuesPacked());
    EXPECT_EQ(set->ValueCount(), 4);
    // Each side has its own run of PackedSideBits bits and sets one bit in it. Tile 10 has north
    // 5, the second smallest value, hence field(0, 1).
    const auto field = [](int side, int value) { return 1ull << (side * TileSet::PackedSideBits + value); };
    EXPECT_EQ(set->PackedValues()[0], field(0, 1) | field(1, 0) | field(2, 3) | field(3, 2));
    EXPECT_EQ(set->PackedValues()[1], field(0, 2) | field(1, 2) | field(2, 0) | field(3, 0));
    EXPECT_EQ(set->PackedValues()[2], field(0, 0) | field(1, 3) | field(2, 1) | field(3, 1));
    EXPECT_EQ(set->TilesWithValue(0, 0)[0], 0b100ull);
    EXPECT_EQ(set->TilesWithValue(3, 0)[0], 0b010ull);
    EXPECT_EQ(set->TilesWithValue(1, 3)[0], 0b100ull);
    // Value index 2 is label 9, which no tile has on its south side; the result is an empty mask,
    // not an error.
    EXPECT_EQ(set->TilesWithValue(2, 2)[0], 0u);

    // Seventeen values, or more than four sides, leave the set to the compatibility rows.
    TileSetBuilder wide(4);
    // North runs through 0 to 16 and the other sides use 0, which is already among them, so there
    // are exactly 17 values.
    for (int i = 0; i < 17; ++i)
        wide.Add(Tile(i, 1, static_cast<std::uint16_t>(i), 0, 0, 0));
    EXPECT_FALSE(wide.Build()->ValuesPacked());
    EXPECT_EQ(wide.Build()->ValueCount(), 17);
    TileSetBuilder sixSided(6);
    TileDefinition hex;
    // Just three distinct values, so the six sides alone are what rules out packing.
    hex.Ports = std::vector<std::uint16_t>{1, 2, 3, 1, 2, 3};
    sixSided.Add(hex);
    EXPECT_FALSE(sixSided.Build()->ValuesPacked());
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Wfc
