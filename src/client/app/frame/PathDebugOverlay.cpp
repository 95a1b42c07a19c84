/*
 * Draws the walk graph and, in the fullest mode, the routes of nearby moving actors as coloured
 * lines, with a legend on the HUD. `m_mode` steers it all: 0 is off, 1 shows the graph, 2 adds
 * journeys. The graph arrives as finished batches from the world's overlay and is uploaded when
 * the batch changes, whereas journey lines are rebuilt on each render because their vertices are
 * relative to the eye. `m_uploaded` records which batch the graph renderer holds and must be kept
 * in step with it. Callers ask `ShouldRender` before `RenderPathDebug`.
 */
#include "client/app/frame/PathDebugOverlay.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "client/app/AppState.hpp"
#include "client/app/ShellServices.hpp"
#include "client/app/WorldAccess.hpp"
#include "client/app/WorldEvents.hpp"
#include "client/rendering/PathGraphLineRenderer.hpp"
#include "client/scene/GameScene.hpp"
#include "client/ui/HudBatch.hpp"
#include "client/world/NpcMotionPredictor.hpp"

namespace Kestrelmoor::Client {

// The starting mode is clamped because the other methods know just 0 to 2; a value of 7 starts as
// 2.
PathDebugOverlay::PathDebugOverlay(std::int32_t initialMode, const AppState& state, ShellServices& shell,
                                   WorldAccess& world, Lines& lines)
    : m_state(state),
      m_shell(shell),
      m_world(world),
      m_lines(lines),
      m_mode(std::clamp(initialMode, 0, 2))
{}

// Looked up again on each use and null when the world has no walk graph, so callers test the
// result.
World::WalkGraphOverlay* PathDebugOverlay::Overlay() const
{
    return m_world.WalkGraph();
}

// Without a walk graph the mode is left as it was and just a notice appears. Otherwise it steps 0,
// 1, 2 and back to 0.
void PathDebugOverlay::CyclePathDebug()
{
    const auto toast = [this](std::string_view text) { m_shell.Toast(text); };
    if (Overlay() == nullptr) {
        toast("npc paths: unavailable (dev world)");
        return;
    }
    m_mode = (m_mode + 1) % 3;
    toast(m_mode == 1 ? "npc paths: graph" : m_mode == 2 ? "npc paths: graph + journeys" : "npc paths: off");
    if (m_mode != 0)
        return;
    // Nothing old is drawn when the overlay comes back before new lines do.
    for (Rendering::PathGraphLineRenderer* renderer : {m_lines.PathDebugLines(), m_lines.JourneyLines()})
        if (renderer != nullptr)
            renderer->Upload({});
    // Must accompany the empty upload above. If the old batch were still remembered,
    // `RenderPathDebug` would see it as already uploaded when the overlay is turned on again, and
    // the graph would stay empty until a new batch came.
    m_uploaded.reset();
}

// `RenderPathDebug` repeats the pointer tests but not the one for mode 0, so this is what keeps
// the graph hidden when switched off. Both renderers are required, even in mode 1.
bool PathDebugOverlay::ShouldRender() const
{
    return m_mode >= 1 && Overlay() != nullptr && m_lines.PathDebugLines() != nullptr &&
           m_lines.JourneyLines() != nullptr;
}

void PathDebugOverlay::RenderPathDebug(const glm::mat4& viewProjection, const glm::vec3& eye)
{
    World::WalkGraphOverlay* overlay = Overlay();
    Rendering::PathGraphLineRenderer* graph = m_lines.PathDebugLines();
    if (overlay == nullptr || graph == nullptr)
        return;
    const glm::vec3& feet = m_state.Player.Feet;
    overlay->EnsureFresh({feet.x, feet.y, feet.z});
    const World::WalkGraphOverlay::BatchPtr latest = overlay->Latest();
    // Compares batch pointers, not contents, so an unchanged batch costs no upload. With no batch
    // yet, whatever was uploaded before remains in use.
    if (latest != nullptr && latest != m_uploaded) {
        graph->Upload(latest->Verts);
        m_uploaded = latest;
    }
    if (graph->VertexCount() > 0 && m_uploaded != nullptr) {
        // The origin comes from the uploaded batch because its vertices are relative to that
        // origin in x and z; their height is not, hence the plain -eye.y. Subtracting in double
        // before narrowing keeps precision far out: 100000 - 100012.5 gives exactly -12.5.
        const glm::vec3 base{static_cast<float>(m_uploaded->OriginX - static_cast<double>(eye.x)), -eye.y,
                             static_cast<float>(m_uploaded->OriginZ - static_cast<double>(eye.z))};
        graph->Draw(viewProjection, base, GraphAlpha, GraphOccludedAlpha);
    }
    Rendering::PathGraphLineRenderer* journeys = m_lines.JourneyLines();
    if (m_mode != 2 || journeys == nullptr)
        return;
    BuildJourneyLines(eye);
    if (journeys->VertexCount() > 0)
        journeys->Draw(viewProjection, glm::vec3(0.0f), JourneyAlpha, JourneyOccludedAlpha);
}

void PathDebugOverlay::BuildJourneyLines(const glm::vec3& eye)
{
    const double ticks = m_world.SimTicksAt(m_shell.Now());
    // Converting NaN or infinity to an integer would be undefined, so such a time counts as tick
    // 0.
    const std::int64_t simTicks = std::isfinite(ticks) ? static_cast<std::int64_t>(ticks) : 0;
    const BuiltWorld* world = m_world.Built();
    const auto ground = [world](const Simulation::FixedPos& p) { return WorldEvents::GroundYUnits(world, p); };
    // The two member vectors are scratch space that is cleared and refilled, so their capacity is
    // reused from one frame to the next.
    JourneyVertices(m_state.Scene, m_state.NpcPredictor, simTicks, m_state.Player.Feet, eye, ground, m_journeyPoints,
                    m_journeyVerts);
    // Uploaded even when empty, so that lines from the previous frame do not linger once no
    // journey is left.
    if (Rendering::PathGraphLineRenderer* journeys = m_lines.JourneyLines())
        journeys->Upload(m_journeyVerts);
}

// Works from its arguments alone and replaces the contents of `out`. Actors of a kind other than
// 0, those without a predicted journey and those with fewer than two points are skipped, as one
// point makes no line.
void PathDebugOverlay::JourneyVertices(const Scene::GameScene& scene, const World::NpcMotionPredictor& predictor,
                                       std::int64_t simTicks, const glm::vec3& feet, const glm::vec3& eye,
                                       const std::function<std::int64_t(const Simulation::FixedPos&)>& groundYUnits,
                                       std::vector<Simulation::FixedPos>& points, std::vector<float>& out)
{
    out.clear();
    for (const auto& [id, actor] : scene.Actors()) {
        if (actor.Kind() != 0)
            continue;
        bool onGround = false;
        points.clear();
        if (!predictor.TryGetJourney(id, simTicks, points, onGround) || points.size() < 2)
            continue;
        // Fixed positions hold 256 units per voxel. Reach is judged by the first point alone and
        // ignores height, so a journey that starts nearby is drawn in full however far it leads.
        const double dx = static_cast<double>(points[0].X) / 256.0 - static_cast<double>(feet.x);
        const double dz = static_cast<double>(points[0].Z) / 256.0 - static_cast<double>(feet.z);
        if (dx * dx + dz * dz > JourneyReachSquared)
            continue;
        // Each segment gets both of its ends, so inner points are written twice: 4 points make 3
        // segments and 6 vertices.
        for (std::size_t i = 1; i < points.size(); ++i) {
            AppendJourneyVertex(out, points[i - 1], onGround, JourneyColour, eye, groundYUnits);
            AppendJourneyVertex(out, points[i], onGround, JourneyColour, eye, groundYUnits);
        }
    }
}

void PathDebugOverlay::AppendJourneyVertex(std::vector<float>& out, const Simulation::FixedPos& point, bool onGround,
                                           const glm::vec3& colour, const glm::vec3& eye,
                                           const std::function<std::int64_t(const Simulation::FixedPos&)>& groundYUnits)
{
    const std::int64_t y = onGround && groundYUnits ? groundYUnits(point) : point.Y;
    out.push_back(static_cast<float>(static_cast<double>(point.X) / 256.0 - static_cast<double>(eye.x)));
    out.push_back(static_cast<float>(static_cast<double>(y) / 256.0 - static_cast<double>(eye.y)) + JourneyLift);
    out.push_back(static_cast<float>(static_cast<double>(point.Z) / 256.0 - static_cast<double>(eye.z)));
    out.push_back(colour.r);
    out.push_back(colour.g);
    out.push_back(colour.b);
}

void PathDebugOverlay::DrawPathLegend(HudBatch& hud, int width) const
{
    if (m_mode <= 0)
        return;
    const World::WalkGraphOverlay* overlay = Overlay();
    // The local pointer holds the batch until the overload below has finished with the raw one.
    const World::WalkGraphOverlay::BatchPtr batch = overlay != nullptr ? overlay->Latest() : nullptr;
    DrawPathLegend(hud, width, m_mode, batch.get());
}

void PathDebugOverlay::DrawPathLegend(HudBatch& hud, int width, std::int32_t mode,
                                      const World::WalkGraphOverlay::Batch* batch)
{
    const float w = static_cast<float>(width);
    const bool journeys = mode == 2;
    // Counts the kinds that will get a row, so the test must match the drawing loop's or the box
    // will not fit. Three kinds with journeys make 5 rows and a height of 92.
    std::int32_t kinds = 0;
    if (batch != nullptr)
        for (const std::int32_t count : batch->CountByKind)
            kinds += count > 0 ? 1 : 0;
    constexpr float Row = 16.0f;
    constexpr float Scale = 1.5f;
    const float rows = static_cast<float>(kinds + 1 + (journeys ? 1 : 0));
    hud.Quad(w - 212.0f, 34.0f, 210.0f, rows * Row + 12.0f, {0.0f, 0.0f, 0.0f, 0.5f});
    hud.Text(w - 206.0f, 40.0f, journeys ? "NPC PATHS: GRAPH + JOURNEYS" : "NPC PATHS: GRAPH", Scale,
             {1.0f, 1.0f, 0.85f, 1.0f});
    float y = 56.0f;
    const glm::vec4 textColour{1.0f, 1.0f, 1.0f, 0.9f};
    if (batch != nullptr)
        for (std::size_t kind = 0; kind < batch->CountByKind.size(); ++kind) {
            const std::int32_t count = batch->CountByKind[kind];
            if (count <= 0)
                continue;
            const World::WalkGraphOverlay::Rgb colour =
                World::WalkGraphOverlay::Palette(static_cast<std::uint8_t>(kind));
            hud.Quad(w - 206.0f, y + 1.0f, 11.0f, 11.0f, {colour.R, colour.G, colour.B, 1.0f});
            hud.Text(w - 190.0f, y,
                     fmt::format("{} {}", World::WalkGraphOverlay::KindLabel(static_cast<std::uint8_t>(kind)), count),
                     Scale, textColour);
            // Advances only after a drawn row, so kinds with no entries leave no gap.
            y += Row;
        }
    if (journeys) {
        // Takes the colour used for the journey lines themselves, so legend and lines cannot drift
        // apart.
        hud.Quad(w - 206.0f, y + 1.0f, 11.0f, 11.0f, glm::vec4(JourneyColour, 1.0f));
        hud.Text(w - 190.0f, y, "JOURNEY (LIVE NPC)", Scale, textColour);
    }
}

} // namespace Kestrelmoor::Client
