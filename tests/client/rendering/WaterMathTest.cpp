/*
 * Checks two small sets of rules: when the eye counts as under water, and which water and glass
 * effects each effect mode turns on.
 */
#include "client/rendering/WaterMath.hpp"

#include <gtest/gtest.h>

namespace Kestrelmoor::Client::Rendering {
namespace {

TEST(WaterMathTest, TheEyeIsUnderWaterBelowTheTopOfTheSurfaceVoxelOfAColumnWithWater)
{
    struct Case {
        float Eye;
        std::int32_t Level;
        bool Under;
    };
    // The voxel at level 10 reaches up to 11, so an eye at exactly 11 is out. Adding 1 to the
    // largest level would overflow an int. A column without water stays dry even for an eye below
    // the int range.
    for (const Case& c : {Case{10.9f, 10, true}, Case{11.0f, 10, false}, Case{-50.0f, 10, true},
                          Case{-50.0f, WaterMath::NoWater, false}, Case{-3.0e9f, WaterMath::NoWater, false},
                          Case{2.2e9f, 2147483647, false}, Case{0.0f, 2147483647, true}})
        EXPECT_EQ(WaterMath::IsUnderwater(c.Eye, c.Level), c.Under) << c.Eye << " at level " << c.Level;
}

TEST(WaterMathTest, EffectsByLevel)
{
    struct Case {
        FxMode Mode;
        bool Water;
        bool Sheen;
        bool GlassSsr;
    };
    // Sheen belongs to Low alone and GlassSsr to Full alone, so the two never run together; an
    // unknown mode turns everything off.
    for (const Case& c : {Case{FxMode::Off, false, false, false}, Case{FxMode::Low, true, true, false},
                          Case{FxMode::Full, true, false, true}, Case{static_cast<FxMode>(7), false, false, false}}) {
        EXPECT_EQ(WaterMath::WaterFxEnabled(c.Mode), c.Water) << static_cast<int>(c.Mode);
        EXPECT_EQ(WaterMath::FacadeSheenEnabled(c.Mode), c.Sheen) << static_cast<int>(c.Mode);
        EXPECT_EQ(WaterMath::GlassSsrEnabled(c.Mode), c.GlassSsr) << static_cast<int>(c.Mode);
    }
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
