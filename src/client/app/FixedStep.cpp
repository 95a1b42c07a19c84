/*
 * Turns uneven frame times into whole simulation steps and runs each step in a fixed order.
 * OnUpdate feeds Advance, which calls FixedUpdate for every full step the accumulator holds. A
 * step polls the network, gathers input, hands it to MovePlayer, brings the scene clock forward
 * and, while joined, sends movement and chunk checks. MovePlayer dereferences the current world
 * without a test, so it must run only once a world is built, which FixedUpdate checks first.
 */
#include "client/app/FixedStep.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/vec2.hpp>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/DevFeeds.hpp"
#include "client/app/MainThreadWatchdog.hpp"
#include "client/app/StepSlots.hpp"
#include "client/app/frame/FrameProfiler.hpp"
#include "client/app/joining/WorldBoot.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/app/vehicles/LiftsAndDoors.hpp"
#include "client/app/vehicles/VehicleInterplay.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/config/WireUnits.hpp"
#include "client/physics/BarrierWorld.hpp"
#include "client/physics/LoadingGate.hpp"
#include "client/world/ChunkPrefetcher.hpp"
#include "client/world/DevPatternWorld.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "client/world/TransitIndex.hpp"
#include "client/world/VerifiedWorld.hpp"
#include "client/world/WorkPriority.hpp"
#include "core/IntMath.hpp"
#include "core/Log.hpp"
#include "core/Worlds/VoxelCoord.hpp"
#include "protocol/Messages/ChunkCheckMsg.hpp"
#include "protocol/Messages/MoveIntentMsg.hpp"
#include "worldgen/outdoor/ColumnSample.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"

namespace Kestrelmoor::Client {

namespace {

// GLFW key codes.
constexpr int KeySpace = 32;
// GLFW numbers its letter keys by their upper-case ASCII codes, so a character literal serves: 'A'
// is 65.
constexpr int KeyA = 'A';
constexpr int KeyC = 'C';
constexpr int KeyD = 'D';
constexpr int KeyS = 'S';
constexpr int KeyW = 'W';
// The left and right modifiers have separate codes, so ReadKeys has to ask for both.
constexpr int KeyLeftShift = 340;
constexpr int KeyLeftControl = 341;
constexpr int KeyRightShift = 344;
constexpr int KeyRightControl = 345;

} // namespace

// Everything but the key query is held by reference and must outlive this object. The query may be
// empty; ReadKeys then reports no input.
FixedStep::FixedStep(const ClientOptions& options, const AppClock& clock, MainThreadWatchdog& watchdog,
                     FrameProfiler& profiler, AppState& state, WorldConstruction& world, WorldBoot& boot, KeyQuery keys)
    : m_options(options),
      m_clock(clock),
      m_watchdog(watchdog),
      m_profiler(profiler),
      m_state(state),
      m_world(world),
      m_boot(boot),
      m_keys(std::move(keys))
{}

void FixedStep::OnUpdate(double elapsedSeconds)
{
    m_watchdog.Heartbeat("update");
    // The section is kept in a named object so that it spans all the steps Advance runs, not just
    // this statement.
    const auto section = m_profiler.Section(FrameProfiler::Update);
    Advance(elapsedSeconds);
}

std::int32_t FixedStep::Advance(double elapsedSeconds)
{
    // The cap is applied before the loop. A 2 s frame leaves 0.25 s, which gives 14 steps and not
    // 15, because 15 widened float steps come to slightly more than 0.25.
    m_accumulator = std::min(m_accumulator + elapsedSeconds, MaxAccumulatedSeconds);
    std::int32_t steps = 0;
    while (m_accumulator >= StepSeconds) {
        FixedUpdate(Step);
        // Subtracts the same value the step simulated, so no time is lost between frames: 0.03 s
        // runs one step and carries about 0.0133 s over.
        m_accumulator -= StepSeconds;
        ++steps;
    }
    return steps;
}

FixedStep::MoveInput FixedStep::ReadKeys(const KeyQuery& keys)
{
    MoveInput input;
    // Calling an empty std::function would throw, so a missing keyboard yields the default input.
    if (!keys)
        return input;
    float& strafe = input.Movement[0];
    float& forward = input.Movement[1];
    if (keys(KeyW))
        forward += 1.0f;
    if (keys(KeyS))
        forward -= 1.0f;
    if (keys(KeyD))
        strafe += 1.0f;
    if (keys(KeyA))
        strafe -= 1.0f;
    const float length = std::sqrt(strafe * strafe + forward * forward);
    // Opposite keys cancel to length 0, and dividing by that would give NaN. W with D gives (1,
    // 1), scaled to about 0.707 each, so a diagonal is no faster than a straight line.
    if (length > 0.0f) {
        strafe /= length;
        forward /= length;
    }
    input.Sprint = keys(KeyLeftShift) || keys(KeyRightShift);
    input.Jump = keys(KeySpace);
    input.Descend = keys(KeyC) || keys(KeyLeftControl) || keys(KeyRightControl);
    return input;
}

void FixedStep::FixedUpdate(float dt)
{
    // One clock reading serves the whole step, so the slots, the transit clock and the loading
    // delay agree on the time.
    m_stepTime = m_clock.Seconds();
    // Every connection event and server message is handled here, at a step boundary.
    Net::GameClient* client = m_boot.Client();
    if (client != nullptr)
        client->PollEvents();
    if (m_slots != nullptr)
        m_slots->BeginStep(m_stepTime, m_state.WorldBuilt);
    // Before the first world (pregeneration, waiting for the welcome) the step only polls.
    if (!m_state.WorldBuilt)
        return;
    // Counted only with a world, so the intent interval below starts from the first step that can
    // move the player.
    ++m_stepCount;
    m_state.TransitClock.Advance(m_stepTime);
    if (m_slots != nullptr) {
        m_slots->MenuStep();
        m_slots->ScreenFade(m_stepTime);
        m_slots->HeldInput(dt);
    }

    MoveInput input = m_slots != nullptr ? m_slots->Input(dt) : ReadKeys(m_keys);
    if (m_options.AutoFly)
        input.Movement = {0.0f, 1.0f};
    // The hop comes before MovePlayer reads the feet, so this step's streaming focus and loading
    // gate already apply to the place hopped to.
    if (m_clockHopOn && m_options.AutoFly && m_options.Online() && m_state.TransitClock.IsSynced()) {
        if (const std::optional<ClockHop::Hop> hop = m_clockHop.Tick(dt)) {
            m_state.Player.TeleportTo(m_state.Player.Feet + hop->Offset);
            Core::LogLine("clocklog", ClockHop::LogText(*hop));
        }
    }
    if (m_vehicles != nullptr)
        m_vehicles->UpdateNearbyFlags();
    // An early return inside MovePlayer ends only the movement; the scene clock and the server
    // traffic below still run for a held or carried player.
    MovePlayer(input, dt);
    AdvanceSceneClock();
    // Offline, the pattern world stands in for the server's people and vehicles.
    if (!m_options.Online() &&
        dynamic_cast<const World::DevPatternWorld*>(m_world.Current()->Source.get()) != nullptr) {
        DevFeeds::FeedDevNpc(m_state.Scene, m_stepTime);
        DevFeeds::FeedDevVehicles(m_state.Scene, m_stepTime, m_world.Spawn()[0], m_world.Spawn()[2],
                                  DevFeeds::PatternVehicleHeight);
    }

    // Server traffic, only while joined.
    client = m_boot.Client();
    if (client == nullptr || client->State != Net::GameClientState::Joined)
        return;
    // True on steps 3, 6, 9 and so on.
    if (m_stepCount % MoveIntentInterval == 0)
        SendMoveIntent(input.Moving(), input.Sprint);
    const auto& world = m_world.Current();
    if (world->Verified) {
        // Limits one message to 64 entries; when nothing is pending, no message is sent.
        auto entries = world->Verified->DrainPendingChecks(MaxChunkChecksPerStep);
        if (!entries.empty()) {
            Protocol::Messages::ChunkCheckMsg check;
            check.Entries = std::move(entries);
            client->Send(check);
        }
    }
}

void FixedStep::AdvanceSceneClock()
{
    // Offline, or before the clock is synced, the scene runs at 240 ticks a second on its own.
    if (!m_options.Online() || !m_state.TransitClock.IsSynced()) {
        m_state.Scene.AdvanceSimTimeTicks(SceneTicksPerStep);
        return;
    }
    const double ticks = m_state.TransitClock.TicksNow(m_stepTime);
    // Negates around the floor so that negative readings round toward zero like positive ones:
    // -2.5 becomes -2 and 2.5 becomes 2.
    m_state.Scene.SetSimTimeTicks(ticks < 0.0 ? -Core::SaturatingFloor<std::int64_t>(-ticks)
                                              : Core::SaturatingFloor<std::int64_t>(ticks));
}

// Updates streaming and the loading gate first, then lets the first rule that applies place the
// player: start pose, vehicle, lift, hold, vehicle contact, hold for loading, and last the
// ordinary controller.
void FixedStep::MovePlayer(const MoveInput& input, float dt)
{
    const auto& world = m_world.Current();
    Physics::PlayerController& player = m_state.Player;
    const Rendering::OrbitCamera& camera = m_state.Camera;

    // Streaming focus: the source keeps its data around the player's chunk, and the prefetcher
    // serves the keys nearest the player, ahead of the camera, first.
    const glm::vec3 feet = player.Feet;
    // The boom direction runs from the player back to the camera, so its negative is the way the
    // camera looks.
    const glm::vec3 forward = -camera.BoomDirection();
    world->Source->SetFocus(Core::Worlds::VoxelCoord(Core::SaturatingFloor<std::int64_t>(feet.x),
                                                     Core::SaturatingFloor<std::int64_t>(feet.y),
                                                     Core::SaturatingFloor<std::int64_t>(feet.z))
                                .ToChunk());
    World::ChunkPrefetcher* prefetcher = m_world.Prefetcher();
    if (prefetcher != nullptr)
        prefetcher->Scheduler().SetFocus(
            World::WorkPriority::ChunkFocus(feet.x, feet.y, feet.z, forward.x, forward.y, forward.z));

    // The loading gate: what is missing around the feet is fetched first.
    m_missing.clear();
    // Fills m_missing, cleared just above, so MissingChunks counts this step's gaps only.
    const bool resident = Physics::LoadingGate::IsAreaResident(*world->Source, feet, &m_missing);
    if (prefetcher != nullptr)
        for (const Core::Worlds::ChunkCoord& chunk : m_missing)
            prefetcher->Scheduler().TryEnqueue(chunk);
    if (world->Transit)
        world->Transit->EnsureFresh(feet);
    if (m_slots != nullptr)
        m_slots->Travel(m_stepTime, m_state.RiddenVehicleId != 0);

    const bool flying = player.FlyMode != 0;
    const bool noclipFlying = player.NoClip && flying;
    const bool busy = m_state.RiddenVehicleId != 0 || m_state.RiddenLiftId != 0;
    // Passing through walls is not enough to escape the gate; the player must be flying as well.
    // Riders are exempt because their position comes from what carries them.
    m_loadingFrozen = !(resident || noclipFlying) && !busy;
    if (!m_loadingFrozen)
        m_frozenSince = -1.0;
    else if (m_frozenSince < 0.0)
        m_frozenSince = m_stepTime;
    // The start time is set on the first held step and kept, so a hold begun at 10.0 shows the
    // overlay from about 10.55. A single free step resets it and the delay starts over.
    m_loadingOverlay = m_frozenSince >= 0.0 && m_stepTime - m_frozenSince >= LoadingOverlayDelaySeconds;

    if (m_lifts != nullptr)
        m_lifts->UpdateLiftsAndDoors(dt);

    // A start pose keeps the player where the world build put it.
    if (m_options.Pose)
        return;
    const glm::vec2 move(input.Movement[0], input.Movement[1]);
    // A rider is placed by what carries it; while that cannot be had here the rider is held.
    if (m_state.RiddenVehicleId != 0 && m_vehicles != nullptr && m_vehicles->MoveVehicleRider(move, input.Sprint, dt))
        return;
    if (m_state.RiddenLiftId != 0 && m_lifts != nullptr && m_lifts->MoveLiftRider(move, input.Sprint, dt))
        return;
    // Reached by a rider only when neither mover above took charge. Returning here keeps the
    // walking code from moving someone who is still aboard.
    if (busy) {
        player.FreezeForLoading();
        return;
    }
    // Tested before the residency check, so a player in contact with a vehicle follows the
    // vehicle's prediction even where chunks are missing.
    if (m_state.ContactVehicleId != 0 && m_vehicles != nullptr) {
        m_vehicles->PredictedRoofRideTick(dt, move, input.Sprint, input.Jump);
        return;
    }
    // A walker whose ground is not loaded is held too, so it never falls through a missing chunk.
    if (!resident && !noclipFlying && !flying) {
        player.FreezeForLoading();
        return;
    }

    // Negative infinity means no water, since every height lies above it. Otherwise the surface is
    // the top of the water voxel: level 62 gives 63.0.
    float waterSurface = -std::numeric_limits<float>::infinity();
    if (world->Generated && world->Generated->Outdoor()) {
        const std::int32_t level = world->Generated->Outdoor()->WaterLevelAt(
            Core::SaturatingFloor<std::int64_t>(feet.x), Core::SaturatingFloor<std::int64_t>(feet.z));
        if (level != WorldGen::Outdoor::ColumnSample::NoWater)
            waterSurface = static_cast<float>(level) + 1.0f;
    }
    // Collides against the barrier's view of the world when there is one, and the plain source
    // otherwise.
    World::IChunkSource& collision =
        world->Barrier ? static_cast<World::IChunkSource&>(*world->Barrier) : *world->Source;
    player.Update(collision, dt, move, camera.Yaw, input.Sprint, input.Jump, input.Descend,
                  std::numeric_limits<float>::infinity(), waterSurface, -camera.Pitch);
    if (m_vehicles != nullptr)
        m_vehicles->ResolveVehicleContact();

    // A walker stays inside the world's border; flying or passing through walls it may leave.
    if (player.FlyMode == 0 && !player.NoClip && m_state.Border.Radius > 0) {
        // Runs after contact is settled, so a push from a vehicle cannot leave a walker outside. A
        // radius of 0 means no border.
        const auto [x, z] = m_state.Border.Clamp(player.Feet.x, player.Feet.z);
        player.Feet.x = x;
        player.Feet.z = z;
    }
}

// Sends offsets from the carrier instead of world coordinates when a vehicle or lift holds the
// player or a vehicle touches it, and marks that with flag 16. Flag 1 is moving and 2 sprinting,
// so a moving rider sends 17 and a walker sprinting on the ground sends 3.
void FixedStep::SendMoveIntent(bool moving, bool sprint)
{
    Net::GameClient* client = m_boot.Client();
    if (client == nullptr)
        return;
    Protocol::Messages::MoveIntentMsg intent;
    const Physics::PlayerController& player = m_state.Player;
    intent.YawMr = Protocol::Messages::MoveIntentMsg::YawMrFromRadians(player.Yaw);
    const std::uint8_t movement = static_cast<std::uint8_t>((moving ? 1 : 0) | (sprint ? 2 : 0));
    AppState::Vec3 position{player.Feet.x, player.Feet.y, player.Feet.z};
    if (m_state.RiddenVehicleId != 0) {
        position = m_state.RideOffset;
        intent.Flags = static_cast<std::uint8_t>(16 | movement);
    } else if (m_state.RiddenLiftId != 0) {
        position = m_state.LiftOffset;
        intent.Flags = static_cast<std::uint8_t>(16 | movement);
    } else if (m_state.ContactVehicleId != 0) {
        position = m_state.ContactOffset;
        intent.Flags = static_cast<std::uint8_t>(16 | movement);
    } else {
        // Airborne and flying are told only for a free player.
        intent.Flags = static_cast<std::uint8_t>(movement | (player.Grounded ? 0 : 4) | (player.FlyMode != 0 ? 8 : 0));
    }
    intent.X = ToWireUnits(position[0]);
    intent.Y = ToWireUnits(position[1]);
    intent.Z = ToWireUnits(position[2]);
    // Incremented before use, so the first message carries 1.
    intent.Seq = ++m_movementSequence;
    client->Send(intent);
}

} // namespace Kestrelmoor::Client
