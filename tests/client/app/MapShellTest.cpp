/*
 * Exercises the full-screen map through the input layer: a key, click or button enters there, goes
 * to the shell while the map is open, and comes out as a changed view, waypoint, player position
 * or message. The fixture starts at zoom 1, where a pixel is 4 voxels, with the view centred on
 * the feet at (400, -200) and the window's centre at pixel (320, 180). The expected positions
 * follow from that: world = centre + (pixel - window centre) x 4.
 */
#include "client/app/MapShell.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ScriptedShell.hpp"

#include "client/app/AppState.hpp"
#include "client/app/InputWiring.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/input/GamepadState.hpp"
#include "client/map/MapOverlayProbe.hpp"

namespace Kestrelmoor::Client {
namespace {

using K = KeyBindings;

// The input layer and the map shell over a recorded 640 x 360 window, offline, the map made
// without GL.
struct MapShellFixture {
    // Shell is declared after Input because it takes Input.God(). UseMap then links them the other
    // way, and Rebuild comes last so that the map finds the world, the ground height and the feet
    // already set.
    explicit MapShellFixture(ClientOptions opts = {})
        : Options(std::move(opts)),
          Input(Options, State, State.Player, State.Camera, MakeWindow(), Sink(), Link, World, [] { return 0.0; }),
          Shell(State, Input.God(), Sink(), [] { return 0.0; })
    {
        World.Ground = [](double, double) { return 10.0f; };
        State.WorldBuilt = true;
        State.Player.Feet = {400.0f, 20.0f, -200.0f};
        Input.UseMap(&Shell);
        Shell.Rebuild(Tests::MakeTestOverlay(), Options);
    }

    std::function<void(std::string_view)> Sink()
    {
        return [this](std::string_view t) { Toasts.emplace_back(t); };
    }

    InputWiring::Window MakeWindow()
    {
        InputWiring::Window w;
        w.IsKeyDown = [](int) { return false; };
        w.CursorPosition = [this] { return Cursor; };
        w.SetCursorCaptured = [this](bool captured) { Captured = captured; };
        w.FramebufferSize = [] { return std::pair{640, 360}; };
        return w;
    }

    MapView& View() { return Shell.Overlay()->View(); }
    // ASSERT_TRUE returns only from this helper, so after a failure the calling test still runs
    // on.
    void OpenMap()
    {
        Input.OnKeyDown(K::KeyM);
        ASSERT_TRUE(Shell.IsOpen());
    }
    // Sets the cursor the window reports and sends the move event as well, so both sources agree
    // on where the pointer is.
    void MoveTo(glm::vec2 p)
    {
        Cursor = p;
        Input.OnMouseMove(p);
    }
    void Click(glm::vec2 p)
    {
        MoveTo(p);
        Input.OnMouseDown(InputWiring::LeftButton);
        Input.OnMouseUp(InputWiring::LeftButton);
    }

    ClientOptions Options;
    AppState State;
    glm::vec2 Cursor{320.0f, 180.0f};
    bool Captured = false;
    std::vector<std::string> Toasts;
    TestFixtures::ScriptedLink Link;
    TestFixtures::ScriptedWorld World;
    InputWiring Input;
    MapShell Shell;
};

TEST(MapShellTest, MTogglesTheMapAtTheFeetAndEscapeClosesIt)
{
    MapShellFixture f;
    // Captured beforehand, so that the check after opening shows the map giving the mouse back.
    f.Input.Camera().CaptureMouse(true);
    f.OpenMap();
    EXPECT_FALSE(f.Captured);
    EXPECT_EQ(f.View().CenterX, 400.0);
    EXPECT_EQ(f.View().CenterZ, -200.0);
    // Keys outside the map table do nothing while it is open.
    for (const int key : {int{'B'}, int{'F'}, int{'V'}, K::KeyF5, K::KeyF6, K::KeyF7})
        f.Input.OnKeyDown(key);
    EXPECT_EQ(f.State.Player.FlyMode, 0);
    EXPECT_FALSE(f.State.Player.NoClip);
    EXPECT_FALSE(f.Input.Camera().FirstPerson());
    EXPECT_EQ(f.State.FxLevel, Rendering::FxMode::Full);
    f.Input.OnKeyDown(K::KeyM);
    EXPECT_FALSE(f.Shell.IsOpen());
    f.OpenMap();
    f.Input.OnKeyDown(K::KeyEscape);
    EXPECT_FALSE(f.Shell.IsOpen());
    // Without a world the key does nothing.
    f.State.WorldBuilt = false;
    // With no world built, M must not open the map even though an overlay exists.
    f.Input.OnKeyDown(K::KeyM);
    EXPECT_FALSE(f.Shell.IsOpen());
}

TEST(MapShellTest, ADragOfSixPixelsPansAndSetsNoWaypointFiveIsAClick)
{
    struct Case {
        std::vector<glm::vec2> Moves;
        bool Pans;
    };
    // The distance counted is |dx| + |dy|: (323, 182) is 3 + 2 = 5 and still a click, while (322,
    // 184) is 2 + 4 = 6 and pans, although it is only about 4.5 pixels away in a straight line.
    for (const Case& c : std::vector<Case>{{{{323, 180}, {325, 180}}, false},
                                           {{{321, 182}, {323, 182}}, false},
                                           {{{323, 180}, {326, 180}}, true},
                                           {{{322, 184}}, true}}) {
        MapShellFixture f;
        f.OpenMap();
        f.MoveTo({320.0f, 180.0f});
        f.Input.OnMouseDown(InputWiring::LeftButton);
        for (const glm::vec2 p : c.Moves)
            f.MoveTo(p);
        f.Input.OnMouseUp(InputWiring::LeftButton);
        EXPECT_EQ(f.Shell.Overlay()->Detached, c.Pans);
        EXPECT_EQ(f.View().CenterX != 400.0 || f.View().CenterZ != -200.0, c.Pans);
        // A release sets the waypoint only if the press never became a pan, so exactly one of the
        // two happens.
        EXPECT_EQ(f.State.Waypoint.IsSet, !c.Pans);
    }
    // The move that reaches 6 pixels pans by its own delta.
    MapShellFixture f;
    f.OpenMap();
    f.MoveTo({320.0f, 180.0f});
    f.Input.OnMouseDown(InputWiring::LeftButton);
    f.MoveTo({324.0f, 180.0f});
    f.MoveTo({326.0f, 180.0f});
    // The first 4 pixels stay below the limit and are not made up later. Only the last 2 move the
    // view: 2 x 4 = 8 voxels, from 400 to 392.
    EXPECT_EQ(f.View().CenterX, 400.0 - 2.0 * 4.0);
}

TEST(MapShellTest, ClicksToggleTheWaypointWithinTwelvePixelsAtEveryZoom)
{
    for (int zoom = 0; zoom <= 3; ++zoom) {
        MapShellFixture f;
        f.OpenMap();
        f.View().SetZoom(zoom);
        // The reach is measured in pixels, so the same distance on screen covers a different
        // number of voxels at each zoom.
        const float vpp = f.View().VoxelsPerPixel();
        f.Click({320.0f, 180.0f});
        ASSERT_TRUE(f.State.Waypoint.IsSet);
        EXPECT_EQ(f.State.Waypoint.X, 400.0);
        // The map opens on the player's feet, so a waypoint at its centre is 0 metres away.
        EXPECT_EQ(f.Toasts.back(), "waypoint set - 0M");
        // 13 pixels away moves it; 12 pixels (12 x vpp voxels) from it clears it.
        f.Click({333.0f, 180.0f});
        EXPECT_TRUE(f.State.Waypoint.IsSet) << zoom;
        EXPECT_EQ(f.State.Waypoint.X, 400.0 + 13.0 * vpp) << zoom;
        // The waypoint now lies at pixel 333, and 333 - 321 = 12 is still within reach, so this
        // click clears it instead of moving it.
        f.Click({321.0f, 180.0f});
        EXPECT_FALSE(f.State.Waypoint.IsSet) << zoom;
        EXPECT_EQ(f.Toasts.back(), "waypoint cleared");
    }
    // The right button clears a set waypoint.
    MapShellFixture f;
    f.OpenMap();
    f.Click({100.0f, 100.0f});
    f.Input.OnMouseDown(InputWiring::RightButton);
    EXPECT_FALSE(f.State.Waypoint.IsSet);
    EXPECT_EQ(f.Toasts.back(), "waypoint cleared");
    // Outside the clamped border a click only says so.
    f.State.Border = {400, -200, 100};
    // The border was changed after the map was built, so the view has to take it up. The click at
    // (10, 10) lies 310 x 4 = 1240 voxels left of the centre, while the border reaches only 100.
    f.Shell.RefreshMapClamp();
    f.Click({10.0f, 10.0f});
    EXPECT_FALSE(f.State.Waypoint.IsSet);
    EXPECT_EQ(f.Toasts.back(), "waypoint outside the border");
}

TEST(MapShellTest, TTeleportsXPlacesTheWaypointAndBothClose)
{
    MapShellFixture f;
    f.OpenMap();
    f.MoveTo({330.0f, 170.0f});
    f.Input.OnKeyDown('T');
    EXPECT_FALSE(f.Shell.IsOpen());
    // Pixel (330, 170) is 10 right and 10 up of the centre: 400 + 40 = 440 and -200 - 40 = -240.
    // The height is the ground's 10 plus 2.
    EXPECT_EQ(f.State.Player.Feet, glm::vec3(440.0f, 12.0f, -240.0f));
    EXPECT_EQ(f.Toasts.back(), "teleported");

    f.OpenMap();
    f.MoveTo({320.0f, 190.0f});
    f.Input.OnKeyDown('X');
    EXPECT_FALSE(f.Shell.IsOpen());
    ASSERT_TRUE(f.State.Waypoint.IsSet);
    // The map reopened on the new feet at (440, -240), so 10 pixels below the centre is z -240 +
    // 40 = -200.
    EXPECT_EQ(f.State.Waypoint.X, 440.0);
    EXPECT_EQ(f.State.Waypoint.Z, -200.0);
    // X never toggles: the same point again keeps the waypoint.
    f.OpenMap();
    // Neither the feet nor the cursor has moved, so X hits the waypoint exactly; a click there
    // would have cleared it.
    f.Input.OnKeyDown('X');
    EXPECT_TRUE(f.State.Waypoint.IsSet);
}

TEST(MapShellTest, WheelKeysAndGamepadZoomAndTheGamepadActsAtTheCentre)
{
    MapShellFixture f;
    f.OpenMap();
    f.MoveTo({100.0f, 100.0f});
    const auto before = f.View().ScreenToWorld(100.0f, 100.0f, 640.0f, 360.0f);
    f.Input.OnWheel(1.0f);
    EXPECT_EQ(f.View().Zoom, 2);
    // The world point under the pointer must stay under it when the wheel zooms.
    const glm::vec2 after = f.View().WorldToScreen(before[0], before[1], 640.0f, 360.0f);
    EXPECT_NEAR(after.x, 100.0f, 1e-3f);
    f.Input.OnKeyDown(K::KeyMinus);
    f.Input.OnKeyDown(K::KeyKeypadSubtract);
    // Three steps down from zoom 2 give 1, 0 and 0 again: the zoom stops at its lowest level.
    f.Input.OnKeyDown(K::KeyKeypadSubtract);
    EXPECT_EQ(f.View().Zoom, 0);
    f.Input.OnKeyDown(K::KeyEqual);
    EXPECT_EQ(f.View().Zoom, 1);
    f.Input.OnGamepadButtonDown(GamepadButton::RightBumper);
    EXPECT_EQ(f.View().Zoom, 2);
    f.Input.OnGamepadButtonDown(GamepadButton::LeftBumper);
    EXPECT_EQ(f.View().Zoom, 1);

    // A at the centre of the framebuffer sets the waypoint there; B closes; the right stick
    // button toggles; Y teleports to the centre.
    f.Input.OnGamepadButtonDown(GamepadButton::A);
    ASSERT_TRUE(f.State.Waypoint.IsSet);
    // The cursor is still at (100, 100), so a waypoint at the view's centre shows that the gamepad
    // does not use it.
    EXPECT_EQ(f.State.Waypoint.X, f.View().CenterX);
    f.Input.OnGamepadButtonDown(GamepadButton::B);
    EXPECT_FALSE(f.Shell.IsOpen());
    f.Input.OnGamepadButtonDown(GamepadButton::RightThumb);
    EXPECT_TRUE(f.Shell.IsOpen());
    f.Input.OnGamepadButtonDown(GamepadButton::Y);
    EXPECT_FALSE(f.Shell.IsOpen());
    EXPECT_EQ(f.Toasts.back(), "teleported");
}

TEST(MapShellTest, MovementPansTheOpenMapInsteadOfMovingThePlayer)
{
    MapShellFixture f;
    f.OpenMap();
    FixedStep::MoveInput input;
    input.Movement = {0.0f, 1.0f};
    input.Sprint = true;
    input.Jump = true;
    f.Shell.FixedStep(input, 0.5f, {}, 640.0f, 360.0f, 0.0);
    // The open map takes the whole input, sprint and jump included, and hands back an empty one,
    // so the player stands still.
    EXPECT_EQ(input, FixedStep::MoveInput{});
    EXPECT_TRUE(f.Shell.Overlay()->Detached);
    // W pans up: 350 pixels of 4 voxels.
    EXPECT_EQ(f.View().CenterZ, -200.0 - 1400.0);
    EXPECT_EQ(f.View().CenterX, 400.0);

    // A long press on the open map teleports there; the map closes.
    using P = MapOverlay::TouchPoint;
    FixedStep::MoveInput none;
    f.Shell.FixedStep(none, 0.016f, std::vector<P>{{5, 320, 180}}, 640.0f, 360.0f, 1.0);
    // The same finger, id 5, has rested on the same spot for 0.9 seconds, long enough to count as
    // a long press. It lies on the view's centre, which the pan above moved to z -1600.
    f.Shell.FixedStep(none, 0.016f, std::vector<P>{{5, 320, 180}}, 640.0f, 360.0f, 1.9);
    EXPECT_FALSE(f.Shell.IsOpen());
    EXPECT_EQ(f.State.Player.Feet.z, -1600.0f);
    // Closed, the step leaves the input alone.
    FixedStep::MoveInput walk;
    walk.Movement = {1.0f, 0.0f};
    f.Shell.FixedStep(walk, 0.016f, {}, 640.0f, 360.0f, 2.0);
    EXPECT_EQ(walk.Movement[0], 1.0f);
}

TEST(MapShellTest, AWorldBuildTakesTheZoomTheBorderAndOpensWithOpenMap)
{
    ClientOptions options;
    options.MapZoom = 9;
    options.OpenMap = true;
    MapShellFixture f(options);
    f.State.Border = {0, 0, 500};
    f.State.SpawnPoint = {5000.0f, 0.0f, 0.0f};
    // The fixture's constructor already built a map, so it is built again for the border and spawn
    // set just above.
    f.Shell.Rebuild(Tests::MakeTestOverlay(), f.Options);
    EXPECT_EQ(f.View().Zoom, 3);
    EXPECT_TRUE(f.Shell.IsOpen());
    EXPECT_TRUE(f.View().ClampOn);
    // Opened at the spawn and pulled into the border.
    EXPECT_EQ(f.View().CenterX, 500.0);
    EXPECT_EQ(f.Shell.Overlay()->Border(), f.State.Border);
    // Flying, the player is not bound: neither is the view.
    f.State.Player.FlyMode = 1;
    f.Shell.RefreshMapClamp();
    EXPECT_FALSE(f.View().ClampOn);
    // Rebuilding with no overlay takes the map away, so it can no longer be open.
    f.Shell.Rebuild(nullptr, f.Options);
    EXPECT_FALSE(f.Shell.IsOpen());
}

} // namespace
} // namespace Kestrelmoor::Client
