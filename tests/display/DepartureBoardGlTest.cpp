/*
 * Draws one station's departure board into an offscreen target and checks its colours, its two
 * sides and the lifetime of its texture. Scene supplies a two-station railway and a predictor
 * holding one scheduled train; DrawFrom runs the board system's update and draw for one camera and
 * one time. Background jobs resolve the names, so Ready has to draw, wait, draw and wait again
 * before a later draw can show the finished text. Both tests take their board from the system's
 * map under Key, and both end with Dispose.
 */
#include "client/rendering/DepartureBoardSystem.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <epoxy/gl.h>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "client/rendering/GlState.hpp"
#include "client/rendering/GlStateSnapshot.hpp"
#include "client/world/TransitPredictor.hpp"
#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"
#include "fixtures/TransitNetworks.hpp"
#include "fixtures/WaitUntil.hpp"
#include "protocol/Messages/TransitScheduleMsg.hpp"
#include "fixtures/FixturePaths.hpp"

namespace {

using Kestrelmoor::Client::Rendering::DepartureBoardSystem;
using Kestrelmoor::Client::Rendering::GlStateSnapshot;
using Kestrelmoor::Client::World::TransitPredictor;
using Kestrelmoor::Tests::DepthTarget;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::RgbImage;
namespace Fixtures = Kestrelmoor::TestFixtures;

// The size is part of the expected results: the golden image, the rim pixel and the front/back
// limit (400 * 120 / 200 = 240 differing pixels) all depend on it.
constexpr int BoardWidth = 400;
constexpr int BoardHeight = 120;
constexpr std::int32_t Ashford = 0x10008;
constexpr std::int32_t Birchley = 0x20010;
constexpr std::int32_t TrunkRoute = 0x11111;
// The board system keys a rail station's board by "R" and the decimal station id, here "R65544".
// Looking up a board that was not discovered throws from at().
const std::string Key = "R" + std::to_string(Ashford);
// The frame time fixes the marquee's position.
constexpr double BoardNow = 100.0;
// Passed unchanged to each draw, so between draws only the time in seconds moves on.
constexpr std::int64_t Ticks = 1000;

using DepartureBoardGlTest = GlTest;

// Polls until no job is in flight. This only says the jobs have ended; their results reach the
// board's rows in a later UpdateAndDraw.
testing::AssertionResult WaitIdle(const DepartureBoardSystem& boards)
{
    return TestFixtures::WaitUntil([&] { return boards.JobsInFlight() == 0; }, "the board jobs to finish");
}

// Ashford's board on a line running east to Birchley, with one train calling.
struct Scene {
    // The same network goes to the predictor and, through Nets, to the board system, so both look
    // up the same station and route ids.
    std::shared_ptr<Fixtures::FixtureRailNetwork> Rail = std::make_shared<Fixtures::FixtureRailNetwork>();
    std::unique_ptr<TransitPredictor> Predictor;

    Scene()
    {
        // Both stations share y and z, so the line runs straight along X. The test relies on that
        // for the screens' facing, and on Ashford's place for the centre at (0.5, 52, 0.5), 12
        // above the station.
        Rail->Add(Kestrelmoor::Simulation::RailStation{Ashford, 0, 0, {0, 40, 0}, "Ashford"});
        Rail->Add(Kestrelmoor::Simulation::RailStation{Birchley, 0, 0, {3000, 40, 0}, "Birchley"});
        Rail->Add(Fixtures::MakeRailRoute(TrunkRoute, Ashford, Birchley, {{0, 40, 0}, {3000, 40, 0}}, {}));
        Predictor = std::make_unique<TransitPredictor>(Rail, nullptr, nullptr);
        // The train stands at Ashford on the trunk route, which makes Birchley, the line's other
        // end, the name expected in the board's first row.
        Kestrelmoor::Protocol::Messages::TransitScheduleEntry train;
        train.VehicleId = 1;
        train.Kind = 2;
        train.LineId = TrunkRoute;
        train.StationA = Ashford;
        train.DwellTicks = 3600;
        Kestrelmoor::Protocol::Messages::TransitScheduleMsg schedule;
        schedule.Entries = {train};
        Predictor->Apply(schedule, 0.0);
    }
    DepartureBoardSystem::Networks Nets() const { return {Rail, nullptr}; }
};

// The board drawn from `eye` toward its centre, as the scene pass draws it (scene defaults on).
RgbImage DrawFrom(DepartureBoardSystem& boards, const Scene& scene, const glm::vec3& eye, const glm::vec3& centre,
                  double now)
{
    DepthTarget target(BoardWidth, BoardHeight, 0.3f, 0.45f, 0.6f);
    EXPECT_TRUE(target.IsComplete());
    glViewport(0, 0, BoardWidth, BoardHeight);
    Kestrelmoor::Client::Rendering::GlState::EnableSceneDefaults();
    // The view holds rotation only: the camera sits at the origin and the eye's position is handed
    // to UpdateAndDraw separately. An eye at (-7.5, 52, 0.5) and a centre at (0.5, 52, 0.5) give
    // the direction (8, 0, 0).
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), centre - eye, glm::vec3(0.0f, 1.0f, 0.0f));
    // From 8 units away a 20 degree field of view spans 2 * 8 * tan(10°) = 2.82 units over 120
    // rows, about 42.5 pixels per unit.
    const glm::mat4 projection =
        glm::perspective(glm::radians(20.0f), float(BoardWidth) / float(BoardHeight), 0.25f, 500.0f);
    // Captured after the scene defaults are set and right before the draw, so that any difference
    // afterwards comes from UpdateAndDraw, which has to leave the GL state as it found it.
    const GlStateSnapshot before = GlStateSnapshot::Capture();
    boards.UpdateAndDraw(scene.Nets(), scene.Predictor.get(), projection * view, eye, now, Ticks, {});
    EXPECT_EQ(GlStateSnapshot::Capture().ChangesFrom(before), "");
    RgbImage picture = target.Read();
    // Undoes the scene defaults and the target binding so that they do not carry over to the code
    // that runs next; each call sets them again for itself.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return picture;
}

// Discovers the board, lets the name jobs run and fills its content.
const DepartureBoardSystem::Board& Ready(DepartureBoardSystem& boards, const Scene& scene, const glm::vec3& eye)
{
    // The times 98 and 99 lead up to the tests' own draw at 100, so the clock never runs
    // backwards. The second wait covers jobs that the second draw may start. The returned
    // reference is good only while the board stays in the map, thus not past Prune or Dispose.
    DrawFrom(boards, scene, eye, eye + glm::vec3(1, 0, 0), BoardNow - 2.0);
    EXPECT_TRUE(WaitIdle(boards));
    DrawFrom(boards, scene, eye, eye + glm::vec3(1, 0, 0), BoardNow - 1.0);
    EXPECT_TRUE(WaitIdle(boards));
    return *boards.Boards().at(Key);
}

// The tolerance applies to each channel separately and is inclusive: {255, 184, 26} with 40
// accepts red from 215, green 144 to 224 and blue up to 66.
int CountNear(const RgbImage& image, std::array<int, 3> colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x) {
            const auto c = image.At(x, y);
            if (std::abs(c[0] - colour[0]) <= tolerance && std::abs(c[1] - colour[1]) <= tolerance &&
                std::abs(c[2] - colour[2]) <= tolerance)
                ++n;
        }
    return n;
}

TEST_F(DepartureBoardGlTest, ABoardGlowsAmberOnItsDarkHousingAndReadsTheSameFromBehind)
{
    Scene scene;
    DepartureBoardSystem boards;
    const glm::vec3 centre{0.5f, 52.0f, 0.5f};
    const DepartureBoardSystem::Board& board = Ready(boards, scene, centre + glm::vec3(-8.0f, 0.0f, 0.0f));
    // Fatal on a mismatch, because both camera positions below are measured from this centre.
    ASSERT_EQ(board.Centre, centre);
    // The track runs along X: the screens face along -X and +X.
    ASSERT_EQ(board.Facing(), glm::vec3(-1.0f, 0.0f, 0.0f));

    const RgbImage front = DrawFrom(boards, scene, centre + glm::vec3(-8.0f, 0.0f, 0.0f), centre, BoardNow);
    // The names the jobs resolved are shown from this rebuild on.
    EXPECT_NE(board.Rows[0].find("BIRCHLEY"), std::string::npos) << board.Rows[0];
    // Drawn at the same time as the front, so the marquee stands at the same place and the two
    // pictures can be compared pixel by pixel.
    const RgbImage back = DrawFrom(boards, scene, centre + glm::vec3(8.0f, 0.0f, 0.0f), centre, BoardNow);
    EXPECT_NE(board.Texture, 0u);
    // Lit dots at their full amber, green status dots, dark unlit dots and the housing's rim.
    EXPECT_GT(CountNear(front, {255, 184, 26}, 40), 200);
    EXPECT_GT(CountNear(front, {96, 255, 128}, 40), 20);
    // Column 200, row 21: 39 pixels from the middle, about 0.92 units at this distance, which
    // lands on the housing's edge.
    const auto rim = front.At(BoardWidth / 2, BoardHeight / 2 - 39);
    EXPECT_LT(rim[0], 30) << rim[0] << " " << rim[1] << " " << rim[2];
    EXPECT_LT(rim[2], 30);
    // From behind, the second screen shows the same text left to right.
    EXPECT_LT(Kestrelmoor::Tests::CountDifferences(front, back, 60), BoardWidth * BoardHeight / 200);
    EXPECT_EQ(Kestrelmoor::Tests::CompareWithGolden(
                  front, Kestrelmoor::TestFixtures::FixturePath("departure-board-golden.png"), 120),
              0);
    boards.Dispose();
}

TEST_F(DepartureBoardGlTest, APrunedBoardLosesItsTextureAndComesBackWithAFreshOne)
{
    Scene scene;
    DepartureBoardSystem boards;
    const glm::vec3 eye{-7.5f, 52.0f, 0.5f};
    // Copies the texture name instead of keeping the board reference, since Prune removes the
    // board it would refer to.
    const std::uint32_t first = Ready(boards, scene, eye).Texture;
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(glIsTexture(first));
    // The position is 20000 units from the board, far enough for it to be dropped. The station
    // stays in the network, so a later draw can discover it again.
    boards.Prune(20000, 0);
    EXPECT_TRUE(boards.Boards().empty());
    EXPECT_FALSE(glIsTexture(first));
    // Back at the next discovery.
    DrawFrom(boards, scene, eye, eye + glm::vec3(1, 0, 0), BoardNow + 10.0);
    ASSERT_TRUE(WaitIdle(boards));
    // Repeats the draw and wait of Ready by hand, because Ready would go back to the times 98 and
    // 99.
    DrawFrom(boards, scene, eye, eye + glm::vec3(1, 0, 0), BoardNow + 10.1);
    const DepartureBoardSystem::Board& again = *boards.Boards().at(Key);
    // Not compared with the first name: OpenGL may hand out a deleted name again, so an equal
    // number would not mean the old texture survived.
    EXPECT_NE(again.Texture, 0u);
    EXPECT_TRUE(glIsTexture(again.Texture));
    boards.Dispose();
    EXPECT_TRUE(boards.Boards().empty());
}

} // namespace
