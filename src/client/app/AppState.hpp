#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/Uuid.hpp"
#include "protocol/Messages/LandmarkPoisMsg.hpp"
#include "protocol/Messages/LiftStateMsg.hpp"
#include "protocol/Messages/TransitScheduleMsg.hpp"

namespace Kestrelmoor::Client {

// A Chebyshev border around a centre (voxels); radius 0 means there is none.
struct WorldBorder {
    std::int64_t CentreX = 0;
    std::int64_t CentreZ = 0;
    std::int64_t Radius = 0;

    bool operator==(const WorldBorder&) const = default;
};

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

    std::int64_t RiddenVehicleId = 0;
    Vec3 RideOffset{};
    std::int64_t ContactVehicleId = 0;
    std::int64_t RiddenLiftId = 0;
    Vec3 LiftOffset{};
    std::int32_t SelectedLiftFloor = 0;
    bool LiftCallFlag = false;

    // The spawn point of the current world, and the player's feet (voxels) and heading (radians):
    // a world build puts the player at the spawn, server events may move it.
    Vec3 SpawnPoint{};
    Vec3 Feet{};
    float PlayerYaw = 0.0f;
    // 0 walking, 1 flying, 2 flying without collisions (--auto-fly).
    std::int32_t GodModeLevel = 0;
    bool Noclip = false;

    WorldBorder Border;
    std::int32_t TimeScale = 24;

    // Messages that arrived before the objects that take them exist; the next world build takes
    // them.
    std::vector<Protocol::Messages::TransitScheduleMsg> PendingSchedules;
    std::vector<Protocol::Messages::LiftStateMsg> PendingLiftStates;

    // The video memory the chunk meshes may keep resident (bytes): resolved once the GL context
    // exists, handed to the chunk renderer by every world build. 6 GiB until then.
    std::int64_t VramResidencyBytes = std::int64_t{6} << 30;

    // Fog distances (voxels), set per world from the view distance.
    float FogStart = 2600.0f;
    float FogEnd = 4200.0f;
    float FarFog = 6000.0f;
};

} // namespace Kestrelmoor::Client
