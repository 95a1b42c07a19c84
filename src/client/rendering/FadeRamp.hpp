#pragma once

namespace Kestrelmoor::Client::Rendering {

// The dissolve of chunk detail toward the edge of the streamed area, shared by the chunk pass and
// the far vista so that the two meet without a gap or an overlap.
class FadeRamp {
public:
    static constexpr float DetailBand = 128.0f;

    // 0 at or beyond `outer`; 1 when band <= 0 or distance <= outer - band; between, the smoothstep
    // of (outer - distance) / band.
    static float DetailDistanceAlpha(float distance, float outer, float band);

    // The 0.3 s fade-in of a newly uploaded chunk: the smoothstep of elapsed / 0.3, clamped to 0..1.
    static constexpr double FadeInSeconds = 0.3;
    static float FadeIn(double elapsedSeconds);
};

} // namespace Kestrelmoor::Client::Rendering
