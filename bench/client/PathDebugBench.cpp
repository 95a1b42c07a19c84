// The journey lines of mode 2, rebuilt and uploaded every frame: 500 walking characters, each on
// a 16-point path, within reach of the player.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchGlContext.hpp"
#include "client/app/AppState.hpp"
#include "client/app/frame/PathDebugOverlay.hpp"
#include "client/rendering/PathGraphLineRenderer.hpp"
#include "client/world/WalkGraphOverlay.hpp"
#include "fixtures/ScriptedShell.hpp"
#include "protocol/Messages/NpcMotionMsg.hpp"
#include "worldgen/paths/PathGraph.hpp"

namespace {

using namespace Kestrelmoor;

void BM_JourneyLines500Walkers(benchmark::State& run)
{
    // SkipWithError only marks the run as failed and does not leave the function, so the return is
    // what keeps the GL renderers below from being created without a context.
    if (Bench::HiddenGlContext() == nullptr) {
        run.SkipWithError("no display");
        return;
    }
    Client::AppState state;
    Protocol::Messages::NpcMotionMsg message;
    for (std::int64_t id = 1; id <= 500; ++id) {
        Protocol::Messages::NpcMotionEntry entry;
        entry.NpcId = id;
        entry.Moving = 1;
        // The walkers stand on a grid 10 voxels apart, at 256 position units to a voxel: id 27
        // falls in column 2, row 1, so X is 5120 and Z is 2560. The grid spans 0 to 240 voxels in
        // x and 0 to 200 in z, which puts the player at (120, 100) in its middle.
        entry.X = 256 * ((id % 25) * 10);
        entry.Z = 256 * ((id / 25) * 10);
        entry.Flags = 1;
        for (int p = 0; p < 16; ++p)
            entry.Points.push_back({p % 2 == 0 ? 256 : 0, 0, p % 2 == 0 ? 0 : 256, 24});
        message.Npcs.push_back(std::move(entry));
        state.Scene.GetOrAddActor(id, 0);
    }
    state.NpcPredictor.Apply(message, 0);
    state.Player.TeleportTo({120.0f, 0.0f, 100.0f});
    Client::Rendering::PathGraphLineRenderer graph;
    Client::Rendering::PathGraphLineRenderer journeys;
    // The tiles carry their coordinates and no graph content, so the walk graph stays empty beside
    // the journeys.
    Client::World::WalkGraphOverlay walk([](std::int64_t cx, std::int64_t cz) {
        auto tile = std::make_shared<WorldGen::Paths::PathGraphTile>();
        tile->Cx = cx;
        tile->Cz = cz;
        return tile;
    });
    TestFixtures::ScriptedLines lines{&graph, &journeys};
    TestFixtures::ScriptedShell shell;
    TestFixtures::ScriptedWorld world;
    world.Walk = &walk;
    // With the paths applied at 0 and steps of 24 ticks, 12 falls midway through the first step.
    world.Ticks = 12.0;
    Client::PathDebugOverlay overlay(2, state, shell, world, lines);
    const glm::vec3 eye{120.0f, 30.0f, 100.0f};
    for (auto _ : run)
        overlay.BuildJourneyLines(eye);
    run.counters["vertices"] = static_cast<double>(journeys.VertexCount());
    graph.Dispose();
    journeys.Dispose();
}
BENCHMARK(BM_JourneyLines500Walkers)->Unit(benchmark::kMicrosecond);

} // namespace
