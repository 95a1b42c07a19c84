/*
 * Checks how raw stick and button values become movement, view turns and interaction verbs, and
 * how the latest kind of input decides what the screen shows. Walking and looking both ignore a
 * stick resting inside the dead zone, so their expected values build on the dead zone table. The
 * mapping functions are static and are called with plain values; only the input source tracker
 * carries state, from one event to the next.
 */
#include "client/input/GamepadMapping.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "client/input/InputSourceTracker.hpp"

namespace Kestrelmoor::Client {
namespace {

using Protocol::Messages::InteractVerb;
using Stick = GamepadMapping::Thumbstick;

TEST(GamepadMappingTest, DeadZoneMapping)
{
    struct Case {
        glm::vec2 In, Out;
    };
    // The dead zone works on the stick's length, not on each axis. Beyond 0.15 the length is
    // rescaled as (length - 0.15) / 0.85, so 0.575 gives 0.425 / 0.85 = 0.5. For (0.3, 0.4) the
    // length is 0.5 and the direction (0.6, 0.8), which is scaled by 0.35 / 0.85.
    const Case cases[] = {
        {{0.0f, 0.0f}, {0.0f, 0.0f}},   {{0.15f, 0.0f}, {0.0f, 0.0f}},  // the edge itself is rest
        {{0.1f, -0.1f}, {0.0f, 0.0f}},  {{0.575f, 0.0f}, {0.5f, 0.0f}}, // halfway between the edge and full deflection
        {{0.0f, -1.0f}, {0.0f, -1.0f}}, {{0.3f, 0.4f}, {0.6f * 0.35f / 0.85f, 0.8f * 0.35f / 0.85f}}, // direction kept
        {{2.0f, 0.0f}, {1.0f, 0.0f}}, // never longer than 1
    };
    for (const Case& c : cases) {
        const glm::vec2 out = GamepadMapping::ApplyDeadzone(c.In);
        EXPECT_NEAR(out.x, c.Out.x, 1e-6f) << c.In.x << ", " << c.In.y;
        EXPECT_NEAR(out.y, c.Out.y, 1e-6f) << c.In.x << ", " << c.In.y;
    }
    // The corner is about 1.13 long, so it is cut to length 1 with both axes still equal.
    // Otherwise diagonals would be faster than straight pushes.
    const glm::vec2 corner = GamepadMapping::ApplyDeadzone({0.8f, 0.8f});
    EXPECT_NEAR(std::sqrt(corner.x * corner.x + corner.y * corner.y), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(corner.x, corner.y);
}

TEST(GamepadMappingTest, SticksToWalkingAndLooking)
{
    struct Case {
        glm::vec2 Stick, Move;
    };
    // The length left after the dead zone is squared for finer control at low speed: 0.575 becomes
    // 0.5, then 0.25. The vertical axis flips, because a stick pushed up reads negative while
    // forward is positive.
    const Case cases[] = {
        {{0.1f, 0.1f}, {0.0f, 0.0f}},   // rest
        {{0.0f, -1.0f}, {0.0f, 1.0f}},  // pushed up: full speed forward
        {{0.575f, 0.0f}, {0.25f, 0.0f}}, // half way beyond the dead zone: a quarter of the speed
        {{0.0f, 0.575f}, {0.0f, -0.25f}},
    };
    for (const Case& c : cases) {
        const glm::vec2 move = GamepadMapping::MoveFromStick(c.Stick);
        EXPECT_NEAR(move.x, c.Move.x, 1e-6f) << c.Stick.x << ", " << c.Stick.y;
        EXPECT_NEAR(move.y, c.Move.y, 1e-6f) << c.Stick.x << ", " << c.Stick.y;
    }
    // Right stick fully right for half a second turns 1.5 radians to the right (negative yaw);
    // fully down looks down by as much.
    const glm::vec2 right = GamepadMapping::LookFromStick({1.0f, 0.0f}, 0.5f);
    // Full deflection turns at 3 radians per second, so 0.5 seconds gives 1.5.
    EXPECT_FLOAT_EQ(right.x, -1.5f);
    EXPECT_FLOAT_EQ(right.y, 0.0f);
    EXPECT_FLOAT_EQ(GamepadMapping::LookFromStick({0.0f, 1.0f}, 0.5f).y, 1.5f);
    EXPECT_EQ(GamepadMapping::LookFromStick({0.1f, 0.0f}, 0.5f), glm::vec2(0.0f));
}

TEST(GamepadMappingTest, StickByIndex)
{
    // The list is out of order on purpose: a stick's own index wins over its position.
    const std::vector<Stick> reversed{{1, {0.1f, 0.2f}}, {0, {0.3f, 0.4f}}};
    EXPECT_EQ(GamepadMapping::StickByIndex(reversed, 0), glm::vec2(0.3f, 0.4f));
    EXPECT_EQ(GamepadMapping::StickByIndex(reversed, 1), glm::vec2(0.1f, 0.2f));
    EXPECT_EQ(GamepadMapping::StickByIndex({}, 0), glm::vec2(0.0f));
    // No own index matches: the position in the list decides, within the list.
    const std::vector<Stick> unnumbered{{7, {0.5f, 0.0f}}, {9, {0.0f, 0.5f}}};
    EXPECT_EQ(GamepadMapping::StickByIndex(unnumbered, 1), glm::vec2(0.0f, 0.5f));
    EXPECT_EQ(GamepadMapping::StickByIndex(unnumbered, 2), glm::vec2(0.0f));
    EXPECT_EQ(GamepadMapping::StickByIndex(unnumbered, -1), glm::vec2(0.0f));
    // Index 9 lies past the end of the list but matches a stick's own index, which is tried before
    // the position.
    EXPECT_EQ(GamepadMapping::StickByIndex(unnumbered, 9), glm::vec2(0.0f, 0.5f));
}

TEST(GamepadMappingTest, VerbsOfButtons)
{
    // Runs past both ends of the button range, so that invalid numbers are shown to give no verb
    // rather than an error.
    for (int button = -1; button <= 16; ++button) {
        std::optional<InteractVerb> expected;
        if (button == 1)
            expected = InteractVerb::Talk;
        else if (button == 2)
            expected = InteractVerb::Trade;
        else if (button == 3)
            expected = InteractVerb::Steal;
        EXPECT_EQ(GamepadMapping::VerbFor(button), expected) << button;
    }
}

TEST(GamepadMappingTest, InputSourceDecidesHintsAndTouchControls)
{
    struct Case {
        const char* Name;
        bool TouchByDefault;
        const char* Events; // g gamepad, k keyboard or mouse, t touch
        bool GamepadActive, TouchVisible;
    };
    // The last event wins. The touch option counts only until the first event: with it on, "tk"
    // still ends with the touch controls hidden.
    const Case cases[] = {
        {"nothing yet, no touch option", false, "", false, false},
        {"nothing yet, touch option", true, "", false, true},
        {"gamepad", true, "g", true, false},
        {"keyboard after gamepad", false, "gk", false, false},
        {"touch after gamepad", false, "gt", false, true},
        {"gamepad after touch", true, "tg", true, false},
        {"keyboard after touch", true, "tk", false, false},
    };
    for (const Case& c : cases) {
        // A new tracker for each row, so that no earlier row's input leaks in.
        InputSourceTracker tracker;
        tracker.TouchByDefault = c.TouchByDefault;
        for (const char* e = c.Events; *e != '\0'; ++e) {
            if (*e == 'g')
                tracker.NoteGamepad();
            else if (*e == 'k')
                tracker.NoteKeyboardOrMouse();
            else
                tracker.NoteTouch();
        }
        EXPECT_EQ(tracker.GamepadActive(), c.GamepadActive) << c.Name;
        EXPECT_EQ(tracker.TouchControlsVisible(), c.TouchVisible) << c.Name;
    }
}

} // namespace
} // namespace Kestrelmoor::Client
