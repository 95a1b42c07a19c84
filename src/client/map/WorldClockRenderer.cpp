/*
 * Appends a clock face, its hands and its time text to the caller's batch, sized in proportion to
 * the panel beside it. The angles and the text come from the same tick count, so hands and digits
 * agree.
 */
#include "client/map/WorldClockRenderer.hpp"

#include <cmath>
#include <string>

#include <glm/vec4.hpp>

#include "client/map/WorldClockMath.hpp"

namespace Kestrelmoor::Client {

namespace {

glm::vec2 HandTip(glm::vec2 centre, float angle, float length)
{
    const auto [x, y] = WorldClockMath::HandDirection(angle);
    return centre + glm::vec2(x, y) * length;
}

} // namespace

glm::vec2 WorldClockRenderer::DialCentre(float panelX, float panelY, float panelSize)
{
    // For a panel of 200 pixels the dial is 84 wide, so its centre lies 56 left of the panel's
    // edge and 100 below its top.
    const float f = 0.42f * panelSize, h = f / 2.0f;
    const float g = panelY + (panelSize - f) / 2.0f;
    return {panelX - PanelGap - f + h, g + h};
}

void WorldClockRenderer::Render(HudBatch& hud, int, int, float panelX, float panelY, float panelSize,
                                std::int64_t ticks)
{
    const float f = 0.42f * panelSize, h = f / 2.0f;
    const float g = panelY + (panelSize - f) / 2.0f;
    const glm::vec2 c = DialCentre(panelX, panelY, panelSize);

    // The larger, lighter disc goes in first; the face drawn over it leaves a rim of 2 pixels.
    hud.DiscFan(c, h + 2.0f, DiscSegments, {0.9f, 0.9f, 0.9f, 0.4f});
    hud.DiscFan(c, h, DiscSegments, {0.07f, 0.08f, 0.11f, 0.92f});
    hud.Quad(c.x - 1.0f, g + 3.0f, 2.0f, 5.0f, {1.0f, 1.0f, 1.0f, 0.6f});

    const glm::vec4 hands{1.0f, 1.0f, 0.92f, 0.95f};
    const glm::vec2 hour = HandTip(c, WorldClockMath::HourHandAngle(ticks), 0.48f * h);
    const glm::vec2 minute = HandTip(c, WorldClockMath::MinuteHandAngle(ticks), 0.78f * h);
    hud.Line(c.x, c.y, hour.x, hour.y, 2.5f, hands);
    hud.Line(c.x, c.y, minute.x, minute.y, 1.5f, hands);
    hud.Quad(c.x - 1.5f, c.y - 1.5f, 3.0f, 3.0f, hands);

    const std::string text = WorldClockMath::FormatHhMm(ticks);
    // Nine pixels a character at scale 1.5: five characters take 45, so the text starts 22.5 left
    // of the centre.
    const float width = 9.0f * static_cast<float>(text.size());
    hud.Text(c.x - width / 2.0f, g + f + 6.0f, text, 1.5f, {1.0f, 1.0f, 1.0f, 0.7f});
}

} // namespace Kestrelmoor::Client
