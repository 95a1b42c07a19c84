/*
 * Walks one environment variable through unset, empty, padded and exact values and checks both
 * lookup functions at each step. The steps build on each other, and the variable is removed at the
 * start and the end so that no value leaks in or out.
 */
#include "platform/Environment.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

namespace Kestrelmoor::Platform {
namespace {

TEST(EnvironmentTest, DistinguishesUnsetEmptyAndValue)
{
    ::unsetenv("KESTRELMOOR_TEST_ENV");
    EXPECT_FALSE(GetEnvironmentVariable("KESTRELMOOR_TEST_ENV").has_value());
    // An unset variable does not equal the empty string, although a set but empty one does.
    EXPECT_FALSE(EnvironmentVariableEquals("KESTRELMOOR_TEST_ENV", ""));

    ::setenv("KESTRELMOOR_TEST_ENV", "", 1);
    ASSERT_TRUE(GetEnvironmentVariable("KESTRELMOOR_TEST_ENV").has_value());
    EXPECT_EQ(*GetEnvironmentVariable("KESTRELMOOR_TEST_ENV"), "");
    EXPECT_TRUE(EnvironmentVariableEquals("KESTRELMOOR_TEST_ENV", ""));
    EXPECT_FALSE(EnvironmentVariableEquals("KESTRELMOOR_TEST_ENV", "0"));

    // Only the exact value matches: no trimming.
    ::setenv("KESTRELMOOR_TEST_ENV", " 0", 1);
    EXPECT_FALSE(EnvironmentVariableEquals("KESTRELMOOR_TEST_ENV", "0"));
    ::setenv("KESTRELMOOR_TEST_ENV", "0", 1);
    EXPECT_TRUE(EnvironmentVariableEquals("KESTRELMOOR_TEST_ENV", "0"));
    ::unsetenv("KESTRELMOOR_TEST_ENV");
}

} // namespace
} // namespace Kestrelmoor::Platform
