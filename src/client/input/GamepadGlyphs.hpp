#pragma once

#include <string_view>

#include <glm/vec4.hpp>

#include "client/input/GamepadGlyph.hpp"

namespace Kestrelmoor::Client {

// What a gamepad hint shows for a button: its short label and, for the four face buttons, the
// colour of the button face.
class GamepadGlyphs {
public:
    // "A", "LB", "+", "^v", "VIEW", ...; a value outside the enumeration is an
    // ArgumentOutOfRangeError.
    static std::string_view Label(GamepadGlyph glyph);

    // Green A, red B, blue X, yellow Y (RGBA); any other glyph is an ArgumentOutOfRangeError for
    // the parameter "g" ("not a face button").
    static glm::vec4 FaceColor(GamepadGlyph glyph);

    static bool IsFaceButton(GamepadGlyph glyph);
};

} // namespace Kestrelmoor::Client
