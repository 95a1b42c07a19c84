/*
 * Tests the vehicle renderer from its vertex layout up to whole images. A frame runs in a fixed
 * order: Begin takes the camera and lighting and empties the glass queue, Draw renders a body and
 * queues its panes if it has any, and DrawGlassPass draws the queue last. The tests follow the
 * caches and the queue through these steps, check the GL state left behind, and compare a fixed
 * scene with a stored picture. The scene helpers share one camera at the origin and one ground
 * height, so positions are camera-relative and a world point can be turned back into a pixel.
 */
#include "client/rendering/VehicleRenderer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/vec4.hpp>

#include "client/rendering/SceneLighting.hpp"
#include "client/rendering/VehicleModels.hpp"
#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"
#include "fixtures/FixturePaths.hpp"

namespace {

using Kestrelmoor::Client::Rendering::GpuMesh;
using Kestrelmoor::Client::Rendering::SceneLighting;
using Kestrelmoor::Client::Rendering::VehicleModels;
using Kestrelmoor::Client::Rendering::VehicleRenderer;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::OffscreenTarget;
using Kestrelmoor::Tests::ReadBack;
using Kestrelmoor::Tests::RgbImage;

constexpr int GoldenWidth = 320;
constexpr int GoldenHeight = 180;
// Rasterisers may place an edge pixel or a dither cell differently along silhouettes.
constexpr int AllowedDifferences = 40;
// A channel off by more than this counts as a differing pixel.
constexpr int ChannelTolerance = 16;
const std::string GoldenPath = Kestrelmoor::TestFixtures::FixturePath("vehicles-golden.png");
const glm::vec3 Background{0.45f, 0.55f, 0.65f};

// A colour and depth target cleared to the background.
class DepthTarget : public Kestrelmoor::Tests::DepthTarget {
public:
    // Fixes the clear colour to Background, which CountNonBackground relies on when it tells body
    // pixels from empty ones.
    DepthTarget(int width, int height)
        : Kestrelmoor::Tests::DepthTarget(width, height, Background.r, Background.g, Background.b)
    {}
};

glm::mat4 SceneViewProj()
{
    // The camera sits at the origin and looks down by about 9 degrees, since the target drops 21
    // over a distance of 130.
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, -21.0f, -130.0f), glm::vec3(0, 1, 0));
    return glm::perspective(glm::radians(38.0f), static_cast<float>(GoldenWidth) / GoldenHeight, 1.0f, 1000.0f) * view;
}

SceneLighting SceneLight()
{
    SceneLighting lighting;
    lighting.SunDir = glm::normalize(glm::vec3(0.4f, 0.8f, 0.45f));
    lighting.SunColor = glm::vec3(0.75f);
    lighting.Ambient = glm::vec3(0.45f);
    return lighting;
}

// The first vehicle key whose car body is this variant.
std::uint64_t CarKey(int variant, std::uint64_t from = 1)
{
    // Searches upwards without a limit, so it returns only if some key from the start value on has
    // this variant. Passing an earlier result plus one gives a different vehicle with the same
    // body.
    for (std::uint64_t key = from;; ++key)
        if (VehicleModels::CarVariantOf(key) == variant)
            return key;
}

// Where a camera-relative point lands in the image (top row first).
std::array<int, 2> PixelOf(const glm::vec3& point)
{
    // Divides by w, maps -1..1 to the image size and flips y, because clip space points up while
    // image rows count down. A point in the centre of the view gives x = 160 and y = 180 - 1 - 90
    // = 89. The point must lie in view, as nothing is clamped here.
    const glm::vec4 clip = SceneViewProj() * glm::vec4(point, 1.0f);
    const float x = (clip.x / clip.w * 0.5f + 0.5f) * GoldenWidth;
    const float y = (clip.y / clip.w * 0.5f + 0.5f) * GoldenHeight;
    return {static_cast<int>(x), GoldenHeight - 1 - static_cast<int>(y)};
}

constexpr float Ground = -30.0f;
constexpr float FacingCamera = -1.5707963f; // the model's +x side towards the camera, front to the left
const glm::vec3 SedanAt{-28.0f, Ground, -110.0f};
const glm::vec3 FadedAt{40.0f, Ground, -110.0f};

// The scene of the golden image: a ground panel; a train car with its +x doors half open and a bus
// behind; a taxi, the three car bodies and a sedan fading in at 0.5 in front.
RgbImage RenderGoldenScene(VehicleRenderer& renderer, bool glassPass)
{
    DepthTarget target(GoldenWidth, GoldenHeight);
    EXPECT_TRUE(target.IsComplete());
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    renderer.Begin(SceneViewProj(), SceneLight(), 0.0f);
    renderer.Draw(2, {-40.0f, Ground, -150.0f}, FacingCamera, 101, 0.0f, 0.5f, 1.0f, 0, 1);
    renderer.Draw(3, {30.0f, Ground, -150.0f}, FacingCamera, 102, 0.0f, 0.0f, 1.0f, 0, 0);
    renderer.Draw(8, {-52.0f, Ground, -110.0f}, FacingCamera, 103, 0.0f, 0.0f, 1.0f, 0, 0);
    renderer.Draw(7, SedanAt, FacingCamera, CarKey(0), 0.0f, 0.0f, 1.0f, 0, 0);
    renderer.Draw(7, {-6.0f, Ground, -110.0f}, FacingCamera, CarKey(1), 0.0f, 0.0f, 1.0f, 0, 0);
    renderer.Draw(7, {16.0f, Ground, -110.0f}, FacingCamera, CarKey(2), 0.0f, 0.0f, 1.0f, 0, 0);
    // The search starts just past the first sedan's key, so this is another vehicle with the same
    // body and an accent looked up under its own key.
    renderer.Draw(7, FadedAt, FacingCamera, CarKey(0, CarKey(0) + 1), 0.0f, 0.0f, 0.5f, 0, 0);
    // Adding the panel's size to this corner gives x from -160 to 160, z from -220 to -60 and a
    // top at -31 + 1 = Ground, right under the wheels.
    const glm::mat4 groundBase = glm::translate(glm::mat4(1.0f), glm::vec3(-160.0f, Ground - 1.0f, -220.0f));
    renderer.DrawPanel(groundBase, {320.0f, 1.0f, 160.0f}, {0.36f, 0.38f, 0.34f});
    // Glass comes after the bodies and the ground, so that whatever shows through the panes is
    // already in the target. Leaving it out lets a test prove that the comparison notices.
    if (glassPass)
        renderer.DrawGlassPass();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(0);
    return target.Read();
}

class VehicleRendererGlTest : public GlTest {};

TEST_F(VehicleRendererGlTest, UploadLaysOutFiveFloatAttributesOver44Bytes)
{
    const GpuMesh mesh = VehicleRenderer::Upload(VehicleModels::BoxMesh(1, 2, 3, {1, 0, 0}, 0));
    // A box has six faces of two triangles, which makes 6 * 2 * 3 = 36 indices.
    EXPECT_EQ(mesh.IndexCount, 36);
    GLint bound = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    glBindVertexArray(mesh.Vao);
    // The sizes add up to 11 floats, or 44 bytes, and each offset is the sum of the sizes before
    // it times four: the fourth attribute starts at (3 + 3 + 3) * 4 = 36.
    const std::array<int, 5> sizes{3, 3, 3, 1, 1};
    const std::array<std::uintptr_t, 5> offsets{0, 12, 24, 36, 40};
    for (GLuint a = 0; a < 5; ++a) {
        // Where zero is the wanted answer the variable starts at 1, so a query that wrote nothing
        // fails the check.
        GLint enabled = 0, size = 0, type = 0, normalized = 1, stride = 0;
        void* pointer = nullptr;
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        glGetVertexAttribPointerv(a, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(enabled, GL_TRUE) << a;
        EXPECT_EQ(size, sizes[a]) << a;
        EXPECT_EQ(type, GL_FLOAT) << a;
        EXPECT_EQ(normalized, GL_FALSE) << a;
        EXPECT_EQ(stride, 44) << a;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pointer), offsets[a]) << a;
    }
    GLint elements = 0, elementBytes = 0, vertexBytes = 0;
    // The element buffer binding belongs to the vertex array, so binding the array is enough to
    // see it. The GL_ARRAY_BUFFER binding does not, which is why the vertex buffer is bound by
    // hand further down.
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
    EXPECT_EQ(static_cast<GLuint>(elements), mesh.Ebo);
    glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &elementBytes);
    EXPECT_EQ(elementBytes, 36 * 4);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.Vbo);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &vertexBytes);
    // Four vertices for each of the six faces, not eight shared corners, so that each face can
    // have its own normal.
    EXPECT_EQ(vertexBytes, 24 * 44);
    glBindVertexArray(0);
    // Upload is called directly here and no renderer keeps the mesh, so the test has to delete its
    // three objects itself.
    glDeleteVertexArrays(1, &mesh.Vao);
    glDeleteBuffers(1, &mesh.Vbo);
    glDeleteBuffers(1, &mesh.Ebo);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VehicleRendererGlTest, GlassIsQueuedOnlyForModelsWithPanesAndSetsAreCachedPerKey)
{
    VehicleRenderer renderer;
    DepthTarget target(16, 16);
    renderer.Begin(SceneViewProj(), SceneLight(), 0.0f);
    // Kinds 5 and 6 are vehicles without panes, while 9 and 1 are not vehicles. The latter two
    // must leave both caches untouched, although they come with new vehicle keys 3 and 4.
    renderer.Draw(5, {0, Ground, -100}, 0, 1, 0, 0, 1, 0, 0);
    renderer.Draw(6, {0, Ground, -100}, 0, 2, 0, 0, 1, 0, 0);
    renderer.Draw(9, {0, Ground, -100}, 0, 3, 0, 0, 1, 0, 0);
    renderer.Draw(1, {0, Ground, -100}, 0, 4, 0, 0, 1, 0, 0);
    EXPECT_TRUE(renderer.GlassQueue().empty());
    EXPECT_EQ(renderer.CachedSetCount(), 2u); // nothing for the kinds that are not vehicles
    EXPECT_EQ(renderer.CachedAccentCount(), 2u);

    renderer.Draw(2, {0, Ground, -100}, 0, 5, 0, 0, 1, 7, 0);
    renderer.Draw(7, {0, Ground, -100}, 0, CarKey(2), 0, 0, 1, 0, 0);
    renderer.Draw(7, {0, Ground, -100}, 0, CarKey(2, CarKey(2) + 1), 0, 0, 1, 0, 0);
    renderer.Draw(8, {0, Ground, -100}, 0.5f, 8, 0, 0, 0.3f, 0, 0);
    ASSERT_EQ(renderer.GlassQueue().size(), 4u);
    // The entries keep the order of the Draw calls. The key 519 is 512 + 7, with the 7 passed to
    // the train's Draw; 258 is 256 + 2, with the 2 of the car variant; the taxi uses its kind, 8,
    // unchanged.
    EXPECT_EQ(renderer.GlassQueue()[0].SetKey, 519u);
    EXPECT_EQ(renderer.GlassQueue()[1].SetKey, 258u);
    // Two different vehicles with the same body each get a queue entry but share one set, which is
    // why eight Draw calls end with five sets.
    EXPECT_EQ(renderer.GlassQueue()[2].SetKey, 258u);
    EXPECT_EQ(renderer.GlassQueue()[3].SetKey, 8u);
    EXPECT_EQ(renderer.GlassQueue()[3].Accent, VehicleRenderer::AccentColorOf(8));
    // The queued matrix must already contain the turn and the fade of its Draw call, because the
    // glass is drawn later without those arguments.
    EXPECT_EQ(renderer.GlassQueue()[3].Model, VehicleRenderer::ModelMatrix({0, Ground, -100}, 0.5f, 0, 0.3f));
    EXPECT_EQ(renderer.CachedSetCount(), 5u); // 5, 6, 519, 258, 8
    EXPECT_EQ(renderer.AccentFor(8), VehicleRenderer::AccentColorOf(8));
    const std::size_t accents = renderer.CachedAccentCount();
    renderer.ForgetAccent(8);
    EXPECT_EQ(renderer.CachedAccentCount(), accents - 1);
    // The set of a key is built once.
    const auto* first = &renderer.SetFor(519);
    // Comparing addresses shows that the second call returns the cached set itself and not an
    // equal one built anew.
    EXPECT_EQ(&renderer.SetFor(519), first);
    EXPECT_EQ(first->Doors.size(), 4u);
    EXPECT_TRUE(first->Glass.has_value());
    EXPECT_FALSE(renderer.SetFor(5).Glass.has_value());

    // Begin drops the queue; otherwise the panes of the last frame would be drawn again.
    renderer.Begin(SceneViewProj(), SceneLight(), 0.0f);
    EXPECT_TRUE(renderer.GlassQueue().empty());
    glUseProgram(0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A snapshot of the state that the glass pass could disturb. Program starts at -1 because 0 is a
// valid answer, meaning that no program is in use.
struct BlendState {
    GLboolean Blend = GL_FALSE;
    GLboolean DepthMask = GL_FALSE;
    GLint Program = -1;
    GLint SourceRgb = 0;
    GLint DestinationRgb = 0;

    static BlendState Read()
    {
        BlendState s;
        s.Blend = glIsEnabled(GL_BLEND);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &s.DepthMask);
        glGetIntegerv(GL_CURRENT_PROGRAM, &s.Program);
        glGetIntegerv(GL_BLEND_SRC_RGB, &s.SourceRgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &s.DestinationRgb);
        return s;
    }
};

TEST_F(VehicleRendererGlTest, AnEmptyGlassPassChangesNoStateAndAFullOneRestoresIt)
{
    VehicleRenderer renderer;
    DepthTarget target(16, 16);
    renderer.Begin(SceneViewProj(), SceneLight(), 0.0f);
    // From here on the state is deliberately unusual: no program, additive blending and depth
    // writes off. If a pass with an empty queue set or reset anything, at least one of these
    // values would change.
    glUseProgram(0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_FALSE);
    renderer.DrawGlassPass();
    BlendState after = BlendState::Read();
    EXPECT_EQ(after.Blend, GL_TRUE);
    EXPECT_EQ(after.DepthMask, GL_FALSE);
    EXPECT_EQ(after.Program, 0);
    EXPECT_EQ(after.SourceRgb, GL_ONE);
    EXPECT_EQ(after.DestinationRgb, GL_ONE);
    // Back to the GL defaults, so the second half starts from blending off and depth writes on,
    // the values expected after a full pass.
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glBlendFunc(GL_ONE, GL_ZERO);

    renderer.Begin(SceneViewProj(), SceneLight(), 0.0f);
    // Kind 3 has panes, so this one call puts a single entry in the queue and the pass has real
    // work to do.
    renderer.Draw(3, {0, Ground, -100}, 0, 1, 0, 0, 1, 0, 0);
    renderer.DrawGlassPass();
    after = BlendState::Read();
    EXPECT_EQ(after.Blend, GL_FALSE);
    EXPECT_EQ(after.DepthMask, GL_TRUE);
    // The queue is kept until the next Begin.
    EXPECT_EQ(renderer.GlassQueue().size(), 1u);
    glUseProgram(0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

int CountNonBackground(const RgbImage& image)
{
    int count = 0;
    // These are the Background floats as bytes: 0.45 * 255 = 114.75 gives 115, 0.55 gives 140 and
    // 0.65 gives 166. The margin of 2 below absorbs rounding in the target.
    const std::array<int, 3> background{115, 140, 166};
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x) {
            const auto p = image.At(x, y);
            if (std::abs(p[0] - background[0]) > 2 || std::abs(p[1] - background[1]) > 2 ||
                std::abs(p[2] - background[2]) > 2)
                ++count;
        }
    return count;
}

TEST_F(VehicleRendererGlTest, FadeDissolvesTheBodyThroughTheDither)
{
    VehicleRenderer renderer;
    std::array<int, 4> drawn{};
    const std::array<float, 4> fades{0.0f, 0.5f, 1.0f, 3.0f};
    for (std::size_t i = 0; i < fades.size(); ++i) {
        // A new target for each fade starts from a clean background, so the counts do not add up
        // across the loop.
        DepthTarget target(96, 96);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), glm::vec3(0, -5, -60), glm::vec3(0, 1, 0));
        renderer.Begin(glm::perspective(glm::radians(60.0f), 1.0f, 1.0f, 500.0f) * view, SceneLight(), 0.0f);
        renderer.Draw(5, {0, -8, -60}, FacingCamera, 1, 0, 0, fades[i], 0, 0);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        drawn[i] = CountNonBackground(target.Read());
    }
    EXPECT_EQ(drawn[0], 0); // every fragment discarded
    // The full body must cover enough pixels for the ratios below to mean something.
    EXPECT_GT(drawn[2], 500);
    EXPECT_EQ(drawn[3], drawn[2]); // clamped to 1
    // Half the dither cells survive, on a body at three quarters of its height.
    EXPECT_GT(drawn[1], drawn[2] * 25 / 100);
    // Half the cells on three quarters of the height is about 0.375 of the full count, near the
    // middle of the allowed range. With 800 pixels at full fade, about 300 are expected, between
    // 200 and 400.
    EXPECT_LT(drawn[1], drawn[2] * 50 / 100);
    glUseProgram(0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VehicleRendererGlTest, VehiclesMatchTheGoldenImage)
{
    VehicleRenderer renderer;
    const RgbImage actual = RenderGoldenScene(renderer, true);
    const int differences = Kestrelmoor::Tests::CompareWithGolden(actual, GoldenPath, AllowedDifferences);
    EXPECT_LE(differences, AllowedDifferences)
        << "the rendered vehicles differ from " << GoldenPath << "; what was drawn is in vehicles-golden-actual.png";

    // The content: the sedan's side is painted in its accent (the strongest channel of the accent
    // is the strongest in the pixel, and it is not grey).
    const glm::vec3 accent = VehicleRenderer::AccentColorOf(CarKey(0));
    // A point on the side of the sedan that faces the camera: 4.5 above its base and 4.5 towards
    // the viewer.
    const auto [sx, sy] = PixelOf(SedanAt + glm::vec3(0.0f, 4.5f, 4.5f));
    const auto paint = actual.At(sx, sy);
    // On a tie the lower channel wins, as it does with max_element, so the two indices stay
    // comparable. An accent of (0.2, 0.6, 0.6) gives 1.
    const int strongest = accent.r >= accent.g && accent.r >= accent.b ? 0 : (accent.g >= accent.b ? 1 : 2);
    EXPECT_EQ(static_cast<int>(std::max_element(paint.begin(), paint.end()) - paint.begin()), strongest)
        << paint[0] << "," << paint[1] << "," << paint[2];
    EXPECT_GT(*std::max_element(paint.begin(), paint.end()) - *std::min_element(paint.begin(), paint.end()), 40);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VehicleRendererGlTest, TheGoldenComparisonCatchesAMissingGlassPass)
{
    VehicleRenderer renderer;
    const RgbImage golden = Kestrelmoor::Tests::LoadPng(GoldenPath);
    // Stops here if the picture did not load, since counting differences against an empty image
    // would say nothing about the glass.
    ASSERT_EQ(golden.Width, GoldenWidth) << "cannot read " << GoldenPath;
    const RgbImage withoutGlass = RenderGoldenScene(renderer, false);
    // Without panes more than 4 * 40 = 160 pixels must differ, so the tolerance of the golden test
    // cannot hide a lost glass pass.
    EXPECT_GT(Kestrelmoor::Tests::CountDifferences(withoutGlass, golden, ChannelTolerance), 4 * AllowedDifferences);
}

TEST_F(VehicleRendererGlTest, DisposeDeletesEveryMeshAndBothPrograms)
{
    VehicleRenderer renderer;
    DepthTarget target(16, 16);
    renderer.Begin(SceneViewProj(), SceneLight(), 0.0f);
    renderer.Draw(2, {0, Ground, -100}, 0, 1, 0, 0.5f, 1, 0, 0);
    renderer.DrawPanel(glm::mat4(1.0f), {1, 1, 1}, {1, 0, 0});
    // Taken by value on purpose: Dispose empties the cache, and a reference into it would dangle
    // in the checks that follow.
    const auto set = renderer.SetFor(2);
    const GLuint depthProgram = renderer.DepthProgram().Handle();
    // The optional meshes are dereferenced after Dispose, so the test must end here if either is
    // absent.
    ASSERT_TRUE(set.Glass && set.Leaf);
    // GL only marks a program for deletion while it is in use, and glIsProgram would still report
    // it. Releasing it first makes the check below meaningful.
    glUseProgram(0);
    renderer.Dispose();
    EXPECT_FALSE(glIsVertexArray(set.Body.Vao));
    EXPECT_FALSE(glIsBuffer(set.Body.Vbo));
    EXPECT_FALSE(glIsBuffer(set.Body.Ebo));
    EXPECT_FALSE(glIsVertexArray(set.Glass->Vao));
    EXPECT_FALSE(glIsVertexArray(set.Leaf->Vao));
    EXPECT_FALSE(glIsProgram(depthProgram));
    EXPECT_EQ(renderer.CachedSetCount(), 0u);
    // Drawing after Dispose does nothing.
    renderer.Begin(SceneViewProj(), SceneLight(), 0.0f);
    renderer.Draw(2, {0, Ground, -100}, 0, 1, 0, 0.5f, 1, 0, 0);
    renderer.DrawGlassPass();
    // A second Dispose must be harmless: no GL error and still no cached sets.
    renderer.Dispose();
    EXPECT_EQ(renderer.CachedSetCount(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
