/*
 * Checks how PostFxPlan::For turns an effects level and a set of parameters into the passes to
 * run, their strengths and tints, and the image each one reads or writes. Day() gives a base with
 * the switches on; a test changes its own copy and asks for a new plan, so nothing carries over
 * between tests. A pass may need both the level and its switch, and the shafts also need a light
 * source. The last test covers the sizes of the reduced targets.
 */
#include "client/rendering/PostFxPlan.hpp"

#include <gtest/gtest.h>

#include "client/rendering/PostFxPipeline.hpp"

namespace Kestrelmoor::Client::Rendering {
namespace {

using Ldr = PostFxPlan::Ldr;

// Daylight above water with every switch on.
PostFxParams Day()
{
    PostFxParams p;
    p.SunStrength = 0.8f;
    p.RayTint = {1.0f, 0.9f, 0.8f};
    p.Grade.Gain = {1.1f, 1.0f, 0.9f};
    p.Grade.Vignette = 0.3f;
    p.Fxaa = true;
    p.Ssao = true;
    p.Bloom = p.GodRays = p.Sharpen = p.GradeOn = true;
    // Set even though this is above water: Full passes the 1.1 through, so a 0 at Low shows that
    // the level dropped it.
    p.UnderwaterCaustic = 1.1f;
    return p;
}

TEST(PostFxPlanTest, StagesByLevelAndSwitch)
{
    struct Case {
        const char* Name;
        FxMode Mode;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*Change)(PostFxParams&);
        bool Runs, Shafts, Ssao, Fxaa, Sharpen;
        float BloomStrength;
    };
    const auto none = [](PostFxParams&) {};
    // Each row differs from Day() by one change or by the level, so a failure points at one rule.
    // The row with a sun of 0.001 shows that the shafts need more than that value, not just as
    // much.
    const Case cases[] = {
        {"off runs nothing", FxMode::Off, none, false, false, false, false, false, 0.0f},
        {"low: bloom and FXAA, no shafts, occlusion or sharpening", FxMode::Low, none, true, false, false, true, false,
         0.62f},
        {"full: everything", FxMode::Full, none, true, true, true, true, true, 0.62f},
        {"bloom off keeps the passes but weighs them 0", FxMode::Full, [](PostFxParams& p) { p.Bloom = false; }, true,
         true, true, true, true, 0.0f},
        {"shafts switched off", FxMode::Full, [](PostFxParams& p) { p.GodRays = false; }, true, false, true, true, true,
         0.62f},
        {"sun down above water", FxMode::Full, [](PostFxParams& p) { p.SunStrength = 0.0f; }, true, false, true, true,
         true, 0.62f},
        {"a sun just at the threshold", FxMode::Full, [](PostFxParams& p) { p.SunStrength = 0.001f; }, true, false,
         true, true, true, 0.62f},
        {"occlusion switched off", FxMode::Full, [](PostFxParams& p) { p.Ssao = false; }, true, true, false, true, true,
         0.62f},
        {"no FXAA", FxMode::Full, [](PostFxParams& p) { p.Fxaa = false; }, true, true, true, false, true, 0.62f},
        {"no sharpening", FxMode::Full, [](PostFxParams& p) { p.Sharpen = false; }, true, true, true, true, false,
         0.62f},
        {"underwater rays at low stay off", FxMode::Low,
         [](PostFxParams& p) {
             p.Underwater = 1.0f;
             // Rays of 0.9 would start the shafts at Full, so here only the level holds them back.
             p.UnderwaterRays = 0.9f;
         },
         true, false, false, true, false, 0.62f},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one row's change out of the next.
        PostFxParams p = Day();
        c.Change(p);
        const PostFxPlan plan = PostFxPlan::For(c.Mode, p);
        EXPECT_EQ(plan.Runs, c.Runs) << c.Name;
        // Bloom follows Runs and not its own switch: with the switch off the pass is still
        // planned, and only BloomStrength falls to 0.
        EXPECT_EQ(plan.Bloom, c.Runs) << c.Name;
        EXPECT_EQ(plan.Shafts, c.Shafts) << c.Name;
        EXPECT_EQ(plan.Ssao, c.Ssao) << c.Name;
        EXPECT_EQ(plan.Fxaa, c.Fxaa && c.Runs) << c.Name;
        EXPECT_EQ(plan.Sharpen, c.Sharpen) << c.Name;
        EXPECT_FLOAT_EQ(plan.BloomStrength, c.BloomStrength) << c.Name;
    }
}

TEST(PostFxPlanTest, LowDropsCausticsAndVignetteAndAGradeSwitchedOffIsNeutral)
{
    const PostFxParams p = Day();
    const PostFxPlan low = PostFxPlan::For(FxMode::Low, p);
    EXPECT_EQ(low.Caustic, 0.0f);
    EXPECT_EQ(low.Vignette, 0.0f);
    // The grade survives at Low; only its vignette is taken out, through the plan's separate
    // Vignette value.
    EXPECT_EQ(low.Grade, p.Grade);
    const PostFxPlan full = PostFxPlan::For(FxMode::Full, p);
    EXPECT_FLOAT_EQ(full.Caustic, 1.1f);
    EXPECT_FLOAT_EQ(full.Vignette, 0.3f);
    EXPECT_EQ(full.ShaftTint, p.RayTint);
    // Above water the shafts take the sun's strength and the ray tint unchanged.
    EXPECT_FLOAT_EQ(full.ShaftStrength, 0.8f);

    PostFxParams ungraded = p;
    ungraded.GradeOn = false;
    const PostFxPlan neutral = PostFxPlan::For(FxMode::Full, ungraded);
    EXPECT_EQ(neutral.Grade, ColorGrade::Neutral);
    // The parameters still hold a vignette of 0.3, so switching the grade off must clear it as
    // well as the colours.
    EXPECT_EQ(neutral.Vignette, 0.0f);
}

TEST(PostFxPlanTest, UnderWaterAtNightTheShaftsRunWithTheWaterTintAndTheRaysStrength)
{
    PostFxParams p = Day();
    // With no sun, the underwater rays are the only thing that can start the shafts.
    p.SunStrength = 0.0f;
    p.Underwater = 1.0f;
    p.UnderwaterRays = 0.9f;
    p.UnderwaterTint = {0.05f, 0.2f, 0.25f};
    const PostFxPlan plan = PostFxPlan::For(FxMode::Full, p);
    EXPECT_TRUE(plan.Shafts);
    EXPECT_TRUE(plan.UnderwaterShafts);
    EXPECT_FLOAT_EQ(plan.ShaftStrength, 0.9f);
    // The water tint is scaled by 3.2 for the shafts, so 0.05, 0.2 and 0.25 become 0.16, 0.64 and
    // 0.8.
    EXPECT_FLOAT_EQ(plan.ShaftTint.x, 0.05f * 3.2f);
    EXPECT_FLOAT_EQ(plan.ShaftTint.y, 0.2f * 3.2f);
    EXPECT_FLOAT_EQ(plan.ShaftTint.z, 0.25f * 3.2f);

    // A stronger sun wins; rays of 0 leave the night without shafts.
    p.SunStrength = 1.4f;
    // The rays are still 0.9 here, so the strength is the larger of the two values and not their
    // sum, 2.3.
    EXPECT_FLOAT_EQ(PostFxPlan::For(FxMode::Full, p).ShaftStrength, 1.4f);
    p.SunStrength = 0.0f;
    p.UnderwaterRays = 0.0f;
    EXPECT_FALSE(PostFxPlan::For(FxMode::Full, p).Shafts);
    // Shafts switched off stay off under water too.
    p.UnderwaterRays = 0.9f;
    p.GodRays = false;
    const PostFxPlan off = PostFxPlan::For(FxMode::Full, p);
    EXPECT_FALSE(off.Shafts);
    EXPECT_FALSE(off.UnderwaterShafts);
}

TEST(PostFxPlanTest, AZeroUnderwaterTintMeansTheDefaultWaterColour)
{
    PostFxParams p = Day();
    p.UnderwaterTint = glm::vec3(0.0f);
    // The default is filled in at Low too, where no shafts run.
    EXPECT_EQ(PostFxPlan::For(FxMode::Low, p).UnderwaterTint, glm::vec3(0.1f, 0.34f, 0.42f));
    p.Underwater = 1.0f;
    p.UnderwaterRays = 0.9f;
    const PostFxPlan plan = PostFxPlan::For(FxMode::Full, p);
    // The default colour goes through the same scaling: 0.42 * 3.2 = 1.344.
    EXPECT_FLOAT_EQ(plan.ShaftTint.z, 0.42f * 3.2f);
    p.UnderwaterTint = {0.0f, 0.0f, 0.01f};
    // One component above zero is enough to keep the given tint; only all three at zero select the
    // default.
    EXPECT_EQ(PostFxPlan::For(FxMode::Low, p).UnderwaterTint, glm::vec3(0.0f, 0.0f, 0.01f));
}

TEST(PostFxPlanTest, FxaaAndSharpeningRouting)
{
    struct Case {
        FxMode Mode;
        bool Fxaa;
        bool Sharpen;
        Ldr FxaaTarget;
        bool Sharpens;
        Ldr SharpenSource;
        bool Copy;
    };
    // FXAA writes to B when sharpening follows and otherwise straight to the screen. Sharpening
    // reads B after FXAA and A without it. When neither runs, a final copy is needed to bring the
    // image to the screen.
    for (const Case& c : {Case{FxMode::Full, true, true, Ldr::B, true, Ldr::B, false},
                          Case{FxMode::Full, true, false, Ldr::Screen, false, Ldr::B, false},
                          Case{FxMode::Full, false, true, Ldr::Screen, true, Ldr::A, false},
                          Case{FxMode::Full, false, false, Ldr::Screen, false, Ldr::A, true},
                          // Sharpening is a Full effect: at Low FXAA writes to the screen.
                          Case{FxMode::Low, true, true, Ldr::Screen, false, Ldr::B, false},
                          Case{FxMode::Low, false, true, Ldr::Screen, false, Ldr::A, true}}) {
        PostFxParams p = Day();
        p.Fxaa = c.Fxaa;
        p.Sharpen = c.Sharpen;
        const PostFxPlan plan = PostFxPlan::For(c.Mode, p);
        // Streaming into the temporary message returns a reference to it, so auto must make a copy
        // here; a reference would dangle in the checks below.
        const auto where = ::testing::Message()
                           << static_cast<int>(c.Mode) << " fxaa " << c.Fxaa << " sharpen " << c.Sharpen;
        EXPECT_EQ(plan.Fxaa, c.Fxaa) << where;
        // The target means something only when the pass runs, so rows without FXAA hold a filler
        // value that is not compared. The sharpening source is treated the same way.
        if (c.Fxaa) {
            EXPECT_EQ(plan.FxaaTarget, c.FxaaTarget) << where;
        }
        EXPECT_EQ(plan.Sharpen, c.Sharpens) << where;
        if (c.Sharpens) {
            EXPECT_EQ(plan.SharpenSource, c.SharpenSource) << where;
        }
        EXPECT_EQ(plan.FinalCopy, c.Copy) << where;
    }
}

TEST(PostFxPlanTest, HalfAndQuarterTargetsAreAtLeastOnePixel)
{
    struct Case {
        int Full, Half, Quarter;
    };
    // Sizes round down and then stop at 1: 9 gives 4 and 2, while 3 gives 1 and, for the quarter,
    // 0 raised to 1. A window of size 0 still gets usable targets.
    for (const Case& c : {Case{0, 1, 1}, Case{1, 1, 1}, Case{3, 1, 1}, Case{7, 3, 1}, Case{9, 4, 2},
                          Case{1601, 800, 400}, Case{900, 450, 225}}) {
        EXPECT_EQ(PostFxPipeline::HalfSize(c.Full), c.Half) << c.Full;
        EXPECT_EQ(PostFxPipeline::QuarterSize(c.Full), c.Quarter) << c.Full;
    }
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
