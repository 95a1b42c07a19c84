/*
 * Pins how the sky follows the time of day: a tick count becomes a day fraction, and that fraction
 * drives the sun and moon directions, light strengths, colours and the shadow switch. The fraction
 * is 0 at midnight, 0.25 at sunrise, 0.5 at noon and 0.75 at sunset. East is +x, up is +y and
 * south is +z. Wrapping and clamping are compared exactly, while directions and blended values get
 * a tolerance.
 */
#include "client/rendering/SkyMath.hpp"

#include <cmath>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

namespace {

using Kestrelmoor::Client::Rendering::SkyMath;

void ExpectVec(const glm::vec3& actual, const glm::vec3& expected, float tolerance, const char* what)
{
    // A failure is reported at a line of this helper, so the label is what tells the caller's
    // vectors apart.
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST(SkyMathTest, DayFractionWrapsNegativeAndWholeDays)
{
    // A day has 864000 ticks, and tick -1 is the last one of the day before. A plain remainder
    // would give a negative fraction here.
    EXPECT_EQ(SkyMath::DayFraction(-1), 863999.0f / 864000.0f);
    EXPECT_LT(SkyMath::DayFraction(-1), 1.0f);
    EXPECT_EQ(SkyMath::DayFraction(864000), 0.0f);
    EXPECT_EQ(SkyMath::DayFraction(432000), 0.5f);
    EXPECT_EQ(SkyMath::DayFraction(216000), 0.25f);
    EXPECT_EQ(SkyMath::DayFraction(-432000), 0.5f);
    // Five whole days drop out and leave 648000 / 864000 = 0.75.
    EXPECT_EQ(SkyMath::DayFraction(5 * 864000LL + 648000), 0.75f);
}

TEST(SkyMathTest, SunPathRisesEastPeaksSouthAndSetsWest)
{
    const glm::vec3 noon = SkyMath::SunDirection(0.5f);
    // The noon sun stands 1.08 rad above the southern horizon, hence the sine for height and the
    // cosine for the southward part.
    ExpectVec(noon, {0.0f, std::sin(1.08f), std::cos(1.08f)}, 1e-5f, "noon sun");
    ExpectVec(SkyMath::SunDirection(0.25f), {1.0f, 0.0f, 0.0f}, 1e-5f, "sunrise");
    ExpectVec(SkyMath::SunDirection(0.75f), {-1.0f, 0.0f, 0.0f}, 1e-5f, "sunset");
    EXPECT_NEAR(SkyMath::SunDirection(0.0f).y, -std::sin(1.08f), 1e-5f);
    // The moon at midnight stands where the sun stands at noon.
    ExpectVec(SkyMath::MoonDirection(0.0f), noon, 1e-5f, "midnight moon");
    for (float f : {0.0f, 0.1f, 0.33f, 0.5f, 0.9f})
        EXPECT_NEAR(glm::length(SkyMath::SunDirection(f)), 1.0f, 1e-5f) << f;
}

TEST(SkyMathTest, SunriseAndSunsetAreTwilightWithoutShadows)
{
    for (float f : {0.25f, 0.75f}) {
        SCOPED_TRACE(f);
        EXPECT_NEAR(SkyMath::SunDirection(f).y, 0.0f, 1e-5f);
        EXPECT_NEAR(SkyMath::Daylight(f), 0.118f, 0.0005f);
        EXPECT_NEAR(SkyMath::Twilight(f), 1.0f, 1e-4f);
        EXPECT_FALSE(SkyMath::ShadowsEnabled(f));
    }
}

TEST(SkyMathTest, NoonAndMidnightValues)
{
    struct Case {
        float F;
        float Daylight, Twilight, Night, EmissiveBoost, PointLightStrength;
        bool Shadows;
        glm::vec3 Zenith, Horizon, SunLight, MoonLight, Ambient;
    };
    // The sun light's green and blue are written as 0.97 and 0.9 of its red value, 0.74, to keep
    // the tint visible. Sun light is black at midnight and moon light is black at noon.
    const Case cases[] = {
        {0.5f,
         1.0f,
         0.0f,
         0.0f,
         0.02f,
         0.06f,
         true,
         {0.2f, 0.42f, 0.82f},
         {0.62f, 0.78f, 0.92f},
         {0.74f, 0.97f * 0.74f, 0.9f * 0.74f},
         {0.0f, 0.0f, 0.0f},
         {0.4f, 0.44f, 0.52f}},
        {0.0f,
         0.0f,
         0.0f,
         1.0f,
         1.87f,
         1.0f,
         false,
         {0.015f, 0.025f, 0.07f},
         {0.055f, 0.07f, 0.125f},
         {0.0f, 0.0f, 0.0f},
         {0.10f, 0.12f, 0.19f},
         {0.135f, 0.15f, 0.235f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.F);
        EXPECT_NEAR(SkyMath::Daylight(c.F), c.Daylight, 1e-6f);
        EXPECT_NEAR(SkyMath::Twilight(c.F), c.Twilight, 1e-6f);
        EXPECT_NEAR(SkyMath::Night(c.F), c.Night, 1e-6f);
        EXPECT_NEAR(SkyMath::EmissiveBoost(c.F), c.EmissiveBoost, 1e-6f);
        EXPECT_NEAR(SkyMath::PointLightStrength(c.F), c.PointLightStrength, 1e-6f);
        EXPECT_EQ(SkyMath::ShadowsEnabled(c.F), c.Shadows);
        ExpectVec(SkyMath::ZenithColor(c.F), c.Zenith, 1e-6f, "zenith");
        ExpectVec(SkyMath::HorizonColor(c.F), c.Horizon, 1e-6f, "horizon");
        ExpectVec(SkyMath::SunLightColor(c.F), c.SunLight, 1e-6f, "sun light");
        ExpectVec(SkyMath::MoonLightColor(c.F), c.MoonLight, 1e-6f, "moon light");
        ExpectVec(SkyMath::AmbientColor(c.F), c.Ambient, 1e-6f, "ambient");
    }
}

TEST(SkyMathTest, ShadowsSwitchOnJustAboveTheHorizon)
{
    // sun.y > 0.045: a little after sunrise, a little before sunset.
    const float rise = 0.25f + std::asin(0.045f) / 1.08f / 6.2831853f;
    // The sun's elevation is taken as 1.08 times the sine of the day angle. Near sunrise the sine
    // is close to the angle itself, so 0.045 / 1.08 = 0.0417 rad, or 0.0066 of a day, and rise is
    // about 0.2566. The step of 0.001 to either side is far larger than the error of that
    // shortcut.
    EXPECT_FALSE(SkyMath::ShadowsEnabled(rise - 0.001f));
    EXPECT_TRUE(SkyMath::ShadowsEnabled(rise + 0.001f));
    EXPECT_TRUE(SkyMath::ShadowsEnabled(0.75f - 0.01f));
    EXPECT_FALSE(SkyMath::ShadowsEnabled(0.75f + 0.001f));
}

TEST(SkyMathTest, SmoothStepClampsAndEases)
{
    EXPECT_EQ(SkyMath::SmoothStep(0.2f, 0.6f, 0.1f), 0.0f);
    EXPECT_EQ(SkyMath::SmoothStep(0.2f, 0.6f, 0.9f), 1.0f);
    // Halfway between the edges t = 0.5, and t * t * (3 - 2t) gives 0.5. The next line has t =
    // 0.25: 0.0625 * 2.5 = 0.15625.
    EXPECT_FLOAT_EQ(SkyMath::SmoothStep(0.2f, 0.6f, 0.4f), 0.5f);
    EXPECT_FLOAT_EQ(SkyMath::SmoothStep(0.0f, 1.0f, 0.25f), 0.15625f);
}

} // namespace
