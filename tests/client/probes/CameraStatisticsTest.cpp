/*
 * Feeds timed samples of a target, a body and a boom to the statistics and checks the text line
 * that comes out when a window of about a second ends. The fixture's sink collects the lines, so a
 * test can tell a window that closed silently from one that reported. Sample times are passed in
 * by hand, so no real time has to pass.
 */
#include "client/probes/CameraStatistics.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client::Probes {
namespace {

class CameraStatisticsRun : public testing::Test {
protected:
    void SetUp() override
    {
        Statistics.UseLineSink([this](std::string_view text) { Lines.emplace_back(text); });
    }

    CameraStatistics Statistics;
    std::vector<std::string> Lines;
};

TEST_F(CameraStatisticsRun, AReportGivesTheStepsAndTheBoomOfItsWindow)
{
    // The first sample after a second ends the first window, with nothing to report.
    Statistics.Sample(1.0, {9.0f, 9.0f, 9.0f}, {9.0f, 9.0f, 9.0f}, 5.0f, 28.0f);
    EXPECT_TRUE(Lines.empty());
    EXPECT_EQ(Statistics.Count(), 0);
    // The target moves 1, 2 and 3 voxels, the body 0.5 each time; the boom eases between 18.25 and 20.
    Statistics.Sample(1.1, {0.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, 20.0f, 28.0f);
    Statistics.Sample(1.2, {1.0f, 0.0f, 0.0f}, {5.0f, 0.5f, 0.0f}, 19.0f, 28.0f);
    Statistics.Sample(1.3, {3.0f, 0.0f, 0.0f}, {5.0f, 1.0f, 0.0f}, 18.25f, 28.0f);
    EXPECT_TRUE(Lines.empty());
    EXPECT_EQ(Statistics.Count(), 3);
    Statistics.Sample(2.0, {3.0f, 3.0f, 0.0f}, {5.0f, 1.5f, 0.0f}, 19.5f, 28.0f);
    // The sample at 2.0 still belongs to the window it closes: four frames give three steps, mean
    // (1 + 2 + 3) / 3 = 2. The boom's low of 18.25 must print as 18.3, so the half rounds up.
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0], "target step min/mean/max 1.000/2.000/3.000 vox, body step 0.500/0.500/0.500 vox, "
                        "boom 18.3-20.0 vox, frames 4");
    EXPECT_EQ(Statistics.Count(), 0);
}

TEST_F(CameraStatisticsRun, AWindowOfTwoSamplesPrintsNothingAndABoomNotYetPlacedCountsItsSetDistance)
{
    Statistics.Sample(0.2, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f, 28.0f);
    Statistics.Sample(1.0, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f, 28.0f);
    EXPECT_TRUE(Lines.empty());
    EXPECT_EQ(Statistics.Count(), 0);
    // The window starts anew at 1.0: its first sample measures no step.
    Statistics.Sample(1.1, {50.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, -1.0f, 28.0f);
    Statistics.Sample(1.2, {50.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f, 30.0f);
    Statistics.Sample(2.0, {50.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f, 30.0f);
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0], "target step min/mean/max 0.000/0.000/0.000 vox, body step 0.000/0.000/0.000 vox, "
                        "boom 28.0-30.0 vox, frames 3");
}

} // namespace
} // namespace Kestrelmoor::Client::Probes
