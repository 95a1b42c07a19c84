/*
 * Checks the colour grade that follows the time of day: a table of six keys, and Sample, which
 * wraps the day fraction, finds the two keys around it and blends them with a smoothstep weight.
 * Expected values are built from the table with Lerp, so the blend tests stay valid when a key's
 * colours change.
 */
#include "client/rendering/ColorGrade.hpp"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client::Rendering {
namespace {

// Compares all eleven numbers of two grades within one tolerance, for blends whose rounding may
// differ.
void ExpectGradeNear(const ColorGrade& a, const ColorGrade& b, float tolerance, const char* label)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(a.Lift[i], b.Lift[i], tolerance) << label;
        EXPECT_NEAR(a.Gamma[i], b.Gamma[i], tolerance) << label;
        EXPECT_NEAR(a.Gain[i], b.Gain[i], tolerance) << label;
    }
    EXPECT_NEAR(a.Saturation, b.Saturation, tolerance) << label;
    EXPECT_NEAR(a.Vignette, b.Vignette, tolerance) << label;
}

const ColorGrade& KeyGrade(int i)
{
    return ColorGrade::Keys[static_cast<std::size_t>(i)].Grade;
}

TEST(ColorGradeTest, KeyTable)
{
    // The keys ascend and none stands at 1, so the stretch after 0.7917 has to blend back into key
    // 0.
    const float fracs[] = {0.0f, 0.2083f, 0.2604f, 0.5f, 0.7396f, 0.7917f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ColorGrade::Keys[static_cast<std::size_t>(i)].Frac, fracs[i]);
    EXPECT_EQ(KeyGrade(0).Lift, glm::vec3(0.015f, 0.02f, 0.03f));
    EXPECT_EQ(KeyGrade(4).Gain, glm::vec3(1.14f, 0.98f, 0.82f));
    EXPECT_EQ(KeyGrade(5).Saturation, 1.12f);
    EXPECT_EQ(KeyGrade(2).Vignette, 0.1f);
    EXPECT_EQ(ColorGrade::Neutral.Lift, glm::vec3(0.0f));
    EXPECT_EQ(ColorGrade::Neutral.Gamma, glm::vec3(1.0f));
    EXPECT_EQ(ColorGrade::Neutral.Gain, glm::vec3(1.0f));
    EXPECT_EQ(ColorGrade::Neutral.Saturation, 1.0f);
    EXPECT_EQ(ColorGrade::Neutral.Vignette, 0.0f);
}

TEST(ColorGradeTest, SampleAtKeysAndWrapping)
{
    EXPECT_EQ(ColorGrade::Sample(0.0f), KeyGrade(0));
    EXPECT_EQ(ColorGrade::Sample(0.5f), KeyGrade(3)); // the end of the pair from key 2: s = 1
    EXPECT_EQ(ColorGrade::Sample(0.2604f), KeyGrade(2));
    EXPECT_EQ(ColorGrade::Sample(1.0f), ColorGrade::Sample(0.0f));
    // Fractions outside 0 to 1 count by their position within the day: -0.25 is 0.75 and 3.5 is
    // 0.5.
    EXPECT_EQ(ColorGrade::Sample(-0.25f), ColorGrade::Sample(0.75f));
    EXPECT_EQ(ColorGrade::Sample(3.5f), ColorGrade::Sample(0.5f));
    // NaN has no place in the day and falls back to key 0.
    EXPECT_EQ(ColorGrade::Sample(NAN), KeyGrade(0));
}

TEST(ColorGradeTest, SampleBlendsBySmoothstep)
{
    struct Case {
        const char* Name;
        float Fraction;
        int From, To;
        float Weight;
    };
    const float midway = (0.2604f + 0.5f) / 2.0f;
    // A quarter of the way between the keys is not a quarter of the blend: 0.25 x 0.25 x (3 - 0.5)
    // = 0.15625.
    const float quarter = 0.2604f + (0.5f - 0.2604f) * 0.25f;
    // Progress from the last key to midnight, where key 0 stands again as if at 1: 0.1083 / 0.2083
    // is about 0.52, and smoothstep turns that into a weight of about 0.53.
    const float h09 = (0.9f - 0.7917f) / (1.0f - 0.7917f);
    const Case cases[] = {
        {"halfway morning to noon", midway, 2, 3, 0.5f},
        {"a quarter of the way", quarter, 2, 3, 0.15625f},
        {"late evening wraps to night", 0.9f, 5, 0, h09 * h09 * (3.0f - 2.0f * h09)},
        {"just after midnight", 0.1f, 0, 1, (0.1f / 0.2083f) * (0.1f / 0.2083f) * (3.0f - 2.0f * 0.1f / 0.2083f)},
    };
    for (const auto& c : cases)
        ExpectGradeNear(ColorGrade::Sample(c.Fraction), ColorGrade::Lerp(KeyGrade(c.From), KeyGrade(c.To), c.Weight),
                        1e-5f, c.Name);
    // 0.9 lies near the middle of dusk and night.
    EXPECT_NEAR(h09, 0.52f, 0.01f);
}

TEST(ColorGradeTest, LerpEnds)
{
    EXPECT_EQ(ColorGrade::Lerp(KeyGrade(1), KeyGrade(4), 0.0f), KeyGrade(1));
    // Exact equality at weight 1 demands that the blend lands on the second key without a rounding
    // error.
    EXPECT_EQ(ColorGrade::Lerp(KeyGrade(1), KeyGrade(4), 1.0f), KeyGrade(4));
    const ColorGrade half = ColorGrade::Lerp(ColorGrade::Neutral, KeyGrade(0), 0.5f);
    EXPECT_FLOAT_EQ(half.Vignette, 0.075f);
    EXPECT_FLOAT_EQ(half.Gain.z, 1.04f);
}

TEST(ColorGradeTest, ValueSemantics)
{
    // Two separate samples of one fraction are equal values, so they must hash alike.
    EXPECT_EQ(std::hash<ColorGrade>{}(ColorGrade::Sample(0.3f)), std::hash<ColorGrade>{}(ColorGrade::Sample(0.3f)));
    EXPECT_NE(ColorGrade::Neutral, KeyGrade(3));
    EXPECT_EQ(ColorGrade::Neutral.ToString(),
              "ColorGrade { Lift = (0, 0, 0), Gamma = (1, 1, 1), Gain = (1, 1, 1), Saturation = 1, Vignette = 0 }");
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
