// The real client in this process on the virtual display, driven by xdotool like a player: held
// keys walk, sprint, jump and (in god mode) fly the player at the speeds of its physics, a right
// drag turns the camera, and the function keys switch what their table says. Each step sends its
// input once and then waits, frame by frame, for the condition it expects; time is counted in
// fixed steps of the simulation, never by the wall clock.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PlayerSteps.hpp"
#include "client/physics/PlayerController.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

using Physics::PlayerController;

using EndToEnd::FramePixel;
using EndToEnd::NamesOf;
using EndToEnd::Step;

bool ToastShown(GameApp& app, const std::string& upperCased)
{
    for (const auto& toast : app.Toasts().Shown())
        if (toast.Text == upperCased)
            return true;
    return false;
}

// Runs the steps in a seeded world (a start without a world seed opens the title menu, and these
// steps need a world to walk in).
std::vector<std::string> RunSteps(std::vector<Step>& steps, int frameBudget)
{
    const std::vector<std::string> args = {"--world-seed",    "7", "--no-pregen", "--window-size", "480,270",
                                           "--view-distance", "10"};
    return EndToEnd::RunSteps(args, steps, frameBudget);
}

TEST(InputEndToEndTest, KeysMoveThePlayerADragTurnsTheCameraAndFunctionKeysSwitch)
{
    TestFixtures::StateDirectory data;

    // What the steps measure, and where a measurement began.
    struct Mark {
        std::int32_t Step = 0;
        glm::vec3 Feet{0.0f};
    } mark;
    float walkSpeed = 0, sprintSpeed = 0, jumpHeight = 0, flySpeed = 0, yawBefore = 0, yawTurn = 0;
    int settled = 0;
    const auto player = [](GameApp& app) -> const PlayerController& { return app.State().Player; };
    const auto steps = [&](GameApp& app) { return app.Steps().StepCount(); };
    const auto begin = [&](GameApp& app) {
        mark = {steps(app), player(app).Feet};
        return true;
    };
    // Horizontal voxels per second since the mark, once `count` steps have passed.
    const auto speedAfter = [&](GameApp& app, std::int32_t count, float& out) {
        const std::int32_t n = steps(app) - mark.Step;
        if (n < count)
            return false;
        const glm::vec3 d = player(app).Feet - mark.Feet;
        out = std::hypot(d.x, d.z) * 60.0f / static_cast<float>(n);
        return true;
    };

    // The jump's apex above the mark, read off any airborne sample: its height plus v²/2g. A
    // frame samples the flight only now and then (a busy machine runs several fixed steps a frame),
    // so the highest sampled point would often miss the top; the energy of any sample does not.
    const auto airborneApex = [&](GameApp& app) {
        const PlayerController& p = player(app);
        if (p.Grounded || p.FlyMode != 0)
            return;
        const float apex = p.Feet.y - mark.Feet.y + p.Velocity.y * p.Velocity.y / (2.0f * PlayerController::Gravity);
        jumpHeight = std::max(jumpHeight, apex);
    };

    std::vector<Step> plan = {
        {"the player stands on the ground of the built world", "",
         [&](GameApp& app) {
             const bool standing = app.State().WorldBuilt && player(app).Grounded && !app.Steps().LoadingFrozen();
             settled = standing ? settled + 1 : 0;
             return settled >= 30;
         }},
        {"the window has the keyboard and the pointer",
         "search --sync --name '^Kestrelmoor$' windowfocus --sync mousemove --sync --window %1 240 135",
         [](GameApp&) { return true; }},
        {"W walks", "keydown w", [&](GameApp& app) { return player(app).IsWalking && begin(app); }},
        // A second each way, so the walker stays clear of the pattern world's vehicles circling
        // 40 voxels out.
        {"for a second", "", [&](GameApp& app) { return speedAfter(app, 60, walkSpeed); }},
        // The measurement starts once the keys have surely arrived.
        {"Shift sprints back", "keyup w keydown s keydown shift",
         [&, since = -1](GameApp& app) mutable {
             if (since < 0)
                 since = steps(app);
             return steps(app) >= since + 10 && begin(app);
         }},
        {"for a second more", "", [&](GameApp& app) { return speedAfter(app, 60, sprintSpeed); }},
        {"letting go stops", "keyup shift keyup s",
         [&](GameApp& app) { return !player(app).IsWalking && player(app).Grounded && begin(app); }},
        {"Space jumps", "keydown space",
         [&](GameApp& app) {
             airborneApex(app);
             return !player(app).Grounded;
         }},
        {"and lands again", "keyup space",
         [&](GameApp& app) {
             airborneApex(app);
             return player(app).Grounded;
         }},
        {"F6 switches god mode to flying", "key F6",
         [&](GameApp& app) {
             return player(app).FlyMode == 1 && ToastShown(app, "GOD MODE: FLY (SPACE UP, C DOWN, V NOCLIP)") &&
                    begin(app);
         }},
        {"Space rises", "keydown space", [&](GameApp& app) { return player(app).Feet.y > mark.Feet.y && begin(app); }},
        {"for a second", "",
         [&](GameApp& app) {
             const std::int32_t n = steps(app) - mark.Step;
             if (n < 60)
                 return false;
             flySpeed = (player(app).Feet.y - mark.Feet.y) * 60.0f / static_cast<float>(n);
             return true;
         }},
        {"the right button captures the mouse", "keyup space mousedown 3",
         [&](GameApp& app) {
             yawBefore = app.State().Camera.Yaw;
             return app.Input().Camera().MouseCaptured();
         }},
        {"a drag to the right turns the camera right", "mousemove_relative 40 0",
         [&](GameApp& app) {
             yawTurn = app.State().Camera.Yaw - yawBefore;
             return yawTurn < -0.05f;
         }},
        {"releasing gives the cursor back", "mouseup 3",
         [&](GameApp& app) { return !app.Input().Camera().MouseCaptured(); }},
        {"F5 switches to first person", "key F5", [&](GameApp& app) { return app.Input().Camera().FirstPerson(); }},
        {"F5 switches back", "key F5", [&](GameApp& app) { return !app.Input().Camera().FirstPerson(); }},
        {"F7 steps the post-processing level", "key F7",
         [&](GameApp& app) { return app.Input().FxLevel() == Rendering::FxMode::Off; }},
        {"F12 switches the camera collision off", "key F12",
         [&](GameApp& app) { return !app.State().Camera.Collision; }},
        {"F11 goes fullscreen", "key F11", [&](GameApp& app) { return app.Window().IsFullscreen(); }},
        {"F11 comes back", "key F11", [&](GameApp& app) { return !app.Window().IsFullscreen(); }},
    };

    const std::vector<std::string> reached = RunSteps(plan, 20000);
    EXPECT_EQ(reached, NamesOf(plan));
    RecordProperty("walk", std::to_string(walkSpeed));
    RecordProperty("sprint", std::to_string(sprintSpeed));
    RecordProperty("jump", std::to_string(jumpHeight));
    RecordProperty("fly", std::to_string(flySpeed));
    RecordProperty("yawTurn", std::to_string(yawTurn));
    EXPECT_NEAR(walkSpeed, PlayerController::WalkSpeed, 0.1f * PlayerController::WalkSpeed);
    EXPECT_NEAR(sprintSpeed, PlayerController::SprintSpeed, 0.1f * PlayerController::SprintSpeed);
    // v² / 2g of the jump speed: 3.6 voxels.
    const float apex = PlayerController::JumpSpeed * PlayerController::JumpSpeed / (2.0f * PlayerController::Gravity);
    EXPECT_NEAR(jumpHeight, apex, 0.4f);
    EXPECT_NEAR(flySpeed, PlayerController::FlyBaseSpeed, 0.1f * PlayerController::FlyBaseSpeed);
    // 40 pixels at 0.005 radians a pixel, as far as the pointer travelled.
    EXPECT_NEAR(yawTurn, -0.2f, 0.1f);
}

// F3 lays the statistics block's dark box over the top-left corner (0.45 black: the frame at
// 55 %), and F3 again takes it away.
TEST(InputEndToEndTest, F3TogglesTheDarkStatisticsBlockInTheCorner)
{
    TestFixtures::StateDirectory data;
    int settled = 0;
    std::array<int, 3> before{}, shown{}, hidden{};
    const auto after = [](int frames, auto read) {
        return [frames, read, count = 0](GameApp& app) mutable { return ++count > frames && read(app); };
    };
    std::vector<Step> plan = {
        {"the player stands on the ground of the built world", "",
         [&](GameApp& app) {
             const bool standing =
                 app.State().WorldBuilt && app.State().Player.Grounded && !app.Steps().LoadingFrozen();
             settled = standing ? settled + 1 : 0;
             return settled >= 30;
         }},
        {"the window has the keyboard and the pointer",
         "search --sync --name '^Kestrelmoor$' windowfocus --sync mousemove --sync --window %1 240 135",
         [](GameApp&) { return true; }},
        // The camera looks up, so the corner shows sky above the pattern world's moving vehicles.
        {"the right button captures the mouse", "mousedown 3",
         [](GameApp& app) { return app.Input().Camera().MouseCaptured(); }},
        {"a drag up raises the view", "mousemove_relative 0 -200",
         [](GameApp& app) { return app.State().Camera.Pitch < 0.0f; }},
        {"releasing gives the cursor back", "mouseup 3",
         [](GameApp& app) { return !app.Input().Camera().MouseCaptured(); }},
        {"the corner without the block", "",
         after(2,
               [&](GameApp& app) {
                   before = FramePixel(app, 10, 10);
                   return !app.Input().DebugOverlay();
               })},
        {"F3 shows the block", "key F3",
         [&, frames = 0](GameApp& app) mutable {
             if (!app.Input().DebugOverlay() || ++frames < 3)
                 return false;
             shown = FramePixel(app, 10, 10);
             return true;
         }},
        {"F3 hides it", "key F3",
         [&, frames = 0](GameApp& app) mutable {
             if (app.Input().DebugOverlay() || ++frames < 3)
                 return false;
             hidden = FramePixel(app, 10, 10);
             return true;
         }},
    };
    const std::vector<std::string> reached = RunSteps(plan, 20000);
    EXPECT_EQ(reached, NamesOf(plan));
    // The sky drifts with the world clock, and the clock runs on while the keys go in: the slower
    // the frames, the further (seen on a loaded machine: 7 levels from before to hidden). So the
    // block darkens the sky of its own frames, taken as midway between the readings around it,
    // and hiding it brings back the sky within a fraction of the block's 45 %.
    for (std::size_t c = 0; c < 3; ++c) {
        const double sky = (before[c] + hidden[c]) / 2.0;
        const double drift = std::abs(hidden[c] - before[c]) / 2.0;
        EXPECT_NEAR(shown[c], 0.55 * sky, 6.0 + drift) << c;
        EXPECT_NEAR(hidden[c], before[c], 6.0 + 0.15 * before[c]) << c;
    }
    // The sky there is bright enough for the darkening to show.
    EXPECT_GT(before[0] + before[1] + before[2], 150);
}

TEST(InputEndToEndTest, MOpensTheMapADragPansItAndEscapeClosesIt)
{
    TestFixtures::StateDirectory data;
    double centreX = 0.0;
    const auto map = [](GameApp& app) -> const MapOverlay* { return app.Map().Overlay(); };
    std::vector<Step> plan = {
        {"the world is built and the map made", "",
         [&](GameApp& app) { return app.State().WorldBuilt && map(app) != nullptr; }},
        {"the window has the keyboard and the pointer",
         "search --sync --name '^Kestrelmoor$' windowfocus --sync mousemove --sync --window %1 240 135",
         [](GameApp&) { return true; }},
        {"M opens the map", "key m",
         [&](GameApp& app) {
             if (!app.Map().IsOpen())
                 return false;
             centreX = map(app)->View().CenterX;
             return true;
         }},
        {"the left button starts a click", "mousedown 1", [](GameApp& app) { return app.Map().ClickPending(); }},
        {"a drag pans the map", "mousemove_relative --sync 40 0",
         [&](GameApp& app) { return map(app)->Detached && map(app)->View().CenterX < centreX - 1.0; }},
        {"the release sets no waypoint", "mouseup 1",
         [](GameApp& app) { return !app.Map().ClickPending() && !app.State().Waypoint.IsSet; }},
        {"Escape closes the map", "key Escape", [](GameApp& app) { return !app.Map().IsOpen(); }},
    };
    const std::vector<std::string> reached = RunSteps(plan, 20000);
    EXPECT_EQ(reached, NamesOf(plan));
}

TEST(InputEndToEndTest, NHidesTheMinimapAndMinusWidensIt)
{
    TestFixtures::StateDirectory data;
    const auto minimap = [](GameApp& app) { return app.Minimap().Renderer(); };
    std::vector<Step> plan = {
        {"the world is built and the minimap shown at its middle zoom", "",
         [&](GameApp& app) {
             return app.State().WorldBuilt && minimap(app) != nullptr && app.Minimap().Visible() &&
                    minimap(app)->ScaleLabel() == "120M ACROSS";
         }},
        {"the window has the keyboard and the pointer",
         "search --sync --name '^Kestrelmoor$' windowfocus --sync mousemove --sync --window %1 240 135",
         [](GameApp&) { return true; }},
        {"N hides the minimap", "key n", [](GameApp& app) { return !app.Minimap().Visible(); }},
        {"N shows it again", "key n", [](GameApp& app) { return app.Minimap().Visible(); }},
        {"minus zooms it out", "key minus", [&](GameApp& app) { return minimap(app)->ScaleLabel() == "240M ACROSS"; }},
        {"the right bracket zooms back in", "key bracketright",
         [&](GameApp& app) { return minimap(app)->ScaleLabel() == "120M ACROSS"; }},
    };
    const std::vector<std::string> reached = RunSteps(plan, 20000);
    EXPECT_EQ(reached, NamesOf(plan));
}

} // namespace
} // namespace Kestrelmoor::Client
