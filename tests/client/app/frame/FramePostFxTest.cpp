/*
 * Checks the values handed to the post-processing pass for a frame: light shafts, underwater
 * effects, colour grade and switches. Build derives them from the time of day, the view matrix and
 * whether the eye is under water, so the tests aim a camera at or away from the sun or moon and
 * compare with the formulas written out. The sky functions supply both inputs and expectations,
 * which means these tests check how their results are combined and not the sky itself. The
 * switches and the water level are worked out separately and tested on their own.
 */
#include "client/app/frame/FramePostFx.hpp"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/matrix.hpp>
#include <gtest/gtest.h>

#include "client/app/joining/WorldConstruction.hpp"
#include "client/app/menu/AppSettings.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/rendering/ColorGrade.hpp"
#include "client/rendering/SkyMath.hpp"
#include "client/rendering/WaterMath.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

using Rendering::SkyMath;

// Time of day is a fraction of a whole day, starting at midnight.
constexpr float Noon = 0.5f;
constexpr float Midnight = 0.0f;

// The camera looking straight at `target` (a direction from the eye).
glm::mat4 LookingAt(const glm::vec3& target)
{
    // lookAt needs an up vector that is not parallel to the view direction, or its cross product
    // vanishes and the matrix fills with NaN. A light nearly overhead therefore uses z as up.
    const glm::vec3 up = std::abs(target.y) > 0.99f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    // The eye is at the origin, so a direction can be passed as the point to look at and lands in
    // the centre of the screen.
    return glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.2f, 6000.0f) *
           glm::lookAt(glm::vec3(0.0f), target, up);
}

void ExpectVec3(const glm::vec3& actual, const glm::vec3& expected, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " component " << i;
}

// The default-constructed switches are what every Build call in these tests passes, so a changed
// default would reach all of them.
FramePostFx::Switches AllOn()
{
    return {};
}

TEST(FramePostFxTest, UnderWaterAtNightTheShaftsAreBlueAndTheVolumeIsOn)
{
    // If the sun were up at this hour, the moon would not be the light in use and the checks below
    // would test the wrong case.
    ASSERT_LT(SkyMath::SunDirection(Midnight).y, 0.0f);
    const glm::vec3 moon = SkyMath::MoonDirection(Midnight);
    const glm::vec3 eye{100.0f, 5.0f, -40.0f};
    const glm::mat4 viewProj = LookingAt(moon);
    const Rendering::PostFxParams p =
        FramePostFx::Build(Midnight, viewProj, eye, true, 4200.0f, 12.5f, {0.2f, 0.25f, 0.4f}, AllOn());
    ExpectVec3(p.RayTint, {0.34f, 0.56f, 0.74f}, "ray tint");
    EXPECT_FLOAT_EQ(p.Underwater, 1.0f);
    EXPECT_FLOAT_EQ(p.UnderwaterFog, 0.045f);
    EXPECT_FLOAT_EQ(p.UnderwaterCaustic, 1.1f);
    EXPECT_FLOAT_EQ(p.UnderwaterRays, 0.9f);
    // The moon stands in for the sun on screen, with the night's base of 0.42.
    EXPECT_NEAR(p.SunUv.x, 0.5f, 1e-4f);
    EXPECT_NEAR(p.SunUv.y, 0.5f, 1e-4f);
    // The shafts fade as the moon nears the horizon: at a height of 0.025 the clamp gives 0.5 and
    // the strength would be 0.21. From 0.05 upward the full 0.42 applies.
    EXPECT_NEAR(p.SunStrength, 0.42f * std::clamp(moon.y / 0.05f, 0.0f, 1.0f), 1e-5f);
    // The caustics' sun is the sun itself, below the horizon.
    ExpectVec3(p.SunDir, SkyMath::SunDirection(Midnight), "sun direction");
    ExpectVec3(p.SunColor, {0.2f, 0.25f, 0.4f}, "sun colour");
    // The tint is scaled by 0.5 in full darkness and by 1.2 in full daylight, so water never turns
    // black at night.
    ExpectVec3(p.UnderwaterTint, glm::vec3(0.06f, 0.3f, 0.36f) * (SkyMath::Daylight(Midnight) * 0.7f + 0.5f),
               "water tint");
    ExpectVec3(p.CameraWorld, eye, "eye");
    // The near distance is not an argument of Build, so it has to agree with the 0.2 used in the
    // projection. The far distance is passed in.
    EXPECT_FLOAT_EQ(p.Near, 0.2f);
    EXPECT_FLOAT_EQ(p.Far, 4200.0f);
    EXPECT_FLOAT_EQ(p.Time, 12.5f);
    // Multiplying the inverse by the original must give the identity. The tolerance is wider here
    // because a depth range from 0.2 to 6000 costs float precision in the inversion.
    const glm::mat4 identity = p.InvViewProj * viewProj;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(identity[c][r], c == r ? 1.0f : 0.0f, 1e-3f);
}

TEST(FramePostFxTest, AboveWaterByDayTheSunOnScreenDrivesTheShaftsAndTheVolumeIsOff)
{
    const glm::vec3 sun = SkyMath::SunDirection(Noon);
    // Above 0.05 the horizon fade has reached 1, which is why the expected strength below has no
    // such factor.
    ASSERT_GT(sun.y, 0.05f);
    const Rendering::PostFxParams p =
        FramePostFx::Build(Noon, LookingAt(sun), glm::vec3(0.0f), false, 6000.0f, 1.0f, glm::vec3(1.0f), AllOn());
    const float twilight = SkyMath::Twilight(Noon);
    // Daytime shafts start at 0.5 and grow with twilight up to 1.45. The tint moves from pale
    // yellow to orange by the same twilight value.
    EXPECT_NEAR(p.SunStrength, twilight * 0.95f + 0.5f, 1e-5f);
    ExpectVec3(p.RayTint, glm::mix(glm::vec3(1.0f, 0.95f, 0.82f), glm::vec3(1.0f, 0.55f, 0.25f), twilight), "ray tint");
    EXPECT_EQ(p.Grade, Rendering::ColorGrade::Sample(Noon));
    // These are exact zeros and not merely small values, so the underwater effects add nothing
    // above the surface.
    EXPECT_EQ(p.Underwater, 0.0f);
    EXPECT_EQ(p.UnderwaterFog, 0.0f);
    EXPECT_EQ(p.UnderwaterCaustic, 0.0f);
    EXPECT_EQ(p.UnderwaterRays, 0.0f);

    // Looking away from the sun: no shafts. Under water by day the tint turns sea green.
    const Rendering::PostFxParams away =
        FramePostFx::Build(Noon, LookingAt(-sun), glm::vec3(0.0f), true, 6000.0f, 1.0f, glm::vec3(1.0f), AllOn());
    // The sun is directly behind the eye. Its projected position would still fall in the screen
    // centre after dividing by a negative w, so the strength has to be zero for a light behind the
    // camera.
    EXPECT_EQ(away.SunStrength, 0.0f);
    ExpectVec3(away.RayTint, {0.42f, 0.8f, 0.82f}, "underwater ray tint");

    // The glint on water follows the sun and is gone at night.
    EXPECT_NEAR(FramePostFx::SunDisc(Noon), (1.0f - SkyMath::Night(Noon)) * sun.y, 1e-6f);
    // The sun's height is negative at midnight, so the result has to be exactly 0 and not a
    // negative glint.
    EXPECT_EQ(FramePostFx::SunDisc(Midnight), 0.0f);
}

TEST(FramePostFxTest, SwitchesComeFromTheSettingsAndAScriptedRunForcesTheEffectsOn)
{
    // Declared first so that it outlives everything below: the settings file is written and then
    // read while this directory is in place.
    TestFixtures::StateDirectory dir;
    TestFixtures::StateDirectory::Write(AppSettings::FilePath(),
                                        R"({"Bloom": false, "GodRays": false, "Sharpen": false, "ColorGrade": false,
                                            "AmbientOcclusion": true})");
    ClientOptions options;
    options.Fxaa = false;
    options.Ssao = false;
    // The player's file decides bloom, god rays, sharpening and grading. Ambient occlusion is on
    // because the file says so, although the option is off, while FXAA follows the option.
    const FramePostFx::Switches player = FramePostFx::SwitchesOf(AppSettings(false), options);
    EXPECT_EQ(player,
              (FramePostFx::Switches{
                  .Fxaa = false, .Ssao = true, .Bloom = false, .GodRays = false, .Sharpen = false, .GradeOn = false}));
    // The same file is on disk, but a scripted run turns its four disabled effects on and ignores
    // its ambient occlusion. That one now follows the option alone, as the last check shows by
    // switching the option on.
    const FramePostFx::Switches scripted = FramePostFx::SwitchesOf(AppSettings(true), options);
    EXPECT_EQ(scripted,
              (FramePostFx::Switches{
                  .Fxaa = false, .Ssao = false, .Bloom = true, .GodRays = true, .Sharpen = true, .GradeOn = true}));
    options.Ssao = true;
    EXPECT_TRUE(FramePostFx::SwitchesOf(AppSettings(true), options).Ssao);
}

TEST(FramePostFxTest, AWorldWithoutGeneratedTerrainHasNoWaterUnderTheEye)
{
    // A default-constructed world has no terrain to ask for a water level, so the lookup has to
    // cope with its absence.
    const BuiltWorld world;
    // The eye is at a height of -100, lower than any ordinary surface, so a default level of 0
    // would count as under water. The NoWater value has to compare as dry even at this depth.
    EXPECT_EQ(FramePostFx::WaterLevelUnder(world, {3.0f, -100.0f, 7.0f}), Rendering::WaterMath::NoWater);
    EXPECT_FALSE(
        Rendering::WaterMath::IsUnderwater(-100.0f, FramePostFx::WaterLevelUnder(world, {3.0f, -100.0f, 7.0f})));
}

} // namespace
} // namespace Kestrelmoor::Client
