/*
 * Pins how angles wrap into the half-open turn from just above -Pi up to Pi itself, and the eight
 * headings that rely on it. Each heading has to come back from Wrap unchanged, so the table and
 * the wrap must agree on the range.
 */
#include "client/ui/CompassMath.hpp"

#include <gtest/gtest.h>

#include "client/Pi.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::Pi;

TEST(CompassMathTest, WrapIntoMinusPiExclusiveToPiInclusive)
{
    struct Case {
        float In, Out;
    };
    const Case cases[] = {
        {1.5f * Pi, -0.5f * Pi},
        {-Pi, Pi},
        {Pi, Pi},
        {-1.5f * Pi, 0.5f * Pi},
        {0.0f, 0.0f},
        {0.25f * Pi, 0.25f * Pi},
        {-0.75f * Pi, -0.75f * Pi},
        {3.5f * Pi, -0.5f * Pi},
        {-3.5f * Pi, 0.5f * Pi},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CompassMath::Wrap(c.In), c.Out, 2e-6f) << c.In;
    // The sweep covers more than six turns each way, where repeated wrapping must still respect
    // the open lower end.
    for (float a = -40.0f; a <= 40.0f; a += 0.37f) {
        const float w = CompassMath::Wrap(a);
        EXPECT_GT(w, -Pi) << a;
        EXPECT_LE(w, Pi) << a;
    }
}

TEST(CompassMathTest, HeadingsTable)
{
    const char* labels[] = {"N", "NW", "W", "SW", "S", "SE", "E", "NE"};
    // Angles grow from north towards west; south is Pi because Wrap turns -Pi into Pi.
    const float headings[] = {0.0f, Pi / 4, Pi / 2, 3 * Pi / 4, Pi, -3 * Pi / 4, -Pi / 2, -Pi / 4};
    ASSERT_EQ(CompassMath::Headings.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(CompassMath::Headings[i].Label, labels[i]);
        EXPECT_FLOAT_EQ(CompassMath::Headings[i].Radians, headings[i]);
        EXPECT_FLOAT_EQ(CompassMath::Wrap(CompassMath::Headings[i].Radians), headings[i]);
    }
}

} // namespace
} // namespace Kestrelmoor::Client
