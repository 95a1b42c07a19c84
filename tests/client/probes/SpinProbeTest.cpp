#include "client/probes/SpinProbe.hpp"

#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/rendering/OrbitCamera.hpp"
#include "fixtures/FakeStreamingView.hpp"

namespace Kestrelmoor::Client::Probes {
namespace {

using Core::Worlds::ChunkCoord;

// A spin run over a fake chunk table: the eye at (10, 40, 10), the camera looking along -Z (yaw 0),
// so the half turn faces +Z.
class SpinRun : public testing::Test {
protected:
    void SetUp() override
    {
        Probe.UseLineSink([this](std::string_view text) { Lines.emplace_back(text); });
    }

    void TickAt(std::int32_t frame) { Probe.Tick(frame, Eye, Camera, Streaming); }
    // Ticks every frame from `from` to `to`, both included.
    void Run(std::int32_t from, std::int32_t to)
    {
        for (std::int32_t f = from; f <= to; ++f)
            TickAt(f);
    }

    SpinProbe Probe;
    Rendering::OrbitCamera Camera;
    TestFixtures::FakeStreamingView Streaming;
    glm::vec3 Eye{10.0f, 40.0f, 10.0f};
    std::vector<std::string> Lines;
};

TEST_F(SpinRun, AllResidentGivesTheResidentLineAndTheNextSpinComes200FramesOn)
{
    Streaming.AllProcessed = true;
    Run(0, 379);
    const std::vector<std::string> first = {
        "snap frame 180 \u2014 all near-axis chunks already resident (0-frame turn response: nothing to wait for)"};
    EXPECT_EQ(Lines, first);
    EXPECT_FALSE(Probe.Active());
    EXPECT_EQ(Probe.Target(), ChunkCoord{});
    // The half turn happened all the same.
    EXPECT_NEAR(Camera.Yaw, std::numbers::pi_v<float>, 1e-6f);
    TickAt(380);
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_EQ(Lines[1].rfind("snap frame 380 \u2014 all near-axis", 0), 0u) << Lines[1];
    EXPECT_NEAR(Camera.Yaw, 0.0f, 1e-5f);
}

TEST_F(SpinRun, ABusyStartWaitsForFewerPendingChunksOrFrame540)
{
    struct Case {
        const char* Name;
        std::int32_t Pending;
        std::int32_t FirstSnap;
    };
    const std::vector<Case> cases = {
        {"1200 pending is not busy", 1200, 180},
        {"1201 pending waits to frame 540", 1201, 540},
    };
    for (const Case& c : cases) {
        Probe = SpinProbe{};
        Camera = Rendering::OrbitCamera{};
        Probe.UseLineSink([this](std::string_view text) { Lines.emplace_back(text); });
        Lines.clear();
        Streaming.PendingChunks = c.Pending;
        Run(0, c.FirstSnap - 1);
        EXPECT_TRUE(Lines.empty()) << c.Name;
        TickAt(c.FirstSnap);
        ASSERT_EQ(Lines.size(), 1u) << c.Name;
        EXPECT_EQ(Lines[0], "snap frame " + std::to_string(c.FirstSnap) + " pending " + std::to_string(c.Pending) +
                                " target 0,1,2")
            << c.Name;
        EXPECT_TRUE(Probe.Active()) << c.Name;
    }
}

TEST_F(SpinRun, TheTargetIsTheFirstUnprocessedChunkAlongTheNewLookDirection)
{
    // +Z from the eye: 64 -> z 74 (chunk 2), 96 -> 106 (3), 128 -> 138 (4), 160 -> 170 (5).
    Streaming.Processed = {{0, 1, 2}, {0, 1, 3}};
    TickAt(180);
    EXPECT_EQ(Probe.Target(), (ChunkCoord{0, 1, 4}));
    // A camera looking straight down has no horizontal direction: the probe looks along -Z.
    Camera.Pitch = std::numbers::pi_v<float> / 2.0f;
    Streaming.Processed = {{0, 1, -2}};
    EXPECT_EQ(SpinProbe::FindTarget(Eye, Camera, Streaming), (ChunkCoord{0, 1, -3}));
    Streaming.AllProcessed = true;
    EXPECT_FALSE(SpinProbe::FindTarget(Eye, Camera, Streaming).has_value());
}

TEST_F(SpinRun, ASpinMeasuresTheFramesToTheTargetOrMissesAfter240)
{
    Streaming.StagedMeshes = 3;
    Streaming.DroppedIntegrations = 7;
    TickAt(180);
    Run(181, 186);
    Streaming.Processed.insert({0, 1, 2});
    TickAt(187);
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_EQ(Lines[1], "first-new-direction integration after 7 frame(s) (staged 3 intDrop 7)");
    EXPECT_FALSE(Probe.Active());
    // The next spin 200 frames after the last one faces -Z again, where nothing is processed.
    Run(188, 379);
    EXPECT_EQ(Lines.size(), 2u);
    Streaming.PendingChunks = 40;
    TickAt(380);
    EXPECT_EQ(Lines.back(), "snap frame 380 pending 40 target 0,1,-2");
    Run(381, 619);
    EXPECT_EQ(Lines.size(), 3u);
    TickAt(620);
    EXPECT_EQ(Lines.back(), "MISS: target not processed within 240 frames (pending 40 staged 3)");
    EXPECT_FALSE(Probe.Active());
    // The miss frame starts nothing; the next frame does.
    TickAt(621);
    EXPECT_EQ(Lines.back(), "snap frame 621 pending 40 target 0,1,3");
}

} // namespace
} // namespace Kestrelmoor::Client::Probes
