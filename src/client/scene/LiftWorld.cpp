/*
 * Joins two sources: lift layouts, reloaded from the structures as the player moves, and announced
 * trips, kept by lift id across reloads. A trip and its layout's storey height together give the
 * car's state at a tick, and that state decides which doorways and slabs become barriers.
 * EnsureFresh must run before the lookups and AppendBarriers, since the list is empty until then.
 * Returned layout pointers point into that list, so they must not be kept across a reload.
 */
#include "client/scene/LiftWorld.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "core/Errors.hpp"
#include "protocol/Messages/LiftStateMsg.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

namespace Kestrelmoor::Client::Scene {

namespace LiftWorldDetail {

// The trip of a lift nobody announced: resting at floor 0, departed long ago.
constexpr std::int64_t RestingDepartTick = -(std::int64_t{1} << 62);
// A landing level counts within this many voxels of the position's height.
constexpr double LandingSlack = 5.0;

std::int64_t TruncatedVoxel(float v)
{
    // Converting a float outside the 64-bit range is undefined, so it is clamped just below 2^63
    // first. The cast drops the fraction toward zero: -3.7 becomes -3.
    return static_cast<std::int64_t>(std::clamp(v, -9.2e18f, 9.2e18f));
}

} // namespace LiftWorldDetail

LiftWorld::LiftWorld(std::shared_ptr<const WorldGen::Structures::StructurePopulator> structures)
    : m_structures(std::move(structures))
{
    if (!m_structures)
        throw Core::ArgumentNullError("structures");
}

void LiftWorld::Apply(const Protocol::Messages::LiftStateMsg& message)
{
    for (const Protocol::Messages::LiftStateEntry& entry : message.Entries)
        m_trips.insert_or_assign(entry.LiftId, entry);
}

void LiftWorld::EnsureFresh(const glm::vec3& position)
{
    // The first call has no refresh point and so loads at once. Height counts in the distance too,
    // so a long climb also triggers a reload.
    if (m_refreshPoint && glm::distance(*m_refreshPoint, position) < RefreshDistance)
        return;
    m_refreshPoint = position;
    m_lifts = WorldGen::Structures::LiftRegistry::LiftsNear(*m_structures, LiftWorldDetail::TruncatedVoxel(position.x),
                                                            LiftWorldDetail::TruncatedVoxel(position.z), NearRadius);
}

const LiftWorld::LiftLayout* LiftWorld::Find(std::int64_t liftId) const
{
    // Layout ids are unsigned and message ids signed; the cast keeps the bits, so an id with the
    // top bit set still matches.
    const auto it = std::ranges::find(m_lifts, static_cast<std::uint64_t>(liftId), &LiftLayout::LiftId);
    return it == m_lifts.end() ? nullptr : &*it;
}

std::int64_t LiftWorld::FloorTick(double nowTick)
{
    // 2^63 as a double: anything from there up saturates, as does NaN (treated as the far future,
    // where every trip has ended).
    constexpr double Limit = 9223372036854775808.0;
    const double t = std::floor(nowTick);
    if (std::isnan(t) || t >= Limit)
        return std::numeric_limits<std::int64_t>::max();
    // Strict here, unlike the upper test, because -2^63 itself fits in 64 bits while 2^63 does
    // not.
    if (t < -Limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(t);
}

Simulation::LiftSample LiftWorld::SampleOf(const LiftLayout& lift, double nowTick) const
{
    const auto it = m_trips.find(static_cast<std::int64_t>(lift.LiftId));
    const std::int64_t now = FloorTick(nowTick);
    if (it == m_trips.end())
        return Simulation::LiftKinematics::Sample(0, 0, LiftWorldDetail::RestingDepartTick, lift.StoreyHeight, now);
    const Protocol::Messages::LiftStateEntry& trip = it->second;
    return Simulation::LiftKinematics::Sample(trip.FromFloor, trip.ToFloor, trip.DepartTick, lift.StoreyHeight, now);
}

glm::vec2 LiftWorld::ApertureFront(const LiftLayout& lift)
{
    const double half = static_cast<double>(lift.DoorWidth) / 2.0;
    // Half the width applies along the door, half a voxel across it. A door along x at (10, 20), 4
    // wide and facing OutZ 1, has its front at (12, 22.5).
    const double x = lift.DoorAlongX ? static_cast<double>(lift.DoorX) + half : static_cast<double>(lift.DoorX) + 0.5;
    const double z = lift.DoorAlongX ? static_cast<double>(lift.DoorZ) + 0.5 : static_cast<double>(lift.DoorZ) + half;
    return {static_cast<float>(x + 2.0 * lift.OutX), static_cast<float>(z + 2.0 * lift.OutZ)};
}

const LiftWorld::LiftLayout* LiftWorld::NearestAperture(const glm::vec3& position, float maxDistance,
                                                      std::int32_t& floor) const
{
    floor = 0;
    const LiftLayout* result = nullptr;
    for (const LiftLayout& lift : m_lifts) {
        // No floors would give the clamp below an upper bound under its lower one, and a zero
        // storey height would divide by zero.
        if (lift.Floors < 1 || lift.StoreyHeight == 0)
            continue;
        const glm::vec2 front = ApertureFront(lift);
        // Landings are measured from BaseY - 1. With BaseY 65 and storeys of 12, height 89 gives
        // level 2.08, so floor 2 with its landing at 88. Height 94 gives 2.5, also floor 2, but
        // lies 6 voxels off and is skipped.
        const double level = (static_cast<double>(position.y) - static_cast<double>(lift.BaseY - 1)) /
                             static_cast<double>(lift.StoreyHeight);
        // Halves to even, as the default rounding mode does.
        const double nearest = std::clamp(std::nearbyint(level), 0.0, static_cast<double>(lift.Floors - 1));
        const auto f = static_cast<std::int32_t>(nearest);
        const double landingY = static_cast<double>(lift.BaseY) + static_cast<double>(f) * lift.StoreyHeight - 1.0;
        if (std::abs(static_cast<double>(position.y) - landingY) > LiftWorldDetail::LandingSlack)
            continue;
        const float d = std::max(std::abs(position.x - front.x), std::abs(position.z - front.y));
        // The limit shrinks to the best distance so far, so on a tie the earlier lift in the list
        // wins.
        if (d < maxDistance) {
            result = &lift;
            floor = f;
            maxDistance = d;
        }
    }
    return result;
}

void LiftWorld::AppendBarriers(const glm::vec3& feet, double nowTick, std::vector<Physics::BarrierBox>& boxes) const
{
    for (const LiftLayout& lift : m_lifts) {
        if (std::abs(static_cast<double>(lift.MinX) - feet.x) > BarrierReach ||
            std::abs(static_cast<double>(lift.MinZ) - feet.z) > BarrierReach)
            continue;
        const Simulation::LiftSample sample = SampleOf(lift, nowTick);
        // A door at least half open (500 of 1000) leaves its doorway passable. With a negative
        // sampled floor no doorway matches -1, so all of them are blocked.
        const std::int32_t openFloor = sample.Floor >= 0 && sample.DoorPermille >= 500 ? sample.Floor : -1;
        for (std::int32_t f = 0; f < lift.Floors; ++f) {
            if (f == openFloor)
                continue;
            const std::int64_t y0 = lift.DoorGapMinY(f);
            // Box corners are inclusive voxels, hence the minus one: a height of 10 from y 64 ends
            // at 73.
            const std::int64_t y1 = y0 + lift.DoorHeight - 1;
            const std::int64_t along = lift.DoorWidth - 1;
            boxes.push_back(lift.DoorAlongX
                                ? Physics::BarrierBox{lift.DoorX, y0, lift.DoorZ, lift.DoorX + along, y1, lift.DoorZ}
                                : Physics::BarrierBox{lift.DoorX, y0, lift.DoorZ, lift.DoorX, y1, lift.DoorZ + along});
        }
        if (sample.Floor >= 0) {
            const std::int64_t slab = lift.CarFloorTopY(sample.Floor) - 1;
            boxes.push_back({lift.MinX, slab, lift.MinZ, lift.MaxX, slab, lift.MaxZ});
        }
    }
}

} // namespace Kestrelmoor::Client::Scene
