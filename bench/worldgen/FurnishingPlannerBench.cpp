// The furnishing planner: a 30-storey tower on 2 x 2 tiles (5 x 5 modules) of one-module rooms,
// furnished alone (microseconds) and furnished, stamped and copied into every chunk its stamp box
// touches (milliseconds per chunk touched, the stamper's budget being 1 ms).
#include <chrono>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/Voxels/Chunk32.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "fixtures/StoreyPlanFixture.hpp"
#include "worldgen/structures/BuildingStamper.hpp"
#include "worldgen/structures/FurnishingPlanner.hpp"

using namespace Kestrelmoor::WorldGen::Structures;
using Kestrelmoor::Core::Voxels::Chunk32;
using Kestrelmoor::Core::Worlds::ChunkCoord;
using Kestrelmoor::TestFixtures::ModuleRoomStoreys;
using Kestrelmoor::TestFixtures::PlacementRecipe;

namespace {

// Both benchmarks build their placement from this one recipe, so the furnishing time alone and the
// whole chain's time describe the same building.
PlacementRecipe FurnishedTower()
{
    PlacementRecipe r;
    r.Seed = 3030;
    r.Storeys = 30;
    r.TileW = 2;
    r.TileD = 2;
    r.ModulesX = 5;
    r.ModulesZ = 5;
    r.OriginX = 1000;
    r.OriginZ = 2000;
    return r;
}

void BM_FurnishTower(benchmark::State& state)
{
    const auto p = FurnishedTower().Make();
    // The storey plans are made once before the loop, so the measured time holds the furnishing
    // but not the planning of rooms.
    const std::vector<StoreyPlan> plans = ModuleRoomStoreys(*p);
    std::size_t pieces = 0;
    for (auto _ : state) {
        const BuildingInteriorPlan interior = FurnishingPlanner::Furnish(*p, plans);
        // Overwritten each round rather than summed, so the counter reports the pieces of one
        // furnished tower.
        pieces = interior.Furniture.size();
        benchmark::DoNotOptimize(interior.Furniture.data());
    }
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_FurnishTower)->Unit(benchmark::kMicrosecond);

void BM_TowerFurnishStampAndCopy(benchmark::State& state)
{
    const auto p = FurnishedTower().Make();
    const std::vector<StoreyPlan> plans = ModuleRoomStoreys(*p);
    double ms = 0;
    std::int64_t chunksTouched = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const BuildingModel model = BuildingStamper::Stamp(*p, FurnishingPlanner::Furnish(*p, plans), false, 0);
        const VoxelBox& b = model.Bounds;
        // Reset each round because the count is for one building, while ms adds up over all
        // rounds.
        chunksTouched = 0;
        // The shift rounds down to 32-voxel chunks, also below zero: -1 >> 5 is -1, where -1 / 32
        // would give 0. Max is treated as exclusive, hence the - 1: a box ending at 1056 has its
        // last voxel at 1055, in chunk 32, and without it chunk 33 would be counted too.
        for (std::int64_t y = b.MinY >> 5; y <= (b.MaxY - 1) >> 5; ++y)
            for (std::int64_t z = b.MinZ >> 5; z <= (b.MaxZ - 1) >> 5; ++z)
                for (std::int64_t x = b.MinX >> 5; x <= (b.MaxX - 1) >> 5; ++x) {
                    // A new chunk for each copy, so its construction is part of the reported time.
                    Chunk32 chunk(ChunkCoord{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                             static_cast<std::int32_t>(z)});
                    model.CopyTo(chunk);
                    benchmark::DoNotOptimize(chunk.Voxels.data());
                    ++chunksTouched;
                }
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    // Mean time of a round, shared over its chunks: 400 ms in 10 rounds of 80 chunks gives 0.5.
    state.counters["ms_per_chunk_touched"] =
        ms / static_cast<double>(state.iterations()) / static_cast<double>(chunksTouched);
    state.counters["chunks"] = static_cast<double>(chunksTouched);
}
BENCHMARK(BM_TowerFurnishStampAndCopy)->Unit(benchmark::kMillisecond);

} // namespace
