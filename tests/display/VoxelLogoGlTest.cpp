/*
 * Renders the product name as a sign of small blocks and checks its vertex buffer, its look and
 * its effect on GL state. DrawSign does the work for the image tests: it makes a target, clears it
 * to the fog colour, draws the sign with a fixed camera and reads the pixels back. The tests vary
 * daylight, fade and fog through SignScene, compare the picture with a stored one, and then count
 * pixels by colour so that the content is checked apart from the file.
 */
#include "client/rendering/VoxelLogoRenderer.hpp"

#include <array>
#include <cstdint>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"
#include "fixtures/FixturePaths.hpp"

namespace {

using Kestrelmoor::Client::Rendering::VoxelLogoRenderer;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::OffscreenTarget;
using Kestrelmoor::Tests::RgbImage;

constexpr int SignWidth = 360;
constexpr int SignHeight = 120;
constexpr int SignAllowedDifferences = 30;

// The sign of the product name seen from a fixed camera at the origin looking down -z, turned a
// little so that the letters' sides show.
struct SignScene {
    float Daylight = 1.0f;
    float Fade = 1.0f;
    glm::vec3 Fog{0.6f, 0.7f, 0.85f};
};

// A colour target with a depth buffer, as the opaque pass has.
class DepthTarget {
public:
    // The framebuffer calls below act on the bound framebuffer, so the colour target has to be
    // constructed first and leave its own bound. Being a member, it is complete before this body
    // runs.
    DepthTarget() : m_colour(SignWidth, SignHeight, GL_RGBA8)
    {
        glGenRenderbuffers(1, &m_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, SignWidth, SignHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
        m_complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~DepthTarget() { glDeleteRenderbuffers(1, &m_depth); }
    // A copy would own the same renderbuffer name and delete it a second time.
    DepthTarget(const DepthTarget&) = delete;
    DepthTarget& operator=(const DepthTarget&) = delete;

    bool IsComplete() const { return m_complete; }
    const OffscreenTarget& Colour() const { return m_colour; }

private:
    OffscreenTarget m_colour;
    GLuint m_depth = 0;
    bool m_complete = false;
};

RgbImage DrawSign(VoxelLogoRenderer& sign, const SignScene& scene)
{
    DepthTarget target;
    EXPECT_TRUE(target.IsComplete());
    // Clearing to the fog colour gives the empty area one known value, which CountSignPixels later
    // takes from the corner.
    glClearColor(scene.Fog.r, scene.Fog.g, scene.Fog.b, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    // The aspect ratio of 3 matches the 360 by 120 target; changing one without the other would
    // stretch the letters.
    const glm::mat4 projection = glm::perspective(glm::radians(40.0f), 3.0f, 0.5f, 500.0f);
    // Turned about 14 degrees away from the image plane, as the tangent is 0.24 / 0.97.
    const glm::vec3 right = glm::normalize(glm::vec3(0.97f, 0.0f, -0.24f));
    sign.Draw(projection, {-31.0f, -3.5f, -34.0f}, right, 1.0f, glm::normalize(glm::vec3(0.3f, 0.8f, 0.5f)),
              scene.Daylight, scene.Fog, 20.0f, 200.0f, scene.Fade);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    return Kestrelmoor::Tests::ReadBack(target.Colour());
}

// Pixels of the sign: those that differ from the corner's clear colour.
int CountSignPixels(const RgbImage& image)
{
    // Assumes that the sign does not reach the top left corner. If it did, the sign's own colour
    // would count as background.
    const std::array<int, 3> background = image.At(0, 0);
    int count = 0;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            count += image.At(x, y) != background;
    return count;
}

void ExpectGolden(const RgbImage& actual, const std::string& name)
{
    const std::string path = Kestrelmoor::TestFixtures::FixturePath(name + ".png");
    const int differences = Kestrelmoor::Tests::CompareWithGolden(actual, path, SignAllowedDifferences);
    EXPECT_LE(differences, SignAllowedDifferences)
        << "the sign differs from " << path << "; what was drawn is in " << name << "-actual.png";
}

TEST_F(GlTest, VoxelSignIsOneStaticBufferWithFourAttributes)
{
    VoxelLogoRenderer sign("KESTRELMOOR");
    EXPECT_EQ(sign.WidthInDots(), 65);
    // The buffer is a flat list of floats, so its length divided by the floats per vertex must
    // give the count used for drawing.
    EXPECT_EQ(static_cast<std::size_t>(sign.VertexCount()),
              VoxelLogoRenderer::BuildVertices("KESTRELMOOR").size() / VoxelLogoRenderer::FloatsPerVertex);
    glBindVertexArray(sign.VertexArray());
    // The sizes add up to 8 floats, hence the stride of 32 bytes; the last two attributes are
    // single floats at 24 and 28.
    const int sizes[4] = {3, 3, 1, 1};
    const std::uintptr_t offsets[4] = {0, 12, 24, 28};
    for (GLuint a = 0; a < 4; ++a) {
        GLint enabled = 0, size = 0, stride = 0, buffer = 0;
        void* pointer = nullptr;
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        glGetVertexAttribPointerv(a, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(enabled, GL_TRUE) << a;
        EXPECT_EQ(size, sizes[a]) << a;
        EXPECT_EQ(stride, 32) << a;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pointer), offsets[a]) << a;
        if (a == 0) {
            // A vertex array does not restore the GL_ARRAY_BUFFER binding, so the buffer is found
            // through the attribute and bound before its usage can be queried.
            glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer));
            GLint usage = 0;
            glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
            EXPECT_EQ(usage, GL_STATIC_DRAW);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        }
    }
    glBindVertexArray(0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlTest, VoxelSignByDayMatchesTheGoldenImage)
{
    VoxelLogoRenderer sign("KESTRELMOOR");
    const RgbImage day = DrawSign(sign, {});
    ExpectGolden(day, "voxel-sign-day");
    // At least a tenth of the 43200 pixels, which is 4320, must belong to the sign.
    EXPECT_GT(CountSignPixels(day), SignWidth * SignHeight / 10);
    // White faces lit by the sun, and the black outline.
    int white = 0, black = 0;
    for (int y = 0; y < SignHeight; ++y)
        for (int x = 0; x < SignWidth; ++x) {
            const auto p = day.At(x, y);
            // Each comparison adds 0 or 1. The limit for blue is lower than for red and green, so
            // slightly warm sunlight still counts as white.
            white += p[0] > 220 && p[1] > 220 && p[2] > 210;
            black += p[0] < 60 && p[1] < 60 && p[2] < 60;
        }
    EXPECT_GT(white, 500);
    EXPECT_GT(black, 500);
}

TEST_F(GlTest, VoxelSignAtNightLightsMostWindowsWarm)
{
    VoxelLogoRenderer sign("KESTRELMOOR");
    // No daylight, no dissolve and a dark blue fog, which also becomes the clear colour.
    const RgbImage night = DrawSign(sign, {0.0f, 1.0f, {0.05f, 0.06f, 0.1f}});
    ExpectGolden(night, "voxel-sign-night");
    int lit = 0, unlit = 0;
    for (int y = 0; y < SignHeight; ++y)
        for (int x = 0; x < SignWidth; ++x) {
            const auto p = night.At(x, y);
            lit += p[0] > 240 && p[1] > 200; // above 1 in red and green before the clamp
            // Dark, bluish windows. The clear colour has a red of about 0.05 * 255 = 13, below the
            // limit of 30, so the empty background is not counted.
            unlit += p[0] > 30 && p[0] < 60 && p[2] > p[0];
        }
    EXPECT_GT(lit, 1000);
    EXPECT_GT(unlit, 20);
    // Nine in ten would be a ratio of 9 to 1, so asking for more than 4 leaves room for pixels
    // that fit neither test.
    EXPECT_GT(lit, 4 * unlit); // about nine in ten windows are on at full darkness
}

TEST_F(GlTest, VoxelSignHalfDissolvedKeepsAboutHalfItsPixelsAndTouchesNoOtherState)
{
    VoxelLogoRenderer sign("KESTRELMOOR");
    const RgbImage whole = DrawSign(sign, {});
    // Differs from the whole sign in its fade alone, so the ratio below measures the dissolve and
    // nothing else.
    const RgbImage half = DrawSign(sign, {1.0f, 0.5f});
    ExpectGolden(half, "voxel-sign-dissolve");
    // The cast keeps the division from being done in integers, where a partly dissolved sign would
    // give 0.
    const double kept = static_cast<double>(CountSignPixels(half)) / CountSignPixels(whole);
    EXPECT_GT(kept, 0.4);
    EXPECT_LT(kept, 0.6);
    EXPECT_EQ(CountSignPixels(DrawSign(sign, {1.0f, 0.0f})), 0); // fully dissolved

    // The caller's depth, culling and blending stay as they were; the vertex array is unbound.
    glEnable(GL_BLEND);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    // Called directly, because DrawSign changes depth and culling state itself. Blending on,
    // LEQUAL and culling off differ from what DrawSign uses, so a Draw that set its own values
    // would be noticed.
    sign.Draw(glm::mat4(1.0f), {}, {1, 0, 0}, 1.0f, {0, 1, 0}, 1.0f, {}, 0.0f, 1.0f, 1.0f);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLint depthFunc = 0, vertexArray = -1;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_EQ(vertexArray, 0);
    // Puts blending and the depth function back to the GL defaults, so later tests in the same
    // context do not inherit them.
    glDisable(GL_BLEND);
    glDepthFunc(GL_LESS);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
