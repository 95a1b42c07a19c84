/*
 * Pins the contract of an axis-aligned voxel box held as six 64-bit bounds, minimum inclusive and
 * maximum exclusive. The tests build boxes from literal bounds in the order MinX, MinY, MinZ,
 * MaxX, MaxY, MaxZ and share no state, so they can run in any order. Bounds are never sorted or
 * clamped: flat and inverted boxes are legal values that report themselves empty, and intersection
 * relies on that to express having nothing in common. Printing, equality and hashing are checked
 * over the same six numbers.
 */
#include "worldgen/structures/VoxelBox.hpp"

#include <array>
#include <limits>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::WorldGen::Structures {
namespace {

TEST(VoxelBoxTest, SizesAndEmptiness)
{
    struct Case {
        VoxelBox Box;
        std::int64_t X, Y, Z;
        bool Empty;
    };
    // Each size is maximum minus minimum, so -3 to 4 gives 7. One axis with no extent is enough to
    // make the box empty, and the inverted last row keeps its negative size, 1 - 5 = -4, instead
    // of being cut to zero.
    const std::vector<Case> cases{
        {{0, 0, 0, 1, 1, 1}, 1, 1, 1, false}, {{-3, 10, 5, 4, 12, 9}, 7, 2, 4, false},
        {{2, 0, 0, 2, 5, 5}, 0, 5, 5, true},  {{0, 3, 0, 5, 3, 5}, 5, 0, 5, true},
        {{0, 0, 3, 5, 5, 3}, 5, 5, 0, true},  {{5, 0, 0, 1, 4, 4}, -4, 4, 4, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Box.SizeX(), c.X) << c.Box.ToString();
        EXPECT_EQ(c.Box.SizeY(), c.Y) << c.Box.ToString();
        EXPECT_EQ(c.Box.SizeZ(), c.Z) << c.Box.ToString();
        EXPECT_EQ(c.Box.IsEmpty(), c.Empty) << c.Box.ToString();
    }
}

TEST(VoxelBoxTest, ContainsIsHalfOpen)
{
    const VoxelBox unit{0, 0, 0, 1, 1, 1};
    EXPECT_TRUE(unit.Contains(0, 0, 0));
    for (auto [x, y, z] :
         std::vector<std::array<std::int64_t, 3>>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}})
        EXPECT_FALSE(unit.Contains(x, y, z)) << x << "," << y << "," << z;
    // MinX equals MaxX here, so no x satisfies 4 <= x < 4, and even the minimum corner is outside.
    const VoxelBox flat{4, 0, 0, 4, 8, 8};
    EXPECT_FALSE(flat.Contains(4, 0, 0));
    EXPECT_FALSE(flat.Contains(4, 3, 3));
}

TEST(VoxelBoxTest, Intersects)
{
    struct Case {
        VoxelBox A, B;
        bool Expected;
    };
    const std::vector<Case> cases{
        // Sharing a face on each axis does not intersect.
        {{0, 0, 0, 4, 4, 4}, {4, 0, 0, 8, 4, 4}, false},
        {{0, 0, 0, 4, 4, 4}, {0, 4, 0, 4, 8, 4}, false},
        {{0, 0, 0, 4, 4, 4}, {0, 0, 4, 4, 4, 8}, false},
        // One voxel of overlap does.
        {{0, 0, 0, 4, 4, 4}, {3, 3, 3, 8, 8, 8}, true},
        {{0, 0, 0, 10, 10, 10}, {2, 2, 2, 3, 3, 3}, true},
        {{0, 0, 0, 4, 4, 4}, {10, 0, 0, 12, 4, 4}, false},
        // An empty flat box still intersects a box whose range holds its plane strictly inside.
        {{5, 0, 0, 5, 4, 4}, {0, 0, 0, 10, 4, 4}, true},
        {{0, 0, 0, 10, 4, 4}, {5, 0, 0, 5, 4, 4}, true},
        // ... but not one whose range ends or starts there.
        {{5, 0, 0, 5, 4, 4}, {0, 0, 0, 5, 4, 4}, false},
        {{5, 0, 0, 5, 4, 4}, {5, 0, 0, 9, 4, 4}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.A.Intersects(c.B), c.Expected) << c.A.ToString() << " / " << c.B.ToString();
}

TEST(VoxelBoxTest, IntersectIsNotNormalised)
{
    const VoxelBox a{0, 0, 0, 4, 4, 4}, b{4, 0, 0, 8, 4, 4};
    const VoxelBox faces = a.Intersect(b);
    EXPECT_EQ(faces, (VoxelBox{4, 0, 0, 4, 4, 4}));
    EXPECT_TRUE(faces.IsEmpty());
    // The result takes the larger minimum and the smaller maximum on each axis. On x that is
    // max(0, 10) = 10 and min(4, 12) = 4, so disjoint boxes come back inverted and callers have to
    // ask IsEmpty before using the bounds.
    const VoxelBox apart = a.Intersect(VoxelBox{10, 0, 0, 12, 4, 4});
    EXPECT_EQ(apart, (VoxelBox{10, 0, 0, 4, 4, 4}));
    EXPECT_EQ(apart.SizeX(), -6);
    EXPECT_TRUE(apart.IsEmpty());

    const VoxelBox outer{-8, 2, -8, 8, 40, 8}, inner{-2, 5, 0, 3, 30, 7};
    EXPECT_EQ(outer.Intersect(outer), outer);
    EXPECT_EQ(outer.Intersect(inner), inner);
    EXPECT_EQ(inner.Intersect(outer), inner);
    // Partial overlap picks bounds from both boxes: on y the minimum 2 comes from outer and the
    // maximum 20 from the other box.
    EXPECT_EQ(outer.Intersect(VoxelBox{0, 0, 0, 20, 20, 20}), (VoxelBox{0, 2, 0, 8, 20, 8}));
}

TEST(VoxelBoxTest, PrintedForm)
{
    EXPECT_EQ((VoxelBox{-3, 10, 5, 4, 12, 9}).ToString(),
              "VoxelBox { MinX = -3, MinY = 10, MinZ = 5, MaxX = 4, MaxY = 12, MaxZ = 9, SizeX = 7, SizeY = 2, "
              "SizeZ = 4, IsEmpty = False }");
    EXPECT_EQ((VoxelBox{10, 0, 0, 4, 4, 4}).ToString(),
              "VoxelBox { MinX = 10, MinY = 0, MinZ = 0, MaxX = 4, MaxY = 4, MaxZ = 4, SizeX = -6, SizeY = 4, "
              "SizeZ = 4, IsEmpty = True }");
}

TEST(VoxelBoxTest, EqualityAndHashOverTheSixBounds)
{
    const VoxelBox box{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(box, (VoxelBox{1, 2, 3, 4, 5, 6}));
    std::unordered_set<VoxelBox> set{box};
    for (int i = 0; i < 6; ++i) {
        VoxelBox other = box;
        // Pointers into the copy let the loop index choose which bound to raise, so a bound left
        // out of the equality would show up at its own step.
        std::int64_t* bounds[] = {&other.MinX, &other.MinY, &other.MinZ, &other.MaxX, &other.MaxY, &other.MaxZ};
        ++*bounds[i];
        EXPECT_NE(other, box);
        set.insert(other);
    }
    set.insert(VoxelBox{1, 2, 3, 4, 5, 6});
    // The original and its six variants make seven; inserting an equal box again must not add an
    // eighth.
    EXPECT_EQ(set.size(), 7u);
    EXPECT_EQ(std::hash<VoxelBox>{}(box), std::hash<VoxelBox>{}(VoxelBox{1, 2, 3, 4, 5, 6}));
}

TEST(VoxelBoxTest, SizesOfTheWholeRangeDoNotOverflow)
{
    constexpr auto lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
    // The true difference, lo - hi = -(2^64 - 1), does not fit in 64 bits and comes out as 1
    // modulo 2^64. The size looks positive although the box is inverted, so emptiness has to come
    // from comparing bounds and not from the sign of a size.
    const VoxelBox inverted{hi, 0, 0, lo, 1, 1};
    EXPECT_TRUE(inverted.IsEmpty());
    EXPECT_EQ(inverted.SizeX(), 1); // wraps
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
