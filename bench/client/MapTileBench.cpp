// Map tiles: one tile rasterized from the generators (city, water, organic and country cells of a
// fixed seed, warm memos; and cold, from a freshly composed world), the cache's Update over a
// full-HD zoom-0 range with nothing left to upload, and the map data layer's query.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include <benchmark/benchmark.h>

#include "client/map/MapDataLayer.hpp"
#include "client/map/MapTileCache.hpp"
#include "client/map/MapTileSources.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/tiers/ZoneKind.hpp"

namespace {

using namespace Kestrelmoor;
using WorldGen::Tiers::ZoneKind;

constexpr std::uint64_t MapTileSeed = 1337;

const WorldGen::Generation::StandardWorld::Parts& MapTileWorld()
{
    static const auto parts = WorldGen::Generation::StandardWorld::Compose(MapTileSeed);
    return parts;
}

// The first cell of a kind (0 city, 1 water, 2 organic, 3 country) in a spiral-free scan near the origin.
std::pair<std::int64_t, std::int64_t> CellOf(int which)
{
    const auto& world = *MapTileWorld().Outdoor;
    for (std::int64_t r = 0; r < 64; ++r)
        for (std::int64_t z = -r; z <= r; ++z)
            for (std::int64_t x = -r; x <= r; ++x) {
                const auto zone = world.Zones().GetZone(x, z);
                const bool organic = world.StreetPlanner().Verdict(x, z).Organic;
                const bool hit = which == 0   ? !organic && zone.Kind == ZoneKind::Commercial
                                 : which == 1 ? zone.Kind == ZoneKind::Water
                                 : which == 2 ? organic
                                              : zone.Kind == ZoneKind::Nature || zone.Kind == ZoneKind::Farmland;
                if (hit)
                    return {x, z};
            }
    return {0, 0};
}

void BM_RasterizeWarm(benchmark::State& state)
{
    const auto [x, z] = CellOf(static_cast<int>(state.range(0)));
    const auto source = Client::MapTileSources::ForStandardWorld(MapTileWorld());
    benchmark::DoNotOptimize(source(x, z));
    for (auto _ : state)
        benchmark::DoNotOptimize(source(x, z));
    state.SetLabel(state.range(0) == 0   ? "city"
                   : state.range(0) == 1 ? "water"
                   : state.range(0) == 2 ? "organic"
                                         : "country");
}
BENCHMARK(BM_RasterizeWarm)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_RasterizeCold(benchmark::State& state)
{
    const auto [x, z] = CellOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto parts = WorldGen::Generation::StandardWorld::Compose(MapTileSeed);
        const auto source = Client::MapTileSources::ForStandardWorld(parts);
        state.ResumeTiming();
        benchmark::DoNotOptimize(source(x, z));
    }
    state.SetLabel(state.range(0) == 0   ? "city"
                   : state.range(0) == 1 ? "water"
                   : state.range(0) == 2 ? "organic"
                                         : "country");
}
BENCHMARK(BM_RasterizeCold)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

class NullUploader final : public Client::IMapTileUploader {
public:
    std::uint32_t Upload(const Client::MapTileImage&) override { return ++m_next; }
    void Delete(std::uint32_t) override {}

private:
    std::uint32_t m_next = 0;
};

// Full HD at zoom 0: 1920 x 1080 pixels of 16 voxels, about 53 x 42 tiles, with tiles out of view
// beyond them (trimmed to the cache's bound).
void BM_UpdateWithoutUploads(benchmark::State& state)
{
    NullUploader gl;
    Client::MapTileCache cache(
        gl, [](std::int64_t, std::int64_t) { return Client::MapTileImage{}; }, 2);
    cache.Update(-200, 0, -200 + 299, 0);                        // 300 tiles that will lie outside the view
    const std::int64_t minX = 0, minZ = 0, maxX = 52, maxZ = 41; // 2,226 tiles
    // Until everything is built and uploaded: the measured frames upload nothing.
    for (;;) {
        cache.Update(minX, minZ, maxX, maxZ);
        bool all = true;
        for (std::int64_t z = minZ; z <= maxZ && all; ++z)
            for (std::int64_t x = minX; x <= maxX && all; ++x)
                all = cache.TextureFor(x, z) != 0;
        if (all && cache.FinishedCount() == 0)
            break;
    }
    for (auto _ : state)
        cache.Update(minX, minZ, maxX, maxZ);
    state.counters["entries"] = static_cast<double>(cache.EntryCount());
}
BENCHMARK(BM_UpdateWithoutUploads)->Unit(benchmark::kMicrosecond);

void BM_DataLayerQuery(benchmark::State& state)
{
    const auto& parts = MapTileWorld();
    const Client::MapDataLayer layer({.Bus = parts.BusNetwork, .Themes = parts.Themes, .Towns = parts.Outdoor});
    benchmark::DoNotOptimize(layer.Query(0, 0, 4096));
    for (auto _ : state)
        benchmark::DoNotOptimize(layer.Query(0, 0, 4096));
}
BENCHMARK(BM_DataLayerQuery)->Unit(benchmark::kMillisecond);

} // namespace
