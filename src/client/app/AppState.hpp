#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "client/app/FastTravelState.hpp"
#include "client/app/frame/HudToggleMessage.hpp"
#include "client/world/MapBorder.hpp"
#include "client/map/WaypointState.hpp"
#include "client/physics/PlayerController.hpp"
#include "client/physics/TeleportMonitor.hpp"
#include "client/config/FxMode.hpp"
#include "client/rendering/OrbitCamera.hpp"
#include "client/scene/QuestActiveSelection.hpp"
#include "client/scene/QuestClientState.hpp"
#include "client/scene/QuestLogPanel.hpp"
#include "client/scene/GameScene.hpp"
#include "client/scene/MotionMeters.hpp"
#include "client/scene/TransitClock.hpp"
#include "client/ui/ChatOverlay.hpp"
#include "client/ui/NpcTalkUi.hpp"
#include "client/ui/QuestHudRenderer.hpp"
#include "client/ui/QuestLogRenderer.hpp"
#include "client/world/NpcMotionPredictor.hpp"
#include "core/Uuid.hpp"
#include "protocol/Messages/LandmarkPoisMsg.hpp"
#include "protocol/Messages/LiftStateMsg.hpp"
#include "protocol/Messages/TransitScheduleMsg.hpp"

namespace Kestrelmoor::Client {

// The application state that several shell parts read and write (world boot, world construction,
// the fixed step, the frame): plain data owned by GameApp and handed to the parts by reference.
// Main thread only.
struct AppState {
    using Vec3 = std::array<float, 3>;

    // A world exists: set at the end of every world build; the fixed step does nothing else while
    // it is false.
    bool WorldBuilt = false;
    // Fixed steps that ran with a world.
    std::int32_t FixedStepCounter = 0;
    // The last sequence number sent in a movement message.
    std::int32_t MovementSequence = 0;

    std::int64_t OwnActorId = 1;
    std::int64_t WorldSeed = 0;
    std::string PlayerName;
    Core::Uuid PlayerUuid;

    std::uint16_t QueuePosition = 0;
    std::uint16_t QueueSize = 0;
    double QueueStatusTime = -std::numeric_limits<double>::infinity();
    std::vector<Protocol::Messages::LandmarkPoisMsg::Entry> Landmarks;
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

    // The spawn point of the current world.
    Vec3 SpawnPoint{};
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

    // The loading gate: the player is held while the chunks around it are not resident (and it
    // is neither flying through walls nor riding); the overlay shows after 0.55 s of holding.
    bool LoadingFrozen = false;
    double FrozenSince = -1.0;
    bool LoadingOverlay = false;

    // What the keys switch for the frame: the first-person view (--first-person, then F5, the
    // wheel, the gamepad's Back), the HUD (F2), the statistics block (F3, also the gamepad's
    // Start; on from the start in scripted runs), the post-processing level (F7, from --fx) and a
    // screenshot at the end of the next frame (F10).
    bool FirstPerson = false;
    bool HudVisible = true;
    bool DebugOverlay = false;
    Rendering::FxMode FxLevel = Rendering::FxMode::Full;
    bool ScreenshotRequested = false;
    // The confirmation of the last HUD or mouse-smoothing toggle.
    HudToggleMessage ToggleMessage;
    // The chat lines and the chat input (the chat handler fills it, the HUD draws it).
    ChatOverlay Chat;
    // Numbered captures beside the --screenshot path at the end of the next frame: the boarding
    // probe's approach, the hop probe's and the join flight's half-way shot.
    bool ApproachCaptureRequested = false;
    bool HopCaptureRequested = false;
    bool MidFlightCaptureRequested = false;

    // The server granted god mode (online); offline the god verbs need no grant.
    bool ServerGodGrant = false;
    // The online teleport waiting for the server's verdict: the god verbs start it; a verdict, a
    // forced teleport or a world build ends it.
    std::optional<Physics::TeleportMonitor> PendingTeleport;
    // The follow camera's actor (0 until chosen, then for the run) and the upper-cased details line
    // the server gave for it.
    std::int64_t FollowTargetId = 0;
    std::string FollowDetailsText;

    MapBorder Border;
    std::int32_t TimeScale = 24;

    // The client's estimate of the server's simulation tick: made with the application, anchored
    // by every welcome, fed the ticks of the actor snapshots, advanced by every fixed step and
    // every frame; it survives every world build.
    Scene::TransitClock TransitClock;
    // The actors around the player and the world clock (made with the application, kept across
    // worlds), and the plans of the non-player characters, each kept until its actor despawns.
    Scene::GameScene Scene;
    World::NpcMotionPredictor NpcPredictor;
    // Actor snapshot messages received since the last ride-log row.
    std::int32_t SnapshotCounter = 0;

    // The quest mirror (with the inventory and the balance), the tracked quest as the settings
    // hold it, and the quest log: kept for the life of the application, across worlds. The log's
    // view keeps the rows it drew last, for the pointer's hit test.
    Scene::QuestClientState Quests;
    Scene::QuestActiveSelection QuestSelection;
    Scene::QuestLogPanel QuestLog;
    QuestLogRenderer QuestLogView;
    // The talk card and the speech bubbles (the talk handlers fill them, the HUD draws them) and the
    // quest tracker with its completion fade: made with the application.
    NpcTalkUi Talk;
    QuestHudRenderer QuestHud;

    // The motion meters, made with the application: the eye's speed with its fast latch (set by
    // every frame; while it is on, the small-prop passes stay off), and the drawn vehicles' speeds.
    Scene::LocalSpeedMeter EyeSpeed;
    bool EyeMovingFast = false;
    Scene::CarMotionMeter CarMotion;

    // Messages that arrived before the objects that take them exist; the next world build takes
    // them.
    std::vector<Protocol::Messages::TransitScheduleMsg> PendingSchedules;
    std::vector<Protocol::Messages::LiftStateMsg> PendingLiftStates;

    // The video memory the chunk meshes may keep resident (bytes): resolved once the GL context
    // exists, handed to the chunk renderer by every world build. 6 GiB until then.
    std::int64_t VramResidencyBytes = std::int64_t{6} << 30;
    // The other retention budgets (bytes), resolved at load and changed by a live memory budget:
    // the generated source's chunk cache (0 until resolved: the machine's default), the cached
    // building interiors and the generation cache's resident part.
    std::int64_t CpuRetentionBytes = 0;
    std::int64_t InteriorsBudgetBytes = std::int64_t{2} << 30;
    std::int64_t GenResidentBudgetBytes = std::int64_t{768} << 20;

    // Fog distances (voxels), set per world from the view distance.
    float FogStart = 2600.0f;
    float FogEnd = 4200.0f;
    float FarFog = 6000.0f;

    // Fast travel: its phase, fade and flags (reset by every world build).
    FastTravelState FastTravel;
};

} // namespace Kestrelmoor::Client
