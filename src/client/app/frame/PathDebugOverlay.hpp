#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/world/WalkGraphOverlay.hpp"
#include "simulation/FixedPos.hpp"

namespace Kestrelmoor::Client {

namespace Rendering {
class PathGraphLineRenderer;
}
namespace World {
class NpcMotionPredictor;
}
namespace Scene {
class GameScene;
}

struct AppState;
class HudBatch;
class ShellServices;
class WorldAccess;

// The path-debug overlay: the walk graph around the player and, in mode 2, the journeys the
// non-player characters are walking, drawn as lines over the scene (dimmed where hidden). Modes:
// 0 off, 1 graph, 2 graph and journeys. Main thread; the graph's line set is built by the
// walk-graph overlay's own task and only its finished batch is read here.
class PathDebugOverlay {
public:
    // The graph is drawn at these alphas (open, hidden), the journeys at these.
    static constexpr float GraphAlpha = 0.9f;
    static constexpr float GraphOccludedAlpha = 0.22f;
    static constexpr float JourneyAlpha = 1.0f;
    static constexpr float JourneyOccludedAlpha = 0.3f;
    // Journeys starting farther than this (horizontally, squared voxels) are not drawn.
    static constexpr double JourneyReachSquared = 102400.0;
    // Journey lines float this far above their points.
    static constexpr float JourneyLift = 0.2f;
    static constexpr glm::vec3 JourneyColour{0.15f, 0.95f, 1.0f};

    // The line renderers the overlay draws with; null before load and after closing. The
    // application's renderers implement it.
    class Lines {
    public:
        virtual ~Lines() = default;
        virtual Rendering::PathGraphLineRenderer* PathDebugLines() = 0;
        virtual Rendering::PathGraphLineRenderer* JourneyLines() = 0;
    };

    // The current world gives the walk graph (none in the development pattern world), the
    // simulation clock and the ground the journeys follow; the shell shows the mode's toast.
    PathDebugOverlay(std::int32_t initialMode, const AppState& state, ShellServices& shell, WorldAccess& world,
                     Lines& lines);

    std::int32_t Mode() const { return m_mode; }
    World::WalkGraphOverlay* Overlay() const;

    // F8: the next mode with its toast; in a world without a walk graph only the "unavailable"
    // toast.
    void CyclePathDebug();
    // The frame's share in the transparent pass: mode at least 1, an overlay and both renderers.
    bool ShouldRender() const;
    // Refreshes the graph around the feet, uploads a new line set once, and draws it (and in mode
    // 2 the journeys).
    void RenderPathDebug(const glm::mat4& viewProjection, const glm::vec3& eye);
    // Rebuilds the journey vertices relative to `eye` and uploads them.
    void BuildJourneyLines(const glm::vec3& eye);

    // The journeys of the scene's non-player characters as line vertices (six floats each, two per
    // leg) relative to `eye`, into `out` (cleared first); `points` is reused scratch.
    static void JourneyVertices(const Scene::GameScene& scene, const World::NpcMotionPredictor& predictor,
                                std::int64_t simTicks, const glm::vec3& feet, const glm::vec3& eye,
                                const std::function<std::int64_t(const Simulation::FixedPos&)>& groundYUnits,
                                std::vector<Simulation::FixedPos>& points, std::vector<float>& out);
    // One journey vertex: on the ground height when the journey asks for it, lifted 0.2.
    static void AppendJourneyVertex(std::vector<float>& out, const Simulation::FixedPos& point, bool onGround,
                                    const glm::vec3& colour, const glm::vec3& eye,
                                    const std::function<std::int64_t(const Simulation::FixedPos&)>& groundYUnits);

    const std::vector<float>& JourneyFloats() const { return m_journeyVerts; }

    // The HUD's legend of the lines, top right, while the mode is above 0: per edge kind that the
    // latest graph batch holds, its colour and label with the count, and in mode 2 the journeys'
    // row. Without a batch only the title (and the journeys' row).
    void DrawPathLegend(HudBatch& hud, int width) const;
    static void DrawPathLegend(HudBatch& hud, int width, std::int32_t mode,
                               const World::WalkGraphOverlay::Batch* batch);

private:
    const AppState& m_state;
    ShellServices& m_shell;
    WorldAccess& m_world;
    Lines& m_lines;
    std::int32_t m_mode;
    World::WalkGraphOverlay::BatchPtr m_uploaded;
    std::vector<Simulation::FixedPos> m_journeyPoints;
    std::vector<float> m_journeyVerts;
};

} // namespace Kestrelmoor::Client
