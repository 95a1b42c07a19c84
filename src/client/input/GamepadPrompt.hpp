#pragma once

#include <string>

#include "client/input/GamepadGlyph.hpp"

namespace Kestrelmoor::Client {

// One gamepad hint: a button and the word shown beside its chip ("JUMP", "MAP", ...).
struct GamepadPrompt {
    GamepadGlyph Glyph = GamepadGlyph::A;
    std::string Action;

    std::string ToString() const;
    friend bool operator==(const GamepadPrompt&, const GamepadPrompt&) = default;
};

} // namespace Kestrelmoor::Client
