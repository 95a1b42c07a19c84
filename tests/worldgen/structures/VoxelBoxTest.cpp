#include "worldgen/structures/VoxelBox.hpp"

#include <functional>

#include <gtest/gtest.h>

namespace Kestrelmoor::WorldGen::Structures {
namespace {

TEST(VoxelBoxTest, HalfOpenBoundsContainTheMinimumButNotTheMaximum)
{
    const VoxelBox unit{0, 0, 0, 1, 1, 1};
    EXPECT_TRUE(unit.Contains(0, 0, 0));
    EXPECT_FALSE(unit.Contains(1, 0, 0));
    EXPECT_FALSE(unit.Contains(0, -1, 0));
    EXPECT_FALSE(unit.IsEmpty());

    const VoxelBox flat{5, 0, 0, 5, 4, 4};
    EXPECT_TRUE(flat.IsEmpty());
    EXPECT_FALSE(flat.Contains(5, 0, 0));
    EXPECT_TRUE((VoxelBox{0, 3, 0, 1, 2, 1}).IsEmpty()); // inverted in y
    EXPECT_EQ((VoxelBox{0, 3, 0, 1, 2, 1}).SizeY(), -1);
}

TEST(VoxelBoxTest, TouchingBoxesDoNotIntersectAndTheirIntersectionIsEmpty)
{
    const VoxelBox a{0, 0, 0, 4, 4, 4};
    const VoxelBox b{4, 0, 0, 8, 4, 4};
    EXPECT_FALSE(a.Intersects(b));
    EXPECT_FALSE(b.Intersects(a));
    const VoxelBox meet = a.Intersect(b);
    EXPECT_EQ(meet, (VoxelBox{4, 0, 0, 4, 4, 4}));
    EXPECT_TRUE(meet.IsEmpty());

    const VoxelBox inner{1, 1, 1, 3, 2, 3};
    EXPECT_EQ(a.Intersect(a), a);
    EXPECT_EQ(a.Intersect(inner), inner);
    EXPECT_EQ(a.Intersect(VoxelBox{2, -5, 3, 9, 2, 10}), (VoxelBox{2, 0, 3, 4, 2, 4}));
    // A flat box straddled by another still meets it: emptiness is not consulted.
    EXPECT_TRUE((VoxelBox{2, 0, 0, 2, 4, 4}).Intersects(a));
}

TEST(VoxelBoxTest, PrintsEveryBoundSizeAndEmptiness)
{
    EXPECT_EQ((VoxelBox{-3, 0, 7, 5, 10, 7}).ToString(),
              "VoxelBox { MinX = -3, MinY = 0, MinZ = 7, MaxX = 5, MaxY = 10, MaxZ = 7, SizeX = 8, SizeY = 10, "
              "SizeZ = 0, IsEmpty = True }");
    const std::hash<VoxelBox> hash;
    EXPECT_EQ(hash(VoxelBox{1, 2, 3, 4, 5, 6}), hash(VoxelBox{1, 2, 3, 4, 5, 6}));
    EXPECT_NE(hash(VoxelBox{1, 2, 3, 4, 5, 6}), hash(VoxelBox{2, 1, 3, 4, 5, 6}));
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
