/*
 * Computes the sides of the square border and tests or limits points against them. Clamp and
 * NearSides both go through MinX to MaxZ, so the overflow handling sits in Side alone.
 */
#include "client/world/MapBorder.hpp"

#include <algorithm>

namespace Kestrelmoor::Client {

namespace MapBorderDetail {

// centre + sign · half-extent in 128 bits, so the server's widest values cannot overflow.
double Side(std::int64_t centre, std::int64_t radius, int sign)
{
    return static_cast<double>(static_cast<__int128>(centre) + sign * static_cast<__int128>(radius));
}

} // namespace MapBorderDetail

double MapBorder::MinX() const
{
    return MapBorderDetail::Side(CentreX, Radius, -1);
}

double MapBorder::MaxX() const
{
    return MapBorderDetail::Side(CentreX, Radius, 1);
}

double MapBorder::MinZ() const
{
    return MapBorderDetail::Side(CentreZ, Radius, -1);
}

double MapBorder::MaxZ() const
{
    return MapBorderDetail::Side(CentreZ, Radius, 1);
}

std::array<float, 2> MapBorder::Clamp(float x, float z) const
{
    if (!Present())
        return {x, z};
    // Radius is positive here, so the lower bound never exceeds the upper one, as std::clamp
    // requires.
    return {std::clamp(x, static_cast<float>(MinX()), static_cast<float>(MaxX())),
            std::clamp(z, static_cast<float>(MinZ()), static_cast<float>(MaxZ()))};
}

BorderSides MapBorder::NearSides(double x, double z, double distance) const
{
    // Without this guard a radius of 0 would report all four sides as near at the centre.
    if (Radius < 1)
        return BorderSides::None;
    BorderSides sides = BorderSides::None;
    // With centre 0, radius 100, x = 95 and distance 10, MinX is 195 away and MaxX only 5, so just
    // MaxX is set on this axis.
    if (distance >= x - MinX())
        sides = sides | BorderSides::MinX;
    if (distance >= MaxX() - x)
        sides = sides | BorderSides::MaxX;
    if (distance >= z - MinZ())
        sides = sides | BorderSides::MinZ;
    if (distance >= MaxZ() - z)
        sides = sides | BorderSides::MaxZ;
    return sides;
}

} // namespace Kestrelmoor::Client
