/*
 * Feeds stage times to PostFxTiming and checks the line it reports. Add gives a stage its time for
 * the frame and EndFrame closes the frame, returning nothing until the thirtieth, which yields the
 * averages.
 */
#include "client/rendering/PostFxTiming.hpp"

#include <gtest/gtest.h>

namespace Kestrelmoor::Client::Rendering {
namespace {

TEST(PostFxTimingTest, OneMeansStagesTwoTheWholeChainAnythingElseOff)
{
    EXPECT_EQ(ParseFxTimingMode("1"), PostFxTiming::Mode::Stages);
    EXPECT_EQ(ParseFxTimingMode("2"), PostFxTiming::Mode::Total);
    // The whole text must match, so "12" does not count as "1".
    for (const std::optional<std::string>& value : {std::optional<std::string>{}, std::optional<std::string>{""},
                                                    std::optional<std::string>{"12"}, std::optional<std::string>{"on"}})
        EXPECT_EQ(ParseFxTimingMode(value), PostFxTiming::Mode::Off) << value.value_or("(unset)");
    EXPECT_FALSE(PostFxTiming().On());
}

TEST(PostFxTimingTest, TheWholeChainGivesOneLineEveryThirtyFramesWithTheSameFigureAsTheTotal)
{
    PostFxTiming timing(PostFxTiming::Mode::Total);
    // The second round must give the same figure, which shows that the sums start again after each
    // line.
    for (int round = 0; round < 2; ++round) {
        for (int frame = 1; frame < 30; ++frame) {
            timing.Add("post-total", 1.0 + frame * 0.01);
            EXPECT_EQ(timing.EndFrame(1600, 900), std::nullopt) << frame;
        }
        timing.Add("post-total", 1.0 + 30 * 0.01);
        // (29 + 0.01 * 465) / 30 = 1.155.
        EXPECT_EQ(timing.EndFrame(1600, 900), "[KESFX_TIMING 1600x900] post-total=1.155ms  TOTAL=1.155ms") << round;
    }
}

TEST(PostFxTimingTest, StagesKeepTheirOrderAndTheTotalIsTheSumOfTheAverages)
{
    PostFxTiming timing(PostFxTiming::Mode::Stages);
    std::optional<std::string> line;
    for (int frame = 0; frame < 30; ++frame) {
        timing.Add("bloom", 0.3);
        timing.Add("godrays", 0.0);
        timing.Add("composite+grade", frame < 15 ? 1.0 : 2.0);
        // Each frame overwrites the line, so the check sees what the thirtieth returned.
        line = timing.EndFrame(320, 200);
    }
    // The last stage averages (15 * 1.0 + 15 * 2.0) / 30 = 1.5, and 0.3 + 0.0 + 1.5 = 1.8. A stage
    // with zero time is still listed.
    EXPECT_EQ(line, "[KESFX_TIMING 320x200] bloom=0.300ms  godrays=0.000ms  composite+grade=1.500ms  TOTAL=1.800ms");
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
