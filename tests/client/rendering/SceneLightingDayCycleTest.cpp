#include "client/rendering/SceneLighting.hpp"

#include <gtest/gtest.h>

#include "client/rendering/SkyMath.hpp"

namespace {

using Kestrelmoor::Client::Rendering::SceneLighting;
using Kestrelmoor::Client::Rendering::SkyMath;

TEST(SceneLightingDayCycleTest, SunByDayMoonByNightShadowsOnlyWithAMap)
{
    SceneLighting lighting;
    lighting.LightCount = 3;
    lighting.SetDayCycle(0.5f, true);
    EXPECT_EQ(lighting.SunDir, SkyMath::SunDirection(0.5f));
    EXPECT_EQ(lighting.SunColor, SkyMath::SunLightColor(0.5f));
    EXPECT_EQ(lighting.Ambient, SkyMath::AmbientColor(0.5f));
    EXPECT_FLOAT_EQ(lighting.EmissiveBoost, 0.02f);
    EXPECT_FLOAT_EQ(lighting.LightStrength, 0.06f);
    EXPECT_TRUE(lighting.ShadowsEnabled);
    EXPECT_EQ(lighting.LightCount, 3);

    lighting.SetDayCycle(0.5f, false);
    EXPECT_FALSE(lighting.ShadowsEnabled);

    // Midnight: the moon stands where the noon sun stood, in moonlight.
    lighting.SetDayCycle(0.0f, true);
    EXPECT_EQ(lighting.SunDir, SkyMath::MoonDirection(0.0f));
    EXPECT_NEAR(lighting.SunDir.y, SkyMath::SunDirection(0.5f).y, 1e-5f);
    EXPECT_EQ(lighting.SunColor, glm::vec3(0.10f, 0.12f, 0.19f));
    EXPECT_FLOAT_EQ(lighting.EmissiveBoost, 1.87f);
    EXPECT_FLOAT_EQ(lighting.LightStrength, 1.0f);
    EXPECT_FALSE(lighting.ShadowsEnabled);

    // Just after sunset the sun is below the horizon: the moon takes over, low in the east.
    lighting.SetDayCycle(0.76f, true);
    EXPECT_EQ(lighting.SunDir, SkyMath::MoonDirection(0.76f));
    EXPECT_GT(lighting.SunDir.x, 0.9f);
    EXPECT_FALSE(lighting.ShadowsEnabled);
}

} // namespace
