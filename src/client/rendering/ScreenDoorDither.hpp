#pragma once

#include <string_view>

namespace Kestrelmoor::Client::Rendering {

// The screen-door fade shared by every program whose level of detail dissolves rather than
// blends: a fragment at window position p is dropped when its coverage is below 1 and the 4x4
// ordered-dither threshold at p is at least the coverage.
struct ScreenDoorDither {
    // float ditherThreshold(vec2 fragCoord) and bool ditherDiscards(vec2 fragCoord, float coverage).
    static constexpr std::string_view ShaderSource = R"GLSL(
const float kDither[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0,
                                    3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);

float ditherThreshold(vec2 fragCoord)
{
    ivec2 cell = ivec2(fragCoord) & 3;
    return (kDither[cell.y * 4 + cell.x] + 0.5) / 16.0;
}

bool ditherDiscards(vec2 fragCoord, float coverage)
{
    return coverage < 1.0 && ditherThreshold(fragCoord) >= coverage;
}
)GLSL";
};

} // namespace Kestrelmoor::Client::Rendering
