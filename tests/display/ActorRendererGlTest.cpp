/*
 * Renders a sheet of six figures off screen with ActorRenderer and compares the pixels with a
 * stored golden image. RenderSheet draws the same figures twice: first into the sun's shadow map,
 * then in the lit pass, which uses the resulting shadow matrix and texture. It sets the GL state
 * it depends on, and before returning it clears its bindings and turns depth test and culling off.
 * Other tests cover the colour cache, repeated disposal, the sensitivity of the comparison and
 * figures faded to nothing.
 */
#include "client/rendering/ActorRenderer.hpp"

#include <array>
#include <numbers>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "client/rendering/SceneLighting.hpp"
#include "client/rendering/ShaderProgram.hpp"
#include "client/rendering/SunShadowMap.hpp"
#include "display/GoldenImage.hpp"
#include "fixtures/FixturePaths.hpp"

namespace {

using Kestrelmoor::Client::Rendering::ActorRenderer;
using Kestrelmoor::Client::Rendering::SceneLighting;
using Kestrelmoor::Client::Rendering::ShaderProgram;
using Kestrelmoor::Client::Rendering::SunShadowMap;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::OffscreenTarget;
using Kestrelmoor::Tests::RgbImage;

// Width to height is 2:1 and must agree with the aspect of 2.0 in RenderSheet's projection, or the
// figures come out stretched.
constexpr int SheetWidth = 320;
constexpr int SheetHeight = 160;
// Mesa's rasteriser may round a few edge pixels differently between versions.
constexpr int SheetTolerance = 40;
const std::string SheetGoldenPath = Kestrelmoor::TestFixtures::FixturePath("actor-golden.png");
constexpr float Pi = std::numbers::pi_v<float>;

// One figure of the sheet, in absolute voxels.
struct SheetFigure {
    // Key of the renderer's colour cache; the ids must differ for the cache count to equal the
    // number of figures.
    std::int64_t Id;
    glm::vec3 Position;
    float Yaw;
    bool Walking;
    float Phase;
    float HeadYaw;
    // 1 draws the figure in full, 0 leaves nothing of it in the lit pass.
    float Fade;
    bool Glasses;
};

// The figures stand 6 voxels apart from x = -15 to 15. At a depth of 28 the 45 degree view reaches
// about 11.6 up and, at 2:1, about 23 to each side, so the whole row fits. Any change here needs a
// new golden image.
std::vector<SheetFigure> Sheet()
{
    return {
        {11, {-15.0f, 0.0f, -28.0f}, 0.0f, false, 0.0f, 0.0f, 1.0f, false},     // standing, facing us
        {12, {-9.0f, 0.0f, -28.0f}, 0.6f, true, Pi / 2.0f, 0.0f, 1.0f, false},  // mid-stride
        {13, {-3.0f, 0.0f, -28.0f}, 0.0f, true, 0.0f, 0.0f, 1.0f, true},        // knee bent, glasses
        {14, {3.0f, 0.0f, -28.0f}, 0.0f, false, 0.0f, 0.0f, 0.5f, false},       // half faded
        {15, {9.0f, 0.0f, -28.0f}, 0.0f, false, 0.0f, Pi / 2.0f, 1.0f, true},   // head turned
        {16, {15.0f, 0.0f, -28.0f}, Pi / 2.0f, true, 1.0f, -0.5f, 1.0f, false}, // side on, walking
    };
}

constexpr const char* GroundVertex = R"GLSL(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uViewProj;
out vec3 vRel;
void main()
{
    vRel = aPos;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)GLSL";

// The fragment shader is split in two so that the SceneLighting source can go between: #version
// has to come first, and sceneLight has to be declared before main calls it.
constexpr const char* GroundHead = R"GLSL(#version 330 core
in vec3 vRel;
out vec4 fragColor;
)GLSL";

constexpr const char* GroundMain = R"GLSL(
void main()
{
    fragColor = vec4(vec3(0.55, 0.55, 0.5) * sceneLight(vRel, vec3(0.0, 1.0, 0.0)), 1.0);
}
)GLSL";

// A lit ground square at the camera-relative height y, receiving the shadows.
void DrawGround(const glm::mat4& viewProj, const SceneLighting& lighting, float y)
{
    ShaderProgram ground(GroundVertex, std::string(GroundHead) + std::string(SceneLighting::ShaderSource) + GroundMain,
                         "test-ground");
    // Both triangles run counter-clockwise seen from above, because RenderSheet culls back faces
    // and the other winding would make the ground vanish.
    const std::array<float, 18> quad{-60, y, -80, -60, y, 10, 60, y, 10, -60, y, -80, 60, y, 10, 60, y, -80};
    GLuint vertexArray = 0;
    GLuint buffer = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    glEnableVertexAttribArray(0);
    // Uniform calls write to the program in use, so it must be bound before the matrix and the
    // lighting are set.
    glUseProgram(ground.Handle());
    glUniformMatrix4fv(ground.Location("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    lighting.Apply(ground);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
    glUseProgram(0);
}

// The colour target with a depth buffer of its own.
class SheetTarget {
public:
    SheetTarget() : m_target(SheetWidth, SheetHeight, GL_RGBA8)
    {
        glGenRenderbuffers(1, &m_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, SheetWidth, SheetHeight);
        // This attaches to whichever framebuffer is bound at the moment, so the one of m_target
        // has to be bound here.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    ~SheetTarget() { glDeleteRenderbuffers(1, &m_depth); }
    // A copy would hold the same renderbuffer name and delete it a second time.
    SheetTarget(const SheetTarget&) = delete;
    SheetTarget& operator=(const SheetTarget&) = delete;

    const OffscreenTarget& Target() const { return m_target; }

private:
    OffscreenTarget m_target;
    GLuint m_depth = 0;
};

// The sheet seen from an eye at (0, 6, 0) looking a little down, lit by a low sun with shadows.
RgbImage RenderSheet(ActorRenderer& actors, const std::vector<SheetFigure>& figures, bool withGround = true)
{
    const glm::dvec3 eye(0.0, 6.0, 0.0);
    const glm::vec3 sun = glm::normalize(glm::vec3(0.55f, 0.75f, 0.45f));
    SunShadowMap shadow;
    SceneLighting lighting;
    lighting.SunDir = sun;
    lighting.SunColor = {1.0f, 0.95f, 0.85f};
    lighting.Ambient = {0.32f, 0.36f, 0.45f};
    lighting.ShadowsEnabled = true;
    lighting.LightCount = 0;

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // glClear obeys the depth mask; with writes off, the depth clear further down would do
    // nothing.
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);

    // Both passes take positions relative to the eye. Feet at y = 0 become -6, which is the height
    // passed to DrawGround.
    const auto relative = [&eye](const glm::vec3& p) { return p - glm::vec3(eye); };
    shadow.Begin(sun, eye);
    actors.BeginDepth(shadow.LightViewProj());
    for (const auto& f : figures)
        actors.DrawActor(f.Id, relative(f.Position), f.Yaw, f.Walking, f.Phase, f.HeadYaw, f.Fade, f.Glasses);
    shadow.End(SheetWidth, SheetHeight);
    // Has to be set before DrawGround and the lit pass, since both receive this lighting.
    lighting.ShadowMatrix = shadow.ShadowMatrix();

    SheetTarget sheet;
    // After the target, whose colour texture would otherwise take the shadow map's unit.
    shadow.BindTexture(GL_TEXTURE1);
    glActiveTexture(GL_TEXTURE0);
    sheet.Target().Bind();
    glClearColor(0.55f, 0.7f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The eye is already subtracted from the positions, so the camera sits at the origin.
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, -2.5f, -28.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 projection = glm::perspective(glm::radians(45.0f), 2.0f, 0.5f, 500.0f);
    const glm::mat4 viewProj = projection * view;
    if (withGround)
        DrawGround(viewProj, lighting, -6.0f);
    actors.Begin(viewProj, lighting);
    for (const auto& f : figures)
        actors.DrawActor(f.Id, relative(f.Position), f.Yaw, f.Walking, f.Phase, f.HeadYaw, f.Fade, f.Glasses);
    glFinish();
    RgbImage image = Kestrelmoor::Tests::ReadBack(sheet.Target());

    glUseProgram(0);
    glBindVertexArray(0);
    // Unit 1 still holds the shadow map. Unit 0 is made active again afterwards, so later code
    // that binds a texture without choosing a unit does not land on unit 1.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return image;
}

// Pixels further than 16 from the golden in some channel.
int DifferencesFromGolden(const RgbImage& actual)
{
    const RgbImage golden = Kestrelmoor::Tests::LoadPng(SheetGoldenPath);
    return Kestrelmoor::Tests::CountDifferences(actual, golden, 16);
}

class ActorRendererGlTest : public GlTest {};

TEST_F(ActorRendererGlTest, BuildsBothProgramsAndDisposesTwice)
{
    ActorRenderer actors;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(actors.CachedColorCount(), 0u);
    // Asking for the colours is enough to fill the cache; no drawing is needed.
    actors.ColorsFor(3);
    EXPECT_EQ(actors.CachedColorCount(), 1u);
    EXPECT_TRUE(actors.Forget(3));
    actors.Dispose();
    // The second call must do nothing harmful, which includes raising a GL error.
    actors.Dispose();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ActorRendererGlTest, TheSheetOfFiguresMatchesTheGoldenImage)
{
    ActorRenderer actors;
    const RgbImage actual = RenderSheet(actors, Sheet());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const int differences = Kestrelmoor::Tests::CompareWithGolden(actual, SheetGoldenPath, SheetTolerance);
    EXPECT_LE(differences, SheetTolerance)
        << "the figures differ from " << SheetGoldenPath << "; what was drawn is in actor-golden-actual.png";
    // Every figure was drawn with its colours cached once.
    EXPECT_EQ(actors.CachedColorCount(), Sheet().size());
    actors.Dispose();
}

TEST_F(ActorRendererGlTest, TheGoldenComparisonCatchesAMovedPiece)
{
    ActorRenderer actors;
    auto figures = Sheet();
    // The first figure's head turns a little: only the head, hair and nose move.
    figures[0].HeadYaw = 0.35f;
    const int differences = DifferencesFromGolden(RenderSheet(actors, figures));
    // A count of 40 or less would pass the golden test, so a turn of 0.35 radians, about 20
    // degrees, has to change more pixels than that.
    EXPECT_GT(differences, SheetTolerance);
    actors.Dispose();
}

TEST_F(ActorRendererGlTest, AFullyFadedFigureDrawsNothingInTheLitPass)
{
    ActorRenderer actors;
    auto figures = Sheet();
    for (auto& f : figures)
        f.Fade = 0.0f;
    // Without the ground, each pixel the figures leave alone keeps the clear colour.
    const RgbImage image = RenderSheet(actors, figures, false);
    // The clear colour in bytes: 0.55 * 255 = 140.25, 0.7 * 255 = 178.5 and 0.9 * 255 = 229.5. The
    // halves may round either way, so the loop allows a difference of 1 per channel.
    const std::array<int, 3> sky{140, 179, 230};
    int drawn = 0;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x) {
            const auto c = image.At(x, y);
            if (std::abs(c[0] - sky[0]) > 1 || std::abs(c[1] - sky[1]) > 1 || std::abs(c[2] - sky[2]) > 1)
                ++drawn;
        }
    EXPECT_EQ(drawn, 0);
    actors.Dispose();
}

} // namespace
