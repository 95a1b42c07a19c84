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
    // Double precision: a waypoint far from the origin keeps its voxel.
    double X = 0.0;
    double Z = 0.0;

    std::optional<std::pair<double, double>> Position() const;
    void Set(double x, double z);
    void Clear()
    {
        IsSet = false;
        X = 0.0;
        Z = 0.0;
    }

    // Clears the waypoint when (x, z) lies within `radius` of it (the larger of |dx| and |dz|),
    // otherwise sets it there; true when a waypoint is set afterwards.
    bool ToggleAt(double x, double z, double radius);

    // The horizontal distance from `from` to (x, z), in single precision.
    static float DistanceVoxels(const glm::vec3& from, double x, double z);
    // A distance for the player: metres (a voxel is a quarter metre) as "123M" below 1000 m,
    // else kilometres with one decimal, "1.2KM".
    static std::string DistanceLabel(float voxels);
};

} // namespace Kestrelmoor::Client
