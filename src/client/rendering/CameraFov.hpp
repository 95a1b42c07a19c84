#pragma once

#include <utility>

namespace Kestrelmoor::Client::Rendering {

// The camera's field of view from the framebuffer size and the user's scale.
class CameraFov {
public:
    static constexpr float MinScale = 0.6f;
    static constexpr float MaxScale = 1.6f;

    // (vertical field of view in radians, tangent of half the horizontal field of view). Neutral
    // (scale 1) is 60 degrees vertically; screens narrower than 4:3 keep the horizontal view of a
    // 4:3 screen by widening the vertical one.
    static std::pair<float, float> Compute(int width, int height, float fovScale);
};

} // namespace Kestrelmoor::Client::Rendering
