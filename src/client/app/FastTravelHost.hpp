#pragma once

#include <cstdint>
#include <string_view>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client {

// What fast travel reads and drives of the running client, and no more: whether it is allowed, the
// full-screen map, the ridden vehicle and the transit predictor's view of it, the streaming
// pipeline's health and the travel prefetchers, the chunk renderer's suspension, the chunk
// prefetcher's queue and the purge, and its log. FastTravelLinks implements it over the application's
// parts; tests script it. Main thread.
class FastTravelHost {
public:
    // The ridden train as the transit predictor sees it.
    struct TrainMotion {
        float Speed = 0.0f;
        bool Accelerating = false;
        std::int64_t TicksUntilDock = -1;
    };
    // The streaming pipeline's health, measured elsewhere.
    struct Pipeline {
        std::int32_t MissingChunks = 0; // the loading gate's misses this fixed step
        double FrameMs = 0.0;
        double DequeueRate = 0.0;    // mesh jobs taken per second
        double CompletionRate = 0.0; // mesh jobs finished per second
        double ReadLatencyMs = 0.0;  // the generation cache's read health
    };

    virtual ~FastTravelHost() = default;

    // Fast travel allowed by the environment and the settings.
    virtual bool Enabled() const = 0;

    // The map overlay of the built world: whether there is one, whether it shows, and opening it
    // (centred on the player) or closing it.
    virtual bool MapExists() const = 0;
    virtual bool MapOpen() const = 0;
    virtual void OpenMap() = 0;
    virtual void CloseMap() = 0;

    // The ridden vehicle's drawn position at a clock time; false when unknown.
    virtual bool VehiclePose(std::int64_t vehicleId, double now, glm::vec3& position) const = 0;
    virtual bool ClockSynced() const = 0;
    virtual bool PredictorPresent() const = 0;
    // The ridden train's motion at the clock's tick of `now`; false when it cannot be had.
    virtual bool RiddenMotion(std::int64_t vehicleId, double now, TrainMotion& motion) const = 0;

    virtual Pipeline Streaming() const = 0;
    // The travel prefetchers: the cold share of the corridor ahead, the arrival prefetch's tick
    // and whether it gathers a stop now.
    virtual double ColdFraction(const glm::vec3& position, const glm::vec3& direction) = 0;
    virtual void ArrivalPrefetch(bool riding, double dockSeconds, double now) = 0;
    virtual bool ArrivalPrefetchActive() const = 0;

    // The chunk renderer's suspended flag, the chunk prefetcher's pending queue, and the purge of
    // what lies away from the player (compacting the heap too with `compact`).
    virtual void Suspend(bool suspended) = 0;
    virtual void FlushPrefetch() = 0;
    virtual void Purge(bool compact) = 0;

    // The text of one "[fasttravel]" line.
    virtual void Log(std::string_view text) = 0;
};

} // namespace Kestrelmoor::Client
