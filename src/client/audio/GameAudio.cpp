/*
 * Turns the state of each frame into sound: FrameUpdate places the listener, collects a motor
 * request for each vehicle in the scene, plays footsteps and the sounds of doors, brakes and
 * boarding, and sets the ambient levels. The engine's Update runs after those calls because it
 * streams and glides what they asked for. State in m_vehicles and m_walkers carries speeds,
 * triggers and step counters from frame to frame, and Reap drops entries that have not been seen
 * lately.
 */
#include "client/audio/GameAudio.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/audio/AmbientMix.hpp"
#include "client/scene/ActorVisual.hpp"
#include "client/scene/GameScene.hpp"
#include "client/world/IChunkSource.hpp"
#include "client/world/TransitPredictor.hpp"
#include "core/Errors.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client::Audio {

namespace {

constexpr glm::vec3 Still{0.0f};
// The lower bound keeps a distance divided by dt finite; the upper one limits what a long frame
// advances.
constexpr float MinDt = 0.0001f;
constexpr float MaxDt = 0.25f;
// Faster than 4000 voxels per second is a teleport, not motion.
constexpr float TeleportSpeedSquared = 16'000'000.0f;
// A vehicle that moved 400 voxels or more since last seen jumped rather than drove.
constexpr float VehicleJumpSquared = 160'000.0f;
constexpr float SpeedSmoothingRate = 6.0f;
constexpr float StandstillSpeed = 0.0001f;
constexpr float DoorFlankOffset = 2.5f;
// Step seeds of one walker differ by this multiple of its step counter.
constexpr std::uint64_t StepSeedStride = 131072;

// Actor kinds.
constexpr std::uint8_t FirstVehicleKind = 2;
constexpr std::uint8_t LastVehicleKind = 8;
constexpr std::uint8_t TrainCarKind = 2;
constexpr std::uint8_t BusKind = 3;
constexpr std::uint8_t MetroCarKind = 4;
constexpr std::uint8_t TruckKind = 5;
constexpr std::uint8_t FreightTrainKind = 6;

std::uint64_t IdBits(std::int64_t id)
{
    return static_cast<std::uint64_t>(id);
}

// Counters wrap rather than overflow.
std::int32_t NextCount(std::int32_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1u);
}

std::uint64_t StepSeed(std::int64_t id, std::int32_t counter)
{
    // The stride is 2^17, so the low 17 bits of the id stay as they are: id 5 with counter 3 gives
    // 393216 ^ 5 = 393221.
    return IdBits(id) ^ (static_cast<std::uint64_t>(static_cast<std::int64_t>(counter)) * StepSeedStride);
}

} // namespace

// The lowest double makes the first FrameUpdate log its voice line. Null is refused here because
// the other methods use m_engine without a test.
GameAudio::GameAudio(std::unique_ptr<AudioEngine> engine)
    : m_engine(std::move(engine)),
      m_lastTelemetry(std::numeric_limits<double>::lowest())
{
    if (!m_engine)
        throw Core::ArgumentNullError("engine");
    m_motorRequests.reserve(64);
    m_nearbyWalkers.reserve(64);
    m_pruneKeys.reserve(64);
}

std::pair<const MotorProfile&, std::string_view> GameAudio::ProfileFor(std::uint8_t kind, std::uint8_t anim)
{
    // Anim matters for kind 2 only. Kinds 7 and 8 also count as vehicles and take the car motor
    // through the default.
    switch (kind) {
    case TrainCarKind:
        if (anim == 1 || anim == 2)
            return {MotorProfile::Express(), "motor.express"};
        return {MotorProfile::Train(), "motor.train"};
    case FreightTrainKind: return {MotorProfile::Train(), "motor.train"};
    case BusKind:
    case TruckKind: return {MotorProfile::Bus(), "motor.bus"};
    case MetroCarKind: return {MotorProfile::Subway(), "motor.subway"};
    default: return {MotorProfile::Car(), "motor.car"};
    }
}

std::pair<const MotorProfile&, std::string_view> GameAudio::ProfileFor(const Scene::ActorVisual& actor)
{
    return ProfileFor(actor.Kind(), actor.Anim());
}

void GameAudio::FrameUpdate(const FrameContext& context)
{
    // A NaN frame length counts as the shortest.
    const float dt = std::isnan(context.Dt) ? MinDt : std::clamp(context.Dt, MinDt, MaxDt);
    UpdateListener(context, dt);
    // Only the count is reset, so request slots and their strings are reused. With no scene it
    // stays 0, and the empty span makes the engine release its motor voices.
    m_motorCount = 0;
    UpdateVehicles(context, dt);
    m_engine->UpdateMotorVoices(std::span<const AudioEngine::MotorRequest>(m_motorRequests.data(), m_motorCount));
    if (!context.MenuBackdropActive)
        StepPlayer(context, dt);
    StepWalkers(context, dt);
    CueRide(context);
    // Without chunks m_greenery keeps its last fraction, which the mix below still uses.
    if (context.Chunks != nullptr)
        m_greenery.Update(*context.Chunks, context.ListenerPosition, context.Time);
    const float d = context.DayFraction;
    const float g = m_greenery.Fraction;
    m_engine->SetAmbient("ambient.city", AmbientMix::CityGain(d, g));
    m_engine->SetAmbient("ambient.nature", AmbientMix::NatureGain(d, g));
    m_engine->SetAmbient("ambient.night", AmbientMix::NightGain(d, g));
    m_engine->Update(dt);
    if (context.Time - m_lastReap > ReapInterval) {
        m_lastReap = context.Time;
        Reap(context.Time);
    }
    if (context.Time - m_lastTelemetry > TelemetryInterval) {
        m_lastTelemetry = context.Time;
        // LogVoices prints the step count, so the reset must come after it.
        LogVoices(context);
        m_stepsSinceSummary = 0;
    }
}

void GameAudio::UpdateListener(const FrameContext& context, float dt)
{
    // The first frame has no earlier position and gives no velocity. At dt 0.01 a move of more
    // than 40 voxels counts as a teleport.
    glm::vec3 velocity = Still;
    if (m_hasListenerPosition)
        velocity = (context.ListenerPosition - m_listenerPosition) / dt;
    // Also drops a NaN velocity.
    if (!(glm::dot(velocity, velocity) <= TeleportSpeedSquared))
        velocity = Still;
    m_engine->Backend().SetListener(context.ListenerPosition, velocity, context.ListenerForward, context.ListenerUp);
    m_listenerPosition = context.ListenerPosition;
    m_hasListenerPosition = true;
}

// The slot may still hold a vehicle of an earlier frame, so the caller must write every field. A
// later call can grow the vector, which makes the returned reference invalid.
AudioEngine::MotorRequest& GameAudio::NextMotorRequest()
{
    if (m_motorCount == m_motorRequests.size())
        m_motorRequests.emplace_back();
    return m_motorRequests[m_motorCount++];
}

void GameAudio::UpdateVehicles(const FrameContext& context, float dt)
{
    if (context.Scene == nullptr)
        return;
    for (const auto& [id, actor] : context.Scene->Actors())
        if (actor.Kind() >= FirstVehicleKind && actor.Kind() <= LastVehicleKind)
            UpdateVehicle(context, actor, dt);
}

void GameAudio::UpdateVehicle(const FrameContext& context, const Scene::ActorVisual& actor, float dt)
{
    const std::int64_t id = actor.Id();
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
    bool predicted = false;
    // When the predictor is absent, not synced or has no pose for this id, the pose is sampled
    // InterpolationDelay behind the frame time instead.
    if (context.Predictor != nullptr && context.TransitSynced) {
        std::array<float, 3> p{};
        float pitch = 0.0f;
        if (context.Predictor->TryGetPose(id, context.TransitTicks, p, yaw, pitch)) {
            position = {p[0], p[1], p[2]};
            predicted = true;
        }
    }
    if (!predicted) {
        const Scene::ActorVisual::Sample sample = actor.SampleAt(context.Time - InterpolationDelay);
        position = sample.Position;
        yaw = sample.Yaw;
    }

    VehicleState& state = m_vehicles[id];
    glm::vec3 velocity = Still;
    // A vehicle that is new or has jumped keeps a zero velocity for this frame, so its smoothed
    // speed does not spike.
    if (state.HasLastPosition) {
        const glm::vec3 moved = position - state.LastPosition;
        if (glm::dot(moved, moved) < VehicleJumpSquared)
            velocity = moved / dt;
    }
    state.LastPosition = position;
    state.HasLastPosition = true;
    state.LastSeen = context.Time;
    // Each frame closes 6 * dt of the gap: at dt 1/60 a speed of 0 rises to 5 when the vehicle
    // drives at 50. The clamp prevents overshoot in frames longer than 1/6 s.
    state.Speed += std::clamp(SpeedSmoothingRate * dt, 0.0f, 1.0f) * (glm::length(velocity) - state.Speed);
    // Easing toward a standstill never reaches zero: it ends in subnormal numbers, which make the
    // motor synthesizer several times slower for as long as the vehicle stands.
    if (state.Speed < StandstillSpeed)
        state.Speed = 0.0f;

    const auto [profile, eventId] = ProfileFor(actor);
    const bool ridden = id == context.RiddenVehicleId;
    const float distance = glm::length(position - context.ListenerPosition);
    AudioEngine::MotorRequest& request = NextMotorRequest();
    request.Key = IdBits(id);
    request.Profile = profile;
    request.EventId.assign(eventId);
    request.SpeedVoxPerSec = state.Speed;
    request.Position = position;
    request.Velocity = velocity;
    request.DistanceVoxels = distance;
    request.Ridden = ridden;

    const std::uint8_t kind = actor.Kind();
    // Door states are read at the same ticks as the predicted pose, so the sound and the position
    // agree.
    if (predicted && distance < DoorRange) {
        std::int32_t openPermille = 0;
        bool docked = false;
        std::int32_t side = 0;
        if (context.Predictor->TryGetDoorState(id, context.TransitTicks, ridden, openPermille, docked, side)) {
            const int edge = DoorEdgeDetector::Next(state.Doors, openPermille);
            if (edge != DoorEdgeDetector::None) {
                const bool opened = edge == DoorEdgeDetector::Opened;
                const float flank = DoorFlankOffset * static_cast<float>(side);
                // With yaw 0 and side 1 the sound sits 2.5 voxels along +x from the vehicle, with
                // side -1 opposite, and with side 0 at its position.
                const glm::vec3 door = position + flank * glm::vec3(std::cos(yaw), 0.0f, -std::sin(yaw));
                m_engine->PlayOneShot(opened ? "door.hiss.open" : "door.hiss.close", door, velocity, IdBits(id));
                if (opened && kind == TrainCarKind)
                    m_engine->PlayOneShot("station.chime", door, velocity, IdBits(id));
                Core::LogLine("audio", fmt::format("door {} 0x{:012X} kind {} @ ({:.0f},{:.0f}) flank {}",
                                                   opened ? "hiss-open" : "hiss-close", IdBits(id), kind, position.x,
                                                   position.z, side));
            }
        }
    }
    if (distance < BrakeRange && (kind == TrainCarKind || kind == BusKind || kind == MetroCarKind)) {
        // The trigger sees the smoothed speed, which falls at six times its gap to the measured
        // one. In frames shorter than 1/6 s the measured speed must therefore be about 4.2 lower
        // to reach a deceleration of 25.
        if (BrakeSquealTrigger::Next(state.Brakes, state.Speed, dt)) {
            m_engine->PlayOneShot("brake.squeal", position, velocity, IdBits(id));
            Core::LogLine("audio", fmt::format("brake squeal 0x{:012X} kind {} @ ({:.0f},{:.0f}) speed {:.0f} vox/s",
                                               IdBits(id), kind, position.x, position.z, state.Speed));
        }
    }
}

void GameAudio::StepPlayer(const FrameContext& context, float dt)
{
    // A speed of 0 makes the cadence clear its distance, so a player who stops walks a full
    // spacing before the next step.
    const float speed = context.PlayerWalking ? context.PlayerSpeed : 0.0f;
    const int steps = FootstepCadence::Next(m_playerCadence, speed, dt);
    for (int i = 0; i < steps; ++i) {
        m_engine->PlayOneShot("footstep", context.PlayerFeet, Still,
                              StepSeed(context.PlayerActorId, m_playerStepCounter));
        m_playerStepCounter = NextCount(m_playerStepCounter);
        m_stepsSinceSummary = NextCount(m_stepsSinceSummary);
    }
}

void GameAudio::StepWalkers(const FrameContext& context, float dt)
{
    m_nearbyWalkers.clear();
    if (context.Scene == nullptr)
        return;
    for (const auto& [id, actor] : context.Scene->Actors()) {
        if (actor.Kind() > 1 || !actor.IsWalking())
            continue;
        const glm::vec3 position = actor.SampleAt(context.Time - InterpolationDelay).Position;
        const float distance = glm::length(position - context.ListenerPosition);
        // A NaN distance fails this test too, which matters because it would break the ordering
        // the sort relies on.
        if (distance < WalkerRange)
            m_nearbyWalkers.push_back({distance, &actor, position});
    }
    // Only the nearest MaxWalkers are put in order; the rest stay unsorted and play no steps.
    const auto nearest = m_nearbyWalkers.begin() +
                         static_cast<std::ptrdiff_t>(std::min<std::size_t>(MaxWalkers, m_nearbyWalkers.size()));
    std::partial_sort(m_nearbyWalkers.begin(), nearest, m_nearbyWalkers.end(),
                      [](const NearbyWalker& a, const NearbyWalker& b) { return a.Distance < b.Distance; });
    for (auto it = m_nearbyWalkers.begin(); it != nearest; ++it) {
        const std::int64_t id = it->Actor->Id();
        WalkerState& state = m_walkers[id];
        // Set only for walkers in the nearest group, so one that stays outside it longer than
        // ForgetAfter loses its cadence and counter.
        state.LastSeen = context.Time;
        const int steps = FootstepCadence::Next(state.Cadence, it->Actor->PlanarSpeed(), dt);
        for (int i = 0; i < steps; ++i) {
            m_engine->PlayOneShot("footstep", it->Position, Still, StepSeed(id, state.StepCounter));
            state.StepCounter = NextCount(state.StepCounter);
            m_stepsSinceSummary = NextCount(m_stepsSinceSummary);
        }
    }
}

void GameAudio::CueRide(const FrameContext& context)
{
    // Changing straight from one vehicle to another plays the boarding sound alone, since
    // alighting is cued only when the id becomes 0.
    if (context.RiddenVehicleId == m_lastRiddenId)
        return;
    if (context.RiddenVehicleId != 0) {
        m_engine->PlayOneShot("ride.board", Still, Still, 0);
        Core::LogLine("audio", fmt::format("ride-board confirm (vehicle 0x{:012X})", IdBits(context.RiddenVehicleId)));
    } else {
        m_engine->PlayOneShot("ride.alight", Still, Still, 0);
        Core::LogLine("audio", "ride-alight confirm");
    }
    m_lastRiddenId = context.RiddenVehicleId;
}

void GameAudio::Reap(double time)
{
    // Keys are collected first because erasing inside the range loop would invalidate its
    // iterator. A forgotten vehicle that returns gets new detectors, which take their first
    // reading in silence.
    const auto prune = [this, time](auto& table) {
        m_pruneKeys.clear();
        for (const auto& [id, state] : table)
            if (time - state.LastSeen > ForgetAfter)
                m_pruneKeys.push_back(id);
        for (const std::int64_t id : m_pruneKeys)
            table.erase(id);
    };
    prune(m_vehicles);
    prune(m_walkers);
}

void GameAudio::LogVoices(const FrameContext& context)
{
    std::string line =
        fmt::format("voices: {} motor + {} oneshot + {} ambient | footsteps {} | greenery {:.2f} | "
                    "day {:.2f}",
                    m_engine->MotorVoiceCount(), m_engine->OneShotVoiceCount(), m_engine->AmbientVoiceCount(),
                    m_stepsSinceSummary, m_greenery.Fraction, context.DayFraction);
    if (m_engine->MotorVoiceCount() > 0) {
        const AudioEngine::MotorTelemetry motor = m_engine->FirstMotorTelemetry();
        // The key is padded to at least 12 hex digits: 255 prints as 0x0000000000FF, and a longer
        // key prints in full.
        line += fmt::format(" | motor 0x{:012X} {} f={:.0f}Hz g={:.2f} src={:.2f}{}", motor.Key, motor.Label,
                            motor.FundamentalHz, motor.SynthGain, motor.MixGain, motor.Ridden ? " CABIN" : "");
    }
    Core::LogLine("audio", line);
}

// Keeps m_engine itself, so the pointer stays valid until this object is destroyed.
void GameAudio::Dispose()
{
    m_engine->Dispose();
}

} // namespace Kestrelmoor::Client::Audio
