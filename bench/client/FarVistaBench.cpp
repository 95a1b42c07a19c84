// The far vista: one tile built on one thread with the tiers warm (a city tile and a countryside
// tile of seed 2) and cold (a fresh world); the 4,225 tiles of view distance 20 streamed in by the
// two builders and integrated (needs a display: scripts/with-display.sh); and a frame's main-thread
// work over the 11,025 tiles of view distance 32 without the GL driver: Update with nothing new,
// then the per-tile culling, cut, fade and suppression of Render.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "BenchGlContext.hpp"
#include "client/rendering/FarTileMesh.hpp"
#include "client/rendering/FarVistaRenderer.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"

using namespace Kestrelmoor;
using Client::Rendering::FarTileMesh;
using Client::Rendering::FarVistaRenderer;
using WorldGen::Outdoor::OutdoorWorld;

namespace {

constexpr std::uint64_t VistaSeed = 2;
// Tile (0, 0) is the middle of the seed's first city; (-44, -8) lies on open hills west of it.
constexpr std::int64_t CityTile[2] = {0, 0};
constexpr std::int64_t CountryTile[2] = {-44, -8};

// Builds the tiles of an 8 x 8 square from (x, z) once, so its tiers are solved and cached; the
// column memo then holds only the last few tiles.
const OutdoorWorld& WarmWorld(std::int64_t x, std::int64_t z)
{
    static const auto world = std::make_shared<const OutdoorWorld>(VistaSeed);
    for (std::int64_t dz = 0; dz < 8; ++dz)
        for (std::int64_t dx = 0; dx < 8; ++dx)
            benchmark::DoNotOptimize(FarVistaRenderer::BuildTile(*world, nullptr, x + dx, z + dz).Vertices.data());
    return *world;
}

void BM_FarTileWarm(benchmark::State& state)
{
    const std::int64_t* origin = state.range(0) == 0 ? CityTile : CountryTile;
    const OutdoorWorld& world = WarmWorld(origin[0], origin[1]);
    // Cycling through the 64 warm tiles: each one's columns have long left the memo when it comes
    // round again, as for a builder that never builds a tile twice.
    std::int64_t k = 0;
    for (auto _ : state) {
        const FarTileMesh mesh =
            FarVistaRenderer::BuildTile(world, nullptr, origin[0] + k % 8, origin[1] + (k / 8) % 8);
        benchmark::DoNotOptimize(mesh.Indices.data());
        ++k;
    }
}
BENCHMARK(BM_FarTileWarm)->Arg(0)->Arg(1)->ArgNames({"country"})->Unit(benchmark::kMillisecond);

void BM_FarTileCold(benchmark::State& state)
{
    const std::int64_t* origin = state.range(0) == 0 ? CityTile : CountryTile;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<const OutdoorWorld>(VistaSeed);
        state.ResumeTiming();
        const FarTileMesh mesh = FarVistaRenderer::BuildTile(*world, nullptr, origin[0], origin[1]);
        benchmark::DoNotOptimize(mesh.Indices.data());
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FarTileCold)->Arg(0)->Arg(1)->ArgNames({"country"})->Unit(benchmark::kMillisecond)->Iterations(5);

// View distance 20: load radius 32 tiles, 65 x 65 tiles, from a fresh world, streamed by the two
// builders and integrated six a frame until none is pending.
void BM_FarVistaIntegrateViewDistance20(benchmark::State& state)
{
    if (Bench::HiddenGlContext() == nullptr) {
        state.SkipWithError("no display: run under scripts/with-display.sh");
        return;
    }
    const glm::dvec3 eye(128.0, 90.0, 128.0);
    std::int64_t frames = 0;
    for (auto _ : state) {
        auto world = std::make_shared<const OutdoorWorld>(VistaSeed);
        FarVistaRenderer vista(world, nullptr, FarVistaRenderer::BuilderThreads, 32, 35);
        while (vista.PendingWithin(eye.x, eye.z, 32) > 0) {
            vista.Update(eye, {0.0f, 0.0f, -1.0f});
            ++frames;
        }
        state.counters["resident"] = vista.ResidentCount();
        vista.Dispose();
    }
    state.counters["updates"] = static_cast<double>(frames);
}
BENCHMARK(BM_FarVistaIntegrateViewDistance20)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// View distance 32: load radius 52 tiles, 105 x 105 = 11,025 tiles, every one resident.
void BM_FarVistaFrameViewDistance32(benchmark::State& state)
{
    constexpr std::int32_t load = 52;
    const glm::dvec3 eye(128.0, 90.0, 128.0);
    // Streaming settled with builds that take no time and upload nothing.
    FarVistaRenderer vista([](std::int64_t, std::int64_t) { return FarTileMesh{}; }, {}, 2, load, load + 3);
    while (vista.PendingWithin(eye.x, eye.z, load) > 0)
        vista.Update(eye, {0.0f, 0.0f, -1.0f});
    // The tiles Render walks: all resident, some fading, some with water.
    FarVistaRenderer::TileMap tiles;
    for (std::int64_t z = -load; z <= load; ++z)
        for (std::int64_t x = -load; x <= load; ++x) {
            FarVistaRenderer::Tile& tile = tiles[{x, z}];
            tile.Pending = false;
            tile.Resident = true;
            tile.MinY = -10.0f;
            tile.MaxY = static_cast<float>(40 + (x * 7 + z * 3) % 60);
            tile.WaterIndexCount = (x + z) % 5 == 0 ? 192 : 0;
            tile.FadeStart = (x * z) % 11 == 0 ? 99.9 : 10.0;
        }
    // The chunk renderer's readiness: a lookup in its table of the tiles it tracks.
    std::unordered_map<FarVistaRenderer::Key, float> readinessTable;
    for (std::int64_t z = -3; z <= 3; ++z)
        for (std::int64_t x = -3; x <= 3; ++x)
            readinessTable[{x, z}] = 1.0f;
    const FarVistaRenderer::ReadinessFn readiness = [&readinessTable](std::int64_t x, std::int64_t z) {
        const auto it = readinessTable.find({x, z});
        return it == readinessTable.end() ? 0.0f : it->second;
    };
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, -0.2f, -1.0f), glm::vec3(0, 1, 0));
    const glm::mat4 viewProj = glm::perspective(glm::radians(70.0f), 16.0f / 9.0f, 0.2f, 20000.0f) * view;
    const auto frustum = Client::Rendering::Frustum::FromViewProjection(viewProj);
    std::vector<FarVistaRenderer::TileDraw> draws;
    for (auto _ : state) {
        vista.FeedNowSeconds(100.0);
        vista.Update(eye, {0.0f, -0.2f, -1.0f});
        FarVistaRenderer::PlanTiles(tiles, frustum, eye, 40.0f * 32.0f, readiness,
                                    FarVistaRenderer::UndergroundFactor(60.0f, eye.y), 100.0, draws);
        benchmark::DoNotOptimize(draws.data());
    }
    state.counters["tiles"] = static_cast<double>(tiles.size());
    state.counters["visible"] = static_cast<double>(draws.size());
}
BENCHMARK(BM_FarVistaFrameViewDistance32)->Unit(benchmark::kMicrosecond);

} // namespace
