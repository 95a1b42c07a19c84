#pragma once

#include <cstdint>

#include "core/IntMath.hpp"

namespace Kestrelmoor::WorldGen::Seams {

// The nested square grids of the world, each a power of two voxels on a side, and the conversions
// between them. Every conversion to a coarser grid is a floor division (an arithmetic shift), so
// negative coordinates fall into the cell below; origins wrap at 64 bits like all cell arithmetic.
class WorldScale {
public:
    // log2 of a cell's edge in voxels.
    static constexpr int ChunkShift = 5;
    static constexpr int ZoneShift = 8;
    static constexpr int RegionShift = 10;
    static constexpr int TerrainShift = 12;
    static constexpr int CityBlockShift = 13;
    static constexpr int ContinentShift = 16;
    // A cluster of 16 x 16 city blocks.
    static constexpr int ClusterShift = CityBlockShift + 4;

    static constexpr std::int64_t ChunkSize = std::int64_t{1} << ChunkShift;
    static constexpr std::int64_t ZoneSize = std::int64_t{1} << ZoneShift;
    static constexpr std::int64_t RegionSize = std::int64_t{1} << RegionShift;
    static constexpr std::int64_t TerrainSize = std::int64_t{1} << TerrainShift;
    static constexpr std::int64_t CityBlockSize = std::int64_t{1} << CityBlockShift;
    static constexpr std::int64_t ContinentSize = std::int64_t{1} << ContinentShift;

    // The cell of a grid (given by its shift) that holds a cell of a finer grid.
    template <int FromShift, int ToShift>
    static constexpr std::int64_t Coarser(std::int64_t cell)
    {
        static_assert(ToShift >= FromShift);
        return cell >> (ToShift - FromShift);
    }

    // Voxel to cell.
    static constexpr std::int64_t ChunkOfVoxel(std::int64_t v) { return Coarser<0, ChunkShift>(v); }
    static constexpr std::int64_t ZoneOfVoxel(std::int64_t v) { return Coarser<0, ZoneShift>(v); }
    static constexpr std::int64_t RegionOfVoxel(std::int64_t v) { return Coarser<0, RegionShift>(v); }
    static constexpr std::int64_t TerrainOfVoxel(std::int64_t v) { return Coarser<0, TerrainShift>(v); }
    static constexpr std::int64_t CityBlockOfVoxel(std::int64_t v) { return Coarser<0, CityBlockShift>(v); }
    static constexpr std::int64_t ContinentOfVoxel(std::int64_t v) { return Coarser<0, ContinentShift>(v); }

    // Cell to coarser cell.
    static constexpr std::int64_t RegionOfZone(std::int64_t z) { return Coarser<ZoneShift, RegionShift>(z); }
    static constexpr std::int64_t TerrainOfZone(std::int64_t z) { return Coarser<ZoneShift, TerrainShift>(z); }
    static constexpr std::int64_t CityBlockOfZone(std::int64_t z) { return Coarser<ZoneShift, CityBlockShift>(z); }
    static constexpr std::int64_t TerrainOfRegion(std::int64_t r) { return Coarser<RegionShift, TerrainShift>(r); }
    static constexpr std::int64_t CityBlockOfRegion(std::int64_t r) { return Coarser<RegionShift, CityBlockShift>(r); }
    static constexpr std::int64_t ContinentOfTerrain(std::int64_t t)
    {
        return Coarser<TerrainShift, ContinentShift>(t);
    }
    static constexpr std::int64_t ClusterOfCityBlock(std::int64_t b)
    {
        return Coarser<CityBlockShift, ClusterShift>(b);
    }

    // The first cell of a finer grid inside a cell of a coarser one.
    template <int FromShift, int ToShift>
    static constexpr std::int64_t FirstFiner(std::int64_t cell)
    {
        static_assert(FromShift >= ToShift);
        return Core::WrappingMul(cell, std::int64_t{1} << (FromShift - ToShift));
    }
    static constexpr std::int64_t FirstRegionOfTerrain(std::int64_t t)
    {
        return FirstFiner<TerrainShift, RegionShift>(t);
    }
    static constexpr std::int64_t FirstCityBlockOfCluster(std::int64_t c)
    {
        return FirstFiner<ClusterShift, CityBlockShift>(c);
    }

    // A voxel's offset inside its cell, 0 ... size - 1 (also for negative voxels).
    template <int Shift>
    static constexpr std::int64_t Offset(std::int64_t v)
    {
        return v & ((std::int64_t{1} << Shift) - 1);
    }
    static constexpr std::int64_t RegionOffset(std::int64_t v) { return Offset<RegionShift>(v); }
    static constexpr std::int64_t TerrainOffset(std::int64_t v) { return Offset<TerrainShift>(v); }

    // The first voxel of a cell, and its centre voxel (the first voxel of its upper half).
    template <int Shift>
    static constexpr std::int64_t Origin(std::int64_t cell)
    {
        return Core::WrappingMul(cell, std::int64_t{1} << Shift);
    }
    template <int Shift>
    static constexpr std::int64_t Centre(std::int64_t cell)
    {
        return Core::WrappingAdd(Origin<Shift>(cell), std::int64_t{1} << (Shift - 1));
    }

    static constexpr std::int64_t ZoneOrigin(std::int64_t z) { return Origin<ZoneShift>(z); }
    static constexpr std::int64_t ZoneCentre(std::int64_t z) { return Centre<ZoneShift>(z); }
    static constexpr std::int64_t RegionOrigin(std::int64_t r) { return Origin<RegionShift>(r); }
    static constexpr std::int64_t RegionCentre(std::int64_t r) { return Centre<RegionShift>(r); }
    static constexpr std::int64_t TerrainOrigin(std::int64_t t) { return Origin<TerrainShift>(t); }
    static constexpr std::int64_t CityBlockOrigin(std::int64_t b) { return Origin<CityBlockShift>(b); }
};

} // namespace Kestrelmoor::WorldGen::Seams
