/*
 * Turns the level and the frame's parameters into one plan, starting from defaults that run
 * nothing and returning them untouched for a level other than Low or Full. Shafts, occlusion,
 * caustics, vignette and sharpening need Full, while FXAA follows its own switch at both levels.
 */
#include "client/rendering/PostFxPlan.hpp"

#include <algorithm>

namespace Kestrelmoor::Client::Rendering {

PostFxPlan PostFxPlan::For(FxMode mode, const PostFxParams& p)
{
    PostFxPlan plan;
    if (mode != FxMode::Low && mode != FxMode::Full)
        return plan;
    const bool full = mode == FxMode::Full;
    plan.Runs = true;
    plan.Grade = p.GradeOn ? p.Grade : ColorGrade::Neutral;
    plan.UnderwaterTint = p.UnderwaterTint == glm::vec3(0.0f) ? DefaultUnderwaterTint : p.UnderwaterTint;

    plan.Bloom = true;
    plan.BloomStrength = p.Bloom ? BloomWeight : 0.0f;

    plan.UnderwaterShafts = full && p.Underwater > 0.5f && p.UnderwaterRays > 0.001f;
    plan.Shafts = p.GodRays && ((full && p.SunStrength > 0.001f) || plan.UnderwaterShafts);
    if (plan.Shafts) {
        if (plan.UnderwaterShafts) {
            plan.ShaftStrength = std::max(p.SunStrength, p.UnderwaterRays);
            plan.ShaftTint = plan.UnderwaterTint * 3.2f;
        } else {
            plan.ShaftStrength = p.SunStrength;
            plan.ShaftTint = p.RayTint;
        }
    } else {
        // With GodRays off the underwater condition may still hold, so it is cleared to agree with
        // Shafts.
        plan.UnderwaterShafts = false;
    }

    plan.Ssao = full && p.Ssao;
    plan.Caustic = full ? p.UnderwaterCaustic : 0.0f;
    plan.Vignette = full ? plan.Grade.Vignette : 0.0f;

    plan.Fxaa = p.Fxaa;
    plan.Sharpen = p.Sharpen && full;
    // With both on, FXAA writes B and sharpening reads B; sharpening alone reads A, and FXAA alone
    // writes the screen.
    plan.FxaaTarget = plan.Sharpen ? Ldr::B : Ldr::Screen;
    plan.SharpenSource = plan.Fxaa ? Ldr::B : Ldr::A;
    plan.FinalCopy = !plan.Fxaa && !plan.Sharpen;
    return plan;
}

} // namespace Kestrelmoor::Client::Rendering
