#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/app/frame/FrameStatistics.hpp"
#include "client/app/frame/HudComposition.hpp"
#include "client/ui/QuestHudRenderer.hpp"

namespace Kestrelmoor::Client {

namespace Scene {
struct QuestActiveSelection;
class QuestClientState;
} // namespace Scene

struct AppState;
struct ClientOptions;
class HudBatch;
class HudRenderer;
class FixedStep;
class InputWiring;
class PathDebugOverlay;
class ProbeShell;
class VehicleInterplay;
class VehiclePoses;
class WorldBoot;
class ToastQueue;
class WorldConstruction;
class WorldView;

// What the frame hands the HUD: its time, the camera it drew with (camera-relative
// view-projection and the eye in world voxels) and its statistics.
struct HudFrame {
    double Now = 0.0;
    glm::mat4 ViewProjection{1.0f};
    glm::vec3 Eye{0.0f};
    float FramesPerSecond = 0.0f;
    FrameStatistics::Rates Rates;
};

// `GameApp.DrawHud`: the whole in-game HUD in the caller's one batch, bottom to top: crosshair,
// compass with the waypoint, god badge, loading notice, statistics block (F3), the path-debug
// legend, toasts, the lift
// panel or the action prompts, speech bubbles and the talk card, quest marks, tracker and
// inventory, balance, the probe panel, the touch controls while the touch interface is active,
// and the quest offer and hand-in dialogs. Also the HUD
// toggle's confirmation in a batch of its own. Main thread.
class HudComposer {
public:
    // The parts the HUD draws beside its own passes and reads for the action prompts: the probes'
    // panel (in its place in the order), the path-debug legend (after the statistics), the fixed
    // step's boardable-near and taxi-near flags, the drawn vehicles' doors, and the quest's
    // interaction target and the nearest person of the world events.
    struct Parts {
        ProbeShell& Probes;
        PathDebugOverlay& PathDebug;
        const VehicleInterplay& Vehicles;
        const VehiclePoses& Poses;
        WorldBoot& Boot;
        const FixedStep& Step;
    };

    HudComposer(const ClientOptions& options, AppState& state, const WorldConstruction& construction, WorldView& world,
                ToastQueue& toasts, InputWiring& input, Parts parts);

    void DrawHud(HudBatch& hud, int width, int height, const HudFrame& frame);
    // Nothing without a toggle message; drops an expired one.
    void DrawHudToggleConfirmation(HudRenderer& hud, int width, int height, double now);

    // The inputs of the pieces, as the application stands now.
    HudComposition::CompassInput CompassInputNow() const;
    HudComposition::DebugFacts DebugFactsNow(const HudFrame& frame) const;
    HudComposition::PromptInput PromptInputNow(double now) const;
    // The ridden lift's panel, when the lift world knows the lift.
    std::optional<HudComposition::LiftPanelInput> LiftPanelNow(double now) const;

    // Without an active quest: whether some quest waits to be accepted; with one: whether the
    // tracked selection resolves to it.
    static bool QuestTrackerVisible(const Scene::QuestClientState& quests,
                                    const Scene::QuestActiveSelection& selection);

    // Rebuilt each frame, kept for its capacity.
    const std::vector<HudComposition::Prompt>& Prompts() const { return m_prompts; }

private:
    const ClientOptions& m_options;
    AppState& m_state;
    const WorldConstruction& m_construction;
    WorldView& m_world;
    ToastQueue& m_toasts;
    InputWiring& m_input;
    Parts m_parts;
    std::vector<HudComposition::Prompt> m_prompts;
    // The quest tracker with its completion fade.
    QuestHudRenderer m_questHud;
};

} // namespace Kestrelmoor::Client
