#include "client/app/FixedStep.hpp"

#include <algorithm>
#include <cmath>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/ClientOptions.hpp"
#include "client/app/FrameProfiler.hpp"
#include "client/app/MainThreadWatchdog.hpp"
#include "client/app/WorldBoot.hpp"
#include "client/app/WorldConstruction.hpp"
#include "client/world/ChunkPrefetcher.hpp"
#include "client/world/VerifiedWorld.hpp"
#include "client/world/WorkPriority.hpp"
#include "core/IntMath.hpp"
#include "core/Worlds/VoxelCoord.hpp"
#include "protocol/Messages/ChunkCheckMsg.hpp"
#include "protocol/Messages/MoveIntentMsg.hpp"

namespace Kestrelmoor::Client {

namespace {

// GLFW key codes.
constexpr int KeySpace = 32;
constexpr int KeyA = 'A';
constexpr int KeyC = 'C';
constexpr int KeyD = 'D';
constexpr int KeyS = 'S';
constexpr int KeyW = 'W';
constexpr int KeyLeftShift = 340;
constexpr int KeyLeftControl = 341;
constexpr int KeyRightShift = 344;
constexpr int KeyRightControl = 345;

// Voxels as 1/256 voxel for the wire: truncated toward zero, saturating, NaN as 0.
std::int64_t ToWireUnits(float voxels)
{
    const double units = static_cast<double>(voxels) * 256.0;
    return units < 0 ? -Core::SaturatingFloor<std::int64_t>(-units) : Core::SaturatingFloor<std::int64_t>(units);
}

} // namespace

FixedStep::FixedStep(const ClientOptions& options, const AppClock& clock, MainThreadWatchdog& watchdog,
                     FrameProfiler& profiler, AppState& state, WorldConstruction& world, WorldBoot& boot,
                     KeyQuery keys)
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
    const auto section = m_profiler.Section(FrameProfiler::Update);
    Advance(elapsedSeconds);
}

std::int32_t FixedStep::Advance(double elapsedSeconds)
{
    m_accumulator = std::min(m_accumulator + elapsedSeconds, MaxAccumulatedSeconds);
    std::int32_t steps = 0;
    while (m_accumulator >= StepSeconds) {
        FixedUpdate(Step);
        m_accumulator -= StepSeconds;
        ++steps;
    }
    return steps;
}

FixedStep::MoveInput FixedStep::ReadKeys(const KeyQuery& keys)
{
    MoveInput input;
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
    if (length > 0.0f) {
        strafe /= length;
        forward /= length;
    }
    input.Sprint = keys(KeyLeftShift) || keys(KeyRightShift);
    input.Jump = keys(KeySpace);
    input.Descend = keys(KeyC) || keys(KeyLeftControl) || keys(KeyRightControl);
    return input;
}

void FixedStep::FixedUpdate(float /*dt*/)
{
    m_stepTime = m_clock.Seconds();
    // Every connection event and server message is handled here, at a step boundary.
    Net::GameClient* client = m_boot.Client();
    if (client != nullptr)
        client->PollEvents();
    // Before the first world (pregeneration, waiting for the welcome) the step only polls.
    if (!m_state.WorldBuilt)
        return;
    ++m_state.FixedStepCounter;

    MoveInput input = ReadKeys(m_keys);
    if (m_options.AutoFly)
        input.Movement = {0.0f, 1.0f};

    // Streaming focus: the source keeps its data around the player's chunk, and the prefetcher
    // serves the keys nearest the player first.
    const auto& world = m_world.Current();
    const AppState::Vec3& feet = m_state.Feet;
    world->Source->SetFocus(Core::Worlds::VoxelCoord(Core::SaturatingFloor<std::int64_t>(feet[0]),
                                                     Core::SaturatingFloor<std::int64_t>(feet[1]),
                                                     Core::SaturatingFloor<std::int64_t>(feet[2]))
                                .ToChunk());
    if (World::ChunkPrefetcher* prefetcher = m_world.Prefetcher())
        prefetcher->Scheduler().SetFocus(World::WorkPriority::ChunkFocus(feet[0], feet[1], feet[2], 0.0f, 0.0f, 0.0f));

    // Server traffic, only while joined.
    client = m_boot.Client();
    if (client == nullptr || client->State != Net::GameClientState::Joined)
        return;
    const bool moving = input.Movement[0] != 0.0f || input.Movement[1] != 0.0f;
    if (m_state.FixedStepCounter % MoveIntentInterval == 0)
        SendMoveIntent(moving, input.Sprint);
    if (world->Verified) {
        auto entries = world->Verified->DrainPendingChecks(MaxChunkChecksPerStep);
        if (!entries.empty()) {
            Protocol::Messages::ChunkCheckMsg check;
            check.Entries = std::move(entries);
            client->Send(check);
        }
    }
}

void FixedStep::SendMoveIntent(bool moving, bool sprint)
{
    Net::GameClient* client = m_boot.Client();
    if (client == nullptr)
        return;
    Protocol::Messages::MoveIntentMsg intent;
    intent.YawMr = Protocol::Messages::MoveIntentMsg::YawMrFromRadians(m_state.PlayerYaw);
    const std::uint8_t movement = static_cast<std::uint8_t>((moving ? 1 : 0) | (sprint ? 2 : 0));
    AppState::Vec3 position = m_state.Feet;
    if (m_state.RiddenVehicleId != 0) {
        position = m_state.RideOffset;
        intent.Flags = static_cast<std::uint8_t>(16 | movement);
    } else if (m_state.RiddenLiftId != 0) {
        position = m_state.LiftOffset;
        intent.Flags = static_cast<std::uint8_t>(16 | movement);
    } else {
        intent.Flags = static_cast<std::uint8_t>(movement | (m_state.GodModeLevel != 0 ? 8 : 0));
    }
    intent.X = ToWireUnits(position[0]);
    intent.Y = ToWireUnits(position[1]);
    intent.Z = ToWireUnits(position[2]);
    intent.Seq = ++m_state.MovementSequence;
    client->Send(intent);
}

} // namespace Kestrelmoor::Client
