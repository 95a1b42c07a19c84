#pragma once

#include <glm/vec3.hpp>

#include "client/config/FxMode.hpp"
#include "client/rendering/ColorGrade.hpp"
#include "client/rendering/PostFxParams.hpp"

namespace Kestrelmoor::Client::Rendering {

// What one Composite runs for a level and the frame's parameters: which stages, with which
// strengths, reading and writing which targets. Pure, so the rules can be checked without GL.
struct PostFxPlan {
    // Where the FXAA pass writes and the sharpening pass reads.
    enum class Ldr { A, B, Screen };

    static constexpr glm::vec3 DefaultUnderwaterTint{0.1f, 0.34f, 0.42f};
    static constexpr float BloomWeight = 0.62f;

    bool Runs = false;  // false at Off: nothing of the chain runs
    bool Bloom = false; // the bright pass and both blur levels (always at Low and Full)
    float BloomStrength = 0.0f;
    bool Shafts = false;
    // The underwater shaft condition: the bright surface around the glint is the source.
    bool UnderwaterShafts = false;
    float ShaftStrength = 0.0f;
    glm::vec3 ShaftTint{0.0f};
    bool Ssao = false;
    ColorGrade Grade;
    glm::vec3 UnderwaterTint = DefaultUnderwaterTint;
    float Caustic = 0.0f;
    float Vignette = 0.0f;
    bool Fxaa = false;
    Ldr FxaaTarget = Ldr::Screen;
    bool Sharpen = false;
    Ldr SharpenSource = Ldr::A;
    // Neither FXAA nor sharpening: LDR A is copied to the screen.
    bool FinalCopy = false;

    static PostFxPlan For(FxMode mode, const PostFxParams& p);
};

} // namespace Kestrelmoor::Client::Rendering
