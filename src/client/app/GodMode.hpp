#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <glm/vec3.hpp>

#include "client/physics/TeleportMonitor.hpp"

namespace Kestrelmoor::Client {

struct AppState;
class ServerLink;
class WaypointState;
class WorldAccess;

namespace Physics {
class PlayerController;
}

// The player's privileged movement and the map waypoint: god mode (flight at three speeds, and
// the noclip it allows), teleports to a point of the map, and setting or clearing the waypoint.
// Online these verbs need the server's god grant; offline they are always allowed. The god-mode
// level is the player controller's fly mode (0 off, 1 fly, 2 fly fast, 3 fly super). A teleport
// asks the server on its link and lands on the ground of the current world. Main thread.
class GodMode {
public:
    using ToastSink = std::function<void(std::string_view)>;

    // Teleport requests carry this mode byte.
    static constexpr std::uint8_t TeleportRequestMode = 8;
    // A teleport lands this far above the ground of the target column.
    static constexpr float TeleportHeightAboveGround = 2.0f;
    // A map click within this many map pixels of the waypoint clears it.
    static constexpr float WaypointTogglePixels = 12.0f;

    // `online`: a server address is configured.
    GodMode(bool online, AppState& state, ToastSink toast, ServerLink& link, const WorldAccess& world);

    // Online the server's god grant as the link reports it, offline always.
    bool GodVerbsAllowed() const;

    // F6: 0 -> 1 -> 2 -> 3 -> 0 with a toast naming the level; back at 0 noclip goes off. Needs a
    // built world; without the verbs allowed it only toasts.
    void CycleGodMode(Physics::PlayerController& player);

    // V: flips noclip in a fly level; at level 0 it only toasts. Needs a built world.
    void ToggleNoclip(Physics::PlayerController& player);

    // Whether the map view and the walking player stay inside the world border: not with the
    // server's grant; otherwise exactly when there is a player at level 0 without noclip and the
    // border has a positive radius.
    bool MapBorderConstrained(const Physics::PlayerController* player) const;

    // `GameApp.TeleportTo`: moves the player to the ground of (x, z), 2 voxels above it: at once
    // offline; online it also asks the server (the player is placed at once, and the pending check
    // reports whether the server followed within 4 s), lifting a walking player into flight first.
    // Returns whether the map should close (every call after the world check does).
    bool TeleportTo(Physics::PlayerController& player, double x, double z, double now);

    // Sets the waypoint at the map point (x, z), or clears it when the point lies within the
    // toggle radius of the map's zoom; outside the border (`withinClamp` false) it only toasts.
    void SetWaypointAt(WaypointState& waypoint, float x, float z, std::int32_t zoomIndex, bool withinClamp,
                       const glm::vec3& feet);

    // 12 map pixels in voxels at a zoom index of 8, 4, 2 or 1 voxels per pixel (0..3).
    static float WaypointToggleRadius(std::int32_t zoomIndex);

    // The level toasts, by level 0..3.
    static std::string_view LevelToast(std::int32_t level);

private:
    void Toast(std::string_view text) const;

    bool m_online;
    AppState& m_state;
    ToastSink m_toast;
    ServerLink& m_link;
    const WorldAccess& m_world;
};

} // namespace Kestrelmoor::Client
