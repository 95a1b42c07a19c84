#include "client/input/KeyRepeat.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

constexpr float RepeatStep = 1.0f / 60.0f;

TEST(KeyRepeatTest, MenuRepeatFiresAtTheseTicks)
{
    KeyRepeat repeat(0.43f, 0.062f);
    std::vector<int> fired;
    for (int tick = 0; tick <= 60; ++tick)
        if (repeat.Tick(true, RepeatStep))
            fired.push_back(tick);
    EXPECT_EQ(fired, (std::vector<int>{0, 26, 30, 34, 37, 41, 45, 49, 52, 56, 60}));

    // Releasing clears the state; pressing again fires at once and waits the initial delay again.
    EXPECT_FALSE(repeat.Tick(false, RepeatStep));
    EXPECT_FALSE(repeat.Held);
    EXPECT_EQ(repeat.Remaining, 0.0f);
    EXPECT_TRUE(repeat.Tick(true, RepeatStep));
    EXPECT_FLOAT_EQ(repeat.Remaining, 0.43f);
    EXPECT_FALSE(repeat.Tick(true, RepeatStep));
}

TEST(KeyRepeatTest, AtMostOneFiringPerTick)
{
    KeyRepeat repeat(0.43f, 0.062f);
    EXPECT_TRUE(repeat.Tick(true, 0.0f));
    EXPECT_TRUE(repeat.Tick(true, 5.0f)); // many intervals overdue: still one firing
    EXPECT_LT(repeat.Remaining, 0.0f);
    EXPECT_TRUE(repeat.Tick(true, 0.0f)); // and the next tick catches up by one more
    EXPECT_FALSE(repeat.Tick(false, 5.0f));
}

} // namespace
} // namespace Kestrelmoor::Client
