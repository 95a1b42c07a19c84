#pragma once

// src/client/text, just above config: text helpers without GL that physics, rendering, the HUD, the
// map, the menu and the probes share. The 5x7 bitmap font (BitmapFont5x7), the measures 5x7 text is laid
// out by (HudText) and the vector text of value records (VectorText). Of the client it includes
// nothing; every folder above config may include it.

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

    // The text without control characters in at most `maxUnits` UTF-16 code units: a longer one
    // is cut to `maxUnits` - 3 units and "..." (a surrogate pair is never split; with room for
    // less than the dots, only dots). The walk stops once the room is full, so a text from the
    // server costs what is drawn of it, however long it is.
    static std::string Fit(std::string_view text, std::size_t maxUnits);
    // The number of whole characters at `scale` in `room` pixels (0 for no room).
    static std::size_t UnitsIn(float room, float scale);
    // The text (without control characters) in at most `maxUnits` units, ending in "...": the
    // last line drawn of a text that goes on beyond what is shown.
    static std::string FitWithEllipsis(std::string_view text, std::size_t maxUnits);
    // The start of the text with at most `maxUnits` UTF-16 units (whole characters, control
    // characters kept): a text cut before wrapping it, so that wrapping costs no more than what
    // can be shown.
    static std::string_view Head(std::string_view text, std::size_t maxUnits);

    // Upper case of the ASCII letters only: the font has no other letters, the result does not
    // depend on the locale and UTF-8 sequences stay whole.
    static std::string UpperAscii(std::string_view text);
};

} // namespace Kestrelmoor::Client
