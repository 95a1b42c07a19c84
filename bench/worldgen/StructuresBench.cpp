// The structures stage over a box of the spawn city and one of its suburbs: the stage alone on terrain chunks with every
// cell planned (warm) and on a fresh stage that plans as it goes (cold, with the slowest chunk
// reported), the terrain stage with and without the tree question, the bus-stop stage after them,
// the heap a plan-only zone entry costs and an eviction scan over 10,000 entries.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "fixtures/FakeZoneQuery.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"
#include "platform/ProcessMemory.hpp"
#include "worldgen/outdoor/WorldPipeline.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/structures/StructurePopulator.hpp"
#include "worldgen/transit/BusNetworkGen.hpp"
#include "worldgen/transit/BusStopPopulator.hpp"

using namespace Kestrelmoor::WorldGen;
using Kestrelmoor::Core::Voxels::Chunk32;
using Kestrelmoor::Core::Worlds::ChunkCoord;

namespace {

constexpr std::uint64_t StructuresSeed = 77;

// 32 x 2 x 32 chunks around the origin: the 4 x 4 dense parcel cells of the spawn city's centre.
std::vector<ChunkCoord> CityBox()
{
    std::vector<ChunkCoord> coords;
    for (std::int32_t z = -16; z < 16; ++z)
        for (std::int32_t y = 0; y < 2; ++y)
            for (std::int32_t x = -16; x < 16; ++x)
                coords.push_back({x, y, z});
    return coords;
}

// 16 x 2 x 16 chunks of the suburbs south-west of the spawn city: the houses of cells (-8, -32)
// to (-7, -31) with their gardens, sheds and garages.
std::vector<ChunkCoord> SuburbanBox()
{
    std::vector<ChunkCoord> coords;
    for (std::int32_t z = -256; z < -240; ++z)
        for (std::int32_t y = 0; y < 2; ++y)
            for (std::int32_t x = -64; x < -48; ++x)
                coords.push_back({x, y, z});
    return coords;
}

std::vector<Chunk32> GenerateTerrain(const std::vector<ChunkCoord>& box)
{
    const auto world = Outdoor::SharedOutdoorWorld(StructuresSeed);
    const auto structures = std::make_shared<const Structures::StructurePopulator>(StructuresSeed, world, nullptr);
    const Outdoor::WorldPipeline pipeline(world);
    pipeline.Terrain().SetFootprintQuery(structures);
    std::vector<Chunk32> out;
    for (const ChunkCoord& c : box)
        out.push_back(*pipeline.GenerateChunk(c));
    return out;
}

// A box after the terrain stage (which asks a warm structures stage where trees may stand): the
// city box for 0, the suburban box for 1.
const std::vector<Chunk32>& TerrainChunks(std::int64_t box = 0)
{
    static const std::vector<Chunk32> city = GenerateTerrain(CityBox());
    static const std::vector<Chunk32> suburbs = GenerateTerrain(SuburbanBox());
    return box == 0 ? city : suburbs;
}

void BM_StructuresStageWarm(benchmark::State& state)
{
    const auto world = Outdoor::SharedOutdoorWorld(StructuresSeed);
    const Structures::StructurePopulator stage(StructuresSeed, world, nullptr);
    std::vector<Chunk32> chunks = TerrainChunks(state.range(0));
    for (Chunk32& c : chunks)
        stage.Populate(c);
    for (auto _ : state)
        for (Chunk32& c : chunks) {
            stage.Populate(c);
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(chunks.size()));
}
BENCHMARK(BM_StructuresStageWarm)->ArgName("suburbs")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A fresh stage each round; each chunk timed on its own, the slowest reported in milliseconds.
void BM_StructuresStageCold(benchmark::State& state)
{
    const auto world = Outdoor::SharedOutdoorWorld(StructuresSeed);
    std::vector<Chunk32> chunks = TerrainChunks(state.range(0));
    double slowest = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const Structures::StructurePopulator stage(StructuresSeed, world, nullptr);
        state.ResumeTiming();
        for (Chunk32& c : chunks) {
            const auto t0 = std::chrono::steady_clock::now();
            stage.Populate(c);
            const auto t1 = std::chrono::steady_clock::now();
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(chunks.size()));
    state.counters["slowest_chunk_ms"] = slowest;
}
BENCHMARK(BM_StructuresStageCold)->ArgName("suburbs")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The terrain stage on the box: without the tree question, and asking a warm structures stage.
void BM_TerrainStage(benchmark::State& state)
{
    const auto world = Outdoor::SharedOutdoorWorld(StructuresSeed);
    const Outdoor::WorldPipeline pipeline(world);
    const auto structures = std::make_shared<const Structures::StructurePopulator>(StructuresSeed, world, nullptr);
    if (state.range(0) != 0)
        pipeline.Terrain().SetFootprintQuery(structures);
    const std::vector<ChunkCoord> coords = CityBox();
    for (const ChunkCoord& c : coords)
        benchmark::DoNotOptimize(pipeline.GenerateChunk(c));
    for (auto _ : state)
        for (const ChunkCoord& c : coords) {
            Chunk32 chunk(c);
            pipeline.Terrain().Populate(chunk);
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(coords.size()));
}
BENCHMARK(BM_TerrainStage)->ArgName("trees_asked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainStage)->ArgName("trees_asked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Threads(4);

// The mega-site answer of every cell of the 31 x 31 window round the spawn city's centre: the
// first pass from a fresh world (cold: street plans and verdicts computed), then warm passes over
// the same world. Reported per cell.
void BM_TryGetMegaSiteCold(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const auto world = std::make_shared<const Outdoor::OutdoorWorld>(77);
        state.ResumeTiming();
        for (std::int64_t zz = -15; zz <= 15; ++zz)
            for (std::int64_t zx = -15; zx <= 15; ++zx)
                benchmark::DoNotOptimize(Structures::MegaSites::TryGetMegaSite(*world, zx, zz, world->GetZone(zx, zz)));
    }
    state.SetItemsProcessed(state.iterations() * 961);
}
BENCHMARK(BM_TryGetMegaSiteCold)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TryGetMegaSiteWarm(benchmark::State& state)
{
    const auto world = Outdoor::SharedOutdoorWorld(77);
    for (std::int64_t zz = -15; zz <= 15; ++zz)
        for (std::int64_t zx = -15; zx <= 15; ++zx)
            Structures::MegaSites::TryGetMegaSite(*world, zx, zz, world->GetZone(zx, zz));
    for (auto _ : state)
        for (std::int64_t zz = -15; zz <= 15; ++zz)
            for (std::int64_t zx = -15; zx <= 15; ++zx)
                benchmark::DoNotOptimize(Structures::MegaSites::TryGetMegaSite(*world, zx, zz, world->GetZone(zx, zz)));
    state.SetItemsProcessed(state.iterations() * 961);
}
BENCHMARK(BM_TryGetMegaSiteWarm)->Unit(benchmark::kMillisecond);

void BM_BusStopStageOnCityBox(benchmark::State& state)
{
    const auto world = Outdoor::SharedOutdoorWorld(StructuresSeed);
    const Transit::BusStopPopulator stage(std::make_shared<const Transit::BusNetworkGen>(world));
    std::vector<Chunk32> chunks = TerrainChunks();
    for (Chunk32& c : chunks)
        stage.Populate(c);
    for (auto _ : state)
        for (Chunk32& c : chunks) {
            stage.Populate(c);
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(chunks.size()));
}
BENCHMARK(BM_BusStopStageOnCityBox)->Unit(benchmark::kMillisecond);

// Heap per zone entry of a planned city cell, without models.
void BM_PlanOnlyEntryBytes(benchmark::State& state)
{
    const auto world = Outdoor::SharedOutdoorWorld(StructuresSeed);
    double perEntry = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto stage = std::make_unique<Structures::StructurePopulator>(StructuresSeed, world, nullptr);
        const std::int64_t before = Kestrelmoor::Platform::ProcessMemory::HeapBytesInUse();
        state.ResumeTiming();
        for (std::int64_t zz = -8; zz < 8; ++zz)
            for (std::int64_t zx = -8; zx < 8; ++zx)
                benchmark::DoNotOptimize(stage->GetZoneEntry(zx, zz));
        state.PauseTiming();
        perEntry = static_cast<double>(Kestrelmoor::Platform::ProcessMemory::HeapBytesInUse() - before) / 256.0;
        stage.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_entry"] = perEntry;
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_PlanOnlyEntryBytes)->Unit(benchmark::kMillisecond)->Iterations(2);

// The eviction scan and sort over 10,000 entries beyond the keep radius (nothing to drop: the
// budget already holds).
void BM_EvictColdScan(benchmark::State& state)
{
    const auto zones = std::make_shared<const Kestrelmoor::TestFixtures::FakeZoneQuery>(
        [](std::int64_t, std::int64_t) { return Tiers::ZoneCellInfo{}; });
    const Structures::StructurePopulator stage(StructuresSeed, zones, nullptr);
    for (std::int64_t zz = 0; zz < 100; ++zz)
        for (std::int64_t zx = 0; zx < 100; ++zx)
            stage.GetZoneEntry(zx, zz);
    const Structures::StructurePopulator::KeepPoint keep[] = {{-100000, -100000}};
    for (auto _ : state)
        benchmark::DoNotOptimize(stage.EvictCold(keep, 0, 0));
}
BENCHMARK(BM_EvictColdScan)->Unit(benchmark::kMicrosecond);

} // namespace
