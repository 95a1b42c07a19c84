/*
 * Turns input on the full-screen map into view changes, waypoints and teleports. The overlay holds
 * the view and the open flag, and this class adds the state of a click that may become a drag.
 * Most entry points do nothing without an overlay or with the map closed. In a fixed step the
 * gestures go first, because a teleport can close the map and leave the movement input to the
 * player.
 */
#include "client/app/MapShell.hpp"

#include <cmath>

#include "client/app/AppState.hpp"
#include "client/app/GodMode.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/ui/HudRenderer.hpp"

namespace Kestrelmoor::Client {

MapShell::MapShell(AppState& state, const Landmarks& landmarks, GodMode& god, ToastSink toast,
                   std::function<double()> clock)
    : m_state(state),
      m_landmarks(landmarks),
      m_god(god),
      m_toast(std::move(toast)),
      m_clock(std::move(clock))
{}

void MapShell::Rebuild(std::unique_ptr<MapOverlay> overlay, const ClientOptions& options,
                       const std::array<float, 3>& spawn)
{
    // Runs even when the new overlay is null, so no old overlay or half-made click survives a
    // world build.
    Dispose();
    m_overlay = std::move(overlay);
    if (!m_overlay)
        return;
    if (options.MapZoom)
        m_overlay->View().SetZoom(*options.MapZoom);
    m_overlay->SetBorder(m_state.Border);
    RefreshMapClamp();
    if (options.OpenMap)
        m_overlay->Open({spawn[0], spawn[1], spawn[2]});
}

void MapShell::Dispose()
{
    if (m_overlay)
        m_overlay->Dispose();
    m_overlay.reset();
    m_clickPending = false;
}

void MapShell::Toggle()
{
    if (IsOpen())
        Close();
    else
        Open();
}

void MapShell::Open()
{
    if (m_overlay)
        m_overlay->Open(m_state.Player.Feet);
}

void MapShell::Close()
{
    if (m_overlay)
        m_overlay->IsOpen = false;
    // A release that arrives after closing must not count as a click.
    m_clickPending = false;
}

void MapShell::RefreshMapClamp()
{
    if (!m_overlay)
        return;
    MapView& view = m_overlay->View();
    const MapBorder& border = m_state.Border;
    view.ClampOn = m_god.MapBorderConstrained(&m_state.Player);
    view.ClampMinX = border.MinX();
    view.ClampMinZ = border.MinZ();
    view.ClampMaxX = border.MaxX();
    view.ClampMaxZ = border.MaxZ();
    // Comes last, so that the centre is held to the bounds just set.
    view.ClampCenter();
}

void MapShell::SetWaypointAtScreen(float x, float y, float width, float height)
{
    if (!m_overlay)
        return;
    const MapView& view = m_overlay->View();
    const auto [wx, wz] = view.ScreenToWorld(x, y, width, height);
    const bool within = view.WithinClamp(wx, wz);
    m_god.SetWaypointAt(m_state.Waypoint, static_cast<float>(wx), static_cast<float>(wz), view.Zoom, within,
                        m_state.Player.Feet);
    // A point outside the clamp leaves the quest flow's hold on the waypoint as it was.
    if (within && m_disownWaypoint)
        m_disownWaypoint();
}

void MapShell::TeleportToScreen(float x, float y, float width, float height)
{
    if (!m_overlay)
        return;
    const auto [wx, wz] = m_overlay->View().ScreenToWorld(x, y, width, height);
    // The map stays open when the teleport is refused. Without a clock the time passed is 0.
    if (m_god.TeleportTo(m_state.Player, wx, wz, m_clock ? m_clock() : 0.0))
        Close();
}

void MapShell::WaypointAndClose(float x, float y, float width, float height)
{
    if (!m_overlay)
        return;
    const auto [wx, wz] = m_overlay->View().ScreenToWorld(x, y, width, height);
    // Takes the point without the clamp test that `SetWaypointAtScreen` makes, so the quest flow's
    // hold always ends here.
    m_state.Waypoint.Set(wx, wz);
    if (m_disownWaypoint)
        m_disownWaypoint();
    Close();
}

void MapShell::ZoomStep(std::int32_t step)
{
    if (m_overlay)
        m_overlay->View().SetZoom(m_overlay->View().Zoom + step);
}

void MapShell::OnLeftDown()
{
    m_clickPending = true;
    m_dragDistance = 0.0f;
}

void MapShell::OnRightDown()
{
    if (!m_state.Waypoint.IsSet)
        return;
    m_state.Waypoint.Clear();
    if (m_toast)
        m_toast("waypoint cleared");
}

void MapShell::OnMouseMove(glm::vec2 position)
{
    // The first move has no earlier position to measure from and counts as no movement.
    const glm::vec2 delta = m_pointerKnown ? position - m_lastPointer : glm::vec2(0.0f);
    m_lastPointer = position;
    m_pointerKnown = true;
    if (!m_clickPending || !IsOpen())
        return;
    m_dragDistance += std::abs(delta.x) + std::abs(delta.y);
    // Moves of (2, 1) and (2, 2) sum to 3 and then 7: the first pans nothing, the second pans by
    // its own (2, 2) only. Detaching goes with the pan, so a click with a slight wobble leaves the
    // view alone.
    if (m_dragDistance >= DragThreshold && (delta.x != 0.0f || delta.y != 0.0f)) {
        m_overlay->Detached = true;
        m_overlay->View().PanPixels(delta.x, delta.y);
    }
}

void MapShell::OnLeftUp(glm::vec2 position, float width, float height)
{
    if (m_clickPending && IsOpen() && m_dragDistance < DragThreshold)
        SetWaypointAtScreen(position.x, position.y, width, height);
    m_clickPending = false;
}

void MapShell::OnWheel(float delta, glm::vec2 position, float width, float height)
{
    if (!IsOpen() || delta == 0.0f)
        return;
    // Only the sign counts: deltas of 0.2 and 3 both zoom by one step.
    m_overlay->View().ZoomAt(delta > 0.0f ? 1 : -1, position.x, position.y, width, height);
}

void MapShell::FixedStep(FixedStep::MoveInput& input, float dt, std::span<const MapOverlay::TouchPoint> touches,
                         float width, float height, double now)
{
    if (!IsOpen())
        return;
    m_overlay->UpdateTouch(touches, width, height, now);
    if (const std::optional<glm::vec2> press = m_overlay->TakePendingLongPress()) {
        // Drops a tap pending beside the long press, which would otherwise place a waypoint in a
        // later step.
        m_overlay->TakePendingTap();
        TeleportToScreen(press->x, press->y, width, height);
    } else if (const std::optional<glm::vec2> tap = m_overlay->TakePendingTap()) {
        SetWaypointAtScreen(tap->x, tap->y, width, height);
    }
    // A long press may just have closed the map; the movement input then passes on untouched.
    if (!IsOpen())
        return;
    RefreshMapClamp();
    // At full deflection a step of 0.02 s pans 14 pixels, negative for positive sideways input and
    // positive for positive forward input.
    const float panX = -PanPixelsPerSecond * input.Movement[0] * dt;
    const float panY = PanPixelsPerSecond * input.Movement[1] * dt;
    if (panX != 0.0f || panY != 0.0f) {
        m_overlay->Detached = true;
        m_overlay->View().PanPixels(panX, panY);
    }
    input.Movement = {0.0f, 0.0f};
    input.Sprint = false;
    input.Jump = false;
}

void MapShell::Render(HudRenderer& hud, int width, int height, double renderTime)
{
    if (!m_overlay)
        return;
    // Handed over anew each frame, since the referenced list can change between frames.
    m_overlay->SetLandmarks(m_landmarks);
    m_overlay->UpdateAndRender(hud, width, height, m_state.Player.Feet, m_state.Player.Yaw, m_state.Scene,
                               m_state.OwnActorId, renderTime, &m_state.Waypoint, &m_state.Quests);
}

} // namespace Kestrelmoor::Client
