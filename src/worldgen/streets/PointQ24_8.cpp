/*
 * Measures, orders and prints fixed-point plane points. Differences are widened to 64 bits before
 * they are multiplied, and text goes through a rounding to thousandths of a voxel done in
 * integers.
 */
#include "worldgen/streets/PointQ24_8.hpp"

#include <fmt/format.h>

#include "core/IntMath.hpp"
#include "worldgen/streets/StreetsGeometry.hpp"

namespace Kestrelmoor::WorldGen::Streets {

namespace {

// v / 256 rounded to three decimals (halves away from zero), without trailing zeros.
std::string Voxels(std::int32_t v)
{
    const std::int64_t milli = StreetsGeometry::RoundDiv(std::int64_t{v} * 1000, 256);
    const std::int64_t whole = Core::SaturatingAbs(milli) / 1000;
    std::int64_t fraction = Core::SaturatingAbs(milli) % 1000;
    // The sign is written separately because whole loses it: -128 gives -500 thousandths, whole 0
    // and the text -0.5.
    std::string text = fmt::format("{}{}", milli < 0 ? "-" : "", whole);
    if (fraction == 0)
        return text;
    // Padding keeps the leading zeros: 5 / 256 rounds to 20 thousandths, 020, and prints as 0.02.
    // The fraction is not zero here, so the trimming stops at a digit.
    std::string digits = fmt::format("{:03}", fraction);
    while (digits.back() == '0')
        digits.pop_back();
    return text + "." + digits;
}

} // namespace

std::int64_t PointQ24_8::DistanceSquaredTo(const PointQ24_8& p) const
{
    const std::int64_t dx = std::int64_t{X} - p.X, dz = std::int64_t{Z} - p.Z;
    return Core::WrappingAdd(Core::WrappingMul(dx, dx), Core::WrappingMul(dz, dz));
}

std::int32_t PointQ24_8::CompareLex(const PointQ24_8& a, const PointQ24_8& b)
{
    if (a.X != b.X)
        return a.X < b.X ? -1 : 1;
    if (a.Z != b.Z)
        return a.Z < b.Z ? -1 : 1;
    return 0;
}

std::string PointQ24_8::ToString() const
{
    return "(" + Voxels(X) + ", " + Voxels(Z) + ")v";
}

} // namespace Kestrelmoor::WorldGen::Streets
