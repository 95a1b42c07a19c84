#pragma once

#include <array>
#include <cstdint>

#include "protocol/Messages/ActorState.hpp"

namespace Kestrelmoor::Client {

namespace Scene {
class GameScene;
}

// The offline development pattern world's stand-ins for server traffic: a person walking a circle
// of 10 voxels around (32, 32) and three vehicles (a train car, a bus and a metro car) circling the
// spawn at 40 voxels, fed into the scene every fixed step as snapshots at the clock time.
class DevFeeds {
public:
    static constexpr std::int64_t NpcId = static_cast<std::int64_t>(0xD0D0000000000001ull);
    static constexpr std::int64_t FirstVehicleId = static_cast<std::int64_t>(0xD0D0000000000010ull);
    // The vehicles' height in the pattern world (voxels).
    static constexpr float PatternVehicleHeight = 14.0f;

    static Protocol::Messages::ActorState NpcState(double t);
    // height: the vehicles' height in voxels (14 in the pattern world).
    static std::array<Protocol::Messages::ActorState, 3> VehicleStates(double t, float spawnX, float spawnZ,
                                                                       float height);
    // A radian angle brought into [0, 2 pi) as milliradians, truncated.
    static std::uint16_t WrapMr(double radians);

    static void FeedDevNpc(Scene::GameScene& scene, double t);
    static void FeedDevVehicles(Scene::GameScene& scene, double t, float spawnX, float spawnZ, float height);
};

} // namespace Kestrelmoor::Client
