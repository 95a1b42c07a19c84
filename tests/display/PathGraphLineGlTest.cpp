#include "client/rendering/PathGraphLineRenderer.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include <epoxy/gl.h>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "client/rendering/GlStateSnapshot.hpp"
#include "display/GlTestContext.hpp"

namespace {

using Kestrelmoor::Client::Rendering::GlStateSnapshot;
using Kestrelmoor::Client::Rendering::PathGraphLineRenderer;
using Kestrelmoor::Client::Rendering::WaypointBeaconRenderer;
using Kestrelmoor::Tests::GlTest;

constexpr int GraphSize = 64;

// A colour and depth target whose left half holds depth 0 (everything there is hidden) and whose
// right half is open; restores the context's own state when it goes.
class DepthScene {
public:
    DepthScene()
    {
        glGetIntegerv(GL_VIEWPORT, m_viewport.data());
        m_depthTest = glIsEnabled(GL_DEPTH_TEST);
        m_cull = glIsEnabled(GL_CULL_FACE);
        glGenFramebuffers(1, &m_framebuffer);
        glGenRenderbuffers(2, m_renderbuffers.data());
        glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GraphSize, GraphSize);
        glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, GraphSize, GraphSize);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffers[1]);
        glViewport(0, 0, GraphSize, GraphSize);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClearDepth(1.0);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, GraphSize / 2, GraphSize);
        glClearDepth(0.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glClearDepth(1.0);
        glDepthFunc(GL_LESS);
    }
    ~DepthScene()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_framebuffer);
        glDeleteRenderbuffers(2, m_renderbuffers.data());
        glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
        if (!m_depthTest)
            glDisable(GL_DEPTH_TEST);
        if (!m_cull)
            glDisable(GL_CULL_FACE);
    }
    DepthScene(const DepthScene&) = delete;
    DepthScene& operator=(const DepthScene&) = delete;

    // The red channel 0..255 of pixel (x, y), bottom row first.
    int Red(int x, int y) const
    {
        std::array<unsigned char, 4> pixel{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return pixel[0];
    }
    int MaxRedInColumns(int from, int to) const
    {
        int best = 0;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < GraphSize; ++y)
                best = std::max(best, Red(x, y));
        return best;
    }

private:
    GLuint m_framebuffer = 0;
    std::array<GLuint, 2> m_renderbuffers{};
    std::array<GLint, 4> m_viewport{};
    GLboolean m_depthTest = GL_FALSE;
    GLboolean m_cull = GL_FALSE;
};

using PathGraphLineGlTest = GlTest;

// Red horizontal lines across the whole view, 10 voxels in front of a camera looking down -Z.
std::vector<float> GraphLines(int count)
{
    std::vector<float> floats;
    for (int i = 0; i < count; ++i) {
        const float y = -3.0f + 6.0f * static_cast<float>(i) / static_cast<float>(std::max(1, count - 1));
        for (const float x : {-20.0f, 20.0f})
            floats.insert(floats.end(), {x, y, -10.0f, 1.0f, 0.0f, 0.0f});
    }
    return floats;
}

glm::mat4 ViewProj()
{
    return glm::perspective(glm::radians(90.0f), 1.0f, 0.5f, 100.0f);
}

TEST_F(PathGraphLineGlTest, LinesAreFaintWhereHiddenAndBrightWhereNothingHidesThem)
{
    DepthScene scene;
    PathGraphLineRenderer lines;
    lines.Upload(GraphLines(8));
    EXPECT_EQ(lines.VertexCount(), 16);
    lines.Draw(ViewProj(), {0.0f, 0.0f, 0.0f}, 1.0f, 0.3f);
    const int hidden = scene.MaxRedInColumns(4, GraphSize / 2 - 4);
    const int open = scene.MaxRedInColumns(GraphSize / 2 + 4, GraphSize - 4);
    EXPECT_NEAR(hidden, 77, 6); // only the faint pass: 0.3 of full red
    EXPECT_GT(open, 240);       // the depth-tested pass on top
    lines.Dispose();
}

TEST_F(PathGraphLineGlTest, AnOccludedAlphaOfZeroHidesTheLinesBehindWallsAndBothZeroHideAll)
{
    {
        DepthScene scene;
        PathGraphLineRenderer lines;
        lines.Upload(GraphLines(8));
        lines.Draw(ViewProj(), {}, 1.0f, 0.0f);
        EXPECT_EQ(scene.MaxRedInColumns(4, GraphSize / 2 - 4), 0);
        EXPECT_GT(scene.MaxRedInColumns(GraphSize / 2 + 4, GraphSize - 4), 200);
        lines.Dispose();
    }
    {
        DepthScene scene;
        PathGraphLineRenderer lines;
        lines.Upload(GraphLines(8));
        lines.Draw(ViewProj(), {}, 0.0f, 0.0f);
        EXPECT_EQ(scene.MaxRedInColumns(0, GraphSize), 0);
        lines.Dispose();
    }
}

TEST_F(PathGraphLineGlTest, TheBufferGrowsOnlyAndTooFewFloatsDrawNothing)
{
    PathGraphLineRenderer lines;
    const std::vector<float> many = GraphLines(10); // 120 floats
    lines.Upload(many);
    EXPECT_EQ(lines.CapacityFloats(), 120u);
    lines.Upload(std::span<const float>(many).first(60));
    EXPECT_EQ(lines.CapacityFloats(), 120u);
    EXPECT_EQ(lines.VertexCount(), 10);
    lines.Upload(GraphLines(15)); // 180 floats
    EXPECT_EQ(lines.CapacityFloats(), 180u);
    {
        // Seven floats: one vertex, no whole segment.
        DepthScene scene;
        lines.Upload(std::span<const float>(many).first(7));
        EXPECT_EQ(lines.VertexCount(), 1);
        lines.Draw(ViewProj(), {}, 1.0f, 1.0f);
        EXPECT_EQ(scene.MaxRedInColumns(0, GraphSize), 0);
    }
    // No floats: the next Draw changes nothing at all.
    lines.Upload({});
    EXPECT_EQ(lines.VertexCount(), 0);
    const GlStateSnapshot before = GlStateSnapshot::Capture();
    lines.Draw(ViewProj(), {}, 1.0f, 1.0f);
    EXPECT_EQ(GlStateSnapshot::Capture().ChangesFrom(before), "");
    lines.Dispose();
}

TEST_F(PathGraphLineGlTest, TheBeaconShowsThroughWallsStrongestAtItsFootAndGoneAtItsTop)
{
    WaypointBeaconRenderer beacon;
    // 20 voxels in front of a camera looking level down -Z, the beacon about 10 pixels wide.
    const glm::mat4 viewProj = glm::perspective(glm::radians(90.0f), 1.0f, 0.5f, 1000.0f);
    const auto seenAt = [&](float heightAboveFoot) {
        DepthScene scene;
        // t = π/5.2: the pulse at its peak of 1.0.
        beacon.Draw(viewProj, {0.0f, -heightAboveFoot, -20.0f}, std::numbers::pi / 5.2);
        // Left of the middle, in the half whose depth hides everything else.
        return scene.Red(GraphSize / 2 - 3, GraphSize / 2);
    };
    // 10 above the foot: alpha 0.55 · (1 − 10/520), added over black.
    EXPECT_NEAR(seenAt(10.0f), 0.55 * (1.0 - 10.0 / 520.0) * 255.0, 4.0);
    // 515 above it, near the top: almost nothing.
    EXPECT_LT(seenAt(515.0f), 4);
    beacon.Dispose();
}

TEST(WaypointBeaconTest, ThePulseRunsBetweenFourTenthsAndOneWithItsPeriod)
{
    const double period = 2.0 * std::numbers::pi / 2.6;
    EXPECT_NEAR(WaypointBeaconRenderer::Pulse(period / 4.0), 1.0f, 1e-6f);
    EXPECT_NEAR(WaypointBeaconRenderer::Pulse(3.0 * period / 4.0), 0.4f, 1e-6f);
    EXPECT_NEAR(WaypointBeaconRenderer::Pulse(0.0), 0.7f, 1e-6f);
    EXPECT_NEAR(WaypointBeaconRenderer::Pulse(1.234 + period), WaypointBeaconRenderer::Pulse(1.234), 1e-5f);
}

} // namespace
