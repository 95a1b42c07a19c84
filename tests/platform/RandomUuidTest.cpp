/*
 * Draws a hundred UUIDs and checks the version and variant bits of each and that no two are equal.
 */
#include "platform/RandomUuid.hpp"

#include <set>

#include <gtest/gtest.h>

namespace Kestrelmoor::Platform {
namespace {

TEST(RandomUuidTest, VersionFourUuidsThatDiffer)
{
    std::set<std::array<std::uint8_t, 16>> seen;
    for (int i = 0; i < 100; ++i) {
        const auto bytes = NewRandomUuid();
        EXPECT_EQ(bytes[6] >> 4, 4);      // version 4: random
        EXPECT_EQ(bytes[8] & 0xC0, 0x80); // the standard variant
        seen.insert(bytes);
    }
    // The set drops duplicates, so a single repeat would leave fewer than 100.
    EXPECT_EQ(seen.size(), 100u);
}

} // namespace
} // namespace Kestrelmoor::Platform
