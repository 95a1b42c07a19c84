#include "client/app/WorldConstruction.hpp"

#include <numbers>

#include "client/app/ClientOptions.hpp"
#include "client/app/ViewScaling.hpp"
#include "client/physics/BarrierWorld.hpp"
#include "client/world/ChunkPrefetcher.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "client/world/VerifiedWorld.hpp"
#include "core/Errors.hpp"

namespace Kestrelmoor::Client {

WorldConstruction::WorldConstruction(const ClientOptions& options, AppState& state) : m_options(options), m_state(state)
{}

WorldConstruction::~WorldConstruction()
{
    Dispose();
}

std::shared_ptr<World::GeneratedChunkSource> WorldConstruction::GeneratedOf(
    const std::shared_ptr<World::IChunkSource>& source)
{
    if (auto generated = std::dynamic_pointer_cast<World::GeneratedChunkSource>(source))
        return generated;
    if (const auto verified = std::dynamic_pointer_cast<World::VerifiedWorld>(source))
        return std::dynamic_pointer_cast<World::GeneratedChunkSource>(verified->SharedBaseline());
    return nullptr;
}

std::optional<std::int64_t> WorldConstruction::GenSeedOf(const World::IChunkSource* source)
{
    const auto* generated = dynamic_cast<const World::GeneratedChunkSource*>(source);
    if (generated == nullptr)
        if (const auto* verified = dynamic_cast<const World::VerifiedWorld*>(source))
            generated = dynamic_cast<const World::GeneratedChunkSource*>(&verified->Baseline());
    if (generated == nullptr)
        return std::nullopt;
    return static_cast<std::int64_t>(generated->Seed());
}

void WorldConstruction::BuildWorld(std::shared_ptr<World::IChunkSource> source, const Vec3& spawn,
                                   const Protocol::Messages::WelcomeMsg* welcome)
{
    if (!source)
        throw Core::ArgumentNullError("source");
    // The new source becomes the current one. Whoever still reads the old world (a background
    // task) holds its record, so it goes only when the last of them lets it go.
    auto world = std::make_shared<BuiltWorld>();
    world->Source = std::move(source);
    world->Generated = GeneratedOf(world->Source);
    world->Verified = std::dynamic_pointer_cast<World::VerifiedWorld>(world->Source);
    m_world = world;

    // A new player at the spawn: walking, flying with --god, flying fast through walls with
    // --auto-fly.
    m_state.Player = Physics::PlayerController(glm::vec3(spawn[0], spawn[1], spawn[2]));
    m_state.Player.FlyMode = m_options.AutoFly ? 2 : (m_options.God ? 1 : 0);
    m_state.Player.NoClip = m_options.AutoFly;
    m_state.CameraTargetReset = true;

    // The old prefetch thread stops (and lets its source go) before the new one starts.
    if (m_prefetcher)
        m_prefetcher->Dispose();
    m_prefetcher.reset();
    m_prefetcher = std::make_unique<World::ChunkPrefetcher>(world->Source);

    // The lift barriers are added each fixed step by the lifts near the player; a new world has none.
    world->Barrier = std::make_shared<Physics::BarrierWorld>(world->Source);

    const float fogEnd = ViewScaling::FogEnd(m_options.ViewDistance);
    m_state.FogStart = fogEnd * 0.62f;
    m_state.FogEnd = fogEnd;
    m_state.FarFog = fogEnd * 1.43f;

    // Objects of the lifts: the ridden lift and a pending call belong to the old world.
    m_state.RiddenLiftId = 0;
    m_state.LiftCallFlag = false;

    // Schedules and lift states that came before the world: nothing in this world takes them yet,
    // so they are dropped as for a world without a predictor or lift world.
    m_state.PendingSchedules.clear();
    m_state.PendingLiftStates.clear();

    // The border from the welcome (none offline); the time scale from the welcome when at least 1.
    m_state.Border = welcome != nullptr ? WorldBorder{welcome->Extra1, welcome->Extra2, welcome->Extra3} : WorldBorder{};
    m_state.TimeScale = welcome != nullptr && welcome->TimeScale >= 1 ? welcome->TimeScale : 24;

    m_state.SpawnPoint = spawn;
    m_state.RiddenVehicleId = 0;
    m_state.ContactVehicleId = 0;
    // A start pose names the camera's angles (degrees) and puts it at the longest boom.
    if (m_options.Pose) {
        constexpr float degrees = std::numbers::pi_v<float> / 180.0f;
        m_state.Camera.SetPose((*m_options.Pose)[3] * degrees, (*m_options.Pose)[4] * degrees,
                               Rendering::OrbitCamera::MaxDistance);
    }
    m_state.WorldBuilt = true;
}

void WorldConstruction::Dispose()
{
    if (m_prefetcher)
        m_prefetcher->Dispose();
    m_prefetcher.reset();
}

} // namespace Kestrelmoor::Client
