#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/app/FastTravelState.hpp"
#include "client/world/MapBorder.hpp"
#include "client/map/WaypointState.hpp"
#include "client/physics/PlayerController.hpp"
#include "client/physics/TeleportMonitor.hpp"
#include "client/rendering/OrbitCamera.hpp"
#include "client/scene/QuestActiveSelection.hpp"
#include "client/scene/QuestClientState.hpp"
#include "client/scene/QuestLogPanel.hpp"
#include "client/scene/GameScene.hpp"
#include "client/scene/TransitClock.hpp"
#include "client/ui/ChatOverlay.hpp"
#include "client/ui/NpcTalkUi.hpp"
#include "client/world/NpcMotionPredictor.hpp"

namespace Kestrelmoor::Client {

// The state of the running game that parts on both sides of the shell write and read (the server's
// handlers, the world build, the fixed step, the input and the frame) and that no one part owns:
// the player, its camera and the world it stands in, the scene and its clock, the ride and the lift
// the player is on, the quest mirror and the chat and talk panels, the god grant and fast travel.
// What a single part writes lives with that part, which the others ask. Plain data owned by GameApp
// and handed to the parts by reference. Main thread only.
struct AppState {
    using Vec3 = std::array<float, 3>;

    // A world exists: set at the end of every world build; the fixed step does nothing else while
    // it is false.
    bool WorldBuilt = false;

    std::int64_t OwnActorId = 1;
    std::int64_t WorldSeed = 0;
    // The one map waypoint: cleared by every world build, with the flag that the quest flow set it.
    WaypointState Waypoint;
    bool QuestWaypointOwned = false;

    std::int64_t RiddenVehicleId = 0;
    Vec3 RideOffset{};
    // The vehicle of a predicted contact ride (0 for none) and the feet in its frame (x across,
    // y up, z along).
    std::int64_t ContactVehicleId = 0;
    Vec3 ContactOffset{};
    std::int64_t RiddenLiftId = 0;
    Vec3 LiftOffset{};
    std::int32_t SelectedLiftFloor = 0;
    bool LiftCallFlag = false;

    // The local player: every world build makes a new one at the spawn, server events may move
    // it. Its FlyMode is the god-mode level (0 walking, 1 fly, 2 fly fast, 3 fly super) and its
    // NoClip the noclip flag.
    Physics::PlayerController Player;
    // The player's camera: made with the application and kept across worlds; input turns and
    // zooms it, the fixed step walks along its yaw, the frame sets its target.
    Rendering::OrbitCamera Camera;
    // The next frame puts the camera's target on the player without easing: a world build and a
    // forced teleport set it, the frame clears it.
    bool CameraTargetReset = false;

    // The chat lines and the chat input (the chat handler fills it, the HUD draws it).
    ChatOverlay Chat;

    // The server granted god mode (online); offline the god verbs need no grant.
    bool ServerGodGrant = false;
    // The online teleport waiting for the server's verdict: the god verbs start it; a verdict, a
    // forced teleport or a world build ends it.
    std::optional<Physics::TeleportMonitor> PendingTeleport;

    // The border of the current world (from the welcome; none offline).
    MapBorder Border;

    // The client's estimate of the server's simulation tick: made with the application, anchored
    // by every welcome, fed the ticks of the actor snapshots, advanced by every fixed step and
    // every frame; it survives every world build.
    Scene::TransitClock TransitClock;
    // The actors around the player and the world clock (made with the application, kept across
    // worlds), and the plans of the non-player characters, each kept until its actor despawns.
    Scene::GameScene Scene;
    World::NpcMotionPredictor NpcPredictor;

    // The quest mirror (with the inventory and the balance), the tracked quest as the settings
    // hold it, and the quest log: kept for the life of the application, across worlds.
    Scene::QuestClientState Quests;
    Scene::QuestActiveSelection QuestSelection;
    Scene::QuestLogPanel QuestLog;
    // The talk card and the speech bubbles (the talk handlers fill them, the HUD draws them): made
    // with the application.
    NpcTalkUi Talk;

    // Fast travel: its phase, fade and flags (reset by every world build).
    FastTravelState FastTravel;
};

} // namespace Kestrelmoor::Client
