/*
 * Answers whether a button is down and what it is called, treating button numbers outside the
 * layout as not pressed and nameless.
 */
#include "client/input/GamepadState.hpp"

namespace Kestrelmoor::Client {

namespace {

// The order must follow the GamepadButton constants, since Name uses the button number as the
// index.
constexpr std::array<std::string_view, GamepadState::ButtonCount> ButtonNames = {
    "A",     "B",     "X",         "Y",          "LeftBumper", "RightBumper", "Back",    "Start",
    "Guide", "LeftThumb", "RightThumb", "DPadUp", "DPadRight",  "DPadDown",    "DPadLeft"};

} // namespace

bool GamepadState::Pressed(std::int32_t button) const
{
    // The range tests come first so that the array is never indexed with a bad number.
    return button >= 0 && button < ButtonCount && Buttons[static_cast<std::size_t>(button)];
}

std::string_view GamepadButton::Name(std::int32_t button)
{
    return button >= 0 && button < GamepadState::ButtonCount ? ButtonNames[static_cast<std::size_t>(button)]
                                                             : std::string_view{};
}

} // namespace Kestrelmoor::Client
