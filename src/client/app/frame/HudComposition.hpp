#pragma once

#include "client/app/frame/HudToggleMessage.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "client/input/GamepadPrompt.hpp"
#include "client/ui/HudBatch.hpp"

namespace Kestrelmoor::Client {

class TouchControls;

class ToastQueue;

// The pieces of the in-game HUD that the shell itself draws (crosshair, compass, god badge,
// loading notice, statistics block, toasts, action prompts, lift panel, the HUD-toggle
// confirmation), each from plain inputs into the caller's batch. `HudComposer` gathers the inputs
// from the application and draws these and the overlays' own pieces in order. Pure, main thread.
class HudComposition {
public:
    // The eight compass labels by yaw: index trunc(frac(yaw / 2 pi) x 8 + 0.5) mod 8 into
    // N, NW, W, SW, S, SE, E, NE (yaw grows from north toward west).
    static std::string_view CompassFrom(float yaw);

    // 1. A 4 x 4 box at the screen's centre.
    static void DrawCrosshair(HudBatch& hud, int width, int height);

    // A stop marked on the compass: its name and position (world voxels).
    struct StopMark {
        std::string Name;
        double X = 0.0;
        double Z = 0.0;
    };
    struct CompassInput {
        float Yaw = 0.0f;
        glm::vec3 Feet{0.0f};
        std::optional<std::pair<double, double>> Waypoint;
        // The nearest rail station, metro station and bus stop, when the transit index knows one.
        std::array<std::optional<StopMark>, 3> Stops;
    };
    // Half the strip's width, and how far a marker beyond the strip's view sticks out from centre.
    static constexpr float StripHalf = 220.0f;
    static constexpr float MarkerLimit = 216.0f;
    // Stops nearer than this (voxels) are shown by name.
    static constexpr float NameDistance = 100.0f;
    // The strip with its direction labels and ticks, the waypoint marker and the stop markers.
    static void DrawCompass(HudBatch& hud, int width, const CompassInput& input);

    // "GOD FLY", "GOD FLY+FAST" or "GOD FLY+SUPER" (+ " NOCLIP"); empty for level 0.
    static std::string GodBadgeText(std::int32_t level, bool noclip);
    static void DrawGodBadge(HudBatch& hud, int width, std::int32_t level, bool noclip);

    static void DrawLoadingNotice(HudBatch& hud, int width, int height);

    // What the twelve statistics lines show.
    struct DebugFacts {
        float FramesPerSecond = 0.0f;
        glm::vec3 Feet{0.0f};
        std::int32_t ChunksLoaded = 0;
        std::int32_t ChunksMeshed = 0;
        std::int32_t ChunksVisible = 0;
        std::int32_t SchedulerQueue = 0;
        std::int32_t RendererPending = 0;
        double EnqueuedPerSecond = 0.0;
        double DequeuedPerSecond = 0.0;
        double DitchedPerSecond = 0.0;
        double DonePerSecond = 0.0;
        std::int64_t FlushedTotal = 0;
        std::int64_t ResidentBytes = 0;
        std::int64_t BudgetBytes = 0;
        std::int32_t Kept = 0;
        std::int64_t Evicted = 0;
        struct FarVista {
            std::int32_t Tiles = 0;
            std::int32_t Visible = 0;
            std::int64_t Vertices = 0;
            float FogStart = 0.0f;
            float FogEnd = 0.0f;
        };
        std::optional<FarVista> Vista;
        std::int32_t ViewDistance = 0;
        float Yaw = 0.0f;
        std::int64_t ClockTicks = 0;
        std::int32_t SceneActors = 0;
        struct Prediction {
            std::int32_t Vehicles = 0;
            std::string Stats;
        };
        std::optional<Prediction> Predictor;
        bool FirstPerson = false;
        std::int32_t GodLevel = 0;
        bool NoClip = false;
        bool Gamepad = false;
        bool Loading = false;
        std::int64_t RiddenVehicleId = 0;
    };
    static std::array<std::string, 12> DebugLines(const DebugFacts& facts);
    // The lines in a dark block at (8, 8).
    static void DrawDebugBlock(HudBatch& hud, const std::array<std::string, 12>& lines);

    // Drops the expired toasts, then draws the rest centred under the compass, oldest first at
    // `ToastTop`, 22 pixels apart, the newest lowest. (The bottom-left corner belongs to the chat
    // and the balance; the toggle confirmation's box ends just above the first toast.)
    static void DrawToasts(HudBatch& hud, int width, int height, ToastQueue& toasts, double now);
    static float ToastTop(int height);

    struct Prompt {
        std::string Key;
        std::string Action;
        friend bool operator==(const Prompt&, const Prompt&) = default;
    };
    // What decides the action prompts while not riding a lift.
    struct PromptInput {
        bool Touch = false;
        bool OnlineWithWorld = false;
        bool RidingVehicle = false;
        bool VehicleDoorsOpen = false;
        bool TaxiNear = false;
        bool BoardableNear = false;
        bool LiftCallNear = false;
        // The quest's interaction verb at hand (0 none).
        std::uint8_t QuestVerb = 0;
        bool TalkCardOpen = false;
        bool PersonNear = false;
        bool VendorNear = false;
    };
    // Clears `prompts` and fills it in priority order.
    static void BuildPrompts(const PromptInput& input, std::vector<Prompt>& prompts);
    // How far the action prompts and the lift's help line rise while the gamepad's prompt bar
    // takes the bottom edge.
    static constexpr int GamepadBarReserve = 30;
    // "KEY — ACTION" lines centred above the bottom edge, the last one lowest.
    static void DrawActionPrompts(HudBatch& hud, int width, int height, const std::vector<Prompt>& prompts);

    struct LiftPanelInput {
        std::int32_t Floors = 0;
        std::int32_t SelectedFloor = 0;
        // The floor the car stands at; -1 while it moves.
        std::int32_t CarFloor = 0;
        bool Touch = false;
    };
    static void DrawLiftPanel(HudBatch& hud, int width, int height, const LiftPanelInput& input);

    // Drops the message once it has expired; otherwise draws it, fading over its last half second.
    static void DrawToggleConfirmation(HudBatch& hud, int width, int height, HudToggleMessage& message, double now);
    // The gamepad's hints centred 40 pixels above the bottom edge at scale 2; nothing without any.
    static void DrawGamepadPromptBar(HudBatch& hud, int width, int height, std::span<const GamepadPrompt> prompts);
    // The confirmation's opacity at `now`.
    static float ToggleAlpha(double expiresAt, double now);

    // The touch controls as their last update left them: the move and look sticks with their
    // knobs, then every button with its label.
    static void DrawTouchUi(HudBatch& hud, const TouchControls& controls);
};

} // namespace Kestrelmoor::Client
