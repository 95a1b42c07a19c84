// The building stamper: a 30-storey tower on 2 x 2 tiles (5 x 5 modules) and a monument arcology
// (ribs, glass bands, grand stair, waterfall and dome, the worst case) stamped and copied into every
// chunk their stamp box touches, reported per chunk touched, and the stamp time and model bytes of
// one building of each archetype the city builds.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/Worlds/ChunkCoord.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "worldgen/structures/AtriumTowers.hpp"
#include "worldgen/structures/BuildingInteriorPlan.hpp"
#include "worldgen/structures/BuildingStamper.hpp"
#include "worldgen/structures/RoomPlanner.hpp"

using namespace Kestrelmoor::WorldGen::Structures;
using Kestrelmoor::Core::Voxels::Chunk32;
using Kestrelmoor::Core::Worlds::ChunkCoord;
using Kestrelmoor::TestFixtures::PlacementRecipe;

namespace {

std::int64_t FloorDiv32(std::int64_t v)
{
    return v >> 5;
}

// The chunks a model's box touches.
std::vector<ChunkCoord> TouchedChunks(const BuildingModel& model)
{
    std::vector<ChunkCoord> chunks;
    const VoxelBox& b = model.Bounds;
    for (std::int64_t y = FloorDiv32(b.MinY); y <= FloorDiv32(b.MaxY - 1); ++y)
        for (std::int64_t z = FloorDiv32(b.MinZ); z <= FloorDiv32(b.MaxZ - 1); ++z)
            for (std::int64_t x = FloorDiv32(b.MinX); x <= FloorDiv32(b.MaxX - 1); ++x)
                chunks.push_back(
                    {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(z)});
    return chunks;
}

PlacementRecipe Tower(std::uint8_t style)
{
    PlacementRecipe r;
    r.Seed = 3030 + style;
    r.Style = style;
    r.Storeys = 30;
    r.TileW = 2;
    r.TileD = 2;
    r.ModulesX = 5;
    r.ModulesZ = 5;
    r.OriginX = 1000;
    r.OriginZ = 2000;
    return r;
}

// The building step's chain (room plans, stamp) plus the copies, divided over the chunks touched:
// the budget is 1 ms per chunk on one thread.
void StampAndCopy(benchmark::State& state, const BuildingPlacement& p)
{
    double planMs = 0, stampMs = 0, copyMs = 0;
    std::int64_t chunksTouched = 0, bytes = 0;
    for (auto _ : state) {
        const auto tp = std::chrono::steady_clock::now();
        const BuildingInteriorPlan interior{RoomPlanner::Plan(p), {}, {}, {}};
        const auto t0 = std::chrono::steady_clock::now();
        const BuildingModel model = BuildingStamper::Stamp(p, interior, false, 0);
        const auto t1 = std::chrono::steady_clock::now();
        const std::vector<ChunkCoord> chunks = TouchedChunks(model);
        for (const ChunkCoord& c : chunks) {
            Chunk32 chunk(c);
            model.CopyTo(chunk);
            benchmark::DoNotOptimize(chunk.Voxels.data());
        }
        const auto t2 = std::chrono::steady_clock::now();
        planMs += std::chrono::duration<double, std::milli>(t0 - tp).count();
        stampMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        copyMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        chunksTouched = static_cast<std::int64_t>(chunks.size());
        bytes = 2 * static_cast<std::int64_t>(model.Voxels.size());
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["plan_ms"] = planMs / n;
    state.counters["stamp_ms"] = stampMs / n;
    state.counters["copy_ms_per_chunk"] = copyMs / n / static_cast<double>(chunksTouched);
    state.counters["ms_per_chunk_touched"] = (planMs + stampMs + copyMs) / n / static_cast<double>(chunksTouched);
    state.counters["chunks"] = static_cast<double>(chunksTouched);
    state.counters["model_bytes"] = static_cast<double>(bytes);
}

void BM_TowerStampAndCopy(benchmark::State& state)
{
    StampAndCopy(state, *Tower(static_cast<std::uint8_t>(state.range(0))).Make());
}
BENCHMARK(BM_TowerStampAndCopy)->ArgName("style")->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// The first seed from 55 whose 30-storey, 7 x 7-module arcology is a monument with a well, so every
// arcology step runs.
std::shared_ptr<const BuildingPlacement> MonumentArcology()
{
    PlacementRecipe r;
    r.Archetype = BuildingArchetype::Arcology;
    r.Style = 2;
    r.Storeys = 30;
    r.ModulesX = 7;
    r.ModulesZ = 7;
    r.TileW = 3;
    r.TileD = 3;
    for (r.Seed = 55; r.Seed < 55 + 400; ++r.Seed) {
        auto p = r.Make();
        if (BuildingStamper::IsMonumentArcology(*p) && AtriumTowers::TryGetWell(*p).Found)
            return p;
    }
    return nullptr;
}

void BM_ArcologyStampAndCopy(benchmark::State& state)
{
    static const auto p = MonumentArcology();
    if (!p) {
        state.SkipWithError("no monument arcology among the seeds tried");
        return;
    }
    state.SetLabel("seed " + std::to_string(p->Seed));
    StampAndCopy(state, *p);
}
BENCHMARK(BM_ArcologyStampAndCopy)->Unit(benchmark::kMillisecond);

struct ArchetypeCase {
    BuildingArchetype Archetype;
    std::uint8_t Storeys;
    std::int32_t ModulesX, ModulesZ, Tiles;
};

// One building of each kind: stamp time and model bytes.
void BM_StampArchetype(benchmark::State& state)
{
    static const ArchetypeCase cases[] = {
        {BuildingArchetype::SmallHouse, 2, 2, 2, 1}, {BuildingArchetype::TerraceRow, 2, 4, 1, 2},
        {BuildingArchetype::Shop, 4, 3, 3, 1},       {BuildingArchetype::ApartmentTower, 14, 4, 4, 2},
        {BuildingArchetype::Warehouse, 2, 6, 4, 2},  {BuildingArchetype::Mall, 4, 10, 8, 4},
        {BuildingArchetype::Arcology, 30, 7, 7, 3},
    };
    const ArchetypeCase& k = cases[state.range(0)];
    PlacementRecipe r;
    r.Seed = 55;
    r.Archetype = k.Archetype;
    r.Style = 2;
    r.Storeys = k.Storeys;
    r.ModulesX = k.ModulesX;
    r.ModulesZ = k.ModulesZ;
    r.TileW = k.Tiles;
    r.TileD = k.Tiles;
    const auto p = r.Make();
    const BuildingInteriorPlan interior{RoomPlanner::Plan(*p), {}, {}, {}};
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const BuildingModel model = BuildingStamper::Stamp(*p, interior, false, 0);
        bytes = 2 * static_cast<std::int64_t>(model.Voxels.size());
        benchmark::DoNotOptimize(model.Voxels.data());
    }
    state.SetLabel(std::string(ToString(k.Archetype)));
    state.counters["model_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StampArchetype)->ArgName("kind")->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

} // namespace
