/*
 * Computes two smoothstep opacities, one falling with distance and one rising with time.
 */
#include "client/rendering/FadeRamp.hpp"

namespace Kestrelmoor::Client::Rendering {

float FadeRamp::DetailDistanceAlpha(float distance, float outer, float band)
{
    if (distance >= outer)
        return 0.0f;
    // The band test also keeps the division below from dividing by zero.
    if (band <= 0.0f || distance <= outer - band)
        return 1.0f;
    const float s = (outer - distance) / band;
    return s * s * (3.0f - 2.0f * s);
}

float FadeRamp::FadeIn(double elapsedSeconds)
{
    const double t = elapsedSeconds / FadeInSeconds;
    // Negated so that NaN gives 0 as well as times at or before the start.
    if (!(t > 0.0))
        return 0.0f;
    if (t >= 1.0)
        return 1.0f;
    return static_cast<float>(t * t * (3.0 - 2.0 * t));
}

} // namespace Kestrelmoor::Client::Rendering
