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
#include "client/world/NpcMotionPredictor.hpp"

namespace Kestrelmoor::Client {

// The state of the running game that belongs to the whole application rather than to one part of
// the shell: the player, its camera and the world it stands in, the scene and its clocks, the NPC
// predictor, and what several parts write (the server's handlers, the world build, the connect flow,
// the fixed step, the input and the frame): the ride and the lift the player is on, the waypoint, the
// quest mirror, the chat, the camera reset and fast travel. What a single part writes lives with that
// part, which the others ask (the talk card with ChatAndTalk, the quest's waypoint flag with
// QuestFlow, the god grant with WorldEvents). Plain data owned by GameApp and handed to the parts by
// reference. Main thread only.
struct AppState {
    using Vec3 = std::array<float, 3>;

    // The world the player stands in. WorldBuilt: a world exists, set at the end of every world build;
    // the fixed step does nothing else while it is false. The own actor id comes with the welcome;
    // the seed from the options, the welcome or the title menu's backdrop. Every part reads them.
    bool WorldBuilt = false;
    std::int64_t OwnActorId = 1;
    std::int64_t WorldSeed = 0;
    // The one map waypoint: the map, the quest flow, a teleport's verdict and the world build
    // (which clears it and sets the one of --waypoint) all place or clear it.
    WaypointState Waypoint;

    // The ride and the lift the player is on: the server's ride handlers start and end them, the
    // vehicle interplay predicts contact rides and alights, the connect flow and the world build end
    // them, the probes place the rider; the step, the frame and the HUD read them.
    std::int64_t RiddenVehicleId = 0;
    Vec3 RideOffset{};
    // The vehicle of a predicted contact ride (0 for none) and the feet in its frame (x across,
    // y up, z along).
    std::int64_t ContactVehicleId = 0;
    Vec3 ContactOffset{};
    std::int64_t RiddenLiftId = 0;
    Vec3 LiftOffset{};
    // The lift panel's floor: the lift-ride handler starts it at the car's floor, the lift controls
    // move it, the lift probe sets it; the HUD draws it.
    std::int32_t SelectedLiftFloor = 0;
    // A lift's call point is in reach: the lifts' step sets it, the world build clears it; the
    // prompts, the input and the vehicle interplay read it.
    bool LiftCallFlag = false;

    // The local player: every world build makes a new one at the spawn, server events may move
    // it. Its FlyMode is the god-mode level (0 walking, 1 fly, 2 fly fast, 3 fly super) and its
    // NoClip the noclip flag.
    Physics::PlayerController Player;
    // The player's camera: made with the application and kept across worlds; input turns and
    // zooms it, the fixed step walks along its yaw, the frame sets its target.
    Rendering::OrbitCamera Camera;
    // The next frame puts the camera's target on the player without easing: a world build, a
    // forced teleport and the probes set it, the frame clears it.
    bool CameraTargetReset = false;

    // The chat lines and the chat input: the chat handler files lines, the chat input types into
    // it; the HUD draws it and the menu asks whether it is typing.
    ChatOverlay Chat;

    // The online teleport waiting for the server's verdict: the god verbs start it; a verdict, a
    // forced teleport or a world build ends it.
    std::optional<Physics::TeleportMonitor> PendingTeleport;

    // The border of the current world (from the welcome; none offline): set by the world build,
    // read by the map, the minimap, god mode, the fixed step and the frame's walls.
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
    // hold it, and the quest log: kept for the life of the application, across worlds. The quest
    // handlers, the inventory and currency handlers and the quest dialogs' keys write the mirror;
    // the selection is loaded from the settings at start and changed by the quest log's activation;
    // the quest log's keys, the menu's repeat, the quest flow and the frame open, move and rebuild
    // the log.
    Scene::QuestClientState Quests;
    Scene::QuestActiveSelection QuestSelection;
    Scene::QuestLogPanel QuestLog;

    // Fast travel: its phase, fade and flags; fast travel runs it, every world build resets it.
    FastTravelState FastTravel;
};

} // namespace Kestrelmoor::Client
