#include "client/map/WaypointState.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace Kestrelmoor::Client {

std::optional<std::pair<float, float>> WaypointState::Position() const
{
    if (!IsSet)
        return std::nullopt;
    return std::pair{X, Z};
}

void WaypointState::Set(float x, float z)
{
    IsSet = true;
    X = x;
    Z = z;
}

bool WaypointState::ToggleAt(float x, float z, float radius)
{
    if (IsSet && std::max(std::fabs(x - X), std::fabs(z - Z)) <= radius) {
        Clear();
        return false;
    }
    Set(x, z);
    return true;
}

float WaypointState::DistanceVoxels(const glm::vec3& from, float x, float z)
{
    return std::hypot(x - from.x, z - from.z);
}

std::string WaypointState::DistanceLabel(float voxels)
{
    const double metres = static_cast<double>(voxels) / 4.0;
    if (metres < 1000.0)
        return fmt::format("{:.0f}M", metres);
    return fmt::format("{:.1f}KM", metres / 1000.0);
}

} // namespace Kestrelmoor::Client
