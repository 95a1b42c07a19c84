#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "client/app/AppState.hpp"
#include "client/app/WorldMaps.hpp"
#include "client/app/memory/RetentionBudgets.hpp"
#include "client/world/SightFieldBuilder.hpp"
#include "protocol/Messages/LiftStateMsg.hpp"
#include "protocol/Messages/TransitScheduleMsg.hpp"
#include "protocol/Messages/WelcomeMsg.hpp"

namespace Kestrelmoor::Client {

struct ClientOptions;
class AppClock;
class WorldView;

namespace Scene {
class DoorAnimator;
class LiftWorld;
} // namespace Scene
namespace Physics {
class BarrierWorld;
}
namespace Rendering {
class DepartureBoardSystem;
}
namespace World {
class ChunkPrefetcher;
class GeneratedChunkSource;
class IChunkSource;
class ParkedCarField;
class TransitIndex;
class TransitPredictor;
class WalkGraphOverlay;
class VerifiedWorld;
} // namespace World

// One built world: the chunk source the client reads and the generated source behind it (the
// source itself, or a verified world's baseline; none for the development pattern world). Shared:
// a background task that reads the world holds this record, so a rebuild never frees a source
// while the task still reads it.
struct BuiltWorld {
    std::shared_ptr<World::IChunkSource> Source;
    std::shared_ptr<World::GeneratedChunkSource> Generated;
    std::shared_ptr<World::VerifiedWorld> Verified;
    // What the player collides with: the source plus the invisible lift barriers.
    std::shared_ptr<Physics::BarrierWorld> Barrier;
    // The lifts and the animated doors of a generated world; none otherwise.
    std::shared_ptr<Scene::LiftWorld> Lifts;
    std::shared_ptr<Scene::DoorAnimator> Doors;
    // The transit access points for the compass and the parked cars of a generated world; none
    // otherwise.
    std::shared_ptr<World::TransitIndex> Transit;
    std::shared_ptr<World::ParkedCarField> ParkedCars;
    // The walk graph around the camera for the path-debug view of a generated world; none otherwise.
    std::shared_ptr<World::WalkGraphOverlay> WalkGraph;
};

// `GameApp.BuildWorld`: builds, or rebuilds, what depends on the world (the chunk prefetcher, the
// chunk renderer and the sight field of the world view, the transit predictor with its divergence
// file and the schedules that waited for it, and the per-world settings: fog
// distances, border, time scale, the spawn, the player's start and the physics barrier layer; with
// --pose the camera's angles) and ends by setting the
// world-built flag. The prefetch thread of the old world stops before the new one starts. A new
// world of the same generation seed takes over the chunk renderer with its meshes instead of
// meshing everything again. Main thread, between fixed steps or from a fixed-step handler, never
// concurrently with itself; with a world view, the GL context is current.
class WorldConstruction {
public:
    using Vec3 = AppState::Vec3;

    // Without a world view nothing is drawn (tests of the shell without a GL context).
    WorldConstruction(const ClientOptions& options, const AppClock& clock, AppState& state, WorldView* view = nullptr);
    ~WorldConstruction();
    WorldConstruction(const WorldConstruction&) = delete;
    WorldConstruction& operator=(const WorldConstruction&) = delete;

    // Builds the world for `source`, spawning at `spawn` (voxels). `welcome` is the network
    // client's welcome when online (its border and time scale), else none.
    void BuildWorld(std::shared_ptr<World::IChunkSource> source, const Vec3& spawn,
                    const Protocol::Messages::WelcomeMsg* welcome);

    // A transit schedule goes to the current world's predictor (at `now`, clock seconds), a lift
    // state to its lift world; one that arrives before that object exists waits, in arrival
    // order, for the next build, which applies it or drops it when the new world has none.
    void TakeSchedule(const Protocol::Messages::TransitScheduleMsg& schedule, double now);
    void TakeLiftState(const Protocol::Messages::LiftStateMsg& state);
    const std::vector<Protocol::Messages::TransitScheduleMsg>& PendingSchedules() const { return m_pendingSchedules; }
    const std::vector<Protocol::Messages::LiftStateMsg>& PendingLiftStates() const { return m_pendingLiftStates; }

    // Closes the window once --print-doors has logged the doors (the run ends there).
    void UseCloseWindow(std::function<void()> closeWindow) { m_closeWindow = std::move(closeWindow); }
    // The departure boards, told the border and the time scale of every world built (none before
    // the window loads and after it closes).
    void UseBoards(Rendering::DepartureBoardSystem* boards) { m_boards = boards; }
    // Called once the maps' sources and the border of a new world are set (the full map is made there).
    void UseMapsBuilt(std::function<void()> mapsBuilt) { m_mapsBuilt = std::move(mapsBuilt); }
    // Called when a build has cleared the old world's waypoint (before --waypoint sets one): the
    // quest flow no longer owns a waypoint.
    void UseWaypointCleared(std::function<void()> cleared) { m_waypointCleared = std::move(cleared); }

    // Run first of every build (the title menu's invented vehicles leave the scene).
    std::function<void()> BeforeBuild;
    // Whether the world being built is the title menu's backdrop, whose invented transit is
    // predicted offline too.
    std::function<bool()> BackdropActive;

    // Seam: the sight field's occluders in place of the buildings of the world (tests).
    void UseOccluders(World::SightFieldBuilder::OccluderSource occluders) { m_occluders = std::move(occluders); }

    // `GameApp.GenSeedOf`: the seed of the source's generated source, or none.
    static std::optional<std::int64_t> GenSeedOf(const World::IChunkSource* source);
    // The generated source of a source: itself, a verified world's baseline, or none.
    static std::shared_ptr<World::GeneratedChunkSource> GeneratedOf(const std::shared_ptr<World::IChunkSource>& source);

    // The current world (none before the first build). Copy it to keep the world alive.
    const std::shared_ptr<const BuiltWorld>& Current() const { return m_world; }
    World::ChunkPrefetcher* Prefetcher() const { return m_prefetcher.get(); }
    // The same, shared: a background task that queues keys holds it while it runs.
    const std::shared_ptr<World::ChunkPrefetcher>& SharedPrefetcher() const { return m_prefetcher; }
    // The transit predictor of the current world: online (or behind the title menu) in a generated
    // world, else none.
    World::TransitPredictor* Predictor() const { return m_predictor.get(); }
    // The world view the builds hand their chunk renderer to (none in tests without GL).
    WorldView* View() const { return m_view; }

    // The spawn point of the current world (voxels).
    const Vec3& Spawn() const { return m_spawn; }

    // The retention budgets every build hands to its chunk renderer and generated source: resolved
    // at load, changed by a live memory budget.
    RetentionBudgets& Budgets() { return m_budgets; }
    const RetentionBudgets& Budgets() const { return m_budgets; }

    // The fog distances (voxels), set by every build from the view distance.
    struct FogDistances {
        float Start = 2600.0f;
        float End = 4200.0f;
        float Far = 6000.0f;
    };
    const FogDistances& Fog() const { return m_fog; }

    // The maps' tile source and data layer of the current world.
    const WorldMaps& Maps() const { return m_maps; }

    // The divergence file of a ride log: its path with the extension replaced by ".div.csv".
    static std::filesystem::path DivergencePath(const std::filesystem::path& rideLog);

    // Stops the prefetch thread (closing); the world record stays for whoever still holds it.
    void Dispose();

private:
    // Steps of the build that concern the world view.
    bool HandOverOrRelease(const std::shared_ptr<World::IChunkSource>& source);
    void SetUpView(const std::shared_ptr<const BuiltWorld>& world, bool handedOver);
    // The predictor, its divergence file and the schedules that waited for it.
    void SetUpPredictor(const BuiltWorld& world);
    void CloseDivergenceFile();

    const ClientOptions& m_options;
    const AppClock& m_clock;
    AppState& m_state;
    WorldView* m_view;
    World::SightFieldBuilder::OccluderSource m_occluders;
    std::function<void()> m_closeWindow;
    std::function<void()> m_mapsBuilt;
    std::function<void()> m_waypointCleared;
    Rendering::DepartureBoardSystem* m_boards = nullptr;
    std::shared_ptr<const BuiltWorld> m_world;
    std::shared_ptr<World::ChunkPrefetcher> m_prefetcher;
    std::unique_ptr<World::TransitPredictor> m_predictor;
    WorldMaps m_maps;
    FogDistances m_fog;
    Vec3 m_spawn{};
    RetentionBudgets m_budgets;
    std::vector<Protocol::Messages::TransitScheduleMsg> m_pendingSchedules;
    std::vector<Protocol::Messages::LiftStateMsg> m_pendingLiftStates;
    // The divergence rows go through a small buffer and are not flushed per row.
    std::array<char, 1024> m_divergenceBuffer{};
    std::unique_ptr<std::ofstream> m_divergence;
};

} // namespace Kestrelmoor::Client
