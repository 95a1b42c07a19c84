// The GL state snapshot on Mesa's software OpenGL: it sees each kind of change a pass could leave,
// and every pass the frame runs (sky, shadow map, shadow depth, lit chunks, glass and water) leaves
// the frame-wide state as it found it.
#include "client/rendering/GlStateSnapshot.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "client/rendering/ChunkRenderManager.hpp"
#include "client/rendering/FogSettings.hpp"
#include "client/rendering/Frustum.hpp"
#include "client/rendering/GlState.hpp"
#include "client/rendering/SceneLighting.hpp"
#include "client/rendering/SkyRenderer.hpp"
#include "client/rendering/SunShadowMap.hpp"
#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "display/GlTestContext.hpp"
#include "fixtures/FixedChunkSource.hpp"
#include "fixtures/WaitUntil.hpp"

namespace Kestrelmoor::Client::Rendering {
namespace {

using Tests::GlTest;

// The state every frame starts from: the scene defaults, no blending, the window's framebuffer.
void SceneDefaults()
{
    // The cases below also change depth writes, blending, polygon offset, the framebuffer and the
    // viewport, so each is put back here by hand. A change left over would already be in the next
    // `before` and go unseen: with blending still on, the last case would report only "depth
    // test".
    GlState::EnableSceneDefaults();
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 64, 64);
}

using GlStateSnapshotGlTest = GlTest;

TEST_F(GlStateSnapshotGlTest, NamesEveryKindOfChangeAPassCouldLeave)
{
    // `Change` is the exact text ChangesFrom must return for the change `Apply` makes, and also
    // the tail of the exception's message.
    struct Case {
        const char* Change;
        std::function<void()> Apply;
    };
    // Only the binding is compared and nothing is drawn, so the framebuffer needs no attachments.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    // The last entry makes two changes at once, which pins down how several are reported: joined
    // with a comma, the depth test before blending.
    const std::vector<Case> cases = {
        {"depth test", [] { glDisable(GL_DEPTH_TEST); }},
        {"depth writes", [] { glDepthMask(GL_FALSE); }},
        {"face culling", [] { glDisable(GL_CULL_FACE); }},
        {"culled face", [] { glCullFace(GL_FRONT); }},
        {"blending", [] { glEnable(GL_BLEND); }},
        {"polygon offset", [] { glEnable(GL_POLYGON_OFFSET_FILL); }},
        {"draw framebuffer", [framebuffer] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer); }},
        {"viewport", [] { glViewport(0, 0, 32, 16); }},
        {"depth test, blending", [] {
             glDisable(GL_DEPTH_TEST);
             glEnable(GL_BLEND);
         }},
    };
    for (const Case& c : cases) {
        SceneDefaults();
        const GlStateSnapshot before = GlStateSnapshot::Capture();
        // With nothing changed the difference must be empty and the check must not throw;
        // otherwise a match after `Apply` would prove little.
        EXPECT_EQ(GlStateSnapshot::Capture().ChangesFrom(before), "");
        EXPECT_NO_THROW(GlStateSnapshot::ExpectUnchanged(before, "nothing"));
        c.Apply();
        EXPECT_EQ(GlStateSnapshot::Capture().ChangesFrom(before), c.Change);
        try {
            // The next line is reached only when the check did not throw. ADD_FAILURE is not
            // fatal, so the remaining cases still run.
            GlStateSnapshot::ExpectUnchanged(before, "a leaky pass");
            ADD_FAILURE() << c.Change << " went unnoticed";
        } catch (const Core::InvalidOperationError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("GL state changed by a leaky pass: ") + c.Change);
        }
    }
    // The last case leaves the depth test off and blending on, in a context that other tests
    // share.
    SceneDefaults();
    glDeleteFramebuffers(1, &framebuffer);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A chunk with a floor of stone at y = 0..3 and a pane of glass standing on it.
Core::Voxels::Chunk32Ptr FloorWithGlass(const Core::Worlds::ChunkCoord& coord)
{
    // The floor is solid over the whole chunk and the pane is one block thick at z = 20, x =
    // 8..23. Stone and glass together give both the opaque and the transparent passes something to
    // draw.
    auto chunk = std::make_shared<Core::Voxels::Chunk32>(coord);
    for (int y = 0; y < 4; ++y)
        for (int z = 0; z < 32; ++z)
            for (int x = 0; x < 32; ++x)
                chunk->Set(x, y, z, Core::Voxels::MaterialIds::Stone);
    for (int y = 4; y < 8; ++y)
        for (int x = 8; x < 24; ++x)
            chunk->Set(x, y, 20, Core::Voxels::MaterialIds::Glass);
    return chunk;
}

// Builds one real chunk, then runs the passes in frame order, comparing a snapshot from before
// each pass with one taken after it.
TEST_F(GlStateSnapshotGlTest, EveryPassOfTheFrameLeavesTheStateAsItFoundIt)
{
    auto source = std::make_shared<TestFixtures::FixedChunkSource>(false);
    source->Put(FloorWithGlass({0, 0, 0}));
    ChunkRenderManager manager(source, 2, 1, 1, 1, 2, 1);
    const glm::dvec3 eye{16.0, 12.0, 4.0};
    manager.FeedNowSeconds(100.0);
    // Meshing finishes only after some updates, so each poll that finds the chunk missing or
    // pending calls Update once more and reports "not yet". The test itself drives the manager; no
    // frame loop does it here.
    ASSERT_TRUE(TestFixtures::WaitUntil(
        [&] {
            if (manager.Find({0, 0, 0}) != nullptr && !manager.Find({0, 0, 0})->Pending)
                return true;
            manager.Update(eye, {0.0f, 0.0f, 1.0f});
            return false;
        },
        "the chunk to be meshed"));
    // A chunk can stop being pending without having anything to draw. The passes would then leave
    // the state alone simply because they did nothing.
    ASSERT_NE(manager.Find({0, 0, 0})->Gpu, nullptr);
    manager.FeedNowSeconds(200.0); // faded in

    SkyRenderer sky;
    SunShadowMap shadow;
    // The view starts at the origin because the eye position is handed to the passes separately.
    // The centre ray drops 0.5 for each block along z, so from the eye at y = 12, z = 4 it reaches
    // y = 4 at z = 20, the foot of the pane.
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, -0.5f, 1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 viewProj = glm::perspective(glm::radians(60.0f), 1.0f, 0.2f, 512.0f) * view;
    const Frustum frustum = Frustum::FromViewProjection(viewProj);
    SceneLighting lighting;
    lighting.SetDayCycle(0.5f, true);
    const FogSettings fog(glm::vec3(0.5f), 100.0f, 200.0f);
    const glm::vec3 sun(0.3f, 0.9f, 0.2f);

    struct Pass {
        const char* Name;
        std::function<void()> Draw;
    };
    // The order matters: the opaque pass uses the matrix and texture that the shadow pass before
    // it prepared. The lambdas capture by reference, so they see the objects as they are when
    // drawn, not when the list is built.
    const std::vector<Pass> passes = {
        {"sky", [&] { sky.Render(viewProj, 0.5f, 10.0f); }},
        {"shadow map with the chunks' depth", [&] {
             // End gets the 64 by 64 size that SceneDefaults sets, since the viewport is one of
             // the things compared afterwards.
             shadow.Begin(sun, eye);
             manager.RenderShadowDepth(shadow.LightViewProj(), eye, 220.0f);
             shadow.End(64, 64);
         }},
        {"opaque chunks", [&] {
             // Read inside the pass, because the light's matrix for this sun and eye is not
             // settled before Begin has run.
             lighting.ShadowMatrix = shadow.ShadowMatrix();
             shadow.BindTexture(GL_TEXTURE1);
             manager.RenderOpaque(frustum, eye, viewProj, lighting, fog, 12);
         }},
        {"glass with water", [&] { manager.RenderTransparent(false, true); }},
        {"glass with the facade sheen", [&] { manager.RenderTransparent(true, false); }},
    };
    for (const Pass& pass : passes) {
        // Starting each pass from the defaults charges a leak to the pass that made it and not to
        // those after it.
        SceneDefaults();
        const GlStateSnapshot before = GlStateSnapshot::Capture();
        pass.Draw();
        EXPECT_EQ(GlStateSnapshot::Capture().ChangesFrom(before), "") << pass.Name;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << pass.Name;
    }
    manager.Dispose();
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
