/*
 * Remembers the last input in one source number and one gamepad flag, which each Note method sets
 * together so that the two agree.
 */
#include "client/input/InputSourceTracker.hpp"

namespace Kestrelmoor::Client {

bool InputSourceTracker::TouchControlsVisible() const
{
    if (LastSource == TouchSource)
        return true;
    if (LastSource == KeyboardMouseOrGamepad)
        return false;
    // Reached while LastSource is still NoSourceYet.
    return TouchByDefault;
}

void InputSourceTracker::NoteGamepad()
{
    LastSource = KeyboardMouseOrGamepad;
    GamepadWasLast = true;
}

void InputSourceTracker::NoteKeyboardOrMouse()
{
    LastSource = KeyboardMouseOrGamepad;
    GamepadWasLast = false;
}

void InputSourceTracker::NoteTouch()
{
    LastSource = TouchSource;
    GamepadWasLast = false;
}

} // namespace Kestrelmoor::Client
