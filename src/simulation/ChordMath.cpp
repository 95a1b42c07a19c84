/*
 * Derives body poses from two points sampled on a path. Pose and BicyclePose sample ahead of and
 * behind the arc, choose a body position and hand both points to FromAxlePoints for yaw and pitch.
 * Positions are worked out in integers with 128-bit intermediates, while the angles go through
 * floating point.
 */
#include "simulation/ChordMath.hpp"

#include <cmath>
#include <limits>

#include "simulation/SimMath.hpp"

namespace Kestrelmoor::Simulation {

namespace {

std::int64_t Difference(std::int64_t a, std::int64_t b)
{
    return SimMath::Saturate(static_cast<__int128>(a) - b);
}

} // namespace

std::int64_t ChordMath::IntLength(std::int64_t a, std::int64_t b, std::int64_t c)
{
    // At most 3 * 2^126: fits, and so does (root + 1)^2 below.
    const unsigned __int128 sum = SimMath::Square(a) + SimMath::Square(b) + SimMath::Square(c);
    // The floating-point root is only a first guess, since a double keeps 53 significant bits of
    // the sum; the loops below then correct it down or up to the exact floor. Components 2, 3 and
    // 6 give a sum of 49 and a root of 7.
    auto root = static_cast<unsigned __int128>(static_cast<std::uint64_t>(std::sqrt(static_cast<double>(sum))));
    while (root * root > sum)
        --root;
    while ((root + 1) * (root + 1) <= sum)
        ++root;
    const auto largest = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(root > largest ? largest : root);
}

ChordPose ChordMath::FromAxlePoints(const FixedPos& front, const FixedPos& rear, const FixedPos& position)
{
    // Subtracting in 128 bits before converting keeps a small difference between far-off points
    // exact; converting first would drop low bits beyond 2^53.
    const auto dx = static_cast<double>(static_cast<__int128>(front.X) - rear.X);
    const auto dy = static_cast<double>(static_cast<__int128>(front.Y) - rear.Y);
    const auto dz = static_cast<double>(static_cast<__int128>(front.Z) - rear.Z);
    const double horizontal = std::sqrt(dx * dx + dz * dz);
    const double pitch = (horizontal > 0.0 || dy != 0.0) ? std::atan2(dy, horizontal) : 0.0;
    return {position, SimMath::YawMr(dx, dz), static_cast<std::int16_t>(SimMath::MilliradianBits(pitch))};
}

ChordPose ChordMath::Pose(const IArcPath& path, std::int64_t arc, std::int64_t halfChord)
{
    const FixedPos front = path.PointAt(SimMath::Saturate(static_cast<__int128>(arc) + halfChord));
    const FixedPos rear = path.PointAt(SimMath::Saturate(static_cast<__int128>(arc) - halfChord));
    // The sum can need 65 bits, hence the wide type. The division truncates towards zero, so -3
    // and 0 give -1.
    const auto mid = [](std::int64_t a, std::int64_t b) {
        return static_cast<std::int64_t>((static_cast<__int128>(a) + b) / 2);
    };
    return FromAxlePoints(front, rear, {mid(front.X, rear.X), mid(front.Y, rear.Y), mid(front.Z, rear.Z)});
}

ChordPose ChordMath::BicyclePose(const IArcPath& path, std::int64_t arc, std::int64_t halfWheelbase)
{
    const FixedPos front = path.PointAt(SimMath::Saturate(static_cast<__int128>(arc) + halfWheelbase));
    const FixedPos rear = path.PointAt(SimMath::Saturate(static_cast<__int128>(arc) - halfWheelbase));
    const std::int64_t dx = Difference(front.X, rear.X);
    const std::int64_t dy = Difference(front.Y, rear.Y);
    const std::int64_t dz = Difference(front.Z, rear.Z);
    const std::int64_t g = IntLength(dx, dy, dz);
    FixedPos position = rear;
    // Coincident points leave a chord without length: the body then stays at the rear point, and
    // the division by g is skipped.
    if (g != 0) {
        const auto along = [&](std::int64_t from, std::int64_t d) {
            // Multiplying before dividing keeps the fraction until the end: a halfWheelbase of
            // 512, d of 300 and g of 1000 give 153600 / 1000 = 153.
            return SimMath::Saturate(from + static_cast<__int128>(halfWheelbase) * d / g);
        };
        position = {along(rear.X, dx), along(rear.Y, dy), along(rear.Z, dz)};
    }
    return FromAxlePoints(front, rear, position);
}

} // namespace Kestrelmoor::Simulation
