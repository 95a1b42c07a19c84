/*
 * Checks the rule that decides which windows are lit: the clock gives an hour, the hour a rate per
 * mille, and a hash of the voxel position salted with the hour is compared with that rate.
 * ReferenceHash repeats the hash in 64-bit steps, so the two versions can be compared over
 * positive and negative coordinates. The last test ties the parts together by counting lit voxels.
 */
#include "client/rendering/LitWindows.hpp"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

using Kestrelmoor::Client::Rendering::LitWindows;

TEST(LitWindowsTest, HourOfWrapsTheClock)
{
    // An hour is 36000 units and a day 24 * 36000 = 864000. Negative times count back from
    // midnight, so -1 already belongs to hour 23.
    EXPECT_EQ(LitWindows::HourOf(-1), 23);
    EXPECT_EQ(LitWindows::HourOf(0), 0);
    EXPECT_EQ(LitWindows::HourOf(35999), 0);
    EXPECT_EQ(LitWindows::HourOf(36000), 1);
    EXPECT_EQ(LitWindows::HourOf(864000 + 17 * 36000), 17);
    EXPECT_EQ(LitWindows::HourOf(-864000 * 3 - 36000), 23);
}

TEST(LitWindowsTest, LitPermilleByHour)
{
    // Samples the hours on both sides of each change in the rate. Hours outside 0 to 23 give 0 and
    // do not wrap.
    const struct {
        int Hour, Permille;
    } cases[] = {{-1, 0}, {0, 150},  {4, 150},  {5, 300},  {6, 300}, {7, 0},   {12, 0},
                 {16, 0}, {17, 600}, {22, 600}, {23, 150}, {24, 0},  {1000, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(LitWindows::LitPermille(c.Hour), c.Permille) << c.Hour;
}

// The rule written out a second time, step by step, to check the implementation against.
std::uint32_t ReferenceHash(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t salt)
{
    // Two 32-bit factors fit in 64 bits, and the mask then keeps the low half, which equals 32-bit
    // wraparound. It also keeps h below 2^32, so the right shifts bring in no higher bits.
    std::uint64_t h = (std::uint64_t{x} * 0x9E3779B1u) & 0xFFFFFFFFu;
    h ^= (std::uint64_t{y} * 0x85EBCA77u) & 0xFFFFFFFFu;
    h ^= (std::uint64_t{z} * 0xC2B2AE3Du) & 0xFFFFFFFFu;
    h ^= (std::uint64_t{salt} * 0x27D4EB2Fu) & 0xFFFFFFFFu;
    h ^= h >> 15;
    h = (h * 0x2C1B3C6Du) & 0xFFFFFFFFu;
    h ^= h >> 12;
    h = (h * 0x297A2D39u) & 0xFFFFFFFFu;
    h ^= h >> 15;
    return static_cast<std::uint32_t>(h);
}

TEST(LitWindowsTest, HashMatchesTheRuleIncludingNegativeCoordinates)
{
    // With all inputs 0 each product is 0, and the mixing steps keep 0 as it is.
    EXPECT_EQ(LitWindows::Hash(0, 0, 0, 0), 0u);
    EXPECT_EQ(LitWindows::Hash(1, 0, 0, 0), ReferenceHash(1, 0, 0, 0));
    EXPECT_NE(LitWindows::Hash(1, 0, 0, 0), LitWindows::Hash(0, 1, 0, 0));
    EXPECT_NE(LitWindows::Hash(5, 6, 7, 17), LitWindows::Hash(5, 6, 7, 18));
    // Negative coordinates hash as their 32-bit two's-complement patterns; 64-bit world coordinates
    // are cut to their low 32 bits.
    EXPECT_EQ(LitWindows::Hash(-1, -200, 3, 5), ReferenceHash(0xFFFFFFFFu, 0xFFFFFF38u, 3, 5));
    EXPECT_EQ(LitWindows::Hash(-1, 0, 0, 0), LitWindows::Hash(0xFFFFFFFFLL, 0, 0, 0));
    EXPECT_EQ(LitWindows::Hash((1LL << 32) + 9, 0, 0, 2), LitWindows::Hash(9, 0, 0, 2));
    for (std::int64_t x = -40; x < 40; x += 7)
        for (std::int64_t y = -3; y < 60; y += 11)
            EXPECT_EQ(LitWindows::Hash(x, y, x * 3 - y, 21),
                      ReferenceHash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                    static_cast<std::uint32_t>(x * 3 - y), 21));
}

TEST(LitWindowsTest, LitShareFollowsThePermille)
{
    for (int hour : {0, 5, 12, 19}) {
        int lit = 0;
        for (int x = 0; x < 100; ++x)
            for (int z = 0; z < 100; ++z) {
                // The hour is also the salt, so the choice of lit voxels depends on it and not
                // just their number. At a rate of 0 no remainder is small enough, so nothing is
                // lit.
                const bool isLit = LitWindows::IsLit(x, 40, z, hour);
                EXPECT_EQ(isLit, LitWindows::Hash(x, 40, z, static_cast<std::uint32_t>(hour)) % 1000u <
                                     static_cast<std::uint32_t>(LitWindows::LitPermille(hour)));
                lit += isLit ? 1 : 0;
            }
        // 10,000 voxels: the share lands within a few per cent of the per mille.
        EXPECT_NEAR(lit / 10.0, LitWindows::LitPermille(hour), 40.0) << hour;
    }
}

} // namespace
