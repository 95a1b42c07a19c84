// The small-prop and underwater-flora renderers on Mesa's software OpenGL: their golden images,
// the distance fade, per-model draws and the GL state they leave.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "client/rendering/ChunkRenderManager.hpp"
#include "client/rendering/GlStateSnapshot.hpp"
#include "client/rendering/MicroPropRenderer.hpp"
#include "client/rendering/SceneLighting.hpp"
#include "client/rendering/UnderwaterFloraRenderer.hpp"
#include "display/GlTestContext.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "display/GoldenImage.hpp"
#include "fixtures/FixedChunkSource.hpp"
#include "fixtures/WaitUntil.hpp"
#include "worldgen/outdoor/ColumnSample.hpp"
#include "fixtures/FixturePaths.hpp"

namespace {

using Kestrelmoor::Client::Rendering::ChunkRenderManager;
using Kestrelmoor::Client::Rendering::GlStateSnapshot;
using Kestrelmoor::Client::Rendering::MicroPropFrameInstance;
using Kestrelmoor::Client::Rendering::MicroPropRenderer;
using Kestrelmoor::Client::Rendering::SceneLighting;
using Kestrelmoor::Client::Rendering::UnderwaterFloraRenderer;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::OffscreenTarget;
using Kestrelmoor::Tests::ReadBack;
using Kestrelmoor::Tests::RgbImage;
using Kestrelmoor::WorldGen::Outdoor::ColumnSample;

// The image sizes also set the aspect ratio of the projections, so changing one calls for a new
// golden image.
constexpr int PropsWidth = 512;
constexpr int PropsHeight = 384;
constexpr int FloraWidth = 320;
constexpr int FloraHeight = 200;
// Rasterisers may place an edge pixel or a dither cell differently along silhouettes.
constexpr int AllowedDifferences = 60;
// Used where two fresh renders are compared with each other; the golden comparisons are not given
// it.
constexpr int ChannelTolerance = 16;
const std::string PropsGolden = Kestrelmoor::TestFixtures::FixturePath("microprops-golden.png");
const std::string FloraGolden = Kestrelmoor::TestFixtures::FixturePath("flora-golden.png");
// CountDrawn holds the same colour as bytes, (115, 140, 166). The two must change together, or
// empty pixels count as drawn.
const glm::vec3 Background{0.45f, 0.55f, 0.65f};

// A colour and depth target cleared to the background, with the depth test on while it lives.
class SceneTarget : public Kestrelmoor::Tests::DepthTarget {
public:
    SceneTarget(int width, int height)
        : Kestrelmoor::Tests::DepthTarget(width, height, Background.r, Background.g, Background.b)
    {
        // Runs after the base has been constructed, so the depth test comes on once the target
        // exists.
        glEnable(GL_DEPTH_TEST);
    }
    ~SceneTarget() { glDisable(GL_DEPTH_TEST); }
    // A copy would switch the depth test off when it ended, while the first target was still in
    // use.
    SceneTarget(const SceneTarget&) = delete;
    SceneTarget& operator=(const SceneTarget&) = delete;
};

// The golden images were drawn under one fixed light, so changing a value here changes the shading
// of both.
SceneLighting DayLight()
{
    SceneLighting lighting;
    lighting.SunDir = glm::normalize(glm::vec3(0.4f, 0.8f, 0.45f));
    lighting.SunColor = glm::vec3(0.7f);
    lighting.Ambient = glm::vec3(0.5f);
    return lighting;
}

glm::mat4 Perspective(float fovDegrees, int width, int height)
{
    // The casts keep the division in floats: 512 / 384 is 1.333, where integers would give 1 and
    // stretch the picture.
    return glm::perspective(glm::radians(fovDegrees), static_cast<float>(width) / static_cast<float>(height), 0.1f,
                            500.0f);
}

// The props of the golden image: the fifty props and the stone cube in material order, once per
// rotation (blocks 0..3 from the front), looked at from above the front. `sameRotation` turns them all to 0.
std::vector<MicroPropFrameInstance> PropRows(bool sameRotation)
{
    // Four rotations of 51 models make 204 instances.
    std::vector<MicroPropFrameInstance> props;
    for (std::uint8_t rotation = 0; rotation < 4; ++rotation)
        for (std::uint16_t i = 0; i <= 50; ++i) {
            // Indices 0 to 49 become materials 192 to 241, and index 50 becomes material 3, the
            // stone cube.
            const std::uint16_t material = i < 50 ? static_cast<std::uint16_t>(192 + i) : std::uint16_t{3};
            // Four rows of 13 per rotation, 1.4 voxels apart.
            const float x = -9.1f + 1.4f * static_cast<float>(i % 13);
            // The last row of a rotation lies 4.2 behind its first and the next rotation starts at
            // 6.4, so the groups stay apart. For rotation 1 and i = 14 this gives x = -7.7 and z =
            // -14.8.
            const float z = -7.0f - 6.4f * static_cast<float>(rotation) - 1.4f * static_cast<float>(i / 13);
            // `sameRotation` changes nothing but the rotation. Positions and variants stay equal,
            // so two renders differ through turning alone.
            props.push_back({material, sameRotation ? std::uint8_t{0} : rotation, static_cast<std::uint8_t>(i % 4),
                             glm::vec3(x, -14.0f, z)});
        }
    return props;
}

glm::mat4 PropsViewProj()
{
    // The eye is the origin because instance positions are given relative to the camera.
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, -14.0f, -18.0f), glm::vec3(0, 1, 0));
    return Perspective(62.0f, PropsWidth, PropsHeight) * view;
}

RgbImage RenderProps(MicroPropRenderer& renderer, bool sameRotation)
{
    SceneTarget target(PropsWidth, PropsHeight);
    // A non-fatal check, because gtest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(target.IsComplete());
    renderer.BeginFrame(PropRows(sameRotation));
    // With culling on, faces wound the wrong way vanish and show up as differences from the golden
    // image.
    glEnable(GL_CULL_FACE);
    renderer.Render(PropsViewProj(), DayLight(), 0.0f);
    glDisable(GL_CULL_FACE);
    glUseProgram(0);
    return target.Read();
}

// A lake 12 voxels deep everywhere (ground at 10), the eye 9 voxels above its floor.
const glm::dvec3 FloraEye{1000.5, 20.0, 2000.5};

RgbImage RenderFlora(UnderwaterFloraRenderer& renderer, float time)
{
    SceneTarget target(FloraWidth, FloraHeight);
    EXPECT_TRUE(target.IsComplete());
    // The scan is begun before Render, around the same eye. The callback ignores its coordinates,
    // so the lake is equally deep in each column and the picture does not depend on terrain.
    renderer.Scan().Begin(
        [](std::int64_t, std::int64_t) {
            ColumnSample s;
            s.Ground = 10;
            s.WaterY = 23;
            return s;
        },
        FloraEye);
    // The view is built around the origin, while the eye's world position goes to Render
    // separately in doubles.
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, -4.0f, -14.0f), glm::vec3(0, 1, 0));
    renderer.Render(Perspective(60.0f, FloraWidth, FloraHeight) * view, FloraEye, DayLight(), time);
    glUseProgram(0);
    return target.Read();
}

int CountDrawn(const RgbImage& image)
{
    // The background in bytes: 0.45 * 255 = 114.75 rounds to 115, 0.55 gives 140 and 0.65 gives
    // 166.
    const std::array<int, 3> background{115, 140, 166};
    int count = 0;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x) {
            const auto p = image.At(x, y);
            // One channel more than 2 off is enough. The margin absorbs rounding, but a model
            // pixel that happens to match the background is not counted.
            if (std::abs(p[0] - background[0]) > 2 || std::abs(p[1] - background[1]) > 2 ||
                std::abs(p[2] - background[2]) > 2)
                ++count;
        }
    return count;
}

class SmallModelsGlTest : public GlTest {};

TEST_F(SmallModelsGlTest, PropsAtEveryRotationMatchTheGoldenImage)
{
    MicroPropRenderer renderer;
    const RgbImage actual = RenderProps(renderer, false);
    EXPECT_LE(Kestrelmoor::Tests::CompareWithGolden(actual, PropsGolden, AllowedDifferences), AllowedDifferences)
        << "the props differ from " << PropsGolden << "; what was drawn is in microprops-golden-actual.png";
    // The comparison sees the rotation: the same props all facing one way differ widely.
    const RgbImage unturned = RenderProps(renderer, true);
    // More than 480 pixels must differ, eight times what the golden comparison tolerates, so a
    // wrong rotation could not slip through as rasteriser noise.
    EXPECT_GT(Kestrelmoor::Tests::CountDifferences(unturned, actual, ChannelTolerance), 8 * AllowedDifferences);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SmallModelsGlTest, AFloraPatchMatchesTheGoldenImageAndSways)
{
    UnderwaterFloraRenderer renderer;
    const RgbImage actual = RenderFlora(renderer, 3.5f);
    EXPECT_LE(Kestrelmoor::Tests::CompareWithGolden(actual, FloraGolden, AllowedDifferences), AllowedDifferences)
        << "the flora differs from " << FloraGolden << "; what was drawn is in flora-golden-actual.png";
    // At least a tenth of the picture, 6400 pixels, has to be covered, so a nearly empty image
    // cannot pass even if the golden image were replaced by one.
    EXPECT_GT(CountDrawn(actual), FloraWidth * FloraHeight / 10);
    // Two seconds later the tips have moved.
    const RgbImage later = RenderFlora(renderer, 5.5f);
    // Lake, eye and light are the same in both renders, so these more than 240 differing pixels
    // come from the time alone.
    EXPECT_GT(Kestrelmoor::Tests::CountDifferences(later, actual, ChannelTolerance), 4 * AllowedDifferences);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SmallModelsGlTest, PropsFadeOutOverTheLastTwelveVoxels)
{
    MicroPropRenderer renderer;
    std::array<int, 4> drawn{};
    // One distance before the fade, one halfway through it, one just past its end at 96 and one
    // far beyond.
    const std::array<float, 4> distances{70.0f, 90.0f, 96.5f, 120.0f};
    for (std::size_t i = 0; i < distances.size(); ++i) {
        SceneTarget target(160, 160);
        const float d = distances[i];
        // The whiteboard faces the eye; a narrow view keeps it the same size on screen.
        const std::vector<MicroPropFrameInstance> board{{206, 2, 0, glm::vec3(-0.5f, -0.6f, -d - 0.5f)}};
        renderer.BeginFrame(board);
        // The half height of the view at distance d is d * tan(fov / 2) = 1.2 voxels for any d.
        // The board thus covers the same area at 70 and at 120, and the counts can be compared
        // directly.
        const float fov = 2.0f * std::atan(1.2f / d);
        renderer.Render(glm::perspective(fov, 1.0f, 1.0f, 500.0f), DayLight(), 0.0f);
        glUseProgram(0);
        drawn[i] = CountDrawn(target.Read());
    }
    // The view is 2.4 voxels high on 160 pixels, so a voxel spans about 67. The bound proves that
    // the board is really there, since the later bounds are fractions of this count.
    EXPECT_GT(drawn[0], 3000);
    // 1 - smoothstep(84, 96, 90) = 0.5: half of the dither cells survive.
    EXPECT_GT(drawn[1], drawn[0] * 40 / 100);
    EXPECT_LT(drawn[1], drawn[0] * 60 / 100);
    EXPECT_EQ(drawn[2], 0);
    EXPECT_EQ(drawn[3], 0);
}

TEST_F(SmallModelsGlTest, EachModelIsOneDrawAndNothingToDrawTouchesNoState)
{
    MicroPropRenderer renderer;
    SceneTarget target(32, 32);
    glBindVertexArray(0);
    const GlStateSnapshot before = GlStateSnapshot::Capture();
    GLint programBefore = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &programBefore);
    // An empty frame must return early: the program in use and the captured state stay as they
    // were, and no mesh is built.
    renderer.BeginFrame({});
    renderer.Render(PropsViewProj(), DayLight(), 0.0f);
    GLint programAfter = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &programAfter);
    EXPECT_EQ(programAfter, programBefore);
    EXPECT_EQ(GlStateSnapshot::Capture(), before);
    EXPECT_EQ(renderer.CachedMeshCount(), 0u);

    // One material in variants 1, 2 and 1. The first and third differ in rotation and still share
    // a batch, so rotation is not part of the key.
    const std::vector<MicroPropFrameInstance> mugs{
        {197, 0, 1, glm::vec3(0, -2, -5)}, {197, 1, 2, glm::vec3(1, -2, -5)}, {197, 2, 1, glm::vec3(2, -2, -5)}};
    renderer.BeginFrame(mugs);
    ASSERT_EQ(renderer.Batches().ActiveKeys().size(), 2u);
    EXPECT_EQ(renderer.Batches().ActiveKeys()[0], MicroPropRenderer::KeyOf(197, 1));
    // Written as a number to pin how the key is packed: 197 * 8 + 2 = 1578.
    EXPECT_EQ(renderer.Batches().ActiveKeys()[1], 1578u);
    EXPECT_EQ(renderer.Batches().ListOf(MicroPropRenderer::KeyOf(197, 1)).size(), 2u);
    // BeginFrame marks the new instances as pending, and the next Render clears the mark.
    EXPECT_TRUE(renderer.Dirty());
    renderer.Render(PropsViewProj(), DayLight(), 0.0f);
    EXPECT_FALSE(renderer.Dirty());
    // Meshes are cached per key, so three mugs in two variants need two.
    EXPECT_EQ(renderer.CachedMeshCount(), 2u);
    // The pass leaves the frame's state (depth test, culling, blending, framebuffer) as it was.
    EXPECT_EQ(GlStateSnapshot::Capture(), before);

    // The object names are kept in a copy, because they are queried after the renderer has given
    // them up.
    const MicroPropRenderer::GpuMesh mesh = renderer.MeshFor(1578);
    // GL puts off deleting a program that is in use, so it is released before Dispose.
    glUseProgram(0);
    renderer.Dispose();
    EXPECT_FALSE(glIsVertexArray(mesh.Vao));
    EXPECT_FALSE(glIsBuffer(mesh.Vbo));
    EXPECT_FALSE(glIsBuffer(mesh.InstanceVbo));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SmallModelsGlTest, TheChunkRendererHandsOverThePropsWithinTheRadius)
{
    namespace Ids = Kestrelmoor::Core::Voxels::MaterialIds;
    auto source = std::make_shared<Kestrelmoor::TestFixtures::FixedChunkSource>(false);
    // Chunk (0, 0, 0) holds a floor with a kettle and a mug on it; chunk (3, 0, 0) a book 100+ voxels off.
    auto near = std::make_shared<Kestrelmoor::Core::Voxels::Chunk32>(Kestrelmoor::Core::Worlds::ChunkCoord{0, 0, 0});
    for (int z = 0; z < 32; ++z)
        for (int x = 0; x < 32; ++x)
            near->Set(x, 0, z, Ids::Stone);
    // The mug is placed before the kettle on purpose: the order of the collected props must come
    // from their positions and not from the order of the Set calls.
    near->Set(4, 1, 6, Ids::MicroMug);
    near->Set(3, 1, 6, Ids::MicroKettle);
    auto far = std::make_shared<Kestrelmoor::Core::Voxels::Chunk32>(Kestrelmoor::Core::Worlds::ChunkCoord{3, 0, 0});
    // In world space the book is at x = 3 * 32 + 20 = 116, about 113.5 from the eye: outside a
    // radius of 96 and inside 200.
    far->Set(20, 1, 5, Ids::MicroBook);
    source->Put(near);
    source->Put(far);
    ChunkRenderManager manager(source, 3, 0, 0, 1, 3, 0);
    const glm::dvec3 eye(2.5, 3.0, 6.5);
    ASSERT_TRUE(Kestrelmoor::TestFixtures::WaitUntil(
        [&] {
            // Before the first Update nothing is pending or staged either, so a loaded chunk is
            // required too, or the wait would end at once.
            if (manager.LoadedCount() > 0 && manager.PendingCount() == 0 && manager.StagedCount() == 0)
                return true;
            // The wait itself drives the manager: a poll that finds work left runs one Update and
            // reports "not yet".
            manager.Update(eye, {0.0f, 0.0f, 1.0f});
            return false;
        },
        "both chunks to be meshed"));
    ASSERT_EQ(manager.PendingCount(), 0);
    // Starts with a stale entry to show that collecting replaces the list's contents and does not
    // append to them.
    std::vector<MicroPropFrameInstance> props{{1, 1, 1, glm::vec3(9.0f)}};
    manager.CollectMicroProps(eye, 96.0f, props);
    // In chunk order, then in y, z, x order: the kettle before the mug; the book lies beyond 96.
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0].Material, Ids::MicroKettle);
    // Voxel minus eye: (3, 1, 6) - (2.5, 3, 6.5).
    EXPECT_EQ(props[0].Position, glm::vec3(0.5f, -2.0f, -0.5f));
    EXPECT_EQ(props[1].Material, Ids::MicroMug);
    EXPECT_EQ(props[1].Position, glm::vec3(1.5f, -2.0f, -0.5f));
    // Rotation and variant come from the chunk's mesh.
    const auto entry = manager.Find({0, 0, 0});
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->MicroProps.size(), 2u);
    EXPECT_EQ(props[1].Variant, entry->MicroProps[1].Variant);
    EXPECT_EQ(props[1].Rotation, entry->MicroProps[1].Rotation);
    manager.CollectMicroProps(eye, 200.0f, props);
    // The wider radius takes in the book as well.
    EXPECT_EQ(props.size(), 3u);
    // The chunks stay loaded, as no Update follows. From x = 502.5 the nearest prop is some 386
    // voxels away, so the list must come back empty.
    manager.CollectMicroProps(eye + glm::dvec3(500.0, 0.0, 0.0), 96.0f, props);
    EXPECT_TRUE(props.empty());
    manager.Dispose();
}

} // namespace
