// The chunk render manager on Mesa's software OpenGL: streaming around the eye with real mesher
// threads, the failed-job mend, eviction under the video-memory budget, re-meshing, and the
// opaque pass drawing into an off-screen target.
#include "client/rendering/ChunkRenderManager.hpp"

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "core/Voxels/MaterialIds.hpp"
#include "display/ChunkSettling.hpp"
#include "display/GlTestContext.hpp"
#include "fixtures/FixedChunkSource.hpp"
#include "fixtures/TerrainChunk.hpp"

namespace Kestrelmoor::Client::Rendering {
namespace {

using Core::Worlds::ChunkCoord;
using Tests::GlTest;

// A chunk with a floor of stone at y = 0..3 (a typical small mesh).
Core::Voxels::Chunk32Ptr FloorChunk(const ChunkCoord& coord)
{
    auto chunk = std::make_shared<Core::Voxels::Chunk32>(coord);
    for (int y = 0; y < 4; ++y)
        for (int z = 0; z < 32; ++z)
            for (int x = 0; x < 32; ++x)
                chunk->Set(x, y, z, Core::Voxels::MaterialIds::Stone);
    return chunk;
}

// A source that throws for one coordinate.
class ThrowingSource : public TestFixtures::FixedChunkSource {
public:
    explicit ThrowingSource(ChunkCoord bad) : FixedChunkSource(false), m_bad(bad) {}
    Core::Voxels::Chunk32Ptr TryGetChunk(const ChunkCoord& coord) override
    {
        if (coord == m_bad)
            throw std::runtime_error("generator broke");
        return FixedChunkSource::TryGetChunk(coord);
    }

private:
    ChunkCoord m_bad;
};

struct Lines {
    std::mutex Mutex;
    std::vector<std::string> All;
    ChunkMeshWorkers::ErrorSink Sink()
    {
        return [this](std::string_view line) {
            std::lock_guard lock(Mutex);
            All.emplace_back(line);
        };
    }
};

class ChunkRenderManagerGlTest : public GlTest {
protected:
    // Updates at the eye until nothing is pending, staged or queued (bounded, so a hang fails).
    static void Settle(ChunkRenderManager& manager, const glm::dvec3& eye, double now = 100.0)
    {
        manager.FeedNowSeconds(now);
        ASSERT_TRUE(Tests::SettleChunks(manager, eye, {0.0f, 0.0f, 1.0f}));
    }
};

TEST_F(ChunkRenderManagerGlTest, FirstUpdateRequestsTheNearest512AndStreamingCompletes)
{
    auto source = std::make_shared<TestFixtures::FixedChunkSource>(false);
    // Horizontal 10, 12 up, 2 down: 21 x 21 x 15 = 6615 coordinates, more than one update takes.
    ChunkRenderManager manager(source, 10, 12, 2, 2, 10, 2);
    manager.Update({16.0, 16.0, 16.0}, {0.0f, 0.0f, 1.0f});
    EXPECT_EQ(manager.SchedulerEnqueuedTotal(), 512);
    // The 512 nearest by squared chunk distance: every chunk within distance^2 <= 4 (the 5 x 5 x 5
    // cube's inner ball, 257 of them with distance^2 <= 5, ...) is among them.
    EXPECT_NE(manager.Find({0, 0, 0}), nullptr);
    EXPECT_NE(manager.Find({2, 0, 0}), nullptr);
    EXPECT_EQ(manager.Find({10, 12, 10}), nullptr);
    Settle(manager, {16.0, 16.0, 16.0});
    EXPECT_EQ(manager.LoadedCount(), 21 * 21 * 15);
    EXPECT_EQ(manager.MeshedCount(), manager.LoadedCount());
    EXPECT_TRUE(manager.IsProcessed({10, 12, 10}));
    EXPECT_EQ(manager.ResidentBytes(), 0); // nothing but missing chunks: no GPU mesh
}

TEST_F(ChunkRenderManagerGlTest, AThrowingJobIsProcessedLoggedOnceCountedAndNotReadyForTheVista)
{
    const ChunkCoord bad{1, 0, 0};
    auto source = std::make_shared<ThrowingSource>(bad);
    // Only chunks with voxels read their neighbours, so no other job meets the broken chunk.
    source->Put(FloorChunk({-1, 0, 0}));
    Lines lines;
    ChunkRenderManager manager(source, 1, 0, 0, 1, 1, 0, lines.Sink());
    Settle(manager, {16.0, 16.0, 16.0});
    ASSERT_TRUE(manager.IsProcessed(bad));
    EXPECT_TRUE(manager.Find(bad)->Failed);
    EXPECT_EQ(manager.Find(bad)->Gpu, nullptr);
    EXPECT_EQ(manager.MeshFailedTotal(), 1);
    ASSERT_EQ(lines.All.size(), 1u);
    EXPECT_EQ(lines.All[0], "chunk mesh " + bad.ToString() + ": generator broke");

    // All nine chunks lie in far tile (0, 0); well after the fade-in only the failure holds it back.
    const Frustum everything = Frustum::FromViewProjection(glm::mat4(0.0f));
    manager.FeedNowSeconds(1000.0);
    manager.RenderOpaque(everything, {16.0, 16.0, 16.0}, glm::mat4(1.0f), SceneLighting{}, FogSettings{}, 12);
    EXPECT_EQ(manager.TileDetailReadiness(0, 0), 0.0f);
    EXPECT_EQ(manager.TileDetailReadiness(-1, 0), 1.0f); // chunk x = -1 is in tile -1
    EXPECT_EQ(manager.TileDetailReadiness(5, 5), 0.0f);  // untracked

    // Once the chunk meshes again without error it counts as drawn.
    const ChunkCoord fine = bad;
    auto healed = std::make_shared<TestFixtures::FixedChunkSource>(false);
    healed->Put(FloorChunk({-1, 0, 0}));
    healed->Put(FloorChunk(bad));
    manager.Source(healed);
    manager.Invalidate(fine);
    Settle(manager, {16.0, 16.0, 16.0}, 2000.0);
    EXPECT_FALSE(manager.Find(fine)->Failed);
    manager.FeedNowSeconds(3000.0);
    manager.RenderOpaque(everything, {16.0, 16.0, 16.0}, glm::mat4(1.0f), SceneLighting{}, FogSettings{}, 12);
    EXPECT_EQ(manager.TileDetailReadiness(0, 0), 1.0f);
}

TEST_F(ChunkRenderManagerGlTest, InvalidatingKeepsTheOldMeshWithoutANewFadeIn)
{
    auto source = std::make_shared<TestFixtures::FixedChunkSource>(false);
    source->Put(FloorChunk({0, 0, 0}));
    ChunkRenderManager manager(source, 1, 0, 0, 1, 1, 0);
    Settle(manager, {16.0, 16.0, 16.0}, 5.0);
    const ChunkRenderManager::Entry* entry = manager.Find({0, 0, 0});
    ASSERT_NE(entry->Gpu, nullptr);
    EXPECT_EQ(entry->FadeStart, 5.0);
    const std::int64_t bytes = manager.ResidentBytes();
    EXPECT_GT(bytes, 0);

    manager.Invalidate({0, 0, 0});
    EXPECT_TRUE(entry->Pending);
    EXPECT_NE(entry->Gpu, nullptr); // still drawn meanwhile
    Settle(manager, {16.0, 16.0, 16.0}, 9.0);
    EXPECT_FALSE(entry->Pending);
    EXPECT_EQ(entry->FadeStart, 5.0);
    EXPECT_EQ(manager.ResidentBytes(), bytes);
}

TEST_F(ChunkRenderManagerGlTest, OverTheBudgetTheKeptChunkSeenLongerAgoGoesFirst)
{
    auto source = std::make_shared<TestFixtures::FixedChunkSource>(false);
    source->Put(FloorChunk({-1, 0, 0}));
    source->Put(FloorChunk({1, 0, 0}));
    ChunkRenderManager manager(source, 1, 0, 0, 1, 1, 0);
    Settle(manager, {16.0, 16.0, 16.0}); // eye chunk (0, 0, 0): both seen
    Settle(manager, {48.0, 16.0, 16.0}); // eye chunk (1, 0, 0): only (1, 0, 0) seen again
    const std::int64_t bytes = manager.ResidentBytes();
    manager.VramBudgetBytes = bytes - 1;
    // Eye chunk (0, 0, 3): both lie outside the ring at squared distance 10 and are kept.
    manager.Update({16.0, 16.0, 112.0}, {0.0f, 0.0f, 1.0f});
    EXPECT_EQ(manager.BudgetEvictedTotal(), 1);
    EXPECT_EQ(manager.Find({-1, 0, 0}), nullptr);
    ASSERT_NE(manager.Find({1, 0, 0}), nullptr);
    EXPECT_TRUE(manager.Find({1, 0, 0})->Kept);
    EXPECT_EQ(manager.KeptCount(), 1);
    EXPECT_EQ(manager.ResidentBytes(), bytes / 2);
}

TEST_F(ChunkRenderManagerGlTest, WhileSuspendedChunksBeyondSixChunksAreEvicted)
{
    auto source = std::make_shared<TestFixtures::FixedChunkSource>(false);
    ChunkRenderManager manager(source, 7, 0, 0, 2, 7, 0);
    Settle(manager, {16.0, 16.0, 16.0});
    ASSERT_NE(manager.Find({7, 0, 0}), nullptr);
    manager.Suspended = true;
    manager.Update({16.0, 16.0, 16.0}, {0.0f, 0.0f, 1.0f});
    EXPECT_EQ(manager.Find({7, 0, 0}), nullptr);
    EXPECT_NE(manager.Find({6, 0, 0}), nullptr);
    EXPECT_EQ(manager.ResumeRingEvictedTotal(), 15 * 15 - 13 * 13);
}

TEST_F(ChunkRenderManagerGlTest, TheOpaquePassDrawsFadedInChunksOnly)
{
    auto source = std::make_shared<TestFixtures::FixedChunkSource>(false);
    source->Put(FloorChunk({0, -1, 0}));
    // Radius 5: the chunk under the eye lies well inside the distance fade.
    ChunkRenderManager manager(source, 5, 0, 1, 1, 5, 1);
    const glm::dvec3 eye{16.0, 8.0, 16.0};
    Settle(manager, eye, 50.0);
    ASSERT_NE(manager.Find({0, -1, 0})->Gpu, nullptr);

    Tests::OffscreenTarget target(32, 32, GL_RGBA8);
    ASSERT_TRUE(target.IsComplete());
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, -1.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::mat4 viewProj = glm::perspective(glm::radians(60.0f), 1.0f, 0.2f, 512.0f) * view;
    const Frustum frustum = Frustum::FromViewProjection(viewProj);
    SceneLighting lighting;
    lighting.Ambient = glm::vec3(1.0f);
    const FogSettings fog(glm::vec3(0.0f), 1000.0f, 2000.0f);
    const auto meanRed = [&target] {
        const std::vector<float> pixels = target.ReadFloats();
        double sum = 0.0;
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            sum += pixels[i];
        return sum / static_cast<double>(pixels.size() / 4);
    };
    const auto drawAt = [&](double now) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        manager.FeedNowSeconds(now);
        manager.RenderOpaque(frustum, eye, viewProj, lighting, fog, 12);
        return meanRed();
    };
    // Uploaded at 50 s: at that moment its fade is 0 and it is skipped; half-way it covers about
    // half the pixels through the dither; once faded in, all of them.
    EXPECT_EQ(drawAt(50.0), 0.0);
    EXPECT_EQ(manager.VisibleCount(), 1);
    const double full = drawAt(60.0);
    EXPECT_GT(full, 0.1);
    const double half = drawAt(50.15);
    EXPECT_NEAR(half / full, 0.5, 0.07);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
