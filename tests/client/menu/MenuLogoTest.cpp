/*
 * Pins down when the menu logo is drawn and how strongly, and checks the daylight curve at three
 * times of day. Each table row fills a fresh logo's public fields, asks once for the opacity and
 * then reads Visible back, because the call itself clears that flag when a fade has run out.
 */
#include "client/menu/MenuLogo.hpp"

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

TEST(MenuLogoTest, OpacityFadesOverOnePointTwoSecondsUnlessTheServerForcesIt)
{
    struct Case {
        bool Visible;
        bool Placed;
        std::optional<double> FadeStart;
        std::optional<bool> Forced;
        double Now;
        std::optional<float> Expected;
        bool VisibleAfter;
    };
    // A fade begun at 10.0 and asked about at 10.6 has used 0.6 of its 1.2 seconds, so the opacity
    // is 1 - 0.5 = 0.5. By 11.25 the end at 11.2 has passed, so there is no opacity and Visible
    // turns false.
    const Case cases[] = {
        {false, true, std::nullopt, std::nullopt, 5.0, std::nullopt, false},
        {true, true, std::nullopt, std::nullopt, 5.0, 1.0f, true},
        {true, true, 10.0, std::nullopt, 10.0, 1.0f, true},
        {true, true, 10.0, std::nullopt, 10.6, 0.5f, true},
        {true, true, 10.0, std::nullopt, 11.25, std::nullopt, false},
        {true, true, 10.0, std::nullopt, 30.0, std::nullopt, false},
        // The server's word overrides the menu's own visibility and fade.
        {false, true, std::nullopt, true, 5.0, 1.0f, false},
        {true, true, 10.0, true, 30.0, 1.0f, true},
        {true, false, std::nullopt, true, 5.0, std::nullopt, true},
        {true, true, std::nullopt, false, 5.0, std::nullopt, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        MenuLogo logo;
        logo.Visible = c.Visible;
        logo.Placed = c.Placed;
        logo.FadeStartedAt = c.FadeStart;
        logo.ForcedVisible = c.Forced;
        const std::optional<float> opacity = logo.Opacity(c.Now);
        ASSERT_EQ(opacity.has_value(), c.Expected.has_value()) << "case " << index;
        if (opacity) {
            EXPECT_NEAR(*opacity, *c.Expected, 1e-5f) << "case " << index;
        }
        EXPECT_EQ(logo.Visible, c.VisibleAfter) << "case " << index;
        ++index;
    }
}

// The sunrise value fits a smoothstep: t = 0.06 / 0.28 = 0.214, and t * t * (3 - 2 * t) = 0.118.
TEST(MenuLogoTest, DaylightIsFullAtNoonAndNoneAtMidnight)
{
    EXPECT_FLOAT_EQ(MenuLogo::Daylight(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(MenuLogo::Daylight(0.0f), 0.0f);
    // At sunrise the sun is on the horizon, a little inside the ramp from -0.06 to 0.22.
    EXPECT_NEAR(MenuLogo::Daylight(0.25f), 0.118f, 0.002f);
}

} // namespace
} // namespace Kestrelmoor::Client
