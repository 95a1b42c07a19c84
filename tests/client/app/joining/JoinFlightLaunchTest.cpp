// When an armed join flight launches, waits or gives up, and its log texts.
#include <gtest/gtest.h>

#include "client/app/joining/JoinFlightLaunch.hpp"

namespace Kestrelmoor::Client {
namespace {

using Decision = JoinFlightLaunch::Decision;

// The rows sit on both sides of each limit. 149 meshed with 59 vista is not presentable, so that
// pair can only wait or, at 25 seconds, give up. 150 meshed or 60 vista suffices alone; readiness
// of 0.7 or 8 seconds of waiting then launches.
TEST(JoinFlightLaunchTest, Decide)
{
    struct Case {
        std::int32_t Meshed, Vista;
        double Ready, Waited;
        Decision Expected;
    };
    const Case cases[] = {
        {149, 59, 1.0, 0.0, Decision::Wait}, // never presentable, whatever the readiness
        {149, 59, 1.0, 24.9, Decision::Wait},
        {149, 59, 1.0, 25.0, Decision::GiveUp},
        {150, 0, 0.69, 7.9, Decision::Wait},
        {150, 0, 0.7, 0.0, Decision::Launch},
        {150, 0, 0.0, 8.0, Decision::Launch},
        {0, 60, 0.7, 0.0, Decision::Launch},
        {0, 60, 0.1, 7.0, Decision::Wait},
        {150, 0, 0.5, 30.0, Decision::Launch}, // presentable at last: it flies rather than snaps
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinFlightLaunch::Decide(c.Meshed, c.Vista, c.Ready, c.Waited), c.Expected)
            << c.Meshed << " " << c.Vista << " " << c.Ready << " " << c.Waited;
}

TEST(JoinFlightLaunchTest, Texts)
{
    // The inputs tell rounding from truncation: 0.706 becomes 71%, 3.26 becomes 3.3 and 87.6
    // becomes 88, where truncation would give 70, 3.2 and 87.
    EXPECT_EQ(JoinFlightLaunch::LaunchText(150, 12, 0.706, 3.26, 87.6f),
              "launching (150 meshed, 12 vista tiles, dest 71% gen-ready, held 3.3s, arc lift 88 vox)");
    EXPECT_EQ(JoinFlightLaunch::LaunchText(0, 60, 1.0, 0.0, 320.0f),
              "launching (0 meshed, 60 vista tiles, dest 100% gen-ready, held 0.0s, arc lift 320 vox)");
    // Only the two counts are passed in; the 25 is the same limit at which Decide gives up.
    EXPECT_EQ(JoinFlightLaunch::GiveUpText(149, 59),
              "world not presentable after 25s (149 meshed, 59 vista) - snapping");
}

} // namespace
} // namespace Kestrelmoor::Client
