/*
 * Answers fast travel's questions and carries out its requests by forwarding them to the
 * application's parts. The stored parts are references, so they must outlive this object, and a
 * call sees their state at that moment. What belongs to the current world is looked up again on
 * each call, because the world may be absent or replaced between calls. Nothing is cached here, so
 * fast travel's own state stays with its caller.
 */
#include "client/app/FastTravelLinks.hpp"

#include "client/config/AppEnvironment.hpp"
#include "client/app/menu/AppSettings.hpp"
#include "client/app/AppState.hpp"
#include "client/app/memory/FastTravelPurge.hpp"
#include "client/app/FixedStep.hpp"
#include "client/app/frame/FrameComposer.hpp"
#include "client/app/MapShell.hpp"
#include "client/app/TravelPrefetch.hpp"
#include "client/app/vehicles/VehiclePoses.hpp"
#include "client/app/WorldAccess.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/rendering/ChunkRenderManager.hpp"
#include "client/world/ChunkPrefetcher.hpp"
#include "client/world/TransitPredictor.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

// The environment and the current settings are both read on each call, so a changed setting takes
// effect at the next query.
bool FastTravelLinks::Enabled() const
{
    return FastTravelPurge::Enabled(AppEnvironment::Process(), m_parts.Settings.Current());
}

// The overlay's presence stands for the map's existence; whether it is showing is a separate
// question, answered by MapOpen.
bool FastTravelLinks::MapExists() const
{
    return m_parts.Map.Overlay() != nullptr;
}

bool FastTravelLinks::MapOpen() const
{
    return m_parts.Map.IsOpen();
}

void FastTravelLinks::OpenMap()
{
    m_parts.Map.Open();
}

void FastTravelLinks::CloseMap()
{
    m_parts.Map.Close();
}

// Where the vehicle is drawn, so that fast travel looks where the rider sees.
bool FastTravelLinks::VehiclePose(std::int64_t vehicleId, double now, glm::vec3& position) const
{
    // Required by the pose query and then dropped, since fast travel works from positions alone.
    float yaw = 0.0f;
    return m_parts.Poses.TryGetVehiclePose(vehicleId, now, position, yaw);
}

bool FastTravelLinks::ClockSynced() const
{
    return m_parts.State.TransitClock.IsSynced();
}

bool FastTravelLinks::PredictorPresent() const
{
    return m_parts.World.Predictor() != nullptr;
}

bool FastTravelLinks::RiddenMotion(std::int64_t vehicleId, double now, TrainMotion& motion) const
{
    // Held in a local so that the null test and the query use the same predictor.
    const World::TransitPredictor* predictor = m_parts.World.Predictor();
    bool crossCountry = false;
    // The clock time is converted to transit ticks only once a predictor is known to exist. The
    // cross-country result is discarded.
    return predictor != nullptr &&
           predictor->TryGetRiddenTrainMotion(vehicleId, m_parts.State.TransitClock.TicksNow(now), motion.Speed,
                                              motion.Accelerating, motion.TicksUntilDock, crossCountry);
}

FastTravelHost::Pipeline FastTravelLinks::Streaming() const
{
    // Gathers figures from two owners: the missing chunks come from the fixed step, the rest from
    // the frame composer. Their order must match the fields of Pipeline.
    const FrameStatistics& statistics = m_parts.Frame.Statistics();
    return Pipeline{m_parts.Step.MissingChunks(), m_parts.Frame.LastFrameMs(), statistics.CurrentRates().Dequeued,
                    statistics.CurrentRates().MeshCompleted, statistics.ReadHealth};
}

double FastTravelLinks::ColdFraction(const glm::vec3& position, const glm::vec3& direction)
{
    return m_parts.Prefetch.CorridorColdFraction(position, direction);
}

void FastTravelLinks::ArrivalPrefetch(bool riding, double dockSeconds, double now)
{
    m_parts.Prefetch.ArrivalPrefetchTick(riding, dockSeconds, now);
}

bool FastTravelLinks::ArrivalPrefetchActive() const
{
    return m_parts.Prefetch.ArrivalPrefetchActive();
}

void FastTravelLinks::Suspend(bool suspended)
{
    // The flag lives in the renderer itself, so a call made while there is none has no lasting
    // effect.
    if (Rendering::ChunkRenderManager* chunks = m_parts.World.Chunks())
        chunks->Suspended = suspended;
}

void FastTravelLinks::FlushPrefetch()
{
    // Flushes the scheduler's pending entries; without a prefetcher there is no queue to empty.
    if (World::ChunkPrefetcher* prefetcher = m_parts.World.Prefetcher())
        prefetcher->Scheduler().FlushPending();
}

void FastTravelLinks::Purge(bool compact)
{
    const BuiltWorld* world = m_parts.World.Built();
    // The generated data is passed as a plain pointer, so ownership stays with the built world;
    // null is passed when no world is built.
    m_parts.Purge.Purge(compact, m_parts.State.Player.Feet, Rendering::ChunkRenderManager::ResumeRing,
                        world != nullptr ? world->Generated.get() : nullptr);
}

void FastTravelLinks::Log(std::string_view text)
{
    Core::LogLine("fasttravel", text);
}

} // namespace Kestrelmoor::Client
