#include "core/IntMath.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace Kestrelmoor::Core {
namespace {

TEST(IntMathTest, SaturatingFloorRoundsDownAndClampsWhatDoesNotFit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double Value;
        std::int32_t Expected;
    };
    const Case cases[] = {
        {0.0, 0},
        {2.7, 2},
        {-2.7, -3},
        {-3.0, -3},
        {-0.25, -1},
        {nan, 0},
        {inf, INT32_MAX},
        {-inf, INT32_MIN},
        {3e9, INT32_MAX},
        {-3e9, INT32_MIN},
        {2147483646.5, 2147483646},
        {-2147483647.5, INT32_MIN},
        {2147483647.0, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaturatingFloor<std::int32_t>(c.Value), c.Expected) << c.Value;
    EXPECT_EQ(SaturatingFloor<std::int64_t>(-1e30), INT64_MIN);
    EXPECT_EQ(SaturatingFloor<std::int64_t>(9.3e18), INT64_MAX);
    EXPECT_EQ(SaturatingFloor<std::int64_t>(-4e15 - 0.5), -4000000000000001);
}

} // namespace
} // namespace Kestrelmoor::Core
