// The per-step vehicle searches of the shell and the frame's people and vehicle passes.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include "BenchGlContext.hpp"
#include "client/app/AppState.hpp"
#include "client/app/frame/AppRenderers.hpp"
#include "client/app/frame/SceneInputs.hpp"
#include "client/app/frame/ScenePasses.hpp"
#include "client/app/vehicles/VehicleInterplay.hpp"
#include "client/app/vehicles/VehiclePoses.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/rendering/SceneLighting.hpp"
#include "fixtures/NothingNear.hpp"
#include "fixtures/ScriptedShell.hpp"

namespace Kestrelmoor {
namespace {

// People and vehicles scattered over a disc of 120 voxels around the origin, each with two
// snapshots a tenth of a second apart at time `now`.
void FillPassesScene(Client::AppState& state, int people, int vehicles, double now)
{
    constexpr std::uint8_t VehicleKinds[] = {2, 3, 4, 5, 7, 8};
    for (int i = 0; i < people + vehicles; ++i) {
        const bool person = i < people;
        const std::uint8_t kind = person ? static_cast<std::uint8_t>(i % 2) : VehicleKinds[i % 6];
        const float angle = 2.399963f * static_cast<float>(i);
        const float radius = 120.0f * std::sqrt(static_cast<float>(i + 1) / static_cast<float>(people + vehicles));
        auto& actor = state.Scene.GetOrAddActor(1000 + i, kind);
        for (int k = 0; k < 2; ++k) {
            const float r = radius + 0.5f * static_cast<float>(k);
            actor.PushSnapshot(now - 0.1 * (1 - k), 24 * k, static_cast<std::int64_t>(r * std::cos(angle) * 256.0f),
                               20 * 256, static_cast<std::int64_t>(r * std::sin(angle) * 256.0f),
                               static_cast<std::uint16_t>((i * 97) % 6283), 0);
        }
    }
}

// NearestBoardableVehicle, NearestTaxi and GatherNearbyHulls over 500 actors, as a fixed step
// runs them online.
void BM_VehicleSearches500Actors(benchmark::State& state)
{
    const std::vector<std::string> args = {"--connect", "127.0.0.1:1"};
    const Client::ClientOptions options = Client::ClientOptions::Parse(args);
    Client::AppState app;
    app.WorldBuilt = true;
    const double now = 50.0;
    FillPassesScene(app, 350, 150, now);
    app.Player.Feet = glm::vec3(3.0f, 20.0f, 2.0f);
    Client::VehiclePoses poses(app, [] { return nullptr; });
    TestFixtures::ScriptedShell shell;
    shell.Clock = now;
    shell.Step = now;
    TestFixtures::ScriptedLink link;
    TestFixtures::ScriptedPeople nobody;
    TestFixtures::NothingNear near;
    Client::VehicleInterplay interplay(options, app, poses, shell, link, nobody, near, near);
    for (auto _ : state) {
        benchmark::DoNotOptimize(interplay.NearestBoardableVehicle());
        benchmark::DoNotOptimize(interplay.NearestTaxi());
        interplay.GatherNearbyHulls(app.Player.Feet);
        benchmark::DoNotOptimize(interplay.Hulls().size());
    }
}
BENCHMARK(BM_VehicleSearches500Actors)->Unit(benchmark::kMicrosecond);

// The people and vehicle passes of one frame with 200 people and 100 vehicles (CPU time of the
// calls; the driver finishes outside the measured time).
void BM_PeopleAndVehiclePasses(benchmark::State& state)
{
    if (Bench::HiddenGlContext() == nullptr) {
        state.SkipWithError("no display: run under scripts/with-display.sh");
        return;
    }
    Client::AppState app;
    const double now = 50.0;
    FillPassesScene(app, 200, 100, now);
    {
        Client::AppRenderers renderers;
        renderers.Load(1280, 720);
        Client::VehiclePoses poses(app, [] { return nullptr; });
        // No world, the first tick, the avatar shown.
        struct StillScene final : Client::SceneInputs {
            const Client::BuiltWorld* World() const override { return nullptr; }
            double SimTicks() override { return 0.0; }
            bool AvatarHidden() const override { return false; }
        } inputs;
        Client::ScenePasses passes(app, poses, renderers, inputs);
        Client::Rendering::SceneLighting lighting;
        lighting.SunDir = glm::normalize(glm::vec3(0.4f, 0.8f, 0.3f));
        const glm::vec3 eye(0.0f, 60.0f, 160.0f);
        const glm::mat4 viewProj = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.5f, 1000.0f) *
                                   glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, -40.0f, -160.0f), glm::vec3(0, 1, 0));
        glViewport(0, 0, 1280, 720);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        // Every model set built and uploaded before timing.
        passes.DrawVehicles(viewProj, lighting, 0.0f, eye, now);
        glFinish();
        for (auto _ : state) {
            passes.DrawPeople(viewProj, lighting, eye, now);
            passes.DrawVehicles(viewProj, lighting, 0.0f, eye, now);
            state.PauseTiming();
            glFinish();
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            state.ResumeTiming();
        }
        glUseProgram(0);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        renderers.Release();
    }
    state.counters["people"] = 200;
    state.counters["vehicles"] = 100;
}
BENCHMARK(BM_PeopleAndVehiclePasses)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Kestrelmoor
