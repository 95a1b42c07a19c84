/*
 * Checks the corner minimap's zoom, visibility and wheel handling next to the full-screen map,
 * with both shells attached to one input layer. Keys and gamepad buttons pass through that layer,
 * which gives the zoom keys to the map while it is open and to the minimap otherwise, while the
 * toggle works in both cases. The wheel goes to the minimap only when the pointer is over its
 * visible panel.
 */
#include "client/app/MinimapShell.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ScriptedShell.hpp"

#include "client/app/AppState.hpp"
#include "client/app/InputWiring.hpp"
#include "client/app/MapShell.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/input/GamepadState.hpp"
#include "client/map/MapOverlayProbe.hpp"

namespace Kestrelmoor::Client {
namespace {

using K = KeyBindings;

// Builds a renderer without GL: a numbering uploader takes the place of real textures, and every
// tile asked for is an empty image.
std::unique_ptr<MinimapRenderer> TestMinimap()
{
    return std::make_unique<MinimapRenderer>(
        std::make_unique<Tests::NumberingUploader>(), nullptr,
        [](std::int64_t, std::int64_t) { return MapTileImage{}; }, nullptr);
}

// The input layer with the map and the minimap over a recorded 1600 x 900 window, made without GL.
struct MinimapShellFixture {
    // The border is set before Rebuild because the minimap takes it over when it is built.
    explicit MinimapShellFixture(ClientOptions opts = {})
        : Options(std::move(opts)),
          Input(
              Options, State, State.Player, State.Camera, MakeWindow(), [](std::string_view) {}, Link, World,
              [] { return 0.0; }),
          Map(
              State, Input.God(), [](std::string_view) {}, [] { return 0.0; }),
          Minimap(State)
    {
        World.Ground = [](double, double) { return 10.0f; };
        State.WorldBuilt = true;
        State.Border = {100, -50, 4000};
        Input.UseMap(&Map);
        Input.UseMinimap(&Minimap);
        Map.Rebuild(Tests::MakeTestOverlay(), Options);
        Minimap.Rebuild(TestMinimap(), Options);
    }
    // Both shells are disposed here, while the state and the input layer they work with still
    // exist.
    ~MinimapShellFixture()
    {
        Minimap.Dispose();
        Map.Dispose();
    }

    InputWiring::Window MakeWindow()
    {
        InputWiring::Window w;
        w.IsKeyDown = [](int) { return false; };
        w.CursorPosition = [this] { return Cursor; };
        w.SetCursorCaptured = [](bool) {};
        w.FramebufferSize = [] { return std::pair{1600, 900}; };
        return w;
    }
    std::int32_t Zoom() { return Minimap.Renderer()->View().ZoomIndex; }

    ClientOptions Options;
    AppState State;
    glm::vec2 Cursor{800.0f, 450.0f};
    TestFixtures::ScriptedLink Link;
    TestFixtures::ScriptedWorld World;
    InputWiring Input;
    MapShell Map;
    MinimapShell Minimap;
};

TEST(MinimapShellTest, AWorldBuildTakesTheZoomOptionAndTheBorder)
{
    ClientOptions options;
    options.MinimapZoom = 9;
    MinimapShellFixture f(options);
    // The zoom levels run from 0 to 2, so an option of 9 ends at 2; without the option the minimap
    // starts at 1.
    EXPECT_EQ(f.Zoom(), 2); // clamped
    EXPECT_EQ(f.Minimap.Renderer()->Border(), (MapBorder{100, -50, 4000}));
    EXPECT_TRUE(f.Minimap.Visible());
    MinimapShellFixture plain;
    EXPECT_EQ(plain.Zoom(), 1);
}

TEST(MinimapShellTest, KeysAndTheDPadToggleAndZoom)
{
    MinimapShellFixture f;
    struct Case {
        std::int32_t Key;
        std::int32_t Zoom;
    };
    // The rows build on each other from the starting level 1: 0, 1, 0, 1, 2, then 2 again because
    // the second keypad plus is already at the top, and back to 1.
    const Case keys[] = {
        {K::KeyMinus, 0},     {K::KeyEqual, 1},     {K::KeyLeftBracket, 0},    {K::KeyRightBracket, 1},
        {K::KeyKeypadAdd, 2}, {K::KeyKeypadAdd, 2}, {K::KeyKeypadSubtract, 1},
    };
    for (const Case& c : keys) {
        f.Input.OnKeyDown(c.Key);
        EXPECT_EQ(f.Zoom(), c.Zoom) << c.Key;
    }
    f.Input.OnGamepadButtonDown(GamepadButton::DPadLeft);
    EXPECT_EQ(f.Zoom(), 0);
    f.Input.OnGamepadButtonDown(GamepadButton::DPadRight);
    EXPECT_EQ(f.Zoom(), 1);

    f.Input.OnKeyDown('N');
    EXPECT_FALSE(f.Minimap.Visible());
    f.Input.OnGamepadButtonDown(GamepadButton::DPadUp);
    EXPECT_TRUE(f.Minimap.Visible());

    // With the map open N and d-pad up still toggle it, while "-" zooms the map, not the minimap.
    f.Input.OnKeyDown(K::KeyM);
    ASSERT_TRUE(f.Map.IsOpen());
    f.Input.OnKeyDown('N');
    EXPECT_FALSE(f.Minimap.Visible());
    f.Input.OnGamepadButtonDown(GamepadButton::DPadUp);
    EXPECT_TRUE(f.Minimap.Visible());
    f.Input.OnKeyDown(K::KeyMinus);
    // The map went from 1 to 0, while the minimap kept its 1.
    EXPECT_EQ(f.Zoom(), 1);
    EXPECT_EQ(f.Map.Overlay()->View().Zoom, 0);

    // Before a world is built N does nothing.
    f.Input.OnKeyDown(K::KeyM);
    f.State.WorldBuilt = false;
    f.Input.OnKeyDown('N');
    EXPECT_TRUE(f.Minimap.Visible());
}

TEST(MinimapShellTest, TheWheelZoomsTheMinimapOnlyOverItsPanel)
{
    MinimapShellFixture f;
    const float distance = f.State.Camera.Distance;
    struct Case {
        glm::vec2 Pointer;
        float Delta;
        std::int32_t Zoom;
    };
    // The panel of 1600 x 900 spans x 1344..1584, y 638..878, edges included.
    const Case cases[] = {
        {{1400.0f, 700.0f}, 1.0f, 2},
        {{1344.0f, 878.0f}, -1.0f, 1},
        {{1584.0f, 638.0f}, -2.5f, 0},
        {{1343.0f, 700.0f}, 1.0f, 0}, // outside: the camera's
    };
    // The cases run in order on one fixture: 1 goes to 2, 1 and 0. The last pointer is one pixel
    // left of the panel, so the zoom stays and the camera's distance changes instead.
    for (const Case& c : cases) {
        f.Cursor = c.Pointer;
        f.Input.OnWheel(c.Delta);
        EXPECT_EQ(f.Zoom(), c.Zoom) << c.Pointer.x << ", " << c.Pointer.y;
    }
    EXPECT_NE(f.State.Camera.Distance, distance);

    // A hidden minimap takes no wheel.
    f.Minimap.Toggle();
    f.Cursor = {1400.0f, 700.0f};
    f.Input.OnWheel(1.0f);
    // The pointer is over the panel's place and a step up from 0 would give 1, so a zoom still at
    // 0 shows the wheel was not taken.
    EXPECT_EQ(f.Zoom(), 0);

    // With the touch controls shown the panel sits above their buttons (a wheel step itself hides
    // them, so the shell is asked directly).
    MinimapShellFixture t;
    // The last argument says the touch controls are shown. A point inside the usual panel now
    // misses it, while one near the top of the window hits. True means the wheel was used, and the
    // zoom rises once, from 1 to 2.
    EXPECT_FALSE(t.Minimap.WheelOverPanel(1.0f, {1400.0f, 700.0f}, 1600.0f, 900.0f, true));
    EXPECT_TRUE(t.Minimap.WheelOverPanel(1.0f, {1400.0f, 100.0f}, 1600.0f, 900.0f, true));
    EXPECT_EQ(t.Zoom(), 2);
}

} // namespace
} // namespace Kestrelmoor::Client
