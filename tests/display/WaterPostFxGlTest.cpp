// Near water and the post-processing chain together on Mesa's software OpenGL: a small fixed
// scene (a lit box on a floor, a clear sky, one bright lamp, water over a sloping bed) drawn
// through the water pass and the chain at Low and Full and compared with stored pictures; the
// comparison must catch a frame without bloom or without the water pass. Also the water and
// glass passes' GL state and the water program's set-up.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <glm/ext/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "client/app/frame/FrameCamera.hpp"
#include "client/rendering/ChunkRenderManager.hpp"
#include "client/rendering/ColorGrade.hpp"
#include "client/rendering/PostFxPipeline.hpp"
#include "client/rendering/WaterRenderer.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "display/ChunkSettling.hpp"
#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"
#include "fixtures/FixedChunkSource.hpp"
#include "fixtures/FixturePaths.hpp"

namespace Kestrelmoor::Client::Rendering {
namespace {

using Core::Worlds::ChunkCoord;
using Tests::RgbImage;
namespace Ids = Core::Voxels::MaterialIds;

constexpr int ShotWidth = 192;
constexpr int ShotHeight = 108;
// Channel steps a software rasteriser may round differently, and how many such pixels pass.
constexpr int ChannelTolerance = 12;
constexpr int AllowedDifferences = ShotWidth * ShotHeight / 200;
const glm::vec3 SkyColour{0.45f, 0.62f, 0.9f};
const glm::dvec3 Eye{16.0, 27.0, -7.0};

// One chunk: a stone floor with its top at y = 12; a basin over x 2..17 whose bed slopes up from
// y = 4 to y = 11 and is filled with water to the floor's top; a box of brick beside it with a
// lamp on top.
Core::Voxels::Chunk32Ptr SceneChunk()
{
    auto chunk = std::make_shared<Core::Voxels::Chunk32>(ChunkCoord{0, 0, 0});
    for (int z = 0; z < 32; ++z)
        for (int x = 0; x < 32; ++x) {
            const bool basin = x >= 2 && x < 18 && z >= 2 && z < 30;
            const int bed = basin ? 4 + (x - 2) / 2 : 12;
            for (int y = 0; y < 12; ++y)
                chunk->Set(x, y, z, y < bed ? Ids::Stone : Ids::Water);
        }
    for (int z = 10; z < 16; ++z)
        for (int x = 22; x < 28; ++x)
            for (int y = 12; y < 18; ++y)
                chunk->Set(x, y, z, Ids::BrickRed);
    chunk->Set(24, 18, 12, Ids::LampLight);
    return chunk;
}

struct Scene {
    glm::mat4 View{1.0f};
    glm::mat4 Projection{1.0f};
    glm::mat4 ViewProjection{1.0f};
    SceneLighting Lighting;
    FogSettings Fog{SkyColour, 1000.0f, 2000.0f};
};

Scene MakeScene()
{
    Scene s;
    const glm::vec3 look = glm::vec3(14.0f, 9.0f, 15.0f) - glm::vec3(Eye);
    s.View = glm::lookAt(glm::vec3(0.0f), look, glm::vec3(0.0f, 1.0f, 0.0f));
    s.Projection =
        FrameCamera::Projection(glm::radians(60.0f), static_cast<float>(ShotWidth) / ShotHeight, 0.2f, 600.0f);
    s.ViewProjection = s.Projection * s.View;
    s.Lighting.SunDir = glm::normalize(glm::vec3(0.5f, 0.8f, 0.35f));
    s.Lighting.SunColor = glm::vec3(1.1f, 1.05f, 0.95f);
    s.Lighting.Ambient = glm::vec3(0.35f, 0.4f, 0.5f);
    s.Lighting.EmissiveBoost = 4.0f;
    return s;
}

PostFxParams ChainParams(const Scene& s)
{
    PostFxParams p;
    p.SunUv = {0.85f, 0.95f};
    p.SunStrength = 0.7f;
    p.RayTint = {1.0f, 0.95f, 0.82f};
    p.Grade = ColorGrade::Sample(0.5f);
    p.Near = 0.2f;
    p.Far = 600.0f;
    p.Time = 3.0f;
    p.InvViewProj = glm::inverse(s.ViewProjection);
    p.CameraWorld = glm::vec3(Eye);
    p.SunDir = s.Lighting.SunDir;
    p.SunColor = s.Lighting.SunColor;
    return p;
}

// What a frame leaves out, for the comparison's own check.
struct Variant {
    bool WaterPass = true;
    bool Bloom = true;
};

class WaterPostFxGlTest : public Tests::GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        m_source = std::make_shared<TestFixtures::FixedChunkSource>(false);
        m_source->Put(SceneChunk());
        m_chunks = std::make_unique<ChunkRenderManager>(m_source, 5, 0, 1, 1, 5, 1);
        Settle();
        ASSERT_NE(m_chunks->Find({0, 0, 0})->Gpu, nullptr);
        ASSERT_GT(m_chunks->Find({0, 0, 0})->Gpu->WaterIndexCount(), 0);
        // Long after the upload: fully faded in.
        m_chunks->FeedNowSeconds(500.0);
    }

    void TearDown() override
    {
        m_chunks.reset();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    void Settle()
    {
        m_chunks->FeedNowSeconds(100.0);
        ASSERT_TRUE(Tests::SettleChunks(*m_chunks, Eye, {0.0f, 0.0f, 1.0f}));
    }

    // The frame's order: scene target, sky clear, opaque chunks, the water copy and pass, then
    // the chain into an off-screen stand-in for the window.
    RgbImage Render(FxMode mode, Variant variant = Variant{})
    {
        const Scene s = MakeScene();
        Tests::OffscreenTarget screen(ShotWidth, ShotHeight, GL_RGBA8);
        EXPECT_TRUE(screen.IsComplete());
        PostFxPipeline fx(ShotWidth, ShotHeight);
        fx.ScreenFramebuffer = screen.Framebuffer();
        WaterRenderer water;
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        fx.BeginScene(mode);
        glClearColor(SkyColour.r, SkyColour.g, SkyColour.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_chunks->RenderOpaque(Frustum::FromViewProjection(s.ViewProjection), Eye, s.ViewProjection, s.Lighting, s.Fog,
                               12);
        if (variant.WaterPass) {
            fx.CaptureSceneForWater(mode);
            water.Begin(s.View, s.Projection, s.ViewProjection, s.Lighting, s.Fog, fx.WaterSceneColor(),
                        fx.WaterSceneDepth(), SkyColour, {0.2f, 0.42f, 0.82f}, {ShotWidth, ShotHeight}, 3.0f, 0.8f,
                        false, mode, glm::vec3(Eye));
            m_chunks->RenderWater(water);
        }
        PostFxParams p = ChainParams(s);
        p.Bloom = variant.Bloom;
        fx.Composite(mode, p);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return Tests::ReadBack(screen);
    }

    std::shared_ptr<TestFixtures::FixedChunkSource> m_source;
    std::unique_ptr<ChunkRenderManager> m_chunks;
};

std::string PostFxGoldenPath(FxMode mode)
{
    return Kestrelmoor::TestFixtures::FixturePath(mode == FxMode::Low ? "postfx-golden-low.png"
                                                                      : "postfx-golden-full.png");
}

TEST_F(WaterPostFxGlTest, TheSceneMatchesItsStoredPicturesAtLowAndFull)
{
    for (FxMode mode : {FxMode::Low, FxMode::Full}) {
        const char* level = mode == FxMode::Low ? "low" : "full";
        const RgbImage actual = Render(mode);
        const RgbImage golden = Tests::LoadPng(PostFxGoldenPath(mode));
        const int differences = Tests::CountDifferences(actual, golden, ChannelTolerance);
        const std::string saved = std::string("postfx-golden-") + level + "-actual.png";
        if (differences > AllowedDifferences)
            Tests::SavePng(actual, saved);
        EXPECT_LE(differences, AllowedDifferences)
            << "the " << level << " picture differs from " << PostFxGoldenPath(mode) << "; what was drawn is in " << saved;

        // The content: sky at the top, water where the basin is (bluer than the stone floor
        // beside it), the lamp's glow above the box's top.
        const auto top = actual.At(ShotWidth / 2, 2);
        EXPECT_GT(top[2], top[0] + 30) << level;
        const auto waterPixel = actual.At(117, 60);
        const auto floorPixel = actual.At(33, 83);
        EXPECT_GT(waterPixel[2] - waterPixel[0], floorPixel[2] - floorPixel[0] + 40) << level;
        const auto lampHalo = actual.At(47, 24);
        const auto boxTop = actual.At(36, 40);
        EXPECT_GT(lampHalo[0] + lampHalo[1] + lampHalo[2], boxTop[0] + boxTop[1] + boxTop[2]) << level;
    }
}

TEST_F(WaterPostFxGlTest, TheComparisonCatchesAFrameWithoutBloomOrWithoutTheWaterPass)
{
    for (FxMode mode : {FxMode::Low, FxMode::Full}) {
        const RgbImage golden = Tests::LoadPng(PostFxGoldenPath(mode));
        ASSERT_GT(golden.Width, 0) << "cannot read " << PostFxGoldenPath(mode);
        EXPECT_GT(Tests::CountDifferences(Render(mode, {.WaterPass = true, .Bloom = false}), golden, ChannelTolerance),
                  AllowedDifferences)
            << "without bloom, level " << static_cast<int>(mode);
        EXPECT_GT(Tests::CountDifferences(Render(mode, {.WaterPass = false, .Bloom = true}), golden, ChannelTolerance),
                  AllowedDifferences)
            << "without the water pass, level " << static_cast<int>(mode);
    }
}

TEST_F(WaterPostFxGlTest, TheWaterAndGlassPassesRestoreTheStateTheyChange)
{
    const Scene s = MakeScene();
    PostFxPipeline fx(ShotWidth, ShotHeight);
    Tests::OffscreenTarget screen(ShotWidth, ShotHeight, GL_RGBA8);
    fx.ScreenFramebuffer = screen.Framebuffer();
    WaterRenderer water;
    fx.BeginScene(FxMode::Full);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    m_chunks->RenderOpaque(Frustum::FromViewProjection(s.ViewProjection), Eye, s.ViewProjection, s.Lighting, s.Fog, 12);
    fx.CaptureSceneForWater(FxMode::Full);
    water.Begin(s.View, s.Projection, s.ViewProjection, s.Lighting, s.Fog, fx.WaterSceneColor(), fx.WaterSceneDepth(),
                SkyColour, {0.2f, 0.42f, 0.82f}, {ShotWidth, ShotHeight}, 3.0f, 0.8f, true, FxMode::Low,
                glm::vec3(Eye));

    // Begin: the program current, the palette on 0, the scene copies on 2 and 3, unit 0 active.
    GLint value = -1;
    const GLuint program = water.Program().Handle();
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(static_cast<GLuint>(value), program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE0);
    glActiveTexture(GL_TEXTURE2);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(static_cast<std::uint32_t>(value), fx.WaterSceneColor());
    glActiveTexture(GL_TEXTURE3);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(static_cast<std::uint32_t>(value), fx.WaterSceneDepth());
    glActiveTexture(GL_TEXTURE0);
    const auto uniform = [program](const char* name) {
        float v = -1.0f;
        glGetUniformfv(program, glGetUniformLocation(program, name), &v);
        return v;
    };
    EXPECT_EQ(uniform("uUnderwater"), 1.0f);
    EXPECT_EQ(uniform("uGlassPass"), 0.0f);
    EXPECT_FLOAT_EQ(uniform("uNearZ"), 0.2f);
    GLint sampler = -1;
    glGetUniformiv(program, glGetUniformLocation(program, "uSceneDepth"), &sampler);
    EXPECT_EQ(sampler, 3);

    m_chunks->RenderWater(water);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
    EXPECT_EQ(value, 0);

    m_chunks->RenderGlassSsr(water);
    EXPECT_EQ(uniform("uGlassPass"), 0.0f);
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(depthWrites, GL_TRUE);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    water.BeginGlassPass();
    EXPECT_EQ(uniform("uGlassPass"), 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    water.Dispose();
    water.Dispose();
    glUseProgram(0);
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
