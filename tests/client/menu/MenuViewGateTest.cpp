/*
 * Exercises the gate that holds the menu view back until the chunks in the camera's view are
 * meshed. The first ViewReady call plans near and far chunk lists for the vantage and wraps the
 * renderer's bias so that those chunks come first; later calls look at what is still unmeshed and
 * wait for a quiet period. The gate keeps this state between calls, so the order of the polls and
 * their times matter. The fake renderer lets a test choose what is meshed and holds the installed
 * bias.
 */
#include "client/menu/MenuViewGate.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

using Coord = Core::Worlds::ChunkCoord;

// A chunk renderer of given radii whose meshed chunks the test decides.
class FakeGateRenderer final : public IMenuGateRenderer {
public:
    std::int32_t Radius = 10;
    std::set<Coord> Meshed;
    bool AllMeshed = false;
    BiasFn Installed;
    // Counts calls to SetBias; a bias that a test writes into Installed itself is not counted.
    int Installs = 0;

    std::int32_t HorizontalRadius() const override { return Radius; }
    std::int32_t UpLimit() const override { return 8; }
    std::int32_t DownLimit() const override { return 8; }
    bool IsMeshed(const Coord& c) const override { return AllMeshed || Meshed.contains(c); }
    BiasFn Bias() const override { return Installed; }
    void SetBias(BiasFn bias) override
    {
        Installed = std::move(bias);
        ++Installs;
    }
};

const glm::vec3 Anchor(0.0f, 8.0f, 0.0f);
const glm::vec3 Vantage = Anchor + glm::vec3(0, 92, 185);
const glm::vec3 Look = Anchor + glm::vec3(0, 24, 0);

float FlatGround(float, float)
{
    return 0.0f;
}

MenuViewGate::Poll PollAt(double now, const glm::vec3& vantage = Vantage)
{
    MenuViewGate::Poll poll;
    poll.Now = now;
    poll.Vantage = vantage;
    poll.LookTarget = Look;
    poll.Anchor = Anchor;
    poll.GroundYAt = FlatGround;
    // PendingTiles keeps its default and the view is presentable, so chunks and time decide unless
    // a test changes the poll.
    poll.Presentable = true;
    return poll;
}

TEST(MenuViewGateTest, TheFanSamplesEvery48VoxelsUpToTheRadiusOrAt896)
{
    // Samples start at 32. With radius 10 the next one would be 320, a full 10 chunks of 32
    // voxels, and is left out. For radius 30 the cap ends the row: 32 + 18 * 48 = 896, which makes
    // 19 samples.
    EXPECT_EQ(MenuViewGate::SampleDistances(10), (std::vector<float>{32, 80, 128, 176, 224, 272}));
    const std::vector<float> wide = MenuViewGate::SampleDistances(30);
    ASSERT_FALSE(wide.empty());
    EXPECT_EQ(wide.back(), 896.0f);
    EXPECT_EQ(wide.size(), 19u);
    EXPECT_TRUE(MenuViewGate::SampleDistances(1).empty());
}

TEST(MenuViewGateTest, ThePlannedChunksLieInTheViewConeWithinTheRadiiAndNearAndFarAreDisjoint)
{
    for (const std::int32_t radius : {10, 30}) {
        SCOPED_TRACE(radius);
        const MenuViewGate::Lists lists = MenuViewGate::Plan(Vantage, Look, Anchor, radius, 8, 8, FlatGround);
        ASSERT_FALSE(lists.Near.empty());
        const glm::vec3 forward = glm::normalize(Look - Vantage);
        // The chunk that holds the vantage (0, 100, 185): each coordinate divided by 32 and
        // rounded down.
        const Coord eye{0, 3, 5};
        std::set<Coord> seen;
        for (const std::vector<Coord>* list : {&lists.Near, &lists.Far})
            for (const Coord& c : *list) {
                // One set serves both lists, so a chunk that is in both fails here, as does one
                // listed twice.
                EXPECT_TRUE(seen.insert(c).second) << "each chunk once";
                EXPECT_LE(std::abs(c.X - eye.X), radius);
                EXPECT_LE(std::abs(c.Z - eye.Z), radius);
                const glm::vec3 centre(c.X * 32 + 16, c.Y * 32 + 16, c.Z * 32 + 16);
                EXPECT_GE(glm::dot(glm::normalize(centre - Vantage), forward), MenuViewGate::ConeDot);
                // The ground is at 0: the three chunks above it.
                EXPECT_GE(c.Y, 0);
                EXPECT_LE(c.Y, 2);
            }
        // The anchor's column is near.
        EXPECT_NE(std::ranges::find(lists.Near, Coord{0, 0, 0}), lists.Near.end());
        // Within 288 voxels nothing is far; at R = 30 the fan reaches beyond 512.
        EXPECT_EQ(lists.Far.empty(), radius == 10);
    }
}

TEST(MenuViewGateTest, TheGateIsArmedOncePerVantageAndItsPromotionSavesAndRestoresTheBias)
{
    FakeGateRenderer renderer;
    renderer.Installed = [](const Coord& c) { return static_cast<float>(c.X); };
    MenuViewGate gate;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(gate.ViewReady(&renderer, PollAt(0.0)));
    // 5 voxels is within the 8 allowed, so the first plan stays.
    EXPECT_FALSE(gate.ViewReady(&renderer, PollAt(0.1, Vantage + glm::vec3(5, 0, 0))));
    const std::string once = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(gate.Planned());
    const std::size_t gateSize = gate.Near()->size() + gate.Far()->size();
    EXPECT_EQ(once.rfind("[bootreveal] view gate armed: " + std::to_string(gate.Near()->size()) +
                             " near + 0 far "
                             "frustum chunks (mesh-queue promotion on)\n[bootreveal] view gate: pending in-view " +
                             std::to_string(gateSize) +
                             " near-vista 0 (working); pipeline gen 0 mesh 0 staged 0 q 0 "
                             "deqTot 0 doneTot 0, visible 0 meshes\n",
                         0),
              0u)
        << once;
    EXPECT_EQ(once.find("armed", once.find("armed") + 1), std::string::npos) << "armed once";

    // A gate chunk goes first, by far; the old bias still adds in; other chunks keep the old one.
    const Coord inGate = gate.Near()->front();
    EXPECT_FLOAT_EQ(renderer.Installed(inGate), -1.0e8f + static_cast<float>(inGate.X));
    EXPECT_FLOAT_EQ(renderer.Installed(Coord{400, 0, 400}), 400.0f);

    // Moving more than 8 voxels plans again; the bias saved is still the first one.
    testing::internal::CaptureStdout();
    // The 9 voxels count from the planned vantage. From the last polled one, which was 5 away, the
    // move is just 4 and would not bring a new plan.
    gate.ViewReady(&renderer, PollAt(0.2, Vantage + glm::vec3(9, 0, 0)));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("view gate armed"), std::string::npos);
    EXPECT_EQ(renderer.Installs, 2);
    gate.RestoreBias(&renderer);
    EXPECT_FALSE(gate.BiasInstalled());
    EXPECT_FLOAT_EQ(renderer.Installed(inGate), static_cast<float>(inGate.X));
    gate.RestoreBias(&renderer);
    EXPECT_EQ(renderer.Installs, 3) << "restored once";
}

TEST(MenuViewGateTest, ReadyOnlyAfterNothingWasPendingFor035SecondsAndThenWhenPresentable)
{
    FakeGateRenderer renderer;
    MenuViewGate gate;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(gate.ViewReady(&renderer, PollAt(0.0)));
    ASSERT_TRUE(gate.Planned());
    // Half the gate meshed: still working.
    for (std::size_t i = 0; i < gate.Near()->size() / 2; ++i)
        renderer.Meshed.insert((*gate.Near())[i]);
    // size - size / 2 is also right for an odd count. Far is empty at radius 10, so the near list
    // is the whole gate.
    EXPECT_EQ(gate.CountUnready(renderer), static_cast<std::int32_t>(gate.Near()->size() - gate.Near()->size() / 2));
    EXPECT_EQ(gate.SnapshotUnready(&renderer).front(), (*gate.Near())[gate.Near()->size() / 2]);
    EXPECT_FALSE(gate.ViewReady(&renderer, PollAt(0.5)));
    EXPECT_LT(gate.EmptySince(), 0.0);

    renderer.AllMeshed = true;
    // The wait begins at 1.0, with the first poll that finds nothing pending; 1.34 is 0.34 seconds
    // later, just short of 0.35.
    EXPECT_FALSE(gate.ViewReady(&renderer, PollAt(1.0)));
    EXPECT_FALSE(gate.ViewReady(&renderer, PollAt(1.34)));
    // A far-vista tile still building holds the gate and starts the wait again.
    MenuViewGate::Poll tile = PollAt(1.2);
    tile.PendingTiles = 1;
    EXPECT_FALSE(gate.ViewReady(&renderer, tile));
    // The wait begins again here, so 1.64 is 0.34 into it and not ready, while 1.66 is 0.36 into
    // it. Counted from 1.0, the wait would already be over at 1.64.
    EXPECT_FALSE(gate.ViewReady(&renderer, PollAt(1.3)));
    EXPECT_FALSE(gate.ViewReady(&renderer, PollAt(1.64)));
    MenuViewGate::Poll notPresentable = PollAt(1.66);
    notPresentable.Presentable = false;
    // The wait is over by now, so this refusal comes from Presentable. It does not restart the
    // wait: the next poll, at the same time, is ready.
    EXPECT_FALSE(gate.ViewReady(&renderer, notPresentable));
    EXPECT_TRUE(gate.ViewReady(&renderer, PollAt(1.66)));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("near-vista 0 (debouncing)"), std::string::npos) << out;
    EXPECT_TRUE(gate.SnapshotUnready(&renderer).empty());

    // Without a chunk renderer the gate is the shell's presentable rule.
    MenuViewGate bare;
    // With no renderer there is no chunk to wait for, so the first poll can be ready at once.
    EXPECT_TRUE(bare.ViewReady(nullptr, PollAt(0.0)));
    notPresentable.Now = 0.0;
    EXPECT_FALSE(bare.ViewReady(nullptr, notPresentable));
}

} // namespace
} // namespace Kestrelmoor::Client
