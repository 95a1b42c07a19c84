/*
 * The god-mode methods change the player controller directly and report each outcome through the
 * toast sink. Whether a verb may run is decided in one place, GodVerbsAllowed, while the
 * built-world check comes first and fails silently. An online teleport leaves a pending record in
 * the shared AppState.
 */
#include "client/app/GodMode.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "client/app/AppState.hpp"
#include "client/app/ServerLink.hpp"
#include "client/app/WorldAccess.hpp"
#include "client/config/WireUnits.hpp"
#include "client/map/WaypointState.hpp"
#include "client/physics/PlayerController.hpp"
#include "protocol/Messages/TeleportRequestMsg.hpp"

namespace Kestrelmoor::Client {

namespace {

constexpr std::array<std::string_view, 4> LevelToasts = {
    "god mode off",
    "god mode: fly (space up, c down, v noclip)",
    "god mode: fly+fast (20x)",
    "god mode: fly+super (60x)",
};

} // namespace

GodMode::GodMode(bool online, AppState& state, ToastSink toast, ServerLink& link, const WorldAccess& world)
    : m_online(online),
      m_state(state),
      m_toast(std::move(toast)),
      m_link(link),
      m_world(world)
{}

void GodMode::Toast(std::string_view text) const
{
    // The sink may be empty, and calling an empty std::function throws.
    if (m_toast)
        m_toast(text);
}

bool GodMode::GodVerbsAllowed() const
{
    return !m_online || m_link.GodGranted();
}

std::string_view GodMode::LevelToast(std::int32_t level)
{
    // Clamping keeps the index inside the table: level 7 reads entry 3, level -1 entry 0.
    return LevelToasts[static_cast<std::size_t>(std::clamp(level, 0, 3))];
}

void GodMode::CycleGodMode(Physics::PlayerController& player)
{
    if (!m_state.WorldBuilt)
        return;
    if (!GodVerbsAllowed()) {
        Toast("god mode requires a server grant");
        return;
    }
    // The clamp comes before the step, so a stray level still lands in 0..3: 3 gives 4 % 4 = 0,
    // and 9 counts as 3 and also gives 0.
    player.FlyMode = (std::clamp(player.FlyMode, 0, 3) + 1) % 4;
    // ToggleNoclip refuses at level 0, so noclip left on here could not be switched off while
    // walking.
    if (player.FlyMode == 0)
        player.NoClip = false;
    Toast(LevelToast(player.FlyMode));
}

void GodMode::ToggleNoclip(Physics::PlayerController& player)
{
    if (!m_state.WorldBuilt)
        return;
    if (player.FlyMode == 0) {
        Toast("noclip needs god mode (f6)");
        return;
    }
    player.NoClip = !player.NoClip;
    Toast(player.NoClip ? "noclip on - collision off" : "noclip off");
}

bool GodMode::MapBorderConstrained(const Physics::PlayerController* player) const
{
    if (m_link.GodGranted())
        return false;
    return player != nullptr && player->FlyMode == 0 && !player->NoClip && m_state.Border.Radius > 0;
}

bool GodMode::TeleportTo(Physics::PlayerController& player, double x, double z, double now)
{
    if (!m_state.WorldBuilt)
        return false;
    if (!GodVerbsAllowed()) {
        Toast("teleport requires a server grant");
        // A refusal also returns true, so the map closes.
        return true;
    }
    const float groundY = m_world.GroundYAt(x, z);
    const glm::vec3 target(static_cast<float>(x), groundY + TeleportHeightAboveGround, static_cast<float>(z));
    // Flight is set before the request goes out and the player is moved; a level already above 0
    // is kept.
    if (m_online && player.FlyMode == 0) {
        player.FlyMode = 1;
        Toast("god mode: fly (auto, for teleport)");
    }
    if (!m_online) {
        player.TeleportTo(target);
        Toast("teleported");
        return true;
    }
    Protocol::Messages::TeleportRequestMsg request;
    request.X = ToWireUnits(target.x);
    request.Y = ToWireUnits(target.y);
    request.Z = ToWireUnits(target.z);
    request.Code = TeleportRequestMode;
    m_link.Send(request);
    // The record holds a deadline and the target's x and z, without its height.
    m_state.PendingTeleport = Physics::TeleportMonitor{now + Physics::TeleportMonitor::WaitSeconds, target.x, target.z};
    player.TeleportTo(target);
    Toast("teleporting...");
    return true;
}

float GodMode::WaypointToggleRadius(std::int32_t zoomIndex)
{
    const std::int32_t zoom = std::clamp(zoomIndex, 0, 3);
    // The shift halves the voxels per pixel at each zoom: index 0 gives 8 * 12 = 96 voxels, index
    // 3 gives 1 * 12 = 12.
    return 8.0f / static_cast<float>(1 << zoom) * WaypointTogglePixels;
}

void GodMode::SetWaypointAt(WaypointState& waypoint, float x, float z, std::int32_t zoomIndex, bool withinClamp,
                            const glm::vec3& feet)
{
    if (!withinClamp) {
        Toast("waypoint outside the border");
        return;
    }
    // ToggleAt returns true when it set the waypoint and false when it cleared it.
    if (waypoint.ToggleAt(x, z, WaypointToggleRadius(zoomIndex)))
        Toast("waypoint set - " + WaypointState::DistanceLabel(WaypointState::DistanceVoxels(feet, x, z)));
    else
        Toast("waypoint cleared");
}

} // namespace Kestrelmoor::Client
