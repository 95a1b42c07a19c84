/*
 * Keeps at most one waypoint, with IsSet deciding whether X and Z mean anything, and turns a
 * distance into text.
 */
#include "client/map/WaypointState.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace Kestrelmoor::Client {

std::optional<std::pair<double, double>> WaypointState::Position() const
{
    if (!IsSet)
        return std::nullopt;
    return std::pair{X, Z};
}

void WaypointState::Set(double x, double z)
{
    IsSet = true;
    X = x;
    Z = z;
}

bool WaypointState::ToggleAt(double x, double z, double radius)
{
    // The reach is a square with its edge included: with radius 8, (8, 3) away clears the
    // waypoint, and (9, 0) away moves it there.
    if (IsSet && std::max(std::fabs(x - X), std::fabs(z - Z)) <= radius) {
        Clear();
        return false;
    }
    Set(x, z);
    return true;
}

float WaypointState::DistanceVoxels(const glm::vec3& from, double x, double z)
{
    const float dx = static_cast<float>(x) - from.x, dz = static_cast<float>(z) - from.z;
    return std::sqrt(dx * dx + dz * dz);
}

std::string WaypointState::DistanceLabel(float voxels)
{
    const double metres = static_cast<double>(voxels) / 4.0;
    // The unit is chosen before rounding: 3,999 voxels are 999.75 m and read "1000M", 4,000 read
    // "1.0KM".
    if (metres < 1000.0)
        return fmt::format("{:.0f}M", metres);
    return fmt::format("{:.1f}KM", metres / 1000.0);
}

} // namespace Kestrelmoor::Client
