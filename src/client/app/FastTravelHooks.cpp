/*
 * Builds a table of callbacks that connects fast travel to the application's parts. Each callback
 * holds its own copy of the parts handed in and asks them when it is called, not when the table is
 * made. Queries about the ride, the map and streaming return current values, while the others open
 * or close the map, pause chunk work, flush the prefetch queue or purge. Callbacks that go through
 * the current world check its pointers first, since a world or one of its parts may be absent.
 */
#include "client/app/FastTravel.hpp"

#include "client/config/AppEnvironment.hpp"
#include "client/app/menu/AppSettings.hpp"
#include "client/app/AppState.hpp"
#include "client/app/memory/FastTravelPurge.hpp"
#include "client/app/FixedStep.hpp"
#include "client/app/frame/FrameComposer.hpp"
#include "client/app/MapShell.hpp"
#include "client/app/ShellServices.hpp"
#include "client/app/TravelPrefetch.hpp"
#include "client/app/vehicles/VehiclePoses.hpp"
#include "client/app/WorldAccess.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/rendering/ChunkRenderManager.hpp"
#include "client/world/ChunkPrefetcher.hpp"
#include "client/world/TransitPredictor.hpp"

namespace Kestrelmoor::Client {

FastTravel::Hooks FastTravel::HooksOf(const Parts& parts)
{
    // Designated initialisers must follow the declaration order of the members, so a new hook goes
    // at its declared place.
    return Hooks{
        .Enabled = [parts] { return FastTravelPurge::Enabled(AppEnvironment::Process(), parts.Settings.Current()); },
        .MapExists = [parts] { return parts.Map.Overlay() != nullptr; },
        .MapOpen = [parts] { return parts.Map.IsOpen(); },
        .OpenMap = [parts] { parts.Map.Open(); },
        .CloseMap = [parts] { parts.Map.Close(); },
        .ReleaseMouse = [parts] { parts.Shell.ReleaseMouse(); },
        // Where the vehicle is drawn, so that fast travel looks where the rider sees.
        .VehiclePose =
            [parts](std::int64_t vehicleId, double now, glm::vec3& position) {
                // The pose query also gives a yaw, which fast travel does not use.
                float yaw = 0.0f;
                return parts.Poses.TryGetVehiclePose(vehicleId, now, position, yaw);
            },
        .ClockSynced = [parts] { return parts.State.TransitClock.IsSynced(); },
        .PredictorPresent = [parts] { return parts.World.Predictor() != nullptr; },
        .RiddenMotion =
            [parts](std::int64_t vehicleId, double now, TrainMotion& motion) {
                // Fetched on each call and tested before use; without a predictor the answer is
                // false and the motion keeps its defaults.
                const World::TransitPredictor* predictor = parts.World.Predictor();
                bool crossCountry = false;
                return predictor != nullptr && predictor->TryGetRiddenTrainMotion(
                                                   vehicleId, parts.State.TransitClock.TicksNow(now), motion.Speed,
                                                   motion.Accelerating, motion.TicksUntilDock, crossCountry);
            },
        .Streaming =
            [parts] {
                const FrameStatistics& statistics = parts.Frame.Statistics();
                // The values are positional: missing chunks, frame time, jobs dequeued, meshes
                // completed, read health. The two rates are both per second and easy to swap by
                // mistake.
                return Pipeline{parts.Step.MissingChunks(), parts.Frame.LastFrameMs(),
                                statistics.CurrentRates().Dequeued, statistics.CurrentRates().MeshCompleted,
                                statistics.ReadHealth};
            },
        .ColdFraction =
            [parts](const glm::vec3& position, const glm::vec3& direction) {
                return parts.Prefetch.CorridorColdFraction(position, direction);
            },
        .ArrivalPrefetch = [parts](bool riding, double dockSeconds,
                                   double now) { parts.Prefetch.ArrivalPrefetchTick(riding, dockSeconds, now); },
        .ArrivalPrefetchActive = [parts] { return parts.Prefetch.ArrivalPrefetchActive(); },
        .Suspend =
            [parts](bool suspended) {
                // Without a renderer the request is dropped, not remembered for a later one.
                if (Rendering::ChunkRenderManager* chunks = parts.World.Chunks())
                    chunks->Suspended = suspended;
            },
        .FlushPrefetch =
            [parts] {
                // Only pending work is flushed, and nothing happens when the world has no
                // prefetcher.
                if (World::ChunkPrefetcher* prefetcher = parts.World.Prefetcher())
                    prefetcher->Scheduler().FlushPending();
            },
        .Purge =
            [parts](bool compact) {
                // The purge centres on the player's feet at the moment of the call and takes the
                // renderer's resume ring as its extent. With no built world it still runs, with
                // null in place of the generated data.
                const BuiltWorld* world = parts.World.Built();
                parts.Purge.Purge(compact, parts.State.Player.Feet, Rendering::ChunkRenderManager::ResumeRing,
                                  world != nullptr ? world->Generated.get() : nullptr);
            },
        .Sink = {},
    };
}

} // namespace Kestrelmoor::Client
