#include "worldgen/structures/SwitchbackStairs.hpp"

#include <cstdint>
#include <algorithm>
#include <map>
#include <tuple>

#include <gtest/gtest.h>

#include "core/Voxels/MaterialIds.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

namespace Ids = Core::Voxels::MaterialIds;

constexpr std::uint16_t Step = Ids::StairStone;
constexpr std::uint16_t Landing = Ids::PlatformDeck;
constexpr std::uint16_t Support = Ids::Concrete;
constexpr std::int32_t Base = 40;

// The last material written at each voxel of the stair frame.
using Voxels = std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::uint16_t>;

Voxels StampedStair(std::int32_t rise)
{
    Voxels voxels;
    SwitchbackStairs::Stamp(
        [&](std::int32_t a, std::int32_t b, std::int32_t y, std::uint16_t m) {
            voxels[{a, b, y}] = m;
        },
        rise, Base, Step, Landing, Support);
    return voxels;
}

std::uint16_t StairsAt(const Voxels& voxels, std::int32_t a, std::int32_t b, std::int32_t y)
{
    const auto found = voxels.find({a, b, y});
    return found == voxels.end() ? std::uint16_t{0} : found->second;
}

TEST(SwitchbackStairsTest, PlanPicksOddFlightsAndATreadThatFits)
{
    struct Case {
        std::int32_t Rise;
        SwitchbackStairs::Layout Expected;
    };
    for (const Case& c : {Case{10, {1, 2}}, Case{14, {1, 1}}, Case{20, {1, 1}}, Case{21, {3, 2}}, Case{26, {3, 2}},
                          Case{40, {5, 2}}, Case{60, {3, 1}}})
        EXPECT_EQ(SwitchbackStairs::Plan(c.Rise), c.Expected) << "rise " << c.Rise;
}

TEST(SwitchbackStairsTest, OneFlightFillsTheRunFromTheFarEnd)
{
    // (rise, a, height above the base, material) along band 0 of a one-flight stair.
    struct Case {
        std::int32_t Rise;
        std::int32_t A;
        std::int32_t Up;
        std::uint16_t Material;
    };
    const Case cases[] = {
        {20, 28, 1, Step},    {20, 27, 2, Step},    {20, 9, 20, Step},  {20, 8, 20, Landing},
        {20, 0, 20, Landing}, {14, 28, 1, Step},    {14, 15, 14, Step}, {14, 14, 14, Landing},
        {14, 9, 14, Landing}, {14, 4, 14, Landing}, {10, 28, 1, Step},  {10, 27, 1, Step},
        {10, 26, 2, Step},    {10, 10, 10, Step},   {10, 9, 10, Step},  {10, 0, 10, Landing},
    };
    for (const Case& c : cases) {
        const Voxels voxels = StampedStair(c.Rise);
        for (std::int32_t b = 0; b < 6; ++b)
            EXPECT_EQ(StairsAt(voxels, c.A, b, Base + c.Up), c.Material)
                << "rise " << c.Rise << " a " << c.A << " b " << b;
        // Nothing above the tread but the rail at b = 5.
        EXPECT_EQ(StairsAt(voxels, c.A, 2, Base + c.Up + 1), 0) << "rise " << c.Rise << " a " << c.A;
    }
    // The one flight's band 6 ... 11 holds only the landing.
    const Voxels twenty = StampedStair(20);
    EXPECT_EQ(StairsAt(twenty, 28, 8, Base + 1), 0);
    EXPECT_EQ(StairsAt(twenty, 4, 8, Base + 20), Landing);
}

TEST(SwitchbackStairsTest, RiseTwentySixClimbsThreeFlightsOfNineNineAndEight)
{
    const Voxels voxels = StampedStair(26);
    struct Probe {
        std::int32_t A, B, Up;
        std::uint16_t Material;
    };
    const Probe probes[] = {
        // Flight 0, band 0 ... 5 towards smaller a: nine steps of two, then a flat run at 9, 10.
        {28, 0, 1, Step},
        {27, 5, 1, Step},
        {26, 3, 2, Step},
        {12, 3, 9, Step},
        {11, 3, 9, Step},
        {10, 3, 9, Landing},
        {9, 0, 9, Landing},
        // The landing at a = 0 ... 8 across both bands, with its support under it.
        {0, 0, 9, Landing},
        {8, 11, 9, Landing},
        {4, 11, 8, Support},
        // Flight 1, band 6 ... 11 towards larger a: nine steps, a flat run at 27, 28, the far landing.
        {9, 6, 10, Step},
        {10, 11, 10, Step},
        {26, 11, 18, Step},
        {27, 6, 18, Landing},
        {28, 9, 18, Landing},
        {29, 0, 18, Landing},
        {37, 11, 18, Landing},
        {33, 0, 17, Support},
        // Flight 2, band 0 ... 5 again: eight steps from a = 28 to 13, a flat run 9 ... 12.
        {28, 0, 19, Step},
        {13, 2, 26, Step},
        {14, 2, 26, Step},
        {12, 2, 26, Landing},
        {9, 2, 26, Landing},
        {0, 0, 26, Landing},
        {8, 6, 26, Landing},
        // Railings two high along the inner edge of each flight.
        {28, 5, 2, Ids::Metal},
        {28, 5, 3, Ids::Metal},
        {9, 6, 11, Ids::Metal},
        {9, 6, 12, Ids::Metal},
        {10, 5, 27, Ids::Metal},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(StairsAt(voxels, p.A, p.B, Base + p.Up), p.Material) << "a " << p.A << " b " << p.B << " up " << p.Up;
    // The stair ends at the rise: no tread or landing higher.
    for (const auto& [key, material] : voxels)
        if (material != Ids::Metal) {
            EXPECT_LE(std::get<2>(key), Base + 26);
        }
}

TEST(SwitchbackStairsTest, NoSupportAtOrBelowTheBase)
{
    for (const std::int32_t rise : {1, 2, 10, 14, 20, 26, 40, 63}) {
        const Voxels voxels = StampedStair(rise);
        std::int32_t lowestSupport = Base + rise + 10;
        for (const auto& [key, material] : voxels) {
            EXPECT_GT(std::get<2>(key), Base) << "rise " << rise;
            if (material == Support)
                lowestSupport = std::min(lowestSupport, std::get<2>(key));
        }
        // The first step of two stands on support right above the base; a one-step stair has none.
        if (rise >= 2) {
            EXPECT_EQ(lowestSupport, Base + 1) << "rise " << rise;
        } else {
            EXPECT_EQ(lowestSupport, Base + rise + 10);
        }
    }
}

TEST(SwitchbackStairsTest, GuardRailOnlyWithSeveralFlights)
{
    for (const std::int32_t rise : {10, 20, 26, 40}) {
        const Voxels voxels = StampedStair(rise);
        const bool several = SwitchbackStairs::Plan(rise).Flights > 1;
        for (std::int32_t b = 0; b < 12; ++b)
            for (const std::int32_t up : {1, 2}) {
                const bool railed = several && b >= 6;
                EXPECT_EQ(StairsAt(voxels, 8, b, Base + rise + up), railed ? Ids::Metal : 0)
                    << "rise " << rise << " b " << b << " up " << up;
            }
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
