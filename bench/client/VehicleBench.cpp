// The vehicle models and pass: building and meshing each model set (once per set key in the
// client), and under a display (scripts/with-display.sh) the CPU time of one frame's vehicle pass:
// Begin, 100 vehicles of mixed kinds with cached sets and moving doors, and the glass pass, without
// waiting for the GPU.
#include <epoxy/gl.h>

#include <array>
#include <cmath>
#include <cstdint>

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include "BenchGlContext.hpp"
#include "client/rendering/SceneLighting.hpp"
#include "client/rendering/VehicleModels.hpp"
#include "client/rendering/VehicleRenderer.hpp"

using namespace Kestrelmoor;
using Client::Rendering::VehicleModels;
using Client::Rendering::VehicleRenderer;

namespace {

// (kind, variant) of every model.
constexpr std::array<std::array<int, 2>, 11> VehicleBenchModels{
    {{2, 0}, {2, 1}, {2, 2}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {7, 1}, {7, 2}, {8, 0}}};

void BM_VehicleModelBuildSet(benchmark::State& state)
{
    const auto& [kind, variant] = VehicleBenchModels[static_cast<std::size_t>(state.range(0))];
    std::size_t vertices = 0;
    for (auto _ : state) {
        const auto set = VehicleModels::BuildSet(kind, variant);
        vertices = set.Body.VertexCount() + (set.Glass ? set.Glass->VertexCount() : 0);
        benchmark::DoNotOptimize(vertices);
    }
    state.SetLabel("kind " + std::to_string(kind) + " variant " + std::to_string(variant));
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_VehicleModelBuildSet)
    ->DenseRange(0, static_cast<int>(VehicleBenchModels.size()) - 1)
    ->Unit(benchmark::kMicrosecond);

void BM_VehiclePassHundredVehicles(benchmark::State& state)
{
    if (Bench::HiddenGlContext() == nullptr) {
        state.SkipWithError("no display: run under scripts/with-display.sh");
        return;
    }
    VehicleRenderer renderer;
    Client::Rendering::SceneLighting lighting;
    const glm::mat4 viewProj = glm::perspective(glm::radians(60.0f), 1.0f, 1.0f, 2000.0f) *
                               glm::lookAt(glm::vec3(0.0f), glm::vec3(0, -10, -100), glm::vec3(0, 1, 0));
    constexpr std::array<int, 7> kinds{2, 3, 4, 5, 6, 7, 8};
    const auto drawFrame = [&](float time) {
        renderer.Begin(viewProj, lighting, 0.3f);
        for (int i = 0; i < 100; ++i) {
            const int kind = kinds[static_cast<std::size_t>(i) % kinds.size()];
            const glm::vec3 at{static_cast<float>(i % 10) * 30.0f - 150.0f, -20.0f,
                               -60.0f - static_cast<float>(i / 10) * 40.0f};
            const float opening = 0.5f + 0.5f * std::sin(time + static_cast<float>(i));
            renderer.Draw(kind, at, 0.1f * static_cast<float>(i), static_cast<std::uint64_t>(i) + 1, 0.0f, opening,
                          1.0f, static_cast<std::uint8_t>(i % 3), i % 3 - 1);
        }
        renderer.DrawGlassPass();
    };
    drawFrame(0.0f); // the sets are built and uploaded once
    glFinish();
    float time = 0.0f;
    for (auto _ : state) {
        drawFrame(time);
        time += 0.016f;
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    glUseProgram(0);
    renderer.Dispose();
}
BENCHMARK(BM_VehiclePassHundredVehicles)->Unit(benchmark::kMicrosecond);

} // namespace
