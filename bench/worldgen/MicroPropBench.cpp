// Small props. VariantOf runs for every small-prop voxel of every meshed chunk, so one call should
// stay under 50 ns; Dress runs once per furnished room (microseconds); and the whole building step
// of a 30-storey tower (rooms, furniture, small props, stamp) copied into every chunk its stamp box
// touches keeps the stamper's budget of 1 ms per chunk touched.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/Voxels/Chunk32.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "fixtures/StoreyPlanFixture.hpp"
#include "worldgen/structures/BuildingStamper.hpp"
#include "worldgen/structures/FurnishingPlanner.hpp"
#include "worldgen/structures/MicroPropCatalog.hpp"
#include "worldgen/structures/MicroPropPlanner.hpp"
#include "worldgen/structures/PropLibrary.hpp"
#include "worldgen/structures/RoomPlanner.hpp"

using namespace Kestrelmoor::WorldGen::Structures;
namespace M = Kestrelmoor::Core::Voxels::MaterialIds;
using Kestrelmoor::Core::Voxels::Chunk32;
using Kestrelmoor::Core::Worlds::ChunkCoord;
using Kestrelmoor::TestFixtures::HandPlan;
using Kestrelmoor::TestFixtures::PlacementRecipe;

namespace {

// A chunk's worth of prop voxels: many-variant props, single-variant ones and the odd material
// that is not a prop, at world positions on both sides of the origin.
void BM_VariantOf(benchmark::State& state)
{
    constexpr std::array<std::uint16_t, 8> materials{M::MicroMug,  M::MicroProduceCrate, M::MicroKettle, M::MicroBook,
                                                     M::MicroVase, M::MicroCans,         M::Stone,       M::MicroPan};
    std::int64_t i = 0;
    for (auto _ : state) {
        const std::uint16_t m = materials[static_cast<std::size_t>(i & 7)];
        benchmark::DoNotOptimize(MicroPropCatalog::VariantOf(m, -5000 + (i & 1023), 40 + (i >> 10 & 63), 300 - i));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VariantOf)->Unit(benchmark::kNanosecond);

struct DressedRoom {
    RoomType Type;
    BuildingArchetype Archetype;
    std::vector<std::shared_ptr<const PropStamp>> Pieces;
};

// A kitchen, an open-plan office and a shop front as the furnishing planner fills them.
DressedRoom RoomOf(std::int64_t kind)
{
    using P = PropLibrary;
    switch (kind) {
    case 0:
        return {RoomType::Kitchen,
                BuildingArchetype::ApartmentTower,
                {P::CeilingLight(), P::Counter(), P::Counter(), P::Counter(), P::Fridge(), P::Stove(), P::Sink(),
                 P::DiningSet(), P::Shelf()}};
    case 1:
        return {RoomType::OpenPlanOffice,
                BuildingArchetype::Shop,
                {P::CeilingLight(), P::DeskCluster(), P::DeskCluster(), P::DeskCluster(), P::DeskCluster(),
                 P::DeskCluster(), P::FilingRun(), P::FilingRun(), P::PlantPot(), P::Lamp()}};
    default:
        return {RoomType::Shopfront,
                BuildingArchetype::Shop,
                {P::CeilingLight(), P::CounterTill(), P::Shelf(), P::Shelf(), P::Shelf(), P::Shelf(), P::DisplayTable(),
                 P::DisplayTable(), P::DisplayTable()}};
    }
}

void BM_DressRoom(benchmark::State& state)
{
    const DressedRoom room = RoomOf(state.range(0));
    PlacementRecipe r;
    r.Archetype = room.Archetype;
    r.Storeys = 1;
    r.ModulesX = 1;
    r.ModulesZ = 1;
    const auto p = r.Make();
    const StoreyPlan plan = HandPlan(*p, 0, {0}, {room.Type});
    std::vector<PropPlacement> list;
    std::int32_t z = 1;
    for (const auto& piece : room.Pieces) {
        list.push_back({piece, 1, p->FloorY + 1, z});
        z += piece->SizeZ + 1;
    }
    const auto n = static_cast<std::int32_t>(list.size());
    list.reserve(list.size() + 128);
    std::size_t props = 0;
    for (auto _ : state) {
        list.resize(static_cast<std::size_t>(n));
        MicroPropPlanner::Dress(*p, plan, plan.Rooms[0], false, p->FloorY, list, 0, n);
        props = list.size() - static_cast<std::size_t>(n);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetLabel(std::string(ToString(room.Type)));
    state.counters["props"] = static_cast<double>(props);
}
BENCHMARK(BM_DressRoom)->ArgName("room")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The whole building step of a 30-storey tower on 2 x 2 tiles with its own storey plans.
void BM_TowerWholeChainPerChunk(benchmark::State& state)
{
    PlacementRecipe r;
    r.Seed = 3032;
    r.Style = 2;
    r.Storeys = 30;
    r.TileW = r.TileD = 2;
    r.ModulesX = r.ModulesZ = 5;
    r.OriginX = 1000;
    r.OriginZ = 2000;
    const auto p = r.Make();
    double ms = 0;
    std::int64_t chunksTouched = 0;
    std::size_t props = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const BuildingInteriorPlan interior = FurnishingPlanner::Furnish(*p, RoomPlanner::Plan(*p));
        const BuildingModel model = BuildingStamper::Stamp(*p, interior, false, 0);
        props = interior.MicroProps.size();
        const VoxelBox& b = model.Bounds;
        chunksTouched = 0;
        for (std::int64_t y = b.MinY >> 5; y <= (b.MaxY - 1) >> 5; ++y)
            for (std::int64_t cz = b.MinZ >> 5; cz <= (b.MaxZ - 1) >> 5; ++cz)
                for (std::int64_t x = b.MinX >> 5; x <= (b.MaxX - 1) >> 5; ++x) {
                    Chunk32 chunk(ChunkCoord{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                             static_cast<std::int32_t>(cz)});
                    model.CopyTo(chunk);
                    benchmark::DoNotOptimize(chunk.Voxels.data());
                    ++chunksTouched;
                }
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["ms_per_chunk_touched"] =
        ms / static_cast<double>(state.iterations()) / static_cast<double>(chunksTouched);
    state.counters["chunks"] = static_cast<double>(chunksTouched);
    state.counters["small_props"] = static_cast<double>(props);
}
BENCHMARK(BM_TowerWholeChainPerChunk)->Unit(benchmark::kMillisecond);

} // namespace
