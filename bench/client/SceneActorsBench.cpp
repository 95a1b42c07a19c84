// The per-frame cost of people: predicted NPC poses, the scene's sampling, walking state and
// fades, building figures, and drawing figures on the GL.
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "BenchGlContext.hpp"
#include "client/rendering/ActorFigure.hpp"
#include "client/rendering/ActorRenderer.hpp"
#include "client/rendering/SceneLighting.hpp"
#include "client/scene/GameScene.hpp"
#include "client/world/NpcMotionPredictor.hpp"

namespace {

using namespace Kestrelmoor;

// 1,000 walking NPCs, each on a 64-point path of one-voxel steps 24 ticks apart.
void BM_NpcPoses1000With64PointPaths(benchmark::State& state)
{
    Client::World::NpcMotionPredictor predictor;
    // The division gives 63 full messages, so 1,008 NPCs are loaded, and the timed loop asks for
    // the first 1,000 of them.
    for (int batch = 0; batch < (1000 + 15) / 16; ++batch) {
        Protocol::Messages::NpcMotionMsg message;
        for (int k = 0; k < 16; ++k) {
            Protocol::Messages::NpcMotionEntry entry;
            // Ids run on without gaps from one message to the next, starting at 1: batch 2 with k
            // = 3 gives 36. The timed loop relies on this when it counts from 1 to 1000.
            entry.NpcId = batch * 16 + k + 1;
            entry.Moving = 1;
            // Starts lie 40 voxels apart on both axes. The 64 steps alternate between x and z, so
            // a path covers 32 voxels each way and stays clear of its neighbours.
            entry.X = 256 * (batch * 40);
            entry.Z = 256 * (k * 40);
            entry.Flags = 3;
            for (int p = 0; p < 64; ++p)
                entry.Points.push_back({p % 2 == 0 ? 256 : 0, 0, p % 2 == 0 ? 0 : 256, 24});
            message.Npcs.push_back(std::move(entry));
        }
        predictor.Apply(message, 0);
    }
    // Tick 100 lies in the fifth 24-tick step, so the first lookups already have to find their
    // place along the path.
    std::int64_t tick = 100;
    Client::World::NpcMotionPredictor::Pose pose;
    for (auto _ : state) {
        for (std::int64_t id = 1; id <= 1000; ++id) {
            predictor.TryGetPose(id, tick, pose);
            benchmark::DoNotOptimize(pose);
        }
        // The paths last 64 * 24 = 1536 ticks, so the modulo keeps every lookup within them. As 7
        // shares no factor with 1536, the ticks visit every position before they repeat; 1532, for
        // example, wraps to 3.
        tick = (tick + 7) % 1536;
    }
    state.counters["npcs"] = 1000;
}
BENCHMARK(BM_NpcPoses1000With64PointPaths)->Unit(benchmark::kMicrosecond);

// 500 actors with full rings: each frame samples, updates walking state and fades every one.
void BM_SampleLocomoteAndFade500Actors(benchmark::State& state)
{
    Client::Scene::GameScene scene;
    for (std::int64_t id = 1; id <= 500; ++id) {
        auto& actor = scene.GetOrAddActor(id, 0);
        // The 16 snapshots are 0.05 s apart, at 0 to 0.75 s. The last one sets the upper bound of
        // the clock in the timed loop, so a change to the count or spacing must be carried over
        // there.
        for (int k = 0; k < 16; ++k)
            actor.PushSnapshot(k * 0.05, k * 12, id * 2560 + k * 64, 0, k * 32, static_cast<std::uint16_t>(k * 300), 1);
    }
    double now = 0.3;
    for (auto _ : state) {
        for (const auto& [id, actor] : scene.Actors()) {
            auto& visual = const_cast<Client::Scene::ActorVisual&>(actor);
            const auto sample = visual.SampleAt(now);
            // Sampling has to come first, because the walking state is updated from the position
            // just sampled.
            visual.UpdateLocomotion(sample.Position, now, false);
            benchmark::DoNotOptimize(visual.FadeAt(now));
        }
        now += 1.0 / 60.0;
        // The clock goes back to 0.3 once it passes the last snapshot, so a long run keeps
        // sampling inside the recorded span. Time therefore jumps backwards about every 28 frames.
        if (now > 0.75)
            now = 0.3;
    }
}
BENCHMARK(BM_SampleLocomoteAndFade500Actors)->Unit(benchmark::kMicrosecond);

// The pieces of 500 walking figures, with glasses on every other.
void BM_Build500Figures(benchmark::State& state)
{
    // The colour cache and the piece buffer live outside the loop, so both carry over from frame
    // to frame instead of being set up again for each figure.
    Client::Rendering::ActorColorCache colors;
    Client::Rendering::ActorFigure::Pieces pieces;
    float phase = 0.0f;
    for (auto _ : state) {
        for (std::int64_t id = 0; id < 500; ++id) {
            // Adding the id to the phase puts the figures at different points of their stride, so
            // one frame builds many different poses.
            const Client::Rendering::ActorFigure::Pose pose{
                {static_cast<float>(id % 25) * 4.0f, 0.0f, static_cast<float>(id / 25) * 4.0f},
                0.3f,
                true,
                phase + static_cast<float>(id),
                0.2f,
                1.0f,
                id % 2 == 0};
            benchmark::DoNotOptimize(Client::Rendering::ActorFigure::Build(colors.Get(id), pose, pieces));
        }
        phase += 0.1f;
    }
}
BENCHMARK(BM_Build500Figures)->Unit(benchmark::kMicrosecond);

// One frame's lit pass of N walking figures into a 1280 x 720 target, finished by the driver.
void BM_DrawFiguresFrame(benchmark::State& state)
{
    if (Bench::HiddenGlContext() == nullptr) {
        state.SkipWithError("no display: run under scripts/with-display.sh");
        return;
    }
    const auto count = static_cast<int>(state.range(0));
    // Drawing goes to an off-screen target of fixed size, so the number of pixels filled does not
    // depend on the hidden window.
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1280, 720);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 1280, 720);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    glViewport(0, 0, 1280, 720);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    {
        // The inner scope ends the renderer's life before the target it drew into is deleted.
        Client::Rendering::ActorRenderer actors;
        Client::Rendering::SceneLighting lighting;
        lighting.SunDir = glm::normalize(glm::vec3(0.4f, 0.8f, 0.3f));
        const glm::mat4 viewProj = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.5f, 1000.0f) *
                                   glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, -0.3f, -1.0f), glm::vec3(0, 1, 0));
        float phase = 0.0f;
        for (auto _ : state) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            actors.Begin(viewProj, lighting);
            for (int i = 0; i < count; ++i) {
                // Rows of 25 run from x = -36 to 36, 3 apart, and each further row lies 3 deeper:
                // figure 26 stands at (-33, -6, -15). With 500 figures the last row is at z = -69,
                // well inside the far plane of 1000.
                const glm::vec3 at{static_cast<float>(i % 25) * 3.0f - 36.0f, -6.0f,
                                   -12.0f - static_cast<float>(i / 25) * 3.0f};
                actors.DrawActor(i + 1, at, 0.3f * static_cast<float>(i), true, phase + static_cast<float>(i), 0.2f,
                                 1.0f, i % 2 == 0);
            }
            // GL calls may only queue work. Waiting here makes each iteration include the drawing
            // itself and keeps frames from piling up into later iterations.
            glFinish();
            phase += 0.1f;
        }
        actors.Dispose();
    }
    // Bindings and switches go back to their GL defaults, so later drawing on this context does
    // not inherit them. The framebuffer is unbound before its attachments are deleted.
    glUseProgram(0);
    glBindVertexArray(0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &depth);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &framebuffer);
    state.counters["figures"] = count;
}
// The two sizes give 4 and 20 full rows of figures.
BENCHMARK(BM_DrawFiguresFrame)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace
