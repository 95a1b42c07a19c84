#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/app/frame/FrameStatistics.hpp"
#include "client/app/frame/HudComposition.hpp"

namespace Kestrelmoor::Client {

namespace Scene {
struct QuestActiveSelection;
class QuestClientState;
} // namespace Scene

struct AppState;
struct ClientOptions;
class HudBatch;
class HudRenderer;
class InputWiring;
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
    HudComposer(const ClientOptions& options, AppState& state, const WorldConstruction& construction, WorldView& world,
                ToastQueue& toasts, const InputWiring& input);

    // Draws the probes' panel (the probe run owns it) in its place in the order.
    std::function<void(HudBatch& hud, int width, int height, double now)> DrawProbePanel;
    // Draws the path-debug view's legend (the overlay owns its mode and graph) after the statistics.
    std::function<void(HudBatch& hud, int width)> DrawPathLegend;

    // What the vehicle, talk and quest passes know of the player's surroundings, read for the
    // action prompts: the fixed step's boardable-near and taxi-near flags, whether a vehicle's
    // doors are open at a time, the quest's interaction target in reach (0 for none) and the
    // nearest person. Unset ones count as nothing near and closed doors.
    struct Surroundings {
        std::function<bool()> BoardableNearby;
        std::function<bool()> TaxiNearby;
        std::function<bool(std::int64_t vehicleId, double now)> VehicleDoorsOpen;
        std::function<std::int64_t(double now)> QuestInteractTarget;
        std::function<std::optional<std::int64_t>(double now)> NearestActor;
    };
    void UseSurroundings(Surroundings surroundings) { m_surroundings = std::move(surroundings); }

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
    const InputWiring& m_input;
    Surroundings m_surroundings;
    std::vector<HudComposition::Prompt> m_prompts;
};

} // namespace Kestrelmoor::Client
