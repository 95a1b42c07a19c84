// The post-processing chain and the water pass on the GL thread (under a display:
// scripts/with-display.sh), each frame finished by the driver (glFinish): Composite at 1600 x 900
// at Low and at Full with and without ambient occlusion, and the water pass over a view that is
// water from edge to edge.
#include <chrono>
#include <memory>
#include <thread>

#include <epoxy/gl.h>
#include <glm/ext/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include <benchmark/benchmark.h>

#include "BenchGlContext.hpp"
#include "client/app/frame/FrameCamera.hpp"
#include "client/rendering/ChunkRenderManager.hpp"
#include "client/rendering/ColorGrade.hpp"
#include "client/rendering/PostFxPipeline.hpp"
#include "client/rendering/WaterRenderer.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/FixedChunkSource.hpp"

using namespace Kestrelmoor;
using namespace Kestrelmoor::Client::Rendering;

namespace {

constexpr int BenchWidth = 1600;
constexpr int BenchHeight = 900;

// A scene target with something in it: a bright band for bloom, sky depth above, a near surface
// below, so every stage has work of its usual kind.
void FillPostFxScene(PostFxPipeline& fx)
{
    fx.BeginScene(FxMode::Full);
    glClearColor(0.5f, 0.6f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, BenchWidth, BenchHeight / 2);
    glClearColor(0.3f, 0.28f, 0.25f, 1.0f);
    glClearDepth(0.995);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glScissor(BenchWidth / 3, BenchHeight / 2, BenchWidth / 8, BenchHeight / 10);
    glClearColor(4.0f, 3.5f, 2.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearDepth(1.0);
    glDisable(GL_SCISSOR_TEST);
}

void BM_PostFxComposite(benchmark::State& state)
{
    if (Bench::HiddenGlContext() == nullptr) {
        state.SkipWithError("no display: run under scripts/with-display.sh");
        return;
    }
    const auto mode = static_cast<FxMode>(state.range(0));
    PostFxPipeline fx(BenchWidth, BenchHeight);
    // An off-screen stand-in for the window, which is only 64 x 64.
    GLuint screen = 0;
    GLuint colour = 0;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, BenchWidth, BenchHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &screen);
    glBindFramebuffer(GL_FRAMEBUFFER, screen);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    fx.ScreenFramebuffer = screen;
    FillPostFxScene(fx);
    PostFxParams p;
    p.SunUv = {0.4f, 0.55f};
    p.SunStrength = 0.9f;
    p.Ssao = state.range(1) != 0;
    p.Grade = ColorGrade::Sample(0.45f);
    p.Far = 4200.0f;
    // The driver builds a program's code at its first draw: one frame before the timing.
    fx.Composite(mode, p);
    glFinish();
    for (auto _ : state) {
        fx.Composite(mode, p);
        glFinish();
    }
    fx.Dispose();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &screen);
    glDeleteTextures(1, &colour);
}
BENCHMARK(BM_PostFxComposite)
    ->ArgNames({"level", "ssao"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Chunks of a lake: a stone bed and water to y = 12 over 5 x 5 chunk columns.
Core::Voxels::Chunk32Ptr LakeChunk(int cx, int cz)
{
    auto chunk = std::make_shared<Core::Voxels::Chunk32>(Core::Worlds::ChunkCoord{cx, 0, cz});
    for (int z = 0; z < 32; ++z)
        for (int x = 0; x < 32; ++x) {
            const int bed = 2 + (x + z) % 5;
            for (int y = 0; y < 12; ++y)
                chunk->Set(x, y, z, y < bed ? Core::Voxels::MaterialIds::Sand : Core::Voxels::MaterialIds::Water);
        }
    return chunk;
}

void BM_WaterPassOverAWaterView(benchmark::State& state)
{
    if (Bench::HiddenGlContext() == nullptr) {
        state.SkipWithError("no display: run under scripts/with-display.sh");
        return;
    }
    auto source = std::make_shared<TestFixtures::FixedChunkSource>(false);
    for (int cx = -2; cx <= 2; ++cx)
        for (int cz = -2; cz <= 2; ++cz)
            source->Put(LakeChunk(cx, cz));
    const glm::dvec3 eye{16.0, 30.0, 16.0};
    {
        ChunkRenderManager chunks(source, 5, 0, 1, 2, 5, 1);
        chunks.FeedNowSeconds(10.0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::int64_t asked = chunks.SchedulerEnqueuedTotal();
            chunks.Update(eye, {0.0f, 0.0f, 1.0f});
            if (chunks.SchedulerEnqueuedTotal() == asked && chunks.PendingCount() == 0 && chunks.StagedCount() == 0 &&
                chunks.SchedulerQueueDepth() == 0)
                break;
            std::this_thread::yield();
        }
        chunks.FeedNowSeconds(100.0);

        // Looking down at the lake at a slant: water fills the whole view.
        const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), glm::vec3(0.2f, -1.0f, 0.6f), glm::vec3(0.0f, 1.0f, 0.0f));
        const glm::mat4 projection = Client::FrameCamera::Projection(glm::radians(60.0f), 16.0f / 9.0f, 0.2f, 4200.0f);
        const glm::mat4 viewProjection = projection * view;
        SceneLighting lighting;
        lighting.SunDir = glm::normalize(glm::vec3(0.3f, 0.8f, 0.4f));
        const FogSettings fog({0.6f, 0.7f, 0.9f}, 2600.0f, 4200.0f);
        PostFxPipeline fx(BenchWidth, BenchHeight);
        WaterRenderer water;
        fx.BeginScene(FxMode::Full);
        glClearColor(0.6f, 0.7f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        chunks.RenderOpaque(Frustum::FromViewProjection(viewProjection), eye, viewProjection, lighting, fog, 12);
        glFinish();
        std::int32_t drawn = 0;
        bool warm = false;
        for (auto _ : state) {
            if (!warm) {
                // The first draw builds the program's code; it is not part of the figure.
                state.PauseTiming();
                water.Begin(view, projection, viewProjection, lighting, fog, fx.WaterSceneColor(), fx.WaterSceneDepth(),
                            fog.Color, {0.2f, 0.42f, 0.82f}, {BenchWidth, BenchHeight}, 2.0f, 0.7f, false, FxMode::Full,
                            glm::vec3(eye));
                chunks.RenderWater(water);
                glFinish();
                warm = true;
                state.ResumeTiming();
            }
            fx.CaptureSceneForWater(FxMode::Full);
            water.Begin(view, projection, viewProjection, lighting, fog, fx.WaterSceneColor(), fx.WaterSceneDepth(),
                        fog.Color, {0.2f, 0.42f, 0.82f}, {BenchWidth, BenchHeight}, 2.0f, 0.7f, false, FxMode::Full,
                        glm::vec3(eye));
            chunks.RenderWater(water);
            glFinish();
            drawn = chunks.VisibleCount();
        }
        state.counters["visible_chunks"] = drawn;
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
}
BENCHMARK(BM_WaterPassOverAWaterView)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
