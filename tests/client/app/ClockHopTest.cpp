#include "client/app/ClockHop.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "client/app/FixedStep.hpp"

namespace Kestrelmoor::Client {
namespace {

TEST(ClockHopTest, EveryTwoAndAHalfSecondsOfStepsTheNextGoldenAngleHop)
{
    ClockHop hops;
    // 149 steps of the single-precision 1/60 s stay below 2.5 s, the 150th reaches it.
    for (int step = 1; step < 150; ++step)
        ASSERT_FALSE(hops.Tick(FixedStep::Step).has_value()) << step;
    const auto first = hops.Tick(FixedStep::Step);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->Count, 1);
    EXPECT_NEAR(first->Offset.x, 3000.0 * std::cos(2.399963), 1e-3);
    EXPECT_EQ(first->Offset.y, 120.0f);
    EXPECT_NEAR(first->Offset.z, 3000.0 * std::sin(2.399963), 1e-3);
    EXPECT_EQ(ClockHop::LogText(*first), "HOP #1 +3002vox");

    // The timer starts again at the hop: the second comes 150 steps later, a golden angle on.
    std::optional<ClockHop::Hop> second;
    int steps = 0;
    while (!second) {
        second = hops.Tick(FixedStep::Step);
        ++steps;
    }
    EXPECT_EQ(steps, 150);
    EXPECT_EQ(second->Count, 2);
    EXPECT_NEAR(second->Offset.x, 3000.0 * std::cos(2 * 2.399963), 1e-3);
    EXPECT_NEAR(second->Offset.z, 3000.0 * std::sin(2 * 2.399963), 1e-3);
    EXPECT_EQ(hops.Count(), 2);
    // A long step hops at once.
    EXPECT_TRUE(hops.Tick(3.0f).has_value());
}

} // namespace
} // namespace Kestrelmoor::Client
