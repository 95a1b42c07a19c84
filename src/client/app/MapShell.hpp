#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "client/app/FixedStep.hpp"
#include "client/map/MapOverlay.hpp"
#include "protocol/Messages/LandmarkPoisMsg.hpp"

namespace Kestrelmoor::Client {

struct AppState;
struct ClientOptions;
class GodMode;
class HudRenderer;

// The shell's side of the full-screen map: the overlay of the current world (made with every
// world build), opening and closing it, the border clamp, and what the keys, the mouse, the
// wheel, the gamepad, the touch gestures and the movement input do while it is open. Main thread.
class MapShell {
public:
    // A left drag pans the map once the pointer has moved this far (summed |dx| + |dy|).
    static constexpr float DragThreshold = 6.0f;
    // Movement input pans the open map this fast at full deflection.
    static constexpr float PanPixelsPerSecond = 700.0f;

    using ToastSink = std::function<void(std::string_view)>;

    using Landmarks = std::vector<Protocol::Messages::LandmarkPoisMsg::Entry>;

    // `landmarks`: the points of interest the server announced last, drawn on the map.
    MapShell(AppState& state, const Landmarks& landmarks, GodMode& god, ToastSink toast, std::function<double()> clock);

    // The quest flow's hold on the waypoint ends when the player places one.
    void UseDisownWaypoint(std::function<void()> disown) { m_disownWaypoint = std::move(disown); }

    // A world build: the previous overlay goes; `overlay` (none without a GL context) takes the
    // --map-zoom, the world's border and clamp, and with --open-map opens at the world's `spawn`.
    void Rebuild(std::unique_ptr<MapOverlay> overlay, const ClientOptions& options, const std::array<float, 3>& spawn);
    void Dispose();

    MapOverlay* Overlay() const { return m_overlay.get(); }
    bool IsOpen() const { return m_overlay && m_overlay->IsOpen; }

    // Opens centred on the player's feet (and releases the mouse, which the caller does), or closes.
    void Toggle();
    void Open();
    void Close();
    // `GameApp.RefreshMapClamp`: the view is clamped into the border exactly while the player is.
    void RefreshMapClamp();

    // `GameApp.SetWaypointAtScreen` and `GameApp.TeleportToScreen` at a framebuffer point.
    void SetWaypointAtScreen(float x, float y, float width, float height);
    void TeleportToScreen(float x, float y, float width, float height);
    // X: the waypoint at the point without toggling, then the map closes. The taxi hail that
    // belongs to it has no sender in this client yet.
    void WaypointAndClose(float x, float y, float width, float height);
    void ZoomStep(std::int32_t step);

    // The mouse on the open map: a left press starts a click, moves sum up into a drag that pans,
    // a release that dragged less than 6 pixels toggles the waypoint; a right press clears it.
    void OnLeftDown();
    void OnRightDown();
    void OnMouseMove(glm::vec2 position);
    void OnLeftUp(glm::vec2 position, float width, float height);
    void OnWheel(float delta, glm::vec2 position, float width, float height);
    // The cursor's position, kept whether or not the map is open (for the next move's delta).
    void NotePointer(glm::vec2 position) { m_lastPointer = position; }

    // The open map's share of a fixed step: the touch gestures (a long press teleports, a tap
    // places the waypoint), the clamp, and the movement input panning the map instead of moving
    // the player (movement, sprint and jump are cleared).
    void FixedStep(FixedStep::MoveInput& input, float dt, std::span<const MapOverlay::TouchPoint> touches, float width,
                   float height, double now);

    // One frame: the landmarks of the last landmark message, then the open map's drawing.
    void Render(HudRenderer& hud, int width, int height, double renderTime);

    bool ClickPending() const { return m_clickPending; }
    float DragDistance() const { return m_dragDistance; }

private:
    AppState& m_state;
    const Landmarks& m_landmarks;
    GodMode& m_god;
    ToastSink m_toast;
    std::function<double()> m_clock;
    std::function<void()> m_disownWaypoint;
    std::unique_ptr<MapOverlay> m_overlay;
    bool m_clickPending = false;
    float m_dragDistance = 0.0f;
    glm::vec2 m_lastPointer{0.0f};
    bool m_pointerKnown = false;
};

} // namespace Kestrelmoor::Client
