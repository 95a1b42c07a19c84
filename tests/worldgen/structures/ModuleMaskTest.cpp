/*
 * Checks a 16 x 16 grid of module flags packed into four 64-bit words, where module (x, z) is bit
 * z * 16 + x. Masks are built from a module list through Of or as a filled Rect, then compared by
 * word, count, bounding rectangle or as a whole. With and the set operations return new masks, so
 * a case can reuse one mask in several expectations.
 */
#include "worldgen/structures/ModuleMask.hpp"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

// Starts from an empty mask, so an empty list gives the empty mask. With returns a changed copy,
// so its result has to be assigned back or the module is lost.
ModuleMask Of(const std::vector<std::pair<int, int>>& modules)
{
    ModuleMask mask;
    for (auto [x, z] : modules)
        mask = mask.With(x, z);
    return mask;
}

TEST(ModuleMaskTest, ModuleBitsLieInTheDocumentedWords)
{
    // (3, 4) is bit 67: word 1, bit 3; (15, 15) the last bit of word 3.
    const ModuleMask mask = Of({{3, 4}, {15, 15}, {0, 0}});
    EXPECT_EQ(mask.Word(0), 1u);
    EXPECT_EQ(mask.Word(1), 8u);
    EXPECT_EQ(mask.Word(2), 0u);
    EXPECT_EQ(mask.Word(3), std::uint64_t{1} << 63);
    // Any index past 2 (and below 0) reads W3.
    EXPECT_EQ(mask.Word(7), mask.Word(3));
    EXPECT_EQ(mask.Word(-1), mask.Word(3));
    EXPECT_EQ(mask, ModuleMask(1, 8, 0, std::uint64_t{1} << 63));
}

TEST(ModuleMaskTest, GetIsFalseOutsideTheGrid)
{
    // With all 256 bits set, a false answer can come only from the coordinate check. Testing the
    // bit number alone would not do: (16, 0) is bit 16, which is set here for module (0, 1).
    const ModuleMask full = ModuleMask::Rect(0, 0, 16, 16);
    const std::vector<std::pair<int, int>> outside{{16, 0}, {-1, 3}, {0, 16}, {3, -1}, {100, 100}};
    for (auto [x, z] : outside)
        EXPECT_FALSE(full.Get(x, z)) << x << "," << z;
    EXPECT_TRUE(full.Get(15, 15));
    EXPECT_TRUE(full.Get(0, 0));
    EXPECT_FALSE(ModuleMask().Get(0, 0));
}

TEST(ModuleMaskTest, WithChecksOnlyTheBitNumber)
{
    // The bit number must lie in 0..255: (0, 16) gives 256, (-1, 0) gives -1 and (256, 0) gives
    // 256.
    EXPECT_THROW(ModuleMask().With(0, 16), Core::IndexError);
    EXPECT_THROW(ModuleMask().With(-1, 0), Core::IndexError);
    EXPECT_THROW(ModuleMask().With(256, 0), Core::IndexError);
    // (16, 0) is bit 16, which is module (0, 1): callers keep x within 0..15.
    EXPECT_EQ(ModuleMask().With(16, 0), ModuleMask().With(0, 1));
    // With leaves the original untouched.
    const ModuleMask empty;
    (void)empty.With(2, 2);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(ModuleMaskTest, BoundingRect)
{
    struct Case {
        std::vector<std::pair<int, int>> Modules;
        ModuleRect Expected;
    };
    // W and D are sizes, not last coordinates: (1, 5) and (7, 2) span x 1..7 and z 2..5, hence {1,
    // 2, 7, 4}.
    const std::vector<Case> cases{
        {{}, {0, 0, 0, 0}},
        {{{15, 15}}, {15, 15, 1, 1}},
        {{{0, 0}}, {0, 0, 1, 1}},
        {{{1, 5}, {7, 2}}, {1, 2, 7, 4}},
        {{{0, 15}, {15, 0}}, {0, 0, 16, 16}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Of(c.Modules).BoundingRect(), c.Expected) << Of(c.Modules).ToString();
    EXPECT_EQ(ModuleMask::Rect(2, 3, 4, 5).BoundingRect(), (ModuleRect{2, 3, 4, 5}));
}

TEST(ModuleMaskTest, RectCountAndSubtract)
{
    const ModuleMask full = ModuleMask::Rect(0, 0, 16, 16);
    EXPECT_EQ(full.Count(), 256);
    EXPECT_EQ(full, ModuleMask(~0ull, ~0ull, ~0ull, ~0ull));
    EXPECT_TRUE(full.Subtract(full).IsEmpty());
    EXPECT_EQ(ModuleMask::Rect(1, 1, 3, 2).Count(), 6);
    EXPECT_TRUE(ModuleMask::Rect(1, 1, 0, 2).IsEmpty());

    const ModuleMask rest = full.Subtract(ModuleMask::Rect(0, 0, 16, 15));
    EXPECT_EQ(rest.Count(), 16);
    EXPECT_EQ(rest.BoundingRect(), (ModuleRect{0, 15, 16, 1}));
    // (5, 5) is not in the left mask, so subtracting it changes nothing.
    EXPECT_EQ(ModuleMask::Rect(0, 0, 2, 1).Subtract(Of({{1, 0}, {5, 5}})), Of({{0, 0}}));
    // A rectangle reaching past the grid is an index error from With.
    EXPECT_THROW(ModuleMask::Rect(10, 14, 2, 3), Core::IndexError);
}

TEST(ModuleMaskTest, UnionAndIntersection)
{
    // Two rectangles overlapping in a 2 x 2 square that straddles words 0 and 1 (rows 3 and 4).
    const ModuleMask a = ModuleMask::Rect(0, 2, 6, 3), b = ModuleMask::Rect(4, 3, 5, 4);
    EXPECT_EQ(a & b, ModuleMask::Rect(4, 3, 2, 2));
    // a covers x 0..5, z 2..4 (18 modules) and b covers x 4..8, z 3..6 (20), so the union holds 18
    // + 20 - 4 = 34.
    EXPECT_EQ((a | b).Count(), a.Count() + b.Count() - 4);
    EXPECT_EQ((a | b).BoundingRect(), (ModuleRect{0, 2, 9, 5}));
    EXPECT_EQ((a | b).Subtract(b), a.Subtract(b));
    EXPECT_TRUE((a & ModuleMask()).IsEmpty());
    const ModuleMask corner = ModuleMask().With(15, 15);
    EXPECT_EQ(ModuleMask::Rect(0, 0, 16, 16) & corner, corner);
}

TEST(ModuleMaskTest, EqualityHashAndText)
{
    EXPECT_EQ(Of({{1, 2}, {3, 4}}), Of({{3, 4}, {1, 2}}));
    EXPECT_NE(Of({{1, 2}}), Of({{2, 1}}));
    // Equal masks must hash alike for the two copies of (1, 2) to collapse into one entry.
    const std::unordered_set<ModuleMask> set{Of({{1, 2}}), Of({{1, 2}}), Of({{2, 1}})};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(Of({{0, 0}, {3, 4}}).ToString(), "ModuleMask { W0 = 1, W1 = 8, W2 = 0, W3 = 0 }");
    EXPECT_EQ((ModuleRect{15, 15, 1, 1}).ToString(), "ModuleRect { X = 15, Z = 15, W = 1, D = 1 }");
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
