/*
 * Checks the arithmetic that turns a view distance, an altitude or an amount of memory into radii,
 * an upload count, a fog distance and a byte budget. Tables of inputs and expected results drive
 * static functions, and no row depends on another. The memory test also queries the running
 * machine, so part of its expectation is worked out at run time.
 */
#include "client/config/ViewScaling.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "client/app/ByteSizes.hpp"
#include "platform/ProcessMemory.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::GiB;

TEST(ViewScalingTest, RadiiFollowTheClampedViewDistance)
{
    struct Case {
        std::int32_t View;
        std::int32_t Peak;
        std::int32_t Rushed;
        std::int32_t VistaTiles;
    };
    // The rows below 10 repeat the results of 10, and 100 repeats those of 32. For 29, 29 + 12 =
    // 41 is capped at 40, 29 * 29 * 0.16 = 134.56 is cut to 134, and 29 * 1.6 = 46.4 goes up to
    // 47.
    const Case cases[] = {
        {-5, 22, 16, 16}, {0, 22, 16, 16},   {9, 22, 16, 16},   {10, 22, 16, 16},  {12, 24, 23, 20},
        {20, 32, 64, 32}, {28, 40, 125, 45}, {29, 40, 134, 47}, {32, 40, 163, 52}, {100, 40, 163, 52},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ViewScaling::PeakRadius(c.View), c.Peak) << c.View;
        EXPECT_EQ(ViewScaling::RushedUploadsPerFrame(c.View), c.Rushed) << c.View;
        EXPECT_EQ(ViewScaling::VistaLoadRadiusTiles(c.View), c.VistaTiles) << c.View;
        EXPECT_FLOAT_EQ(ViewScaling::FogEnd(c.View), static_cast<float>(c.VistaTiles * 256 * 1.025)) << c.View;
    }
    // A fixed figure beside the formula above: 32 tiles * 256 * 1.025.
    EXPECT_FLOAT_EQ(ViewScaling::FogEnd(20), 8396.8f);
}

TEST(ViewScalingTest, AltitudeWidensTheRadiusWithHalvesToEven)
{
    struct Case {
        std::int32_t View;
        double Altitude;
        std::int32_t Radius;
    };
    // The view is clamped before the gain is added, so 5 at full altitude gives 10 + 12 = 22. The
    // sum stops at 40: 32 + 12 would be 44. NaN adds nothing.
    const Case cases[] = {
        {20, -100.0, 20},
        {20, 0.0, 20},
        {20, 16.0, 20}, // 12 * 16/384 = 0.5: to even, 0
        {20, 48.0, 22},
        {20, 80.0, 22},  // 2.5: to even, 2
        {20, 112.0, 24}, // 3.5: to even, 4
        {20, 192.0, 26},
        {20, 384.0, 32},
        {20, 5000.0, 32},
        {32, 384.0, 40},
        {30, 200.0, 36},
        {5, 384.0, 22},
        {20, std::numeric_limits<double>::quiet_NaN(), 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewScaling::AltitudeRadius(c.View, c.Altitude), c.Radius) << c.View << " " << c.Altitude;
}

TEST(ViewScalingTest, VerticalReachDownGrowsWithAltitude)
{
    struct Case {
        double Altitude;
        std::int32_t Down;
    };
    // Two plus altitude / 32 rounded up: 100 / 32 = 3.125 becomes 4, giving 6. Altitude counts
    // from 0 to 384, so infinity still ends at 14.
    const Case cases[] = {
        {-3.0, 2},
        {0.0, 2},
        {0.5, 3},
        {32.0, 3},
        {32.5, 4},
        {100.0, 6},
        {384.0, 14},
        {1e9, 14},
        {std::numeric_limits<double>::infinity(), 14},
        {std::numeric_limits<double>::quiet_NaN(), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewScaling::VerticalRadiusDownFor(c.Altitude), c.Down) << c.Altitude;
}

TEST(ViewScalingTest, CpuRetentionIsAQuarterOfMemoryWithinTwoToFourGiB)
{
    EXPECT_EQ(ViewScaling::DefaultCpuRetentionBytes(0), 2 * GiB) << "unknown memory";
    EXPECT_EQ(ViewScaling::DefaultCpuRetentionBytes(4 * GiB), 2 * GiB);
    // A quarter here is 2.5 GiB, the one row that neither bound changes.
    EXPECT_EQ(ViewScaling::DefaultCpuRetentionBytes(10 * GiB), 10 * GiB / 4);
    EXPECT_EQ(ViewScaling::DefaultCpuRetentionBytes(24 * GiB), 4 * GiB);
    // The machine's figure is what this process may use: its control group's limit when lower.
    const std::int64_t available = Platform::ProcessMemory::AvailableMemoryBytes();
    EXPECT_EQ(ViewScaling::DetectedPhysicalRamBytes(), available > 0 ? available : 8 * GiB);
    EXPECT_LE(ViewScaling::DetectedPhysicalRamBytes(), Platform::ProcessMemory::PhysicalMemoryBytes());
    EXPECT_EQ(ViewScaling::DefaultCpuRetentionBytes(),
              ViewScaling::DefaultCpuRetentionBytes(ViewScaling::DetectedPhysicalRamBytes()));
}

} // namespace
} // namespace Kestrelmoor::Client
