/*
 * Computes actor positions as pure functions of the clock time and hands them to the scene as
 * snapshots. Nothing is kept between calls, so the same time gives the same states. The feed
 * methods build the states, derive the tick from the same time and apply both together.
 */
#include "client/app/DevFeeds.hpp"

#include <cmath>
#include <numbers>

#include "client/scene/GameScene.hpp"
#include "core/IntMath.hpp"

namespace Kestrelmoor::Client {

namespace {

// Scales voxels to 256ths and drops the fraction towards zero: the negative branch floors the
// magnitude, so -0.005 voxels (-1.28) becomes -1, not -2.
std::int64_t DevFeedUnits(double voxels)
{
    const double units = 256.0 * voxels;
    return units < 0.0 ? -Core::SaturatingFloor<std::int64_t>(-units) : Core::SaturatingFloor<std::int64_t>(units);
}

// At 240 ticks a second, 0.5 s gives tick 120.
std::int64_t DevFeedTick(double t)
{
    return Core::SaturatingFloor<std::int64_t>(t * 240.0);
}

} // namespace

std::uint16_t DevFeeds::WrapMr(double radians)
{
    constexpr double twoPi = 2.0 * std::numbers::pi;
    double a = std::fmod(radians, twoPi);
    // fmod keeps the sign of its input, so -pi/2 comes out negative and is lifted to 4.712, which
    // returns 4712. The largest result, 6283, fits 16 bits.
    if (a < 0.0)
        a += twoPi;
    return static_cast<std::uint16_t>(Core::SaturatingFloor<std::int32_t>(a * 1000.0));
}

Protocol::Messages::ActorState DevFeeds::NpcState(double t)
{
    const double a = 0.35 * t;
    Protocol::Messages::ActorState state;
    state.ActorId = NpcId;
    state.X = DevFeedUnits(32.0 + 10.0 * std::cos(a));
    // 2304 is 9 voxels in 256ths.
    state.Y = 2304;
    state.Z = DevFeedUnits(32.0 + 10.0 * std::sin(a));
    // A quarter turn ahead of the position angle is the circle's tangent; at t = 0 this gives
    // 1570.
    state.YawMr = WrapMr(a + std::numbers::pi / 2.0);
    state.Anim = 1;
    state.Kind = 0;
    return state;
}

std::array<Protocol::Messages::ActorState, 3> DevFeeds::VehicleStates(double t, float spawnX, float spawnZ,
                                                                      float height)
{
    std::array<Protocol::Messages::ActorState, 3> states;
    for (std::size_t i = 0; i < states.size(); ++i) {
        // The index spaces the three vehicles 120 degrees apart.
        const double b = 0.15 * t + static_cast<double>(i) * 2.0 * std::numbers::pi / 3.0;
        auto& state = states[i];
        state.ActorId = FirstVehicleId + static_cast<std::int64_t>(i);
        state.X = DevFeedUnits(spawnX + 40.0 * std::cos(b));
        state.Y = DevFeedUnits(height);
        state.Z = DevFeedUnits(spawnZ + 40.0 * std::sin(b));
        // Facing the direction of travel around the circle.
        state.YawMr = WrapMr(std::atan2(std::sin(b), -std::cos(b)));
        state.Anim = 0;
        // The kinds run 2, 3, 4 in array order.
        state.Kind = static_cast<std::uint8_t>(2 + i);
    }
    return states;
}

void DevFeeds::FeedDevNpc(Scene::GameScene& scene, double t)
{
    const std::array states{NpcState(t)};
    scene.ApplySnapshot(t, DevFeedTick(t), states);
}

void DevFeeds::FeedDevVehicles(Scene::GameScene& scene, double t, float spawnX, float spawnZ, float height)
{
    const auto states = VehicleStates(t, spawnX, spawnZ, height);
    scene.ApplySnapshot(t, DevFeedTick(t), states);
}

} // namespace Kestrelmoor::Client
