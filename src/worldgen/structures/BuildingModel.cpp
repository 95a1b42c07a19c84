/*
 * Sizes and allocates a building's voxel box, then copies it out chunk by chunk. Construction
 * turns 64-bit bounds into checked 32-bit sizes and allocates one zeroed id per voxel, so a new
 * model is all air until it is stamped. Copying clips the box to one chunk and moves the shared
 * rows, leaving the model unchanged. It relies on x being the fastest axis, which makes a row one
 * contiguous run.
 */
#include "worldgen/structures/BuildingModel.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "core/Errors.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace {

// Range is tested before sign, so a box inverted by more than 32 bits reports an overflow and a
// slightly inverted one an argument error. A size of 0 passes and gives a model without voxels.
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
    // This has to come before the cast to size_t, which would silently cut a larger count down to
    // its low bits.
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
    // Row by row along x: inside Clear every voxel is written, air included; outside it, only the
    // solid ones. The chunk is no longer empty once any solid voxel is written.
    const auto width = static_cast<std::size_t>(part.MaxX - part.MinX);
    std::uint16_t solid = 0;
    for (std::int64_t y = part.MinY; y < part.MaxY; ++y)
        for (std::int64_t z = part.MinZ; z < part.MaxZ; ++z) {
            // Both pointers then advance together along x, so one index computation per side
            // serves the whole row.
            const std::uint16_t* from = &Voxels[IndexOf(part.MinX, y, z)];
            std::uint16_t* to = &chunk.Voxels[static_cast<std::size_t>(
                Chunk32::Index(static_cast<int>(part.MinX - origin.X), static_cast<int>(y - origin.Y),
                               static_cast<int>(z - origin.Z)))];
            // The row's columns inside Clear: [clearBegin, clearEnd), empty when the row misses it.
            std::size_t clearBegin = width, clearEnd = width;
            if (Clear.MinY <= y && y < Clear.MaxY && Clear.MinZ <= z && z < Clear.MaxZ && Clear.MinX < part.MaxX &&
                part.MinX < Clear.MaxX && Clear.MinX < Clear.MaxX) {
                // Offsets count from the part's first column: with the part from 32 to 64 and
                // Clear from 40 to 100, columns 0 to 7 copy solids only and 8 to 31 are copied
                // whole.
                clearBegin = static_cast<std::size_t>(std::max(Clear.MinX, part.MinX) - part.MinX);
                clearEnd = static_cast<std::size_t>(std::min(Clear.MaxX, part.MaxX) - part.MinX);
            }
            const auto solidOnly = [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i)
                    if (from[i] != 0) {
                        to[i] = from[i];
                        solid |= from[i];
                    }
            };
            solidOnly(0, clearBegin);
            for (std::size_t i = clearBegin; i < clearEnd; ++i) {
                to[i] = from[i];
                solid |= from[i];
            }
            solidOnly(clearEnd, width);
        }
    // A part that wrote nothing but air leaves the flag as it was.
    if (solid != 0)
        chunk.IsEmpty = false;
}

} // namespace Kestrelmoor::WorldGen::Structures
