#include "worldgen/structures/VoxelBox.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Structures {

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

std::size_t std::hash<Kestrelmoor::WorldGen::Structures::VoxelBox>::operator()(
    const Kestrelmoor::WorldGen::Structures::VoxelBox& box) const noexcept
{
    // Boost-style combination of the six bounds, in unsigned arithmetic.
    std::uint64_t h = 0;
    for (const std::int64_t v : {box.MinX, box.MinY, box.MinZ, box.MaxX, box.MaxY, box.MaxZ})
        h ^= static_cast<std::uint64_t>(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
}
