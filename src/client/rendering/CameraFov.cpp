#include "client/rendering/CameraFov.hpp"

#include <algorithm>
#include <cmath>

namespace Kestrelmoor::Client::Rendering {

std::pair<float, float> CameraFov::Compute(int width, int height, float fovScale)
{
    // A zero-sized (minimised) framebuffer in either direction falls back to 16:9; a zero width
    // would otherwise give an infinite tangent.
    const float aspect =
        height > 0 && width > 0 ? static_cast<float>(width) / static_cast<float>(height) : 16.0f / 9.0f;
    // A broken setting (NaN, infinity) passes through a clamp unchanged; it counts as neutral.
    const float scale = std::isfinite(fovScale) ? std::clamp(fovScale, MinScale, MaxScale) : 1.0f;
    float t = std::tan(0.5235988f) * scale;
    if (aspect < 4.0f / 3.0f)
        t = t * (4.0f / 3.0f) / aspect;
    return {2.0f * std::atan(t), aspect * t};
}

} // namespace Kestrelmoor::Client::Rendering
