#include "worldgen/structures/BuildingModel.hpp"

#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "core/Errors.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace {

std::int32_t Extent(std::int64_t size, char axis)
{
    if (size > std::numeric_limits<std::int32_t>::max() || size < std::numeric_limits<std::int32_t>::min())
        throw std::overflow_error(fmt::format("The model's {} extent {} does not fit 32 bits.", axis, size));
    if (size < 0)
        throw Core::ArgumentError("The model's bounds are inverted.", "bounds");
    return static_cast<std::int32_t>(size);
}

} // namespace

BuildingModel::BuildingModel(const VoxelBox& bounds, const VoxelBox& clear)
    : Bounds(bounds),
      Clear(clear),
      SizeX(Extent(bounds.SizeX(), 'X')),
      SizeY(Extent(bounds.SizeY(), 'Y')),
      SizeZ(Extent(bounds.SizeZ(), 'Z'))
{
    // Three 31-bit extents can multiply past 64 bits.
    const unsigned __int128 count = static_cast<unsigned __int128>(SizeX) * static_cast<unsigned __int128>(SizeY) *
                                    static_cast<unsigned __int128>(SizeZ);
    if (count > Voxels.max_size())
        throw std::overflow_error(fmt::format("The model of {} x {} x {} voxels is too large.", SizeX, SizeY, SizeZ));
    Voxels.assign(static_cast<std::size_t>(count), 0);
}

void BuildingModel::CopyTo(Core::Voxels::Chunk32& chunk) const
{
    using Core::Voxels::Chunk32;
    const Core::Worlds::VoxelCoord origin = chunk.Coord().Origin();
    const VoxelBox chunkBox{origin.X, origin.Y, origin.Z, origin.X + Chunk32::Size, origin.Y + Chunk32::Size,
                            origin.Z + Chunk32::Size};
    const VoxelBox part = chunkBox.Intersect(Bounds);
    if (part.IsEmpty())
        return;
    for (std::int64_t y = part.MinY; y < part.MaxY; ++y)
        for (std::int64_t z = part.MinZ; z < part.MaxZ; ++z)
            for (std::int64_t x = part.MinX; x < part.MaxX; ++x) {
                const std::uint16_t v = Voxels[IndexOf(x, y, z)];
                if (v != 0 || Clear.Contains(x, y, z))
                    chunk.Set(static_cast<int>(x - origin.X), static_cast<int>(y - origin.Y),
                              static_cast<int>(z - origin.Z), v);
            }
}

} // namespace Kestrelmoor::WorldGen::Structures
