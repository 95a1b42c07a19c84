#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client {

// Where fast travel stands: off, fading to black before the map, showing the map, fading back.
enum class FastTravelPhase : std::int32_t {
    Off = 0,
    FadeToMap = 1,
    MapShown = 2,
    FadeToWorld = 3,
};

// The phase's name as logs and the probes print it.
constexpr std::string_view FastTravelPhaseName(FastTravelPhase phase)
{
    constexpr std::array<std::string_view, 4> names{"Off", "FadeToMap", "MapShown", "FadeToWorld"};
    const auto index = static_cast<std::size_t>(phase);
    return index < names.size() ? names[index] : std::string_view("Off");
}

// Fast travel's share of the application state, read by the fixed step, memory housekeeping,
// ride-ahead prefetch and the probes.
struct FastTravelState {
    FastTravelPhase TravelPhase = FastTravelPhase::Off;
    // Opacity of the black overlay, 0..1.
    float TravelFade = 0.0f;
    // The phase is FadeToMap or MapShown: 3-D terrain generation and meshing are suspended.
    bool FastTravelActive = false;
    // The user closed the map during fast travel: no re-entry until the gate switches off.
    bool FastTravelDismissed = false;
    // Fast travel opened the map, so it closes it too.
    bool FastTravelOpenedMap = false;
    // The compacting purge of this episode has run.
    bool FastTravelPurged = false;
    double LastPurgeAt = 0.0;
    // The ridden vehicle's previous pose (clock seconds) and the horizontal speeds measured from it
    // now and one step before (voxels per second).
    bool RideSampleValid = false;
    glm::vec3 RideSamplePosition{0.0f};
    double RideSampleTime = 0.0;
    float RideSpeed = 0.0f;
    float PrevRideSpeed = 0.0f;
    // The share of the chunks ahead of the ride that are not ready yet.
    double CorridorCold = 0.0;
    // The earliest time of the next approach or probe line.
    double NextTravelLogAt = std::numeric_limits<double>::lowest();

    // A new world starts with fast travel off and its black gone. The purge flag goes with the
    // episode it belonged to, so the next episode compacts again.
    void ResetForWorld()
    {
        TravelPhase = FastTravelPhase::Off;
        TravelFade = 0.0f;
        FastTravelActive = false;
        FastTravelOpenedMap = false;
        FastTravelPurged = false;
    }
};

} // namespace Kestrelmoor::Client
