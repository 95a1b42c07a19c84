#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <glm/vec3.hpp>

#include "client/app/vehicles/PlaqueReader.hpp"

namespace Kestrelmoor::Client {

namespace World {
class IChunkSource;
}

struct AppState;
class AppClock;
class ToastQueue;
class WorldConstruction;

// The brass dedication plaques the player can read: the nearest plaque voxel around the feet
// (only from chunks already at hand) and its dedication, which every client derives alike from
// the world seed and the plaque's column. Main thread.
class Plaques final : public PlaqueReader {
public:
    // The search box around the floored feet: dy outermost, then dz, then dx.
    static constexpr std::int64_t ReachBelow = 2;
    static constexpr std::int64_t ReachAbove = 4;
    static constexpr std::int64_t ReachAcross = 5;

    Plaques(const AppClock& clock, const AppState& state, const WorldConstruction& construction, ToastQueue& toasts);

    // Shows the dedication of the first plaque near the feet as a toast; false when there is no
    // world or no plaque within reach.
    bool TryReadNearbyPlaque() override;

    // The first plaque voxel in search order around the feet, never generating a chunk.
    static std::optional<std::array<std::int64_t, 3>> FindNearbyPlaque(World::IChunkSource& source,
                                                                       const glm::vec3& feet);

    // The text of the plaque in column (x, z) of a world.
    static std::string PlaqueDedication(std::int64_t worldSeed, std::int64_t x, std::int64_t z);

private:
    const AppClock& m_clock;
    const AppState& m_state;
    const WorldConstruction& m_construction;
    ToastQueue& m_toasts;
};

} // namespace Kestrelmoor::Client
