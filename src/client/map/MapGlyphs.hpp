#pragma once

#include <array>
#include <cstdint>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace Kestrelmoor::Client {

class HudBatch;

// The colours the full map and the minimap share: the transit kinds and the rail route palette.
struct MapPalette {
    static constexpr glm::vec4 Rail{1.0f, 0.8f, 0.25f, 0.95f};
    static constexpr glm::vec4 Metro{1.0f, 0.5f, 0.25f, 0.95f};
    static constexpr glm::vec4 Bus{0.45f, 0.95f, 0.5f, 0.9f};
    static constexpr std::array<glm::vec4, 6> Routes{{
        {1.0f, 0.36f, 0.4f, 0.95f},
        {0.33f, 0.78f, 1.0f, 0.95f},
        {1.0f, 0.84f, 0.37f, 0.95f},
        {0.31f, 0.82f, 0.55f, 0.95f},
        {1.0f, 0.54f, 0.86f, 0.95f},
        {1.0f, 0.61f, 0.23f, 0.95f},
    }};

    // A rail line's colour: the rail colour without an index, else the palette entry index mod 6.
    static glm::vec4 RailLine(std::int32_t colorIndex);
};

// The actor glyphs of the maps: a square for people and small things, an oriented body with a
// white nose for vehicles.
class MapGlyphs {
public:
    struct Glyph {
        glm::vec4 Color{1.0f};
        float HalfLength = 2.5f;
        float HalfWidth = 2.5f;
        bool Oriented = false;
        friend bool operator==(const Glyph&, const Glyph&) = default;
    };
    // Corners front-left, front-right, back-right, back-left, and the nose.
    struct Body {
        std::array<glm::vec2, 4> Corners{};
        glm::vec2 Nose{0.0f};
    };

    static Glyph For(std::uint8_t kind);
    // The screen direction of a heading: angle 0 points up the screen.
    static glm::vec2 HeadingDir(float angle);
    static Body OrientedBody(glm::vec2 centre, float angle, float halfLength, float halfWidth, float scale);
    static void Draw(HudBatch& hud, std::uint8_t kind, glm::vec2 centre, float angle, float scale);
};

} // namespace Kestrelmoor::Client
