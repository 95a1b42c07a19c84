/*
 * Settles the player's feet against vehicle hulls that are free to turn and so cannot live in the
 * voxel grid. TryGetDims turns a vehicle kind into box sizes and, where there is one, an interior.
 * Resolve then moves the feet into each hull's own frame and tries roof, cabin floor, free space
 * and push-out in that order. The corrected feet carry over to the next hull, so the order of the
 * list affects the result.
 */
#include "client/physics/VehicleHulls.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::Physics {

namespace VehicleHullsDetail {

// A float product as the integer it truncates to, held inside the 64-bit range.
std::int64_t TruncUnits(float v)
{
    // Casting a float beyond the integer's range is undefined behaviour, so the clamp comes first;
    // 9.2e18 lies just below 2^63.
    return static_cast<std::int64_t>(std::clamp(v, -9.2e18f, 9.2e18f));
}

// A voxel has 256 units, so 640 units give 2.5 voxels.
float UnitsToVoxels(std::int64_t units)
{
    return static_cast<float>(units) / 256.0f;
}

} // namespace VehicleHullsDetail

std::string HullPose::ToString() const
{
    return Core::RecordText("HullPose")
        .Field("Id", Id)
        .Field("Kind", static_cast<int>(Kind))
        .Field("Pos", fmt::format("({}, {}, {})", Pos.x, Pos.y, Pos.z))
        .Field("Yaw", Yaw)
        .Field("DoorsOpen", DoorsOpen)
        .Str();
}

bool VehicleHulls::TryGetDims(std::uint8_t kind, float& halfWidth, float& halfLength, float& height,
                              std::optional<Simulation::VehicleInterior>& interior)
{
    using VehicleHullsDetail::UnitsToVoxels;
    halfWidth = halfLength = height = 0.0f;
    interior = Simulation::VehicleInterior::ForKind(kind);
    if (interior) {
        halfWidth = UnitsToVoxels(interior->HalfWidth);
        // The hull reaches one voxel past the interior at both ends and above the ceiling, so a
        // ceiling at 10 voxels puts the roof at 11.
        halfLength = UnitsToVoxels(interior->InnerHalfLength) + 1.0f;
        height = UnitsToVoxels(interior->CeilingUnits) + 1.0f;
        return true;
    }
    switch (kind) {
    case 5: // freight truck
        halfWidth = 5.0f, halfLength = 16.0f, height = 13.0f;
        return true;
    case 6: // freight train
        halfWidth = 6.0f, halfLength = 32.0f, height = 15.0f;
        return true;
    case 7: // car
        halfWidth = 3.5f, halfLength = 9.0f, height = 6.0f;
        return true;
    default: return false;
    }
}

glm::vec3 VehicleHulls::Resolve(const glm::vec3& feet, float fallSpeed, std::span<const HullPose> hulls,
                                std::int32_t& hullIndex, glm::vec3& local, bool& inside)
{
    using VehicleHullsDetail::TruncUnits;
    hullIndex = -1;
    local = glm::vec3(0.0f);
    inside = false;
    glm::vec3 p = feet;
    for (std::size_t i = 0; i < hulls.size(); ++i) {
        const HullPose& hull = hulls[i];
        float halfWidth = 0.0f, halfLength = 0.0f, height = 0.0f;
        std::optional<Simulation::VehicleInterior> interior;
        if (!TryGetDims(hull.Kind, halfWidth, halfLength, height, interior))
            continue;

        const glm::vec3 d = p - hull.Pos;
        const float s = std::sin(hull.Yaw);
        const float c = std::cos(hull.Yaw);
        // Turns the world offset by the heading into the hull's frame; the push at the end of the
        // loop applies the inverse rotation, so both must change together.
        float lx = d.x * c - d.z * s;
        float lz = d.z * c + d.x * s;
        const float ly = d.y;

        // On the roof.
        if (std::abs(lx) <= halfWidth && std::abs(lz) <= halfLength && fallSpeed >= 0.0f && ly >= height - StandSlack &&
            ly <= height + StandSlack) {
            p.y = hull.Pos.y + height;
            // A later hull that also bears the player overwrites this result.
            hullIndex = static_cast<std::int32_t>(i);
            local = glm::vec3(lx, height, lz);
            inside = false;
            continue;
        }
        // On the cabin floor.
        if (interior) {
            const float innerHalfWidth = static_cast<float>(interior->InnerHalfWidth) / 256.0f;
            const float innerHalfLength = static_cast<float>(interior->InnerHalfLength) / 256.0f;
            const float f = static_cast<float>(interior->FloorUnits) / 256.0f;
            // The reach is lopsided: with the slack, feet from 4.6 voxels below the floor to 1.6
            // above it are set on it, which lets the player step up from outside. Rising feet are
            // left alone.
            if (std::abs(lx) <= innerHalfWidth && std::abs(lz) <= innerHalfLength && fallSpeed >= 0.0f &&
                ly >= (f - 3.0f) - StandSlack && ly <= f + StandSlack) {
                p.y = hull.Pos.y + f;
                hullIndex = static_cast<std::int32_t>(i);
                local = glm::vec3(lx, f, lz);
                inside = true;
                continue;
            }
        }
        // Overlapping the hull at all?
        if (!(std::abs(lx) < halfWidth + PlayerHalfExtent && std::abs(lz) < halfLength + PlayerHalfExtent &&
              ly > -6.5f && ly < height - 0.5f))
            continue;
        // Free space: the cabin, and an open door bay.
        if (interior) {
            const std::int64_t ux = TruncUnits(lx * 256.0f);
            const std::int64_t uz = TruncUnits(lz * 256.0f);
            const std::int64_t uy = TruncUnits(ly * 256.0f);
            // -768 units are 3 voxels below the hull's base.
            if (std::abs(ux) <= interior->InnerHalfWidth && std::abs(uz) <= interior->InnerHalfLength && uy >= -768 &&
                uy <= interior->CeilingUnits)
                continue;
            if (hull.DoorsOpen && interior->InDoorBay(uz))
                continue;
        }
        // Out along the axis of least penetration.
        const float penX = halfWidth + PlayerHalfExtent - std::abs(lx);
        const float penZ = halfLength + PlayerHalfExtent - std::abs(lz);
        if (penZ >= penX)
            lx += (lx >= 0.0f ? 1.0f : -1.0f) * std::min(1.0f, penX);
        else
            lz += (lz >= 0.0f ? 1.0f : -1.0f) * std::min(1.0f, penZ);
        p.x = lz * s + lx * c + hull.Pos.x;
        p.z = hull.Pos.z - lx * s + lz * c;
    }
    return p;
}

} // namespace Kestrelmoor::Client::Physics
