/*
 * Implements the box operations that need more than a comparison: sizes, overlap, hashing and a
 * text form. All of them work from the two stored corners and change nothing.
 */
#include "worldgen/structures/VoxelBox.hpp"

#include <algorithm>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/IntMath.hpp"
#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// Sizes wrap at 64 bits rather than overflow for boxes that span the whole coordinate range.
std::int64_t VoxelBox::SizeX() const
{
    // A box from the lowest to the highest 64-bit value wraps to a size of -1, yet IsEmpty is
    // still false because it compares the corners instead.
    return Core::WrappingSub(MaxX, MinX);
}

std::int64_t VoxelBox::SizeY() const
{
    return Core::WrappingSub(MaxY, MinY);
}

std::int64_t VoxelBox::SizeZ() const
{
    return Core::WrappingSub(MaxZ, MinZ);
}

VoxelBox VoxelBox::Intersect(const VoxelBox& other) const
{
    // On one axis, 0 to 10 and 4 to 20 give 4 to 10, while 0 to 3 and 5 to 9 give 5 to 3, a size
    // of -2.
    return {std::max(MinX, other.MinX), std::max(MinY, other.MinY), std::max(MinZ, other.MinZ),
            std::min(MaxX, other.MaxX), std::min(MaxY, other.MaxY), std::min(MaxZ, other.MaxZ)};
}

std::size_t VoxelBox::Hash() const
{
    using Core::Determinism::SeedDerivation;
    std::uint64_t h = 0;
    // Covers the same six fields that equality compares, so equal boxes hash alike; a new field
    // must join both.
    for (std::int64_t v : {MinX, MinY, MinZ, MaxX, MaxY, MaxZ})
        h = SeedDerivation::Mix(h, static_cast<std::uint64_t>(v));
    return static_cast<std::size_t>(h);
}

std::string VoxelBox::ToString() const
{
    return Core::RecordText("VoxelBox")
        .Field("MinX", MinX)
        .Field("MinY", MinY)
        .Field("MinZ", MinZ)
        .Field("MaxX", MaxX)
        .Field("MaxY", MaxY)
        .Field("MaxZ", MaxZ)
        .Field("SizeX", SizeX())
        .Field("SizeY", SizeY())
        .Field("SizeZ", SizeZ())
        .Field("IsEmpty", IsEmpty())
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
