#include "client/app/joining/WorldConstruction.hpp"

#include <numbers>
#include <system_error>

#include <fmt/format.h>

#include "client/app/AppClock.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/app/GroundHeight.hpp"
#include "client/app/vehicles/RideLog.hpp"
#include "client/config/ViewScaling.hpp"
#include "client/app/frame/WorldView.hpp"
#include "client/app/vehicles/DoorReport.hpp"
#include "client/physics/BarrierWorld.hpp"
#include "client/rendering/DepartureBoardSystem.hpp"
#include "client/scene/DoorAnimator.hpp"
#include "client/scene/LiftWorld.hpp"
#include "client/world/BuildingOccluders.hpp"
#include "client/world/ChunkPrefetcher.hpp"
#include "client/world/DevPatternWorld.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "client/world/ParkedCarField.hpp"
#include "client/world/TransitIndex.hpp"
#include "worldgen/structures/StructurePopulator.hpp"
#include "client/world/TransitPredictor.hpp"
#include "client/world/WalkGraphOverlay.hpp"
#include "client/world/VerifiedWorld.hpp"
#include "core/Errors.hpp"
#include "core/IntMath.hpp"
#include "core/Log.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"

namespace Kestrelmoor::Client {

namespace {

// The ground height the chunk renderer measures the eye's altitude from (`GameApp.GroundYAt`).
// None where nothing says (a generated source without a composed world): the renderer then keeps
// its configured radii.
Rendering::ChunkRenderManager::GroundHeightFn GroundYAt(const std::shared_ptr<const BuiltWorld>& world)
{
    const bool known = (world->Generated && world->Generated->Outdoor()) ||
                       dynamic_cast<const World::DevPatternWorld*>(world->Source.get()) != nullptr;
    if (!known)
        return {};
    return [world](float x, float z) { return GroundHeight::GroundYAt(world.get(), 0.0f, x, z); };
}

// `GameApp.CollectOccluders`: the buildings of the world's structures stage; none without one
// (the development pattern world), and none while the stage plans buildings but stamps no
// models, for a shell without walls would hide chunks that are in plain sight.
std::vector<World::SightField::Occluder> CollectOccluders(const BuiltWorld& world,
                                                          const Core::Worlds::ChunkCoord& centre, std::int32_t radius)
{
    const auto& structures = world.Generated ? world.Generated->Parts().Structures : nullptr;
    if (!structures || !structures->StampsBuildings())
        return {};
    return World::BuildingOccluders::Collect(*structures, centre, radius);
}

} // namespace

WorldConstruction::WorldConstruction(const ClientOptions& options, const AppClock& clock, AppState& state,
                                     WorldView* view)
    : m_options(options),
      m_clock(clock),
      m_state(state),
      m_view(view)
{}

WorldConstruction::~WorldConstruction()
{
    Dispose();
}

std::shared_ptr<World::GeneratedChunkSource>
WorldConstruction::GeneratedOf(const std::shared_ptr<World::IChunkSource>& source)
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
    if (BeforeBuild)
        BeforeBuild();
    const bool handedOver = HandOverOrRelease(source);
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
    m_prefetcher = std::make_shared<World::ChunkPrefetcher>(world->Source);

    // The lift barriers are added each fixed step by the lifts near the player; a new world has none.
    world->Barrier = std::make_shared<Physics::BarrierWorld>(world->Source);
    SetUpView(world, handedOver);

    const float fogEnd = ViewScaling::FogEnd(m_options.ViewDistance);
    m_fog = {fogEnd * 0.62f, fogEnd, fogEnd * 1.43f};

    // Objects of the lifts: the ridden lift and a pending call belong to the old world.
    m_state.RiddenLiftId = 0;
    m_state.LiftCallFlag = false;

    if (world->Generated && world->Generated->Outdoor())
        world->Transit = std::make_shared<World::TransitIndex>(world->Generated->Parts().RailNetwork,
                                                               world->Generated->Parts().BusNetwork,
                                                               world->Generated->Parts().MetroNetwork);
    // A generated source over a bare generator composes no world, so it has no walk graph either.
    if (world->Generated && world->Generated->Parts().Outdoor && world->Generated->Parts().Structures)
        world->WalkGraph = std::make_shared<World::WalkGraphOverlay>(world->Generated->Parts());
    SetUpPredictor(*world);
    if (world->Generated && world->Generated->Outdoor() && world->Generated->Parts().Structures)
        world->ParkedCars =
            std::make_shared<World::ParkedCarField>(world->Generated->Outdoor(), world->Generated->Parts().Structures);
    // The lifts and doors of a generated world, and the lift states that came before it (dropped
    // by a world without lifts).
    const std::shared_ptr<const WorldGen::Structures::StructurePopulator> structures =
        world->Generated ? world->Generated->Parts().Structures : nullptr;
    if (structures) {
        world->Lifts = std::make_shared<Scene::LiftWorld>(structures);
        for (const Protocol::Messages::LiftStateMsg& message : m_pendingLiftStates)
            world->Lifts->Apply(message);
        world->Doors = std::make_shared<Scene::DoorAnimator>(structures);
    }
    m_pendingLiftStates.clear();

    m_maps.Rebuild(world);

    // The border from the welcome (none offline); the time scale from the welcome when at least 1.
    m_state.Border = welcome != nullptr ? MapBorder{welcome->Extra1, welcome->Extra2, welcome->Extra3} : MapBorder{};
    const std::int32_t timeScale = welcome != nullptr && welcome->TimeScale >= 1 ? welcome->TimeScale : 24;
    m_state.Scene.SetTimeScale(timeScale);
    if (world->Transit)
        world->Transit->SetBorder(m_state.Border.CentreX, m_state.Border.CentreZ, m_state.Border.Radius);
    if (m_predictor) {
        m_predictor->BorderCentreX = m_state.Border.CentreX;
        m_predictor->BorderCentreZ = m_state.Border.CentreZ;
        m_predictor->BorderRadius = m_state.Border.Radius;
        // One freight window lasts one world-clock day.
        m_predictor->FreightWindows = timeScale;
    }
    if (m_boards != nullptr) {
        // The boards and their names follow the world (another seed, or the same one under another
        // border).
        m_boards->ForgetWorld();
        m_boards->SetBorder(m_state.Border.CentreX, m_state.Border.CentreZ, m_state.Border.Radius);
        m_boards->SetTimeScale(timeScale);
    }
    m_spawn = spawn;
    if (m_mapsBuilt)
        m_mapsBuilt();

    // The waypoint belonged to the old world; --waypoint puts one in the new.
    m_state.Waypoint.Clear();
    if (m_waypointCleared)
        m_waypointCleared();
    if (m_options.Waypoint)
        m_state.Waypoint.Set((*m_options.Waypoint)[0], (*m_options.Waypoint)[1]);

    m_state.RiddenVehicleId = 0;
    m_state.ContactVehicleId = 0;
    m_state.FastTravel.ResetForWorld();
    // A start pose names the camera's angles (degrees) and puts it at the longest boom.
    if (m_options.Pose) {
        constexpr float degrees = std::numbers::pi_v<float> / 180.0f;
        m_state.Camera.SetPose((*m_options.Pose)[3] * degrees, (*m_options.Pose)[4] * degrees,
                               Rendering::OrbitCamera::MaxDistance);
    }
    m_state.PendingTeleport.reset();
    m_state.WorldBuilt = true;

    if (m_options.PrintDoors && structures) {
        for (const std::string& line : DoorReport::Lines(*structures, spawn))
            Core::LogLine("doors", line);
        if (m_closeWindow)
            m_closeWindow();
    }
}

bool WorldConstruction::HandOverOrRelease(const std::shared_ptr<World::IChunkSource>& source)
{
    if (m_view == nullptr)
        return false;
    // A start pose asks for its own renderer radii, so it never takes over another's.
    const std::optional<std::int64_t> seed = GenSeedOf(source.get());
    const bool handOff =
        m_view->HasWorld() && !m_options.Pose && seed && m_world && GenSeedOf(m_world->Source.get()) == seed;
    if (!handOff) {
        m_view->Release();
        return false;
    }
    const std::int32_t meshes = m_view->Chunks()->MeshedCount();
    m_view->HandOver(source);
    Core::LogLine("world", fmt::format("same-seed handoff ({}) - renderer + {} meshes reused", *seed, meshes));
    return true;
}

void WorldConstruction::SetUpView(const std::shared_ptr<const BuiltWorld>& world, bool handedOver)
{
    if (m_view == nullptr)
        return;
    if (!handedOver)
        m_view->Build(world->Source);
    m_view->Configure(m_budgets.VramResidencyBytes(), GroundYAt(world));
    m_view->SetUpVista(world->Generated ? world->Generated->Outdoor() : nullptr,
                       world->Generated ? world->Generated->Parts().Structures : nullptr, handedOver);

    // Only generated worlds have buildings, so only they get a sight field. Its task holds the
    // world record, so a rebuild never frees what a build still reads.
    std::shared_ptr<World::SightFieldBuilder> sightField;
    if (world->Generated) {
        World::SightFieldBuilder::OccluderSource occluders = m_occluders;
        if (!occluders)
            occluders = [world](const Core::Worlds::ChunkCoord& centre, std::int32_t radius) {
                return CollectOccluders(*world, centre, radius);
            };
        sightField = std::make_shared<World::SightFieldBuilder>(std::move(occluders));
    }
    const bool occlusion = sightField != nullptr && !m_options.NoOcclusion;
    const bool interior = sightField != nullptr && !m_options.NoEnvelopeFirst;
    m_view->SightField(std::move(sightField), occlusion, interior);
}

std::filesystem::path WorldConstruction::DivergencePath(const std::filesystem::path& rideLog)
{
    std::filesystem::path path = rideLog;
    path.replace_extension(".div.csv");
    return path;
}

void WorldConstruction::SetUpPredictor(const BuiltWorld& world)
{
    // The old world's predictor goes, and its file is complete.
    CloseDivergenceFile();
    m_predictor.reset();
    // Generated worlds predict their transit online and behind the title menu: rail, bus and metro.
    if (world.Generated && (m_options.Online() || (BackdropActive && BackdropActive())))
        m_predictor = std::make_unique<World::TransitPredictor>(world.Generated->Parts().RailNetwork,
                                                                world.Generated->Parts().BusNetwork,
                                                                world.Generated->Parts().MetroNetwork);
    if (m_predictor && m_options.RideLog) {
        const std::filesystem::path path = DivergencePath(*m_options.RideLog);
        m_divergence = OpenBufferedLog(path, m_divergenceBuffer, "t,actor,kind,tick,dxUnits,dyUnits,dzUnits,voxels",
                                       "cannot create the divergence file");
        m_predictor->DivergenceWriter = m_divergence.get();
    }
    // Schedules that came before a predictor existed, in arrival order; without one they are
    // dropped.
    if (m_predictor)
        for (const Protocol::Messages::TransitScheduleMsg& schedule : m_pendingSchedules)
            m_predictor->Apply(schedule, m_clock.Seconds());
    m_pendingSchedules.clear();
}

void WorldConstruction::TakeSchedule(const Protocol::Messages::TransitScheduleMsg& schedule, double now)
{
    if (m_predictor)
        m_predictor->Apply(schedule, now);
    else
        m_pendingSchedules.push_back(schedule);
}

void WorldConstruction::TakeLiftState(const Protocol::Messages::LiftStateMsg& state)
{
    if (m_world && m_world->Lifts)
        m_world->Lifts->Apply(state);
    else
        m_pendingLiftStates.push_back(state);
}

void WorldConstruction::CloseDivergenceFile()
{
    if (m_predictor)
        m_predictor->DivergenceWriter = nullptr;
    if (m_divergence)
        m_divergence->close();
    m_divergence.reset();
}

void WorldConstruction::Dispose()
{
    CloseDivergenceFile();
    m_maps.Dispose();
    if (m_prefetcher)
        m_prefetcher->Dispose();
    m_prefetcher.reset();
}

} // namespace Kestrelmoor::Client
