#pragma once

#include "client/app/FastTravelHost.hpp"

namespace Kestrelmoor::Client {

struct AppState;
class AppSettings;
class FastTravelPurge;
class FixedStep;
class FrameComposer;
class MapShell;
class TravelPrefetch;
class VehiclePoses;
class WorldAccess;

// Fast travel's host over the application's parts: the settings, the map, the drawn vehicle poses,
// the transit clock and the player in the state, the current world's predictor, chunk renderer and
// prefetcher, the streaming figures of the frame and the fixed step, the travel prefetchers and the
// purge. Each call reads the parts at the moment it is made. Main thread.
class FastTravelLinks final : public FastTravelHost {
public:
    struct Parts {
        const AppSettings& Settings;
        MapShell& Map;
        const VehiclePoses& Poses;
        AppState& State;
        WorldAccess& World;
        const FrameComposer& Frame;
        const FixedStep& Step;
        TravelPrefetch& Prefetch;
        FastTravelPurge& Purge;
    };

    explicit FastTravelLinks(const Parts& parts) : m_parts(parts) {}

    bool Enabled() const override;
    bool MapExists() const override;
    bool MapOpen() const override;
    void OpenMap() override;
    void CloseMap() override;
    bool VehiclePose(std::int64_t vehicleId, double now, glm::vec3& position) const override;
    bool ClockSynced() const override;
    bool PredictorPresent() const override;
    bool RiddenMotion(std::int64_t vehicleId, double now, TrainMotion& motion) const override;
    Pipeline Streaming() const override;
    double ColdFraction(const glm::vec3& position, const glm::vec3& direction) override;
    void ArrivalPrefetch(bool riding, double dockSeconds, double now) override;
    bool ArrivalPrefetchActive() const override;
    void Suspend(bool suspended) override;
    void FlushPrefetch() override;
    void Purge(bool compact) override;
    void Log(std::string_view text) override;

private:
    Parts m_parts;
};

} // namespace Kestrelmoor::Client
