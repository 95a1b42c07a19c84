// One open-map frame on the CPU at 1920 x 1080 and each zoom: the tile cache's Update with every
// tile in view uploaded, the data layer's freshness check and the whole layer batch, over the
// transit, towns and points of interest of a fixed seed's city, with 50 actors, quest pins, a
// waypoint and landmarks. No GL: what the GPU draws is not counted.
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "client/map/MapDataLayer.hpp"
#include "client/map/MapOverlay.hpp"
#include "client/map/WaypointState.hpp"
#include "client/scene/GameScene.hpp"
#include "client/scene/QuestClientState.hpp"
#include "client/ui/HudBatch.hpp"
#include "worldgen/generation/StandardWorld.hpp"

namespace {

using namespace Kestrelmoor;

constexpr std::uint64_t OverlayBenchSeed = 1337;

const WorldGen::Generation::StandardWorld::Parts& OverlayBenchWorld()
{
    static const auto parts = WorldGen::Generation::StandardWorld::Compose(OverlayBenchSeed);
    return parts;
}

// The one data layer of the benchmark, with its census finished.
Client::MapDataLayer& OverlayBenchLayer()
{
    const auto& parts = OverlayBenchWorld();
    static Client::MapDataLayer layer(Client::MapDataLayer::Sources{.Rail = parts.RailNetwork,
                                                                    .Bus = parts.BusNetwork,
                                                                    .Themes = parts.Themes,
                                                                    .Towns = parts.Outdoor,
                                                                    .Zones = parts.Outdoor});
    return layer;
}

class OverlayBenchUploader final : public Client::IMapTileUploader {
public:
    std::uint32_t Upload(const Client::MapTileImage&) override { return ++m_next; }
    void Delete(std::uint32_t) override {}

private:
    std::uint32_t m_next = 0;
};

class OverlayBenchBatch : public Client::HudBatch {
public:
    using Client::HudBatch::Clear;
};

void BM_OpenMapFrame(benchmark::State& state)
{
    constexpr int Width = 1920;
    constexpr int Height = 1080;
    Client::MapDataLayer& layer = OverlayBenchLayer();
    Client::MapOverlay overlay(
        std::make_unique<OverlayBenchUploader>(), nullptr,
        [](std::int64_t, std::int64_t) { return Client::MapTileImage{}; }, &layer, 2);
    const glm::vec3 player{0.0f, 40.0f, 0.0f};
    overlay.View().SetZoom(static_cast<std::int32_t>(state.range(0)));
    overlay.Open(player);
    overlay.SetBorder({0, 0, 6000});
    std::vector<Client::MapOverlay::Landmark> landmarks;
    for (std::int64_t i = 0; i < 6; ++i)
        landmarks.push_back({i * 700 - 2000, 900 - i * 300, 4, static_cast<std::uint16_t>(40 + i)});
    overlay.SetLandmarks(landmarks);

    Client::Scene::GameScene scene;
    for (std::int64_t id = 1; id <= 51; ++id) {
        const auto kind = static_cast<std::uint8_t>(id % 9);
        const std::int64_t x = (id * 977) % 4000 - 2000;
        const std::int64_t z = (id * 613) % 2400 - 1200;
        scene.GetOrAddActor(id, kind).PushSnapshot(0.0, 0, x * 256, 40 * 256, z * 256,
                                                   static_cast<std::uint16_t>(id * 123 % 6283), 0);
    }
    Client::Scene::QuestClientState quests;
    quests.Marks = {{2, Client::Scene::QuestMarkKind::Available, 300, 200},
                    {3, Client::Scene::QuestMarkKind::Collect, -9000, 400},
                    {4, Client::Scene::QuestMarkKind::TurnInReady, 100, -5000}};
    Client::WaypointState waypoint;
    waypoint.Set(-700.0, 450.0);

    // Warm: every tile in view uploaded, the snapshot around the view and the census in.
    for (;;) {
        const Client::MapView::TileRange range = overlay.Update(Width, Height, player);
        bool all = true;
        for (std::int64_t z = range.MinZ; z <= range.MaxZ && all; ++z)
            for (std::int64_t x = range.MinX; x <= range.MaxX && all; ++x)
                all = overlay.Tiles().TextureFor(x, z) != 0;
        if (all && overlay.Tiles().FinishedCount() == 0 && layer.Current() && !layer.IsQuerying() &&
            layer.IsCensusFinished())
            break;
    }

    OverlayBenchBatch batch;
    for (auto _ : state) {
        overlay.Update(Width, Height, player);
        batch.Clear();
        overlay.DrawLayers(batch, static_cast<float>(Width), static_cast<float>(Height), player, 0.3f, scene, 1, 0.0,
                           &waypoint, &quests);
        benchmark::DoNotOptimize(batch.Vertices().data());
    }
    state.counters["vertices"] = static_cast<double>(batch.VertexCount());
    state.counters["labels"] = static_cast<double>(overlay.PlacedLabels().size());
    overlay.Dispose();
}
BENCHMARK(BM_OpenMapFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
