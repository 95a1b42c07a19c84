// The path-debug overlay and the waypoint beacon over a fixed depth scene: a wall 28 voxels ahead
// covers the middle third of the picture. The walk graph (a sidewalk in front of the wall and a
// crossing behind it), two characters' journeys (one in front, one behind) and the beacon 40
// voxels ahead are drawn as the frame draws them; what the wall hides is dimmed, the beacon shows
// through it.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <glm/ext/matrix_clip_space.hpp>
#include <gtest/gtest.h>

#include "client/app/AppState.hpp"
#include "client/app/frame/PathDebugOverlay.hpp"
#include "client/rendering/PathGraphLineRenderer.hpp"
#include "client/world/WalkGraphOverlay.hpp"
#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"
#include "protocol/Messages/NpcMotionMsg.hpp"
#include "worldgen/paths/PathGraph.hpp"
#include "fixtures/FixturePaths.hpp"
#include "fixtures/ScriptedShell.hpp"

namespace {

using namespace Kestrelmoor;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::RgbImage;

constexpr int OverlayWidth = 160;
constexpr int OverlayHeight = 120;
// Mesa's rasterisation of lines may move a few edge pixels between versions.
constexpr int OverlayAllowedDifferences = 40;

Protocol::Messages::NpcMotionEntry OverlayWalker(std::int64_t id, std::int64_t x, std::int64_t y, std::int64_t z)
{
    Protocol::Messages::NpcMotionEntry e;
    e.NpcId = id;
    e.Moving = 1;
    e.X = 256 * x;
    e.Y = 256 * y;
    e.Z = 256 * z;
    e.Points = {{256 * 30, 0, 0, 200}};
    return e;
}

RgbImage DrawOverlayScene()
{
    // The renderers leave depth testing and culling on, as the frame wants them; the shared test
    // context gets its own state back.
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    const GLboolean cull = glIsEnabled(GL_CULL_FACE);
    GLint depthFunc = GL_LESS;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    Kestrelmoor::Tests::DepthTarget target(OverlayWidth, OverlayHeight, 0.05f, 0.06f, 0.10f);
    EXPECT_TRUE(target.IsComplete());
    glViewport(0, 0, OverlayWidth, OverlayHeight);
    // The wall: depth 0.985 in the middle columns, about 28 voxels ahead for this projection.
    glEnable(GL_SCISSOR_TEST);
    glScissor(55, 0, 50, OverlayHeight);
    glClearDepth(0.985);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearDepth(1.0);

    Client::AppState state;
    state.Player.TeleportTo({100.0f, 0.0f, 100.0f});
    Protocol::Messages::NpcMotionMsg motion;
    motion.Npcs = {OverlayWalker(1, 85, 4, 88), OverlayWalker(2, 85, 2, 50)};
    state.NpcPredictor.Apply(motion, 0);
    state.Scene.GetOrAddActor(1, 0);
    state.Scene.GetOrAddActor(2, 0);

    using WorldGen::Paths::PathEdge;
    using WorldGen::Paths::PathEdgeKind;
    Client::World::WalkGraphOverlay walk([](std::int64_t cx, std::int64_t cz) {
        auto tile = std::make_shared<WorldGen::Paths::PathGraphTile>();
        tile->Cx = cx;
        tile->Cz = cz;
        if (cx == 0 && cz == 0)
            tile->Edges = {PathEdge(PathEdgeKind::Sidewalk, 12, {{70, 3, 80}, {130, 3, 80}}),
                           PathEdge(PathEdgeKind::Crossing, 12, {{60, 0, 60}, {140, 0, 60}, {140, 8, 40}})};
        return tile;
    });
    Client::Rendering::PathGraphLineRenderer graph;
    Client::Rendering::PathGraphLineRenderer journeys;
    Client::Rendering::WaypointBeaconRenderer beacon;
    TestFixtures::ScriptedLines renderers{&graph, &journeys};
    TestFixtures::ScriptedShell shell;
    TestFixtures::ScriptedWorld world;
    world.Walk = &walk;
    Client::PathDebugOverlay overlay(2, state, shell, world, renderers);
    const glm::vec3 eye{100.0f, 10.0f, 100.0f};
    const glm::mat4 viewProj = glm::perspective(glm::radians(70.0f), 160.0f / 120.0f, 0.5f, 200.0f);
    // The first frame starts the graph's build; the frame after it finished uploads and draws it.
    overlay.RenderPathDebug(viewProj, eye);
    walk.WaitForBuild();
    beacon.Draw(viewProj, {0.0f, -10.0f, -40.0f}, 0.0);
    overlay.RenderPathDebug(viewProj, eye);
    EXPECT_GT(graph.VertexCount(), 0);
    EXPECT_EQ(journeys.VertexCount(), 4);
    RgbImage image = target.Read();
    graph.Dispose();
    journeys.Dispose();
    beacon.Dispose();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (!depthTest)
        glDisable(GL_DEPTH_TEST);
    if (!cull)
        glDisable(GL_CULL_FACE);
    glDepthFunc(static_cast<GLenum>(depthFunc));
    return image;
}

using PathOverlayGlTest = GlTest;

TEST_F(PathOverlayGlTest, TheBeaconAndThePathLinesOverAWallAreDimmedWhereItHidesThem)
{
    const RgbImage image = DrawOverlayScene();
    EXPECT_LE(Kestrelmoor::Tests::CompareWithGolden(
                  image, Kestrelmoor::TestFixtures::FixturePath("path-overlay-golden.png"), OverlayAllowedDifferences),
              OverlayAllowedDifferences);
    // The brightest pixel of a few rows, left of the wall and on it.
    const auto brightest = [&](int fromX, int toX, int fromY, int toY) {
        int best = 0;
        for (int y = fromY; y < toY; ++y)
            for (int x = fromX; x < toX; ++x) {
                const auto c = image.At(x, y);
                best = std::max(best, c[0] + c[1] + c[2]);
            }
        return best;
    };
    // The crossing 40 voxels ahead (rows 78..84): bright left of the wall, dimmed behind it.
    const int crossingOpen = brightest(5, 50, 78, 85);
    const int crossingHidden = brightest(88, 104, 78, 85); // right of the beacon
    EXPECT_GT(crossingOpen, 2 * crossingHidden);
    EXPECT_GT(crossingHidden, 60) << "dimmed, not gone";
    // The sidewalk 20 voxels ahead (rows 86..92) stands in front of the wall: equally bright.
    EXPECT_NEAR(brightest(5, 50, 86, 93), brightest(88, 104, 86, 93), 12);
    // The beacon shows through the wall, magenta over the dark fill, above the lines.
    const auto beacon = image.At(80, 30);
    EXPECT_GT(beacon[0], 80);
    EXPECT_GT(beacon[2], 80);
    EXPECT_LT(beacon[1], beacon[0] / 2);
    EXPECT_EQ(image.At(20, 30), image.At(140, 30)) << "nothing but the fill beside it";
}

} // namespace
