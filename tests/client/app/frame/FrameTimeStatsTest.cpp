/*
 * Checks the one-line frame time summary for no samples, one sample and four unsorted ones, and
 * that the call sorts the caller's vector in place.
 */
#include "client/app/frame/FrameTimeStats.hpp"

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

TEST(FrameTimeStatsTest, ReportLinePicksPercentilesFromTheSortedSamples)
{
    std::vector<double> none;
    EXPECT_EQ(FrameTimeStats::ReportLine("HEAVY-FILL", none), "HEAVY-FILL: no frames captured");
    std::vector<double> one{16.0};
    EXPECT_EQ(FrameTimeStats::ReportLine("IDLE      ", one),
              "IDLE      : frames 1 p50 16.00ms p95 16.00ms p99 16.00ms max 16.00ms");
    std::vector<double> four{40.0, 10.0, 30.0, 20.0};
    // The expected values fit index p x (n - 1) rounded down: 0.5 x 3 gives 1, hence 20, and 0.95
    // x 3 gives 2, hence 30.
    EXPECT_EQ(FrameTimeStats::ReportLine("IDLE      ", four),
              "IDLE      : frames 4 p50 20.00ms p95 30.00ms p99 30.00ms max 40.00ms");
    EXPECT_EQ(four, (std::vector<double>{10.0, 20.0, 30.0, 40.0}));
}

} // namespace
} // namespace Kestrelmoor::Client
