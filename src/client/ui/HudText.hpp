#pragma once

#include <cmath>
#include <string>
#include <string_view>

namespace Kestrelmoor::Client {

// The measurement convention of 5x7 text that every overlay lays out by (the batcher has no
// measuring operation), and the clean-up of text that comes from outside before it is drawn.
class HudText {
public:
    // Per unit of scale: the advance of one character (space included) and the pitch of a line.
    static constexpr float Advance = 6.0f;
    static constexpr float LinePitch = 9.0f;

    // Nearest integer, halves to even (the default floating-point rounding mode), as glyph boxes,
    // chip paddings and glyph positions are rounded.
    static float Round(float value) { return std::nearbyint(value); }

    // The number of UTF-16 code units: each one takes one advance.
    static std::size_t Length(std::string_view text);
    // The advance width of a single line: length x 6 x scale.
    static float Width(std::string_view text, float scale);

    // C0 controls, DEL and C1 controls (0-31 and 127-159).
    static bool IsControl(char32_t code) { return code < 32 || (code >= 127 && code <= 159); }

    // The text without control characters. Names and chat lines from the server are drawn through
    // this, so a line feed or an escape code in them cannot break the HUD's layout.
    static std::string WithoutControls(std::string_view text);

    // Upper case of the ASCII letters only: the font has no other letters, the result does not
    // depend on the locale and UTF-8 sequences stay whole.
    static std::string UpperAscii(std::string_view text);
};

} // namespace Kestrelmoor::Client
