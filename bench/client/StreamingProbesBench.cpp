// The streaming probes' share of a rendered frame: a spin tick and a hop tick over a chunk table
// of view distance 32 (65 × 65 columns of 12 chunks, every one processed but a strip along the
// faced direction, so every spin waits for a target and misses). The spin runs its whole cycle
// (snaps, waits, misses); the hop ticks after hop B, where it tests the destination column every
// frame (items per second are ticks per second). Goal: at most 2 µs a frame, so the probes never colour what they
// measure.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "client/probes/HopProbe.hpp"
#include "client/probes/ProbeStatus.hpp"
#include "client/probes/SpinProbe.hpp"
#include "client/rendering/OrbitCamera.hpp"
#include "fixtures/FakeProbeHost.hpp"
#include "fixtures/FakeStreamingView.hpp"

using namespace Kestrelmoor::Client;
using Kestrelmoor::Core::Worlds::ChunkCoord;
using Kestrelmoor::TestFixtures::FakeProbeHost;
using Kestrelmoor::TestFixtures::FakeStreamingView;

namespace {

constexpr std::int32_t ViewDistance = 32;

// The processed chunks around chunk (0, 1, 0), but none at z of 3 to 6 in the eye's column row.
FakeStreamingView ChunkTable()
{
    FakeStreamingView table;
    table.Processed.reserve(65 * 65 * 12);
    for (std::int32_t x = -ViewDistance; x <= ViewDistance; ++x)
        for (std::int32_t z = -ViewDistance; z <= ViewDistance; ++z)
            for (std::int32_t y = -4; y < 8; ++y)
                if (x != 0 || z < 3 || z > 6)
                    table.Processed.insert({x, y, z});
    table.PendingChunks = 300;
    table.StagedMeshes = 4;
    table.VisibleChunks = 2600;
    table.Queue = 900;
    return table;
}

void BM_SpinProbeTick(benchmark::State& state)
{
    const FakeStreamingView table = ChunkTable();
    Probes::SpinProbe probe;
    probe.UseLineSink([](std::string_view) {});
    Rendering::OrbitCamera camera;
    camera.Yaw = 3.14159265f; // the first half turn faces +Z
    const glm::vec3 eye{16.0f, 40.0f, 16.0f};
    std::int32_t frame = 0;
    for (auto _ : state) {
        probe.Tick(frame++, eye, camera, table);
        benchmark::DoNotOptimize(probe.Active());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_HopProbeTickAfterHopB(benchmark::State& state)
{
    FakeStreamingView table = ChunkTable();
    FakeProbeHost host;
    Probes::ProbeStatus status;
    status.SetLineSink([](std::string_view, void*) {}, nullptr);
    status.Begin("PROBE: SCHEDULER DUMP-AND-REFILL HOP", "PASS WHEN", 3, 0.0, 480.0);
    // The destination column lies in the strip that is never processed, so no tick passes.
    const glm::vec3 eye{16.0f, 40.0f, 150.0f};
    constexpr std::int32_t TicksPerRun = 800;
    std::int32_t frame = 0;
    std::int64_t ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Probes::HopProbe probe;
        probe.UseLineSink([](std::string_view) {});
        table.Queue = 0;
        table.StagedMeshes = 0;
        frame = 0;
        while (probe.Stage() == 0)
            probe.Tick(host, status, table, {++frame, eye, 400.0});
        table.Queue = 2500;
        frame += Probes::HopProbe::DeepWait;
        probe.Tick(host, status, table, {frame, eye, 400.0});
        table.FlushedKeys += 2500;
        state.ResumeTiming();
        for (std::int32_t i = 0; i < TicksPerRun; ++i)
            probe.Tick(host, status, table, {++frame, eye, 400.0});
        benchmark::DoNotOptimize(probe.Stage());
        ticks += TicksPerRun;
    }
    state.SetItemsProcessed(ticks);
}

BENCHMARK(BM_SpinProbeTick);
BENCHMARK(BM_HopProbeTickAfterHopB);

} // namespace
