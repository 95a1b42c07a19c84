#pragma once

#include <optional>
#include <string>
#include <utility>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client {

// The player's map waypoint: one point on the ground plane (voxels), or none.
class WaypointState {
public:
    bool IsSet = false;
    float X = 0.0f;
    float Z = 0.0f;

    std::optional<std::pair<float, float>> Position() const;
    void Set(float x, float z);
    void Clear() { IsSet = false; }

    // Clears the waypoint when (x, z) lies within `radius` of it (the larger of |dx| and |dz|),
    // otherwise sets it there; true when a waypoint is set afterwards.
    bool ToggleAt(float x, float z, float radius);

    // The horizontal distance from `from` to (x, z).
    static float DistanceVoxels(const glm::vec3& from, float x, float z);
    // A distance for the player: metres (a voxel is a quarter metre) as "123M" below 1000 m,
    // else kilometres with one decimal, "1.2KM".
    static std::string DistanceLabel(float voxels);
};

} // namespace Kestrelmoor::Client
