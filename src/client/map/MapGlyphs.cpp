/*
 * Turns an actor kind into a colour and a shape and adds it to a HUD batch, with y growing down
 * the screen. Draw looks the kind up in For; kinds without an orientation become a square, while
 * the rest go through OrientedBody, which uses HeadingDir to place four corners and a nose.
 */
#include "client/map/MapGlyphs.hpp"

#include <cmath>

#include "client/ui/HudBatch.hpp"

namespace Kestrelmoor::Client {

glm::vec4 MapPalette::RailLine(std::int32_t colorIndex)
{
    if (colorIndex < 0)
        return Rail;
    // The modulo wraps large indices, so 7 takes entry 1. Negative ones must be gone by here, as
    // their remainder could be negative.
    return Routes[static_cast<std::size_t>(colorIndex % static_cast<std::int32_t>(Routes.size()))];
}

MapGlyphs::Glyph MapGlyphs::For(std::uint8_t kind)
{
    switch (kind) {
    case 1: return {{0.35f, 0.9f, 1.0f, 1.0f}, 3.0f, 3.0f, false};
    case 2: return {MapPalette::Rail, 9.0f, 3.0f, true};
    case 3: return {MapPalette::Bus, 5.0f, 2.5f, true};
    case 4: return {MapPalette::Metro, 7.0f, 3.0f, true};
    case 5: return {{0.95f, 0.75f, 0.2f, 0.95f}, 4.0f, 2.5f, true};
    case 6: return {{0.72f, 0.45f, 0.28f, 0.95f}, 11.0f, 3.0f, true};
    default: return {{1.0f, 1.0f, 0.9f, 0.95f}, 2.5f, 2.5f, false};
    }
}

glm::vec2 MapGlyphs::HeadingDir(float angle)
{
    return {-std::sin(angle), -std::cos(angle)};
}

MapGlyphs::Body MapGlyphs::OrientedBody(glm::vec2 centre, float angle, float halfLength, float halfWidth, float scale)
{
    const glm::vec2 f = HeadingDir(angle) * scale;
    const glm::vec2 g = f * halfLength;
    const glm::vec2 m = glm::vec2(-f.y, f.x) * halfWidth;
    Body body;
    body.Corners = {centre + g - m, centre + g + m, centre - g + m, centre - g - m};
    // The nose stands a half width plus 1.5 ahead of the front edge, before scaling: 9 + 3 + 1.5 =
    // 13.5 from the centre for kind 2.
    body.Nose = centre + f * (halfLength + halfWidth + 1.5f);
    return body;
}

void MapGlyphs::Draw(HudBatch& hud, std::uint8_t kind, glm::vec2 centre, float angle, float scale)
{
    const Glyph glyph = For(kind);
    if (!glyph.Oriented) {
        const float h = glyph.HalfWidth * scale;
        hud.Quad(centre.x - h, centre.y - h, 2.0f * h, 2.0f * h, glyph.Color);
        return;
    }
    const Body body = OrientedBody(centre, angle, glyph.HalfLength, glyph.HalfWidth, scale);
    const auto& c = body.Corners;
    hud.Triangle(c[0], c[1], c[2], glyph.Color);
    hud.Triangle(c[0], c[2], c[3], glyph.Color);
    hud.Triangle(body.Nose, c[0], c[1], {1.0f, 1.0f, 1.0f, 0.9f});
}

} // namespace Kestrelmoor::Client
