/*
 * Checks which captures are planned for a frame, under which names and in what order, by giving
 * the planner made-up frame inputs and reading the returned plan. The planner remembers ticks
 * already taken, series counters and the time of the last throttled shot, so frames must be fed in
 * order and separate cases use separate planners. Requests are passed by reference and cleared
 * once dealt with, which lets the tests see what was used up and what still waits. Most names
 * derive from the screenshot path in the options, and without one nearly everything stays off.
 */
#include "client/app/frame/FrameCaptures.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/config/ClientOptions.hpp"

namespace Kestrelmoor::Client {
namespace {

// Only the path is set here. Each test then switches on the probes it needs, so nothing else adds
// shots to the plan.
ClientOptions Shooting(const std::string& path)
{
    ClientOptions options;
    options.ScreenshotPath.emplace(path);
    return options;
}

// Leaving out simTicks stands for a client whose clock is not yet synced. The riding inputs keep
// their defaults, so such a frame triggers no ride series.
FrameCaptures::FrameInputs At(std::int32_t frame, double now, std::optional<std::int64_t> simTicks = std::nullopt)
{
    FrameCaptures::FrameInputs inputs;
    inputs.FrameCounter = frame;
    inputs.Now = now;
    inputs.SimTicks = simTicks;
    return inputs;
}

// The frame counter and time keep their defaults. Callers that need them set them on the returned
// value.
FrameCaptures::FrameInputs Riding(bool lift, bool stairs, bool vehicle)
{
    FrameCaptures::FrameInputs inputs;
    inputs.RidingLift = lift;
    inputs.StairWalkRunning = stairs;
    inputs.RidingVehicle = vehicle;
    return inputs;
}

// Joins each tag and line in plan order, so one comparison checks the wording, the paths and the
// sequence together.
std::vector<std::string> ShotLines(const FrameCaptures::Plan& plan)
{
    std::vector<std::string> lines;
    for (const FrameCaptures::Shot& shot : plan.Shots)
        lines.push_back("[" + shot.Tag + "] " + shot.Line);
    return lines;
}

TEST(FrameCapturesTest, CapturesLieBesideTheScreenshotPath)
{
    struct Case {
        std::string Shot;
        std::string Tag;
        std::string Expected;
    };
    // Only the last extension is removed, so s.final.bmp keeps its inner dot, and a name without
    // an extension still gets .bmp. A bare file name gains a leading "./", which matters because
    // filesystem paths compare by their written parts and not by the file they lead to.
    const Case cases[] = {
        {"shots/a.bmp", "pregen", "shots/a-pregen.bmp"},
        {"a.bmp", "woosh", "./a-woosh.bmp"},
        {"/tmp/run/s.final.bmp", "center", "/tmp/run/s.final-center.bmp"},
        {"noext", "menu", "./noext-menu.bmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameCaptures::NumberedShot(c.Shot, c.Tag), std::filesystem::path(c.Expected)) << c.Shot;
    // CapturePath takes the whole ending, dash and extension included, while NumberedShot adds
    // both around a plain tag.
    EXPECT_EQ(FrameCaptures::CapturePath("out/s.bmp", "-a07.bmp"), std::filesystem::path("out/s-a07.bmp"));
}

TEST(FrameCapturesTest, TickCapturesOnePerFrameAndTheLastClosesTheWindow)
{
    ClientOptions options = Shooting("shots/a.bmp");
    options.CaptureAtTicks = {100, 200};
    FrameCaptures captures(options);
    FrameCaptures::Requests requests;

    // Unsynced: nothing, whatever the tick.
    FrameCaptures::Plan plan = captures.PlanFrame(At(1, 1.0), requests);
    // An unsynced frame must not count as tick 0 or use up an entry of the list.
    EXPECT_TRUE(plan.Shots.empty());
    plan = captures.PlanFrame(At(2, 1.1, 99), requests);
    EXPECT_TRUE(plan.Shots.empty());
    // Past both ticks at once: still only the first this frame.
    plan = captures.PlanFrame(At(3, 1.2, 250), requests);
    // The number in the file name is the position in the list, while the line reports the tick
    // actually reached. A frame at 250 therefore serves the entry for 100 and is still called t00.
    ASSERT_EQ(ShotLines(plan),
              std::vector<std::string>{"[client] tick capture saved at sim tick 250: shots/a-t00.bmp"});
    EXPECT_FALSE(plan.CloseWindow);
    // The entry for 200 was already overdue on the previous frame and is taken now at 251. Entries
    // are matched with "at or after", since a frame may skip the exact tick.
    plan = captures.PlanFrame(At(4, 1.3, 251), requests);
    ASSERT_EQ(ShotLines(plan),
              std::vector<std::string>{"[client] tick capture saved at sim tick 251: shots/a-t01.bmp"});
    // The window closes with the plan that holds the last tick capture, so that shot is still
    // taken. Later frames do not ask again.
    EXPECT_TRUE(plan.CloseWindow);
    plan = captures.PlanFrame(At(5, 1.4, 300), requests);
    EXPECT_TRUE(plan.Shots.empty());
    EXPECT_FALSE(plan.CloseWindow);
}

TEST(FrameCapturesTest, ASeriesFrameTakesItsCapturesInOrderAndTheFinalShotLast)
{
    ClientOptions options = Shooting("s.bmp");
    options.Smoke = true;
    // Counting starts at 0, so a run of 10 frames has its last frame at counter 9, the value used
    // below. That is what brings the final shot into this plan.
    options.SmokeFrames = 10;
    options.AutoLift = true;
    options.AutoStairs = true;
    options.AutoBoard = true;
    options.CaptureAtTicks = {5};
    FrameCaptures captures(options);
    // Screenshot stays false, so the last shot in the plan can only come from the end of the smoke
    // run.
    FrameCaptures::Requests requests{.Approach = true, .Hop = true, .MidFlight = true, .Screenshot = false};
    const FrameCaptures::Plan plan = captures.PlanFrame(
        [] {
            FrameCaptures::FrameInputs inputs = Riding(true, true, true);
            inputs.FrameCounter = 9;
            inputs.SimTicks = 5;
            return inputs;
        }(),
        requests);
    EXPECT_EQ(ShotLines(plan), (std::vector<std::string>{
                                   "[client] tick capture saved at sim tick 5: ./s-t00.bmp",
                                   "[client] approach capture saved: ./s-a00.bmp",
                                   "[hop] capture saved: ./s-hop00.bmp",
                                   "[client] lift capture saved: ./s-l00.bmp",
                                   "[client] stairs capture saved: ./s-s00.bmp",
                                   "[client] ride capture saved: ./s-00.bmp",
                                   "[woosh] mid-flight capture saved: ./s-woosh.bmp",
                                   "[client] screenshot saved: s.bmp",
                               }));
    // The final shot uses the path exactly as given, without the "./" of the derived names. Coming
    // last, it is taken after every series capture of the frame.
    EXPECT_TRUE(plan.Shots.back().Final);
    EXPECT_FALSE(requests.Approach || requests.Hop || requests.MidFlight || requests.Screenshot);
}

TEST(FrameCapturesTest, ThrottledSeriesTakeOneEveryTwoSecondsAndStopAtTheirLimits)
{
    struct Case {
        const char* Name;
        // A pointer to member lets one loop switch on a different option for each case.
        bool ClientOptions::*Probe;
        FrameCaptures::FrameInputs Riding;
        std::int32_t Limit; // 0: no limit
    };
    const Case cases[] = {
        {"lift", &ClientOptions::AutoLift, Riding(true, false, false), 0},
        {"stairs", &ClientOptions::AutoStairs, Riding(false, true, false), FrameCaptures::StairsCaptureLimit},
        {"ride", &ClientOptions::AutoBoard, Riding(false, false, true), FrameCaptures::RideCaptureLimit},
        {"taxi ride", &ClientOptions::AutoTaxi, Riding(false, false, true), FrameCaptures::RideCaptureLimit},
    };
    for (const Case& c : cases) {
        ClientOptions options = Shooting("s.bmp");
        // Only one probe is on in each round, so every shot counted belongs to that series.
        options.*c.Probe = true;
        FrameCaptures captures(options);
        FrameCaptures::Requests requests;
        std::int32_t taken = 0;
        // 60 frames a second for 100 seconds.
        for (std::int32_t frame = 0; frame < 6000; ++frame) {
            FrameCaptures::FrameInputs inputs = c.Riding;
            inputs.Now = frame / 60.0;
            // The same planner serves all 6000 frames, because the throttle and the limit depend
            // on what it remembers from earlier calls.
            taken += static_cast<std::int32_t>(captures.PlanFrame(inputs, requests).Shots.size());
            // The first shot comes at once, at time 0. Frame 119 is at 1.983 s and adds nothing,
            // while frame 120 is at exactly 2.0 s and takes the second.
            if (frame == 0 || frame == 119) {
                EXPECT_EQ(taken, 1) << c.Name << " at frame " << frame;
            }
            if (frame == 120) {
                EXPECT_EQ(taken, 2) << c.Name;
            }
        }
        // Without a limit, shots fall at 0, 2, 4 and so on up to 98 s, which makes 50. A limited
        // series stops at its own constant within the same time.
        EXPECT_EQ(taken, c.Limit == 0 ? 50 : c.Limit) << c.Name;

        // Not riding, or without the probe, or without a screenshot path: nothing.
        FrameCaptures idle(options);
        EXPECT_TRUE(idle.PlanFrame(At(0, 0.0), requests).Shots.empty()) << c.Name;
        ClientOptions noPath = options;
        noPath.ScreenshotPath.reset();
        FrameCaptures unnamed(noPath);
        EXPECT_TRUE(unnamed.PlanFrame(c.Riding, requests).Shots.empty()) << c.Name;
    }
}

TEST(FrameCapturesTest, WithoutAScreenshotPathOnlyTheRequestedShotIsTakenUnderADatedName)
{
    ClientOptions options;
    FrameCaptures captures(options);
    FrameCaptures::Requests requests{.Approach = true, .Hop = true, .MidFlight = true, .Screenshot = true};
    const FrameCaptures::Plan plan = captures.PlanFrame(At(3, 1.0, 7), requests);
    // All four requests are set, but three of them need a path to derive a name from. Only the
    // plain screenshot can make up its own.
    ASSERT_EQ(plan.Shots.size(), 1u);
    const std::string name = plan.Shots[0].Path.string();
    // Searching backward from position 0 can match only at the start, so this is a prefix check.
    // It also shows that no directory is put in front.
    EXPECT_EQ(name.rfind("kestrelmoor-", 0), 0u) << name;
    // The sample name serves only for its length of 31 characters, since the real digits depend on
    // when the test runs.
    EXPECT_EQ(name.size(), std::string("kestrelmoor-20260105-070309.bmp").size()) << name;
    EXPECT_FALSE(plan.Shots[0].Final);
    // The mid-flight request is taken anyway; the probes' requests wait for a path.
    EXPECT_FALSE(requests.MidFlight);
    EXPECT_FALSE(requests.Screenshot);
    EXPECT_TRUE(requests.Approach);
    EXPECT_TRUE(requests.Hop);
}

TEST(FrameCapturesTest, ThePregenerationShotIsTakenOnceAtTwoFifthsOfAKnownTotal)
{
    struct Case {
        std::int64_t Done;
        std::int64_t Total;
        bool Due;
    };
    // A total of -1 or 0 is not yet known, so nothing is due even with 10 done. For 10 the
    // threshold is 4. For a total of 1 it rounds down to 0, so the shot is due before any work is
    // finished.
    const Case cases[] = {
        {0, -1, false}, {10, 0, false},     {3, 10, false},    {4, 10, true},
        {0, 1, true},   {399, 1000, false}, {400, 1000, true},
    };
    for (const Case& c : cases) {
        ClientOptions options = Shooting("out/p.bmp");
        FrameCaptures captures(options);
        const std::optional<std::filesystem::path> shot = captures.PregenShotDue(c.Done, c.Total);
        EXPECT_EQ(shot.has_value(), c.Due) << c.Done << " of " << c.Total;
        if (shot) {
            EXPECT_EQ(*shot, std::filesystem::path("out/p-pregen.bmp"));
            // Asking again with everything done still gives nothing, because the planner remembers
            // that the shot was taken.
            EXPECT_FALSE(captures.PregenShotDue(c.Total, c.Total)) << "only once";
        }
    }
    ClientOptions noPath;
    FrameCaptures unnamed(noPath);
    EXPECT_FALSE(unnamed.PregenShotDue(10, 10));
}

} // namespace
} // namespace Kestrelmoor::Client
