/*
 * Looks up the label and face colour of a gamepad glyph in constant tables indexed by the
 * enumeration's value. Both lookups check the value first and throw instead of reading past a
 * table.
 */
#include "client/input/GamepadGlyphs.hpp"

#include <array>

#include "core/Errors.hpp"

namespace Kestrelmoor::Client {

namespace {

// By enumeration value.
constexpr std::array<std::string_view, 16> Labels = {"A",  "B",  "X",  "Y", "LB", "RB", "LT",   "RT",
                                                     "LS", "RS", "L3", "+", "^v", "<>", "VIEW", "MENU"};

// Indexed directly by glyph value, which works because A, B, X and Y are 0 to 3; renumbering them
// in GamepadGlyph would break the lookup.
constexpr std::array<glm::vec4, 4> FaceColors = {
    glm::vec4(0.30f, 0.72f, 0.30f, 1.0f), // A
    glm::vec4(0.86f, 0.26f, 0.24f, 1.0f), // B
    glm::vec4(0.24f, 0.52f, 0.90f, 1.0f), // X
    glm::vec4(0.94f, 0.76f, 0.20f, 1.0f), // Y
};

} // namespace

std::string_view GamepadGlyphs::Label(GamepadGlyph glyph)
{
    const auto i = static_cast<std::int32_t>(glyph);
    // The sign is tested first, since a negative value cast to size_t would become huge. The size
    // comes from the table, so a new glyph needs a label here too.
    if (i < 0 || static_cast<std::size_t>(i) >= Labels.size())
        throw Core::ArgumentOutOfRangeError("Unmatched value.", "g", i);
    return Labels[static_cast<std::size_t>(i)];
}

glm::vec4 GamepadGlyphs::FaceColor(GamepadGlyph glyph)
{
    if (!IsFaceButton(glyph))
        throw Core::ArgumentOutOfRangeError("not a face button", "g", static_cast<std::int32_t>(glyph));
    return FaceColors[static_cast<std::size_t>(glyph)];
}

bool GamepadGlyphs::IsFaceButton(GamepadGlyph glyph)
{
    return glyph == GamepadGlyph::A || glyph == GamepadGlyph::B || glyph == GamepadGlyph::X || glyph == GamepadGlyph::Y;
}

} // namespace Kestrelmoor::Client
