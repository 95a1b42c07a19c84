#pragma once

#include <string>

namespace Kestrelmoor::Client {

// A rectangle in framebuffer pixels: top-left corner and size.
struct HudRect {
    float X = 0.0f;
    float Y = 0.0f;
    float Width = 0.0f;
    float Height = 0.0f;

    std::string ToString() const;
    friend bool operator==(const HudRect&, const HudRect&) = default;
};

} // namespace Kestrelmoor::Client
