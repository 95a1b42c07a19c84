// One minimap frame on the CPU at each zoom: the tile cache's Update with every tile under the
// panel uploaded, the data layer's freshness check, the backdrop batch and the layer batch (lines
// clipped to the disc, stops, 50 actors, a waypoint, the labels) over the transit of a fixed
// seed's city centre. No GL: what the GPU draws is not counted.
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "client/map/MapDataLayer.hpp"
#include "client/map/MinimapRenderer.hpp"
#include "client/map/WaypointState.hpp"
#include "client/scene/GameScene.hpp"
#include "client/ui/HudBatch.hpp"
#include "worldgen/generation/StandardWorld.hpp"

namespace {

using namespace Kestrelmoor;

constexpr std::uint64_t MinimapBenchSeed = 1337;

Client::MapDataLayer& MinimapBenchLayer()
{
    static const auto parts = WorldGen::Generation::StandardWorld::Compose(MinimapBenchSeed);
    static Client::MapDataLayer layer(Client::MapDataLayer::Sources{.Rail = parts.RailNetwork,
                                                                    .Bus = parts.BusNetwork,
                                                                    .Metro = parts.MetroNetwork,
                                                                    .Themes = parts.Themes,
                                                                    .Towns = parts.Outdoor});
    return layer;
}

class MinimapBenchUploader final : public Client::IMapTileUploader {
public:
    std::uint32_t Upload(const Client::MapTileImage&) override { return ++m_next; }
    void Delete(std::uint32_t) override {}

private:
    std::uint32_t m_next = 0;
};

class MinimapBenchBatch : public Client::HudBatch {
public:
    using Client::HudBatch::Clear;
};

void BM_MinimapFrame(benchmark::State& state)
{
    Client::MapDataLayer& layer = MinimapBenchLayer();
    Client::MinimapRenderer minimap(
        std::make_unique<MinimapBenchUploader>(), nullptr,
        [](std::int64_t, std::int64_t) { return Client::MapTileImage{}; }, &layer);
    minimap.View().SetZoomIndex(static_cast<std::int32_t>(state.range(0)));
    minimap.SetBorder({0, 0, 6000});
    const glm::vec3 player{0.0f, 40.0f, 0.0f};
    const Client::MinimapRenderer::Panel panel = Client::MinimapRenderer::PanelRect(1920.0f, 1080.0f, false);

    Client::Scene::GameScene scene;
    for (std::int64_t id = 1; id <= 51; ++id) {
        const auto kind = static_cast<std::uint8_t>(id % 9);
        const std::int64_t x = (id * 97) % 400 - 200;
        const std::int64_t z = (id * 61) % 240 - 120;
        scene.GetOrAddActor(id, kind).PushSnapshot(0.0, 0, x * 256, 40 * 256, z * 256,
                                                   static_cast<std::uint16_t>(id * 123 % 6283), 0);
    }
    Client::WaypointState waypoint;
    waypoint.Set(-700.0, 450.0);

    // Warm: every tile under the panel uploaded and the snapshot around the player in.
    for (;;) {
        const Client::MapView::TileRange range = minimap.Update(player);
        bool all = true;
        for (std::int64_t z = range.MinZ; z <= range.MaxZ && all; ++z)
            for (std::int64_t x = range.MinX; x <= range.MaxX && all; ++x)
                all = minimap.Tiles().TextureFor(x, z) != 0;
        if (all && minimap.Tiles().FinishedCount() == 0 && layer.Current() && !layer.IsQuerying())
            break;
    }

    MinimapBenchBatch batch;
    for (auto _ : state) {
        minimap.Update(player);
        batch.Clear();
        minimap.DrawBackdrop(batch, panel);
        minimap.DrawLayers(batch, panel, player, 0.3f, scene, 1, 0.0, &waypoint);
        benchmark::DoNotOptimize(batch.Vertices().data());
    }
    const Client::MapDataLayer::SnapshotPtr snapshot = layer.Current();
    state.counters["vertices"] = static_cast<double>(batch.VertexCount());
    state.counters["rail"] = static_cast<double>(snapshot->RailLines.size());
    state.counters["bus"] = static_cast<double>(snapshot->BusLines.size());
    state.counters["metro"] = static_cast<double>(snapshot->SubwayLines.size());
    minimap.Dispose();
}
BENCHMARK(BM_MinimapFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace
