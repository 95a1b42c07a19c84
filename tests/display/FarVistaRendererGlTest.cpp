// The far vista on Mesa's software OpenGL, with the chunk renderer beside it: ground to the horizon
// where no chunk is, nothing of the vista where the chunk detail covers whole tiles, and no hole
// where the two meet.
#include "client/rendering/FarVistaRenderer.hpp"

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "client/rendering/ChunkRenderManager.hpp"
#include "core/Voxels/Chunk32.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "display/ChunkSettling.hpp"
#include "display/GlTestContext.hpp"
#include "fixtures/FixedChunkSource.hpp"
#include "fixtures/WaitUntil.hpp"

namespace Kestrelmoor::Client::Rendering {
namespace {

using Core::Worlds::ChunkCoord;
namespace Ids = Core::Voxels::MaterialIds;

// Stone from y = 0 to 3 in every chunk of layer 0, nothing above or below.
class FloorWorld : public TestFixtures::FixedChunkSource {
public:
    FloorWorld() : FixedChunkSource(false) {}
    Core::Voxels::Chunk32Ptr TryGetChunk(const ChunkCoord& coord) override
    {
        if (coord.Y != 0)
            return nullptr;
        auto chunk = std::make_shared<Core::Voxels::Chunk32>(coord);
        for (int y = 0; y < 4; ++y)
            for (int z = 0; z < 32; ++z)
                for (int x = 0; x < 32; ++x)
                    chunk->Set(x, y, z, Ids::Stone);
        return chunk;
    }
};

// The same ground as far tiles: flat at the top of the stone, or all water.
FarVistaRenderer::TileBuilder FlatTiles(std::int32_t height)
{
    return [height](std::int64_t x, std::int64_t z) {
        return FarTileMesher::Build(x, z, [height](std::int64_t, std::int64_t) { return height; }, Ids::Grass, {}, {});
    };
}

constexpr int Side = 64;
const glm::vec3 Magenta(1.0f, 0.0f, 1.0f);

class FarVistaRendererGlTest : public Tests::GlTest {
protected:
    static void SettleVista(FarVistaRenderer& vista, const glm::dvec3& eye)
    {
        vista.FeedNowSeconds(10.0);
        ASSERT_TRUE(TestFixtures::WaitUntil(
            [&] {
                if (vista.PendingWithin(eye.x, eye.z, vista.LoadRadius()) == 0)
                    return true;
                vista.Update(eye, {0.0f, 0.0f, -1.0f});
                return false;
            },
            "the far tiles to settle"));
        vista.FeedNowSeconds(20.0); // every tile faded in
    }

    static void SettleChunks(ChunkRenderManager& chunks, const glm::dvec3& eye)
    {
        chunks.FeedNowSeconds(10.0);
        ASSERT_TRUE(Tests::SettleChunks(chunks, eye, {0.0f, 0.0f, -1.0f}));
        chunks.FeedNowSeconds(20.0);
    }

    // Pixels of the clear colour in rows [from, to) (bottom row 0).
    static int MagentaIn(const Tests::OffscreenTarget& target, int from, int to)
    {
        const std::vector<float> pixels = target.ReadFloats();
        int count = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < Side; ++x) {
                const float* p = &pixels[static_cast<std::size_t>((y * Side + x) * 4)];
                if (p[0] > 0.99f && p[1] < 0.01f && p[2] > 0.99f)
                    ++count;
            }
        return count;
    }

    static void Clear()
    {
        glClearColor(Magenta.r, Magenta.g, Magenta.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

TEST_F(FarVistaRendererGlTest, GroundReachesTheHorizonAndStepsAsideWhereTheChunkDetailCoversTheTiles)
{
    const glm::dvec3 eye(128.0, 40.0, 128.0); // the centre of tile (0, 0)
    auto source = std::make_shared<FloorWorld>();
    // Chunk detail to 16 chunks (512 voxels), one layer down; vista to 8 tiles (2048 voxels).
    ChunkRenderManager chunks(source, 16, 0, 1, 2, 16, 1);
    FarVistaRenderer vista(FlatTiles(3), {}, 2, 8, 11);
    SettleChunks(chunks, eye);
    SettleVista(vista, eye);
    EXPECT_EQ(vista.ResidentCount(), 17 * 17);

    Tests::OffscreenTarget target(Side, Side, GL_RGBA8);
    ASSERT_TRUE(target.IsComplete());
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    // Looking north, 10 degrees down: rows 0 to 24 see the eye's own tile, the chunks end near row
    // 37 (512 voxels away), the vista near row 40 (2048 voxels), the horizon lies near row 42.
    const glm::mat4 view =
        glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, -std::tan(glm::radians(10.0f)), -1.0f), glm::vec3(0, 1, 0));
    const glm::mat4 viewProj = glm::perspective(glm::radians(60.0f), 1.0f, 0.5f, 6000.0f) * view;
    const Frustum frustum = Frustum::FromViewProjection(viewProj);
    SceneLighting lighting;
    lighting.Ambient = glm::vec3(1.0f);
    const FogSettings fog(glm::vec3(0.0f), 10000.0f, 20000.0f);
    const float detailRadius = static_cast<float>(chunks.EffectiveHorizontalRadius()) * 32.0f;
    const FarVistaRenderer::ReadinessFn readiness = [&chunks](std::int64_t x, std::int64_t z) {
        return chunks.TileDetailReadiness(x, z);
    };
    const auto drawVista = [&] {
        vista.Render(frustum, eye, viewProj, lighting, fog, 0.0f, detailRadius, readiness, 0.0f, glm::vec3(0.5f),
                     glm::vec3(0.3f), 0.0f);
    };
    const auto drawChunks = [&] { chunks.RenderOpaque(frustum, eye, viewProj, lighting, fog, 12); };

    // The chunks alone: the ground ends at their radius, and the clear colour shows beyond.
    Clear();
    drawChunks(); // also measures the tiles' readiness for the vista
    EXPECT_EQ(chunks.TileDetailReadiness(0, 0), 1.0f);
    EXPECT_GT(MagentaIn(target, 0, 40), Side * 2);
    EXPECT_EQ(MagentaIn(target, 0, 36), 0);

    // The vista alone: nothing on the eye's tile, which the chunks cover wholly; ground beyond.
    Clear();
    drawVista();
    EXPECT_GT(vista.VisibleCount(), 0);
    EXPECT_LT(vista.VisibleCount(), 17 * 17);
    EXPECT_EQ(MagentaIn(target, 0, 20), Side * 20);
    EXPECT_EQ(MagentaIn(target, 38, 40), 0);

    // Both, as the frame draws them: no hole anywhere below the horizon.
    Clear();
    drawVista();
    drawChunks();
    EXPECT_EQ(MagentaIn(target, 0, 40), 0);

    // Without the chunk detail (radius 0) the vista covers everything itself.
    Clear();
    vista.Render(frustum, eye, viewProj, lighting, fog, 0.0f, 0.0f, readiness, 0.0f, glm::vec3(0.5f), glm::vec3(0.3f),
                 0.0f);
    EXPECT_EQ(MagentaIn(target, 0, 40), 0);

    glEnable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    vista.Dispose();
    EXPECT_EQ(vista.ResidentCount(), 0);
}

TEST_F(FarVistaRendererGlTest, OpenWaterIsDrawnWithTheWaterProgramAndCullingComesBack)
{
    const glm::dvec3 eye(128.0, 40.0, 128.0);
    FarVistaRenderer vista(FlatTiles(-5), {}, 2, 3, 4);
    SettleVista(vista, eye);
    ASSERT_EQ(vista.ResidentCount(), 7 * 7);

    Tests::OffscreenTarget target(Side, Side, GL_RGBA8);
    ASSERT_TRUE(target.IsComplete());
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    const glm::mat4 view =
        glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, -std::tan(glm::radians(25.0f)), -1.0f), glm::vec3(0, 1, 0));
    const glm::mat4 viewProj = glm::perspective(glm::radians(60.0f), 1.0f, 0.5f, 6000.0f) * view;
    SceneLighting lighting;
    Clear();
    vista.Render(Frustum::FromViewProjection(viewProj), eye, viewProj, lighting,
                 FogSettings(glm::vec3(0.0f), 10000.0f, 20000.0f), 0.0f, 0.0f, {}, 3.0f, glm::vec3(0.6f, 0.7f, 0.8f),
                 glm::vec3(0.2f, 0.4f, 0.9f), 1.0f);
    EXPECT_EQ(MagentaIn(target, 0, 40), 0);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint vertexArray = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    EXPECT_EQ(vertexArray, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glEnable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
