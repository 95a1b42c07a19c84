#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/Voxels/Chunk32.hpp"
#include "worldgen/outdoor/ColumnSample.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/outdoor/ParkPlanner.hpp"
#include "worldgen/seams/IChunkPopulator.hpp"
#include "worldgen/seams/IFootprintQuery.hpp"
#include "worldgen/seams/OrganicOverlay.hpp"
#include "worldgen/tiers/ZoneCellInfo.hpp"
#include "worldgen/tiers/ZoneKind.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// The first stage of the chunk pipeline: ground, water, river beds and quays, streets with their
// pavements, markings and bus lanes, bridges, terrace walls and street stairs, ponds, and the
// outdoor dressing (trees, shrubs, lamps, signals, sign posts, benches, bins, flower beds, park
// fences and park features). Everything is a function of the outdoor world's column samples and
// zone cells, the street overlay, the park plans and the seed, so a chunk is the same whoever
// generates it and in whatever order.
//
// Chunks far above the surface are left empty and chunks deep below it are filled with stone
// without looking at single columns. Dressing that reaches across chunk borders (trees up to seven
// columns away, park features up to sixteen) is recomputed from the neighbouring columns.
class TerrainPopulator final : public Generation::IChunkPopulator {
public:
    // Rows of the "BUS" stencil painted into bus lanes, one character per voxel.
    static constexpr std::array<std::string_view, 5> BusStencil{"11101010111", "10101010100", "11001010111",
                                                                "10101010001", "11101110111"};
    static constexpr std::uint64_t TreeSalt = 0xC40001;
    // A chunk this far above the highest top of its columns is sky.
    static constexpr std::int32_t SkyMargin = 46;

    TerrainPopulator(std::shared_ptr<const OutdoorWorld> world, std::shared_ptr<const ParkPlanner> parks);

    TerrainPopulator(const TerrainPopulator&) = delete;
    TerrainPopulator& operator=(const TerrainPopulator&) = delete;

    void Populate(Core::Voxels::Chunk32& chunk) const override;

    // Attached once by the world composition before any chunk is generated; while none is set,
    // trees are planted without asking.
    void SetFootprintQuery(std::shared_ptr<const Seams::IFootprintQuery> query);
    const Seams::IFootprintQuery* FootprintQuery() const { return m_footprints.get(); }

    const OutdoorWorld& World() const { return *m_world; }
    const ParkPlanner& Parks() const { return *m_parks; }

    // Writes the material when the chunk-local voxel lies inside the chunk and is air.
    static void SetIfAir(Core::Voxels::Chunk32& chunk, std::int32_t lx, std::int32_t y, std::int32_t lz,
                         std::uint16_t material);
    // The street tree standing on ground height `ground` of chunk-local column (lx, lz).
    static void StampStreetTree(Core::Voxels::Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0,
                                std::int32_t ground);
    static void StampLamp(Core::Voxels::Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0,
                          std::int32_t ground);
    static void StampTrafficSignal(Core::Voxels::Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0,
                                   std::int32_t ground);
    static void StampSignPost(Core::Voxels::Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0,
                              std::int32_t ground);
    static void StampCanopySlab(Core::Voxels::Chunk32& chunk, std::int32_t lx, std::int32_t y, std::int32_t lz,
                                std::int32_t radius, std::uint16_t material);
    static void StampTree(Core::Voxels::Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0,
                          std::int32_t ground, std::uint64_t h, std::uint16_t trunk, std::uint16_t leaves);
    static void StampShrub(Core::Voxels::Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0,
                           std::int32_t ground, std::uint64_t h, std::uint16_t leaves);
    static void StampFountain(Core::Voxels::Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0,
                              std::int32_t ground);
    static void StampBandstand(Core::Voxels::Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0,
                               std::int32_t ground);
    static void StampPlayground(Core::Voxels::Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0,
                                std::int32_t ground);
    static void StampStatue(Core::Voxels::Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0,
                            std::int32_t ground);
    static void StampBenchPair(Core::Voxels::Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0,
                               std::int32_t ground);

    // HighDensityResidential, Commercial, Civic and TransportHub.
    static bool IsCityKind(Tiers::ZoneKind kind);
    // The furniture of a cell position on the square grid: 0 none, 1 lamp, 2 street tree, 3 bench,
    // 5 bin, 6 sign post, 7 traffic signal.
    static std::int32_t StreetFurniture(std::uint8_t edges, std::int32_t cx, std::int32_t cz);
    // The outer edge of a street present on its half of the cell.
    static bool IsCorridorEdge(std::uint8_t edges, std::int32_t cx, std::int32_t cz);
    // "road_paint" where the stencil's letters stand, else "bus_lane".
    static std::uint16_t StencilOrLane(std::uint8_t flags, std::uint8_t bit, std::int32_t along, std::int32_t across,
                                       std::int32_t dir, std::int32_t base);
    // The bus lane of a ring cell's carriageway, or 0.
    std::uint16_t BusLaneSurface(std::int64_t zx, std::int64_t zz, std::int32_t cx, std::int32_t cz) const;
    std::uint16_t WildSurface(std::int64_t x, std::int64_t z, std::int32_t ground) const;
    std::uint16_t ParkSurface(const ParkPlan& plan, std::int32_t cx, std::int32_t cz, std::int32_t ground) const;
    // The top material of a column.
    std::uint16_t SurfaceMaterial(const Tiers::ZoneCellInfo& zone, std::int64_t x, std::int64_t z,
                                  std::uint16_t roadMaterial, const ColumnSample& sample, bool organic) const;
    // A neighbouring column is open water and the column's region is settled: a sea wall.
    bool IsBuiltShoreEdge(std::int64_t x, std::int64_t z) const;

private:
    struct Context;

    std::uint16_t ManMadeSurface(const Tiers::ZoneCellInfo& zone, std::int64_t x, std::int64_t z,
                                 std::uint16_t roadMaterial, const ColumnSample& sample, bool organic) const;
    void StampBridgeColumn(Context& c, std::int32_t lx, std::int32_t lz, const ColumnSample& sample, std::uint8_t edges,
                           std::int32_t cx, std::int32_t cz, std::uint16_t roadMaterial) const;
    void StampQuayDressing(Context& c, std::int32_t lx, std::int32_t lz, const ColumnSample& sample) const;
    void StampCityDressing(Context& c, std::int32_t lx, std::int32_t lz, const ColumnSample& sample, std::int32_t cx,
                           std::int32_t cz) const;
    void StampPondColumn(Context& c, std::int32_t lx, std::int32_t lz, const ParkPlan& plan, std::int32_t cx,
                         std::int32_t cz, std::int32_t ground) const;
    bool NearRoad(Context& c, std::int64_t x, std::int64_t z, std::int32_t r) const;
    void PlantTrees(Context& c) const;
    void PlantParkColumn(Context& c, std::int64_t x, std::int64_t z) const;
    void StampParkFeatures(Context& c) const;
    // Whether a tree or shrub crown of the radius may stand on the column; with thinning, also
    // whether it survives the thinning toward buildings.
    bool FootprintAllows(std::int64_t x, std::int64_t z, std::int32_t radius, bool thin, std::uint64_t h) const;
    ColumnSample SampleAt(const Context& c, std::int64_t x, std::int64_t z) const;
    // The ground of a column: from the chunk's samples when c holds it, else from the world.
    std::int32_t GroundAt(const Context* c, std::int64_t x, std::int64_t z) const;
    bool FabricAllowed(const Context* c, const ColumnSample& sample, std::int64_t x, std::int64_t z) const;
    bool ManMadeGrade(const Context* c, std::int64_t x, std::int64_t z) const;
    // SurfaceMaterial and WildSurface with the ground read through GroundAt.
    std::uint16_t SurfaceMaterialIn(const Context* c, const Tiers::ZoneCellInfo& zone, std::int64_t x, std::int64_t z,
                                    std::uint16_t roadMaterial, const ColumnSample& sample, bool organic) const;
    std::uint16_t WildSurfaceIn(const Context* c, std::int64_t x, std::int64_t z, std::int32_t ground) const;

    std::shared_ptr<const OutdoorWorld> m_world;
    std::shared_ptr<const ParkPlanner> m_parks;
    std::shared_ptr<const Seams::IFootprintQuery> m_footprints;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
