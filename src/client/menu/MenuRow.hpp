#pragma once

#include <optional>
#include <string>

namespace Kestrelmoor::Client {

// One drawn row of the menu: the caption, a value drawn right-aligned on the same line, and a
// hint drawn as a smaller second line (which makes the row taller).
struct MenuRow {
    std::string Id;
    std::string Label;
    std::optional<std::string> Value;
    std::optional<std::string> Hint;

    std::string ToString() const;
    friend bool operator==(const MenuRow&, const MenuRow&) = default;
};

// The rectangle of one drawn row, in framebuffer pixels: what a click or the cursor hits.
struct MenuHitRect {
    std::string Id;
    float X = 0.0f;
    float Y = 0.0f;
    float W = 0.0f;
    float H = 0.0f;

    // Edges included.
    bool Contains(float x, float y) const { return x >= X && x <= X + W && y >= Y && y <= Y + H; }

    std::string ToString() const;
    friend bool operator==(const MenuHitRect&, const MenuHitRect&) = default;
};

} // namespace Kestrelmoor::Client
