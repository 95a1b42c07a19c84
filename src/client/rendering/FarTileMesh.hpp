#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "worldgen/tiers/ZoneKind.hpp"

namespace Kestrelmoor::Client::Rendering {

// The far vista's grid: one square tile of 256 x 256 voxels per zone cell.
class FarTileGrid {
public:
    static constexpr std::int64_t TileSize = 256;

    // floor(x / 256).
    static std::int64_t TileOf(double x);
    static std::int64_t TileOf(std::int64_t x);
    // Squared horizontal distance from (x, z) to the tile's square; 0 inside.
    static double DistanceSqToTile(std::int64_t tileX, std::int64_t tileZ, double x, double z);
    // Squared horizontal distance from (x, z) to the tile's farthest corner.
    static double FarthestDistanceSqToTile(std::int64_t tileX, std::int64_t tileZ, double x, double z);
};

// The far-tile vertex: 16 bytes, laid out as the GPU reads it (stride 16). X and Z are relative to
// the tile's corner, Y is the absolute height in voxels.
struct FarVertex {
    float X;
    float Y;
    float Z;
    std::uint8_t Normal; // face id 0..5 = +X, -X, +Y, -Y, +Z, -Z
    std::uint8_t Zero;
    std::uint16_t Material;

    std::string ToString() const;
    friend bool operator==(const FarVertex&, const FarVertex&) = default;
};

static_assert(sizeof(FarVertex) == 16 && std::is_trivial_v<FarVertex>);
static_assert(std::endian::native == std::endian::little);
static_assert(offsetof(FarVertex, Normal) == 12 && offsetof(FarVertex, Material) == 14);

// The result of building one far tile, never changed afterwards. Indices form a triangle list:
// the terrain triangles, then the water triangles, then the building shells.
struct FarTileMesh {
    std::vector<FarVertex> Vertices;
    std::vector<std::uint32_t> Indices;
    std::int32_t TerrainIndexCount = 0;
    std::int32_t WaterIndexCount = 0;
    float MinY = 0.0f;
    float MaxY = 0.0f;

    std::int32_t ShellIndexCount() const
    {
        return static_cast<std::int32_t>(Indices.size()) - TerrainIndexCount - WaterIndexCount;
    }

    // The one shared tile without anything, for failed builds.
    static const std::shared_ptr<const FarTileMesh>& Empty();
};

using FarTileMeshPtr = std::shared_ptr<const FarTileMesh>;

// Builds the coarse mesh of one far tile from the generator's answers. Pure: the same inputs give
// the same mesh, on any thread.
class FarTileMesher {
public:
    static constexpr std::int32_t GridStep = 16;
    static constexpr std::int32_t GridPoints = 17;
    // The covering height looks 16 voxels around each grid point, every 4 voxels.
    static constexpr std::int32_t SampleStep = 4;
    static constexpr std::int32_t SampleReach = 16;
    static constexpr std::int32_t SamplesPerSide = (256 + 2 * SampleReach) / SampleStep + 1; // 73

    using HeightFn = std::function<std::int32_t(std::int64_t x, std::int64_t z)>;
    using RailCutFn = std::function<bool(std::int64_t x, std::int64_t z)>;

    // One massing volume of a building in world voxels (minimum inclusive, maximum exclusive).
    struct Shell {
        std::int64_t MinX = 0;
        std::int64_t MinY = 0;
        std::int64_t MinZ = 0;
        std::int64_t MaxX = 0;
        std::int64_t MaxY = 0;
        std::int64_t MaxZ = 0;
        std::uint16_t Material = 0;

        bool IsEmpty() const { return MaxX <= MinX || MaxY <= MinY || MaxZ <= MinZ; }
    };

    // The ground material of a zone kind.
    static std::uint16_t MaterialFor(WorldGen::Tiers::ZoneKind kind);

    // `height` is asked once per distinct column of the 73 x 73 sampling lattice; an empty
    // `railCut` means no rail line cuts the tile.
    static FarTileMesh Build(std::int64_t tileX, std::int64_t tileZ, const HeightFn& height,
                             std::uint16_t groundMaterial, std::span<const Shell> shells, const RailCutFn& railCut);
};

} // namespace Kestrelmoor::Client::Rendering
