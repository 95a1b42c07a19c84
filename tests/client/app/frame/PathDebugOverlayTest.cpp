/*
 * Tests the NPC path overlay in three parts: the key that cycles its modes, the line vertices
 * built from live journeys, and the legend. PathFixture wires a real overlay to a scripted shell
 * and world for the checks that depend on its mode. The vertices and most legend checks come from
 * static functions fed with hand-made input. Expected positions are worked out from that input,
 * relative to the eye for lines and in pixels for the legend.
 */
#include "client/app/frame/PathDebugOverlay.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/AppState.hpp"
#include "client/ui/HudBatchProbe.hpp"
#include "fixtures/ScriptedShell.hpp"
#include "protocol/Messages/NpcMotionMsg.hpp"
#include "worldgen/paths/PathGraph.hpp"

namespace Kestrelmoor::Client {
namespace {

using Protocol::Messages::NpcMotionEntry;
using Protocol::Messages::NpcMotionMsg;
using Protocol::Messages::NpcPathStep;
using Simulation::FixedPos;

// An NPC at (x, 9, z) voxels walking the given steps from tick 0 (flags 1: on the ground).
NpcMotionEntry PathWalker(std::int64_t id, std::int64_t x, std::int64_t z, std::vector<NpcPathStep> steps,
                          std::uint8_t flags)
{
    NpcMotionEntry e;
    e.NpcId = id;
    e.Moving = 1;
    // Positions are in 1/256 of a voxel: x = 100 is stored as 25600. The steps use the same unit,
    // so a step of 2560 covers 10 voxels.
    e.X = 256 * x;
    e.Y = 256 * 9;
    e.Z = 256 * z;
    e.StartTick = 0;
    e.Flags = flags;
    e.Points = std::move(steps);
    return e;
}

// Holds what one overlay needs. Overlay is declared last and so destroyed first, before the state,
// graph, shell and world that its constructor was given.
struct PathFixture {
    explicit PathFixture(bool withGraph, std::int32_t mode = 0)
    {
        if (withGraph)
            Graph = std::make_unique<World::WalkGraphOverlay>([](std::int64_t cx, std::int64_t cz) {
                auto tile = std::make_shared<WorldGen::Paths::PathGraphTile>();
                tile->Cx = cx;
                tile->Cz = cz;
                return tile;
            });
        // Set before the overlay is built. Without a graph the pointer is null, which is the dev
        // world of the first test; the fixture keeps ownership.
        World.Walk = Graph.get();
        Overlay = std::make_unique<PathDebugOverlay>(mode, State, Shell, World, NoRenderers);
    }

    AppState State;
    std::unique_ptr<World::WalkGraphOverlay> Graph;
    TestFixtures::ScriptedShell Shell;
    TestFixtures::ScriptedWorld World;
    TestFixtures::ScriptedLines NoRenderers;
    std::unique_ptr<PathDebugOverlay> Overlay;
};

TEST(PathDebugOverlayTest, ModesCycleWithTheirToastsAndTheDevWorldHasNone)
{
    PathFixture dev(false, 1);
    dev.Overlay->CyclePathDebug();
    EXPECT_EQ(dev.Overlay->Mode(), 1);
    EXPECT_EQ(dev.Shell.Toasts, std::vector<std::string>{"npc paths: unavailable (dev world)"});
    EXPECT_FALSE(dev.Overlay->ShouldRender());

    PathFixture f(true, 2);
    const std::pair<std::int32_t, const char*> steps[] = {
        {0, "npc paths: off"}, {1, "npc paths: graph"}, {2, "npc paths: graph + journeys"}, {0, "npc paths: off"}};
    for (const auto& [mode, toast] : steps) {
        f.Overlay->CyclePathDebug();
        EXPECT_EQ(f.Overlay->Mode(), mode);
        EXPECT_EQ(f.Shell.Toasts.back(), toast);
    }
    // Without line renderers (before load) nothing is drawn in any mode.
    f.Overlay->CyclePathDebug();
    // The press above moved the mode from 0 to 1, so what keeps this false is the missing
    // renderers, not the mode.
    EXPECT_FALSE(f.Overlay->ShouldRender());
    // The command line's mode is clamped.
    EXPECT_EQ(PathFixture(true, 7).Overlay->Mode(), 2);
}

TEST(PathDebugOverlayTest, AJourneyOfNPointsGivesNMinusOneLegsLiftedOffItsPoints)
{
    AppState state;
    NpcMotionMsg motion;
    motion.Tick = 0;
    // 42: three steps (four points) in the air; 43: on the ground, one step (two points);
    // 44: a journey starting 330 voxels away; 45: a player, not drawn; 46: standing still.
    motion.Npcs = {PathWalker(42, 100, 50, {{2560, 0, 0, 100}, {0, 256, 0, 100}, {0, 0, 2560, 100}}, 0),
                   PathWalker(43, 110, 60, {{512, 0, 0, 100}}, 1),
                   PathWalker(44, 100 + 330, 50, {{2560, 0, 0, 100}}, 0),
                   PathWalker(45, 100, 50, {{2560, 0, 0, 100}}, 0), PathWalker(46, 100, 50, {}, 0)};
    state.NpcPredictor.Apply(motion, 0);
    // The NPCs are added with 0 and the player with 1. 45 has the same motion as 42, so only that
    // argument can keep its journey out.
    for (const std::int64_t id : {42, 43, 44, 46})
        state.Scene.GetOrAddActor(id, 0);
    state.Scene.GetOrAddActor(45, 1);

    // The feet decide which journeys are near enough; the eye is what the vertices are measured
    // from. 42 starts right at the feet, 43 about 14 voxels away.
    const glm::vec3 feet{100.0f, 9.0f, 50.0f};
    const glm::vec3 eye{90.0f, 20.0f, 40.0f};
    std::vector<FixedPos> points;
    std::vector<float> out;
    const auto ground = [](const FixedPos&) { return std::int64_t{40 * 256}; };
    PathDebugOverlay::JourneyVertices(state.Scene, state.NpcPredictor, 0, feet, eye, ground, points, out);
    // 42 has three legs and 43 one; a leg is two vertices of six floats, so 48 in all. The
    // indexing below relies on it.
    ASSERT_EQ(out.size(), (3u + 1u) * 2u * 6u);

    // Legs of 42 and 43, whichever the scene lists first.
    struct Leg {
        float X0, Y0, Z0, X1, Y1, Z1;
    };
    // The steps add up from the start: (100, 9, 50), (110, 9, 50), (110, 10, 50), (110, 10, 60).
    // Less the eye, the first point is (10, -11, 10), and the lift adds 0.2 to its height.
    const Leg legs42[] = {{10, -11 + 0.2f, 10, 20, -11 + 0.2f, 10},
                          {20, -11 + 0.2f, 10, 20, -10 + 0.2f, 10},
                          {20, -10 + 0.2f, 10, 20, -10 + 0.2f, 20}};
    // 43 follows the ground: every vertex at height 40.
    const Leg leg43{20, 20.2f, 20, 22, 20.2f, 20};
    std::vector<Leg> seen;
    // A vertex is a position followed by a colour. Index 3 is the red of a leg's first vertex, 10
    // the green of its second (6 + 4).
    for (std::size_t v = 0; v < out.size(); v += 12) {
        seen.push_back({out[v], out[v + 1], out[v + 2], out[v + 6], out[v + 7], out[v + 8]});
        EXPECT_EQ(out[v + 3], PathDebugOverlay::JourneyColour.r);
        EXPECT_EQ(out[v + 10], PathDebugOverlay::JourneyColour.g);
    }
    const auto same = [](const Leg& a, const Leg& b) {
        return std::abs(a.X0 - b.X0) < 1e-4f && std::abs(a.Y0 - b.Y0) < 1e-4f && std::abs(a.Z0 - b.Z0) < 1e-4f &&
               std::abs(a.X1 - b.X1) < 1e-4f && std::abs(a.Y1 - b.Y1) < 1e-4f && std::abs(a.Z1 - b.Z1) < 1e-4f;
    };
    const std::size_t first42 = same(seen[0], leg43) ? 1 : 0;
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(same(seen[first42 + i], legs42[i])) << "leg " << i;
    EXPECT_TRUE(same(seen[first42 == 0 ? 3 : 0], leg43));

    // The scratch lists are reused: a second build gives the same vertices, not twice as many.
    std::vector<float> again;
    // points still holds what the first build left in it, so stale entries would show up here.
    PathDebugOverlay::JourneyVertices(state.Scene, state.NpcPredictor, 0, feet, eye, ground, points, again);
    EXPECT_EQ(again, out);
    // out comes in with 48 floats and must leave empty. From x = 1000 the nearest start, 44 at x =
    // 430, is 570 voxels off.
    PathDebugOverlay::JourneyVertices(state.Scene, state.NpcPredictor, 0, {1000.0f, 0.0f, 0.0f}, eye, ground, points,
                                      out);
    EXPECT_TRUE(out.empty()) << "every journey starts too far away";
}

// The legend at 1600 pixels wide: its box 212 from the right edge, one 16-pixel row per edge kind
// present, the journeys' row last in mode 2.
TEST(PathDebugOverlayTest, TheLegendListsTheKindsPresentWithTheirColoursAndInModeTwoTheJourneys)
{
    World::WalkGraphOverlay::Batch batch;
    batch.CountByKind[0] = 5;
    batch.CountByKind[3] = 2;
    const std::string first = std::string(World::WalkGraphOverlay::KindLabel(0)) + " 5";
    const std::string second = std::string(World::WalkGraphOverlay::KindLabel(3)) + " 2";
    struct Case {
        std::int32_t Mode;
        const World::WalkGraphOverlay::Batch* Graph;
        float BoxHeight;
        std::vector<std::string> Texts;
        // The swatches' y and colour, top down.
        std::vector<std::pair<float, glm::vec4>> Swatches;
    };
    const auto palette = [](std::uint8_t kind) {
        const World::WalkGraphOverlay::Rgb c = World::WalkGraphOverlay::Palette(kind);
        return glm::vec4(c.R, c.G, c.B, 1.0f);
    };
    const glm::vec4 journey(0.15f, 0.95f, 1.0f, 1.0f);
    // A box is 28 pixels high for the title alone and 16 more per row: two kinds and the journeys
    // give 28 + 3 * 16 = 76.
    const std::vector<Case> cases = {
        {1, &batch, 60.0f, {"NPC PATHS: GRAPH", first, second}, {{57.0f, palette(0)}, {73.0f, palette(3)}}},
        {2,
         &batch,
         76.0f,
         {"NPC PATHS: GRAPH + JOURNEYS", first, second, "JOURNEY (LIVE NPC)"},
         {{57.0f, palette(0)}, {73.0f, palette(3)}, {89.0f, journey}}},
        // No graph batch yet: the title, and the journeys' row right under it.
        {2, nullptr, 44.0f, {"NPC PATHS: GRAPH + JOURNEYS", "JOURNEY (LIVE NPC)"}, {{57.0f, journey}}},
        {1, nullptr, 28.0f, {"NPC PATHS: GRAPH"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Texts.front() + (c.Graph != nullptr ? " with a graph" : " without a graph"));
        Tests::TestBatch hud;
        PathDebugOverlay::DrawPathLegend(hud, 1600, c.Mode, c.Graph);
        std::vector<Tests::BatchQuad> solid;
        for (const Tests::BatchQuad& quad : Tests::QuadsOf(hud))
            if (quad.IsSolid())
                solid.push_back(quad);
        ASSERT_EQ(solid.size(), 1 + c.Swatches.size());
        // 1600 - 212 = 1388. Swatches and title are inset by 6 to 1394, and the row texts stand 16
        // further right at 1410.
        EXPECT_FLOAT_EQ(solid[0].X, 1388.0f);
        EXPECT_FLOAT_EQ(solid[0].Y, 34.0f);
        EXPECT_FLOAT_EQ(solid[0].W, 210.0f);
        EXPECT_FLOAT_EQ(solid[0].H, c.BoxHeight);
        EXPECT_EQ(solid[0].Color, glm::vec4(0.0f, 0.0f, 0.0f, 0.5f));
        for (std::size_t i = 0; i < c.Swatches.size(); ++i) {
            EXPECT_FLOAT_EQ(solid[i + 1].X, 1394.0f);
            EXPECT_FLOAT_EQ(solid[i + 1].Y, c.Swatches[i].first);
            EXPECT_FLOAT_EQ(solid[i + 1].W, 11.0f);
            EXPECT_EQ(solid[i + 1].Color, c.Swatches[i].second);
        }
        const std::vector<Tests::TextRun> runs = Tests::TextRunsOf(hud, 1.5f);
        ASSERT_EQ(runs.size(), c.Texts.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].Text, c.Texts[i]);
            EXPECT_FLOAT_EQ(runs[i].X, i == 0 ? 1394.0f : 1410.0f);
            // Row texts are at 56, 72 and 88, one pixel above their swatches at 57, 73 and 89.
            EXPECT_FLOAT_EQ(runs[i].Y, i == 0 ? 40.0f : 56.0f + 16.0f * static_cast<float>(i - 1));
        }
    }
    // With the view off the overlay draws no legend.
    PathFixture off(true, 0);
    Tests::TestBatch hud;
    off.Overlay->DrawPathLegend(hud, 1600);
    EXPECT_EQ(hud.VertexCount(), 0u);
}

} // namespace
} // namespace Kestrelmoor::Client
