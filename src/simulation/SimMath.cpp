/*
 * Does the arithmetic with 128-bit intermediates where a 64-bit product or negation could wrap,
 * and returns to 64 bits through Saturate. Headings take another path: YawMr turns a direction
 * into an angle and hands it to MilliradianBits for rounding. InPathRange is the check that makes
 * the plain multiplications in ToFixed sound.
 */
#include "simulation/SimMath.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include "core/IntMath.hpp"

namespace Kestrelmoor::Simulation {

std::uint64_t SimMath::ISqrt(__int128 value)
{
    if (value <= 0)
        return 0;
    return ISqrtUnsigned(static_cast<unsigned __int128>(value));
}

std::uint64_t SimMath::ISqrtUnsigned(unsigned __int128 value)
{
    return static_cast<std::uint64_t>(Core::FloorSqrtUnsigned(value));
}

unsigned __int128 SimMath::Square(std::int64_t v)
{
    // Widened before negating, since the magnitude of the smallest 64-bit value, 2^63, has no
    // signed 64-bit form.
    const auto m = static_cast<unsigned __int128>(v < 0 ? -static_cast<__int128>(v) : static_cast<__int128>(v));
    return m * m;
}

std::int64_t SimMath::Saturate(__int128 value)
{
    if (value > std::numeric_limits<std::int64_t>::max())
        return std::numeric_limits<std::int64_t>::max();
    if (value < std::numeric_limits<std::int64_t>::min())
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::int64_t SimMath::MulDiv(std::int64_t a, std::int64_t b, std::int64_t c)
{
    // |a * b| <= 2^126 always fits; the one quotient that can leave 64 bits is saturated.
    return Saturate(static_cast<__int128>(a) * b / c);
}

std::uint32_t SimMath::MilliradianBits(double radians)
{
    // The current rounding mode is round-half-to-even; nothing in the program changes it.
    const double r = std::nearbyint(radians * 1000.0);
    // Written as a negated less-than because NaN fails every ordered comparison and so lands here
    // too.
    if (!(r < 2147483648.0))
        return 0xFFFFFFFFu;
    if (r < -2147483648.0)
        return 0x80000000u;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(r));
}

std::uint16_t SimMath::YawMr(double dx, double dz)
{
    double angle = std::atan2(dz, dx);
    // atan2 gives -pi to pi. For (0, -1) it is -pi/2, which becomes 3 pi/2 and is stored as 4712.
    if (angle < 0.0)
        angle += 2.0 * std::numbers::pi;
    return static_cast<std::uint16_t>(MilliradianBits(angle));
}

bool SimMath::InPathRange(const Core::Worlds::VoxelCoord& v)
{
    const auto in = [](std::int64_t c) { return c >= -MaxPathVoxel && c <= MaxPathVoxel; };
    return in(v.X) && in(v.Y) && in(v.Z);
}

FixedPos SimMath::ToFixed(const Core::Worlds::VoxelCoord& v)
{
    // Coordinates that pass InPathRange reach at most 2^40 units here.
    return {v.X * UnitsPerVoxel, v.Y * UnitsPerVoxel, v.Z * UnitsPerVoxel};
}

} // namespace Kestrelmoor::Simulation
