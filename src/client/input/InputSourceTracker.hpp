#pragma once

#include <cstdint>

namespace Kestrelmoor::Client {

// Which kind of input the player used last: it decides whether gamepad hints and the touch
// controls are shown. The shell owns one and notes every input as it arrives.
class InputSourceTracker {
public:
    static constexpr std::int32_t NoSourceYet = 0;
    static constexpr std::int32_t TouchSource = 1;
    static constexpr std::int32_t KeyboardMouseOrGamepad = 2;

    std::int32_t LastSource = NoSourceYet;
    // The touch command-line option: decides while nothing has been used yet.
    bool TouchByDefault = false;
    // The gamepad was the last thing used.
    bool GamepadWasLast = false;

    bool GamepadActive() const { return GamepadWasLast; }
    bool TouchControlsVisible() const;

    // A gamepad button press or a left-stick deflection beyond the dead zone.
    void NoteGamepad();
    // A key press, a mouse movement or a mouse-wheel step.
    void NoteKeyboardOrMouse();
    // A touch or pen contact present at a fixed step.
    void NoteTouch();
};

} // namespace Kestrelmoor::Client
