/*
 * Drives the object that keeps one gamepad attached, through connection changes and polls with
 * hand-built devices. Connection changes decide which pad is attached and send toast texts to a
 * callback, while polls take the attached pad's state out of a device list and report new presses.
 * Each test builds its own fixture, and its steps depend on the state left by the ones before.
 * Standard output is captured around attaching, because that writes a log line.
 */
#include "client/input/GamepadAttachment.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

GamepadDevice Pad(std::int32_t id, std::string name)
{
    // The rest of the state keeps its defaults; the poll test relies on those buttons being up.
    GamepadDevice pad;
    pad.Id = id;
    pad.Name = std::move(name);
    return pad;
}

struct GamepadAttachmentFixture {
    std::vector<std::string> Toasts;
    // The callback holds this fixture's address, so a fixture must not be copied or moved. Toasts
    // is declared first so that it exists before Pads and outlives it.
    GamepadAttachment Pads{[this](std::string_view text) { Toasts.emplace_back(text); }};
};

TEST(GamepadAttachmentTest, OneGamepadAtATimeAndTheNextTakesOverWhenItGoes)
{
    GamepadAttachmentFixture f;
    const GamepadDevice first = Pad(0, "Pad One");
    const GamepadDevice second = Pad(3, "Pad Two");
    testing::internal::CaptureStdout();
    f.Pads.OnConnectionChanged(first, true, {});
    f.Pads.OnConnectionChanged(second, true, {});
    const std::string log = testing::internal::GetCapturedStdout();
    // Stops the test here if nothing is attached, since the next line dereferences the result.
    ASSERT_TRUE(f.Pads.HasGamepad());
    EXPECT_EQ(f.Pads.Attached()->Id, 0);
    EXPECT_EQ(f.Toasts, std::vector<std::string>{"gamepad connected: Pad One"});
    // The whole log is compared, so this also proves that the second pad logged nothing while the
    // first was attached.
    EXPECT_EQ(log, "[gamepad] Pad One: 2 thumbsticks [A,B,X,Y,LeftBumper,RightBumper,Back,Start,Guide,LeftThumb,"
                   "RightThumb,DPadUp,DPadRight,DPadDown,DPadLeft], 2 triggers\n");

    // The one that is not attached going away changes nothing.
    const std::vector<GamepadDevice> onlyFirst = {first};
    f.Pads.OnConnectionChanged(second, false, onlyFirst);
    EXPECT_EQ(f.Pads.Attached()->Id, 0);
    EXPECT_EQ(f.Toasts.size(), 1u);

    // The attached one going away: the second, still connected, takes over with its own toast.
    const std::vector<GamepadDevice> onlySecond = {second};
    testing::internal::CaptureStdout();
    // The list passed with a disconnect holds the pads that remain. This one call therefore adds
    // two toasts, the loss first and then the replacement.
    f.Pads.OnConnectionChanged(first, false, onlySecond);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(f.Pads.HasGamepad());
    EXPECT_EQ(f.Pads.Attached()->Id, 3);
    EXPECT_EQ(f.Toasts, (std::vector<std::string>{"gamepad connected: Pad One", "gamepad disconnected",
                                                  "gamepad connected: Pad Two"}));

    // The last one going away leaves none.
    f.Pads.OnConnectionChanged(second, false, {});
    EXPECT_FALSE(f.Pads.HasGamepad());
    EXPECT_EQ(f.Toasts.back(), "gamepad disconnected");
    EXPECT_FALSE(f.Pads.IsPressed(GamepadButton::A));
}

TEST(GamepadAttachmentTest, PollHandsOutTheButtonsThatWentDown)
{
    GamepadAttachmentFixture f;
    testing::internal::CaptureStdout();
    f.Pads.Attach(Pad(1, "P"));
    testing::internal::GetCapturedStdout();
    // A separate device with the attached pad's id. Changes to it reach the attachment only
    // through a poll.
    GamepadDevice pad = Pad(1, "P");
    GamepadDevice other = Pad(2, "Q");
    other.State.Buttons.fill(true); // an unattached pad's buttons are never seen

    pad.State.Buttons[GamepadButton::A] = true;
    pad.State.Buttons[GamepadButton::DPadLeft] = true;
    // The unattached pad comes first in the list with every button down, so picking by position
    // instead of by id would fail here.
    EXPECT_EQ(f.Pads.Poll(std::vector{other, pad}), (std::vector<std::int32_t>{GamepadButton::A, GamepadButton::DPadLeft}));
    EXPECT_TRUE(f.Pads.IsPressed(GamepadButton::A));
    // Held: no new press. Released and pressed again: a press.
    EXPECT_EQ(f.Pads.Poll(std::vector{pad}), std::vector<std::int32_t>{});
    pad.State.Buttons[GamepadButton::A] = false;
    EXPECT_EQ(f.Pads.Poll(std::vector{pad}), std::vector<std::int32_t>{});
    // The release produced no entry in the poll result, yet the held state was still updated.
    EXPECT_FALSE(f.Pads.IsPressed(GamepadButton::A));
    pad.State.Buttons[GamepadButton::A] = true;
    EXPECT_EQ(f.Pads.Poll(std::vector{pad}), std::vector<std::int32_t>{GamepadButton::A});
    // Buttons outside the layout are never pressed.
    EXPECT_FALSE(f.Pads.IsPressed(15));
    EXPECT_FALSE(f.Pads.IsPressed(-1));
}

} // namespace
} // namespace Kestrelmoor::Client
