/*
 * Normalises compass angles; the fmod remainder is under one turn, so one correction suffices: 1.5
 * pi becomes -0.5 pi.
 */
#include "client/ui/CompassMath.hpp"

#include <cmath>

namespace Kestrelmoor::Client {

float CompassMath::Wrap(float radians)
{
    constexpr float TwoPi = 2.0f * Pi;
    float wrapped = std::fmod(radians, TwoPi);
    if (wrapped <= -Pi)
        wrapped += TwoPi;
    if (wrapped > Pi)
        wrapped -= TwoPi;
    return wrapped;
}

} // namespace Kestrelmoor::Client
