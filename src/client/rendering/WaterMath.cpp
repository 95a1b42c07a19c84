#include "client/rendering/WaterMath.hpp"

namespace Kestrelmoor::Client::Rendering {

bool WaterMath::IsUnderwater(float eyeHeight, std::int32_t waterLevel)
{
    // In double, so a level near the 32-bit limits does not overflow or round.
    return waterLevel != NoWater && static_cast<double>(eyeHeight) < static_cast<double>(waterLevel) + 1.0;
}

bool WaterMath::WaterFxEnabled(FxMode mode)
{
    return mode == FxMode::Low || mode == FxMode::Full;
}

bool WaterMath::FacadeSheenEnabled(FxMode mode)
{
    return mode == FxMode::Low;
}

bool WaterMath::GlassSsrEnabled(FxMode mode)
{
    return mode == FxMode::Full;
}

} // namespace Kestrelmoor::Client::Rendering
