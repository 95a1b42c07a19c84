#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <glm/vec3.hpp>

#include "simulation/VehicleInterior.hpp"

namespace Kestrelmoor::Client::Physics {

// A vehicle's hull as the player meets it: the centre of its footprint at its base, in voxels,
// and its heading.
struct HullPose {
    std::int64_t Id = 0;
    std::uint8_t Kind = 0;
    glm::vec3 Pos{0.0f};
    // Radians; at 0 the length runs along z.
    float Yaw = 0.0f;
    bool DoorsOpen = false;

    std::string ToString() const;
    friend bool operator==(const HullPose&, const HullPose&) = default;
};

// Vehicles are not voxels: after the player has moved, this settles contact with them. The player
// can stand on a roof or on a cabin floor, walks freely inside a cabin and through the door bays
// of an open vehicle, and is pushed out of a hull otherwise, at most one voxel per hull per call.
// Main thread only.
class VehicleHulls {
public:
    // The player's half extent across the ground.
    static constexpr float PlayerHalfExtent = 0.9f;
    // How far above or below a roof or floor the feet still land on it.
    static constexpr float StandSlack = 1.6f;

    // False, with zeros and no interior, for a kind without hull.
    static bool TryGetDims(std::uint8_t kind, float& halfWidth, float& halfLength, float& height,
                           std::optional<Simulation::VehicleInterior>& interior);

    // The feet after contact with every hull, in list order. hullIndex is the hull stood on (-1 for
    // none), local the standing point in its frame (x across, y height, z along), inside whether
    // that is the cabin floor rather than the roof.
    static glm::vec3 Resolve(const glm::vec3& feet, float fallSpeed, std::span<const HullPose> hulls,
                             std::int32_t& hullIndex, glm::vec3& local, bool& inside);
};

} // namespace Kestrelmoor::Client::Physics
