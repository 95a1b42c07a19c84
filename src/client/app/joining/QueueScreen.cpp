/*
 * Draws the waiting screen from the last queue status, around the centre of the window. The status
 * is first turned into a line whose numbers make sense together, and the panel is then sized to
 * the widest text before anything is appended, since it must lie behind the texts. The clock value
 * passed in drives the dot and must be the clock that stamped the status, because their difference
 * decides whether the news is stale.
 */
#include "client/app/joining/QueueScreen.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/vec4.hpp>

#include "client/text/HudText.hpp"
#include "client/ui/HudBatch.hpp"

namespace Kestrelmoor::Client {

namespace {

constexpr const char* QueueHeldSentence = "YOUR CONNECTION IS HELD - YOU'LL JOIN AUTOMATICALLY WHEN A SLOT OPENS";

} // namespace

std::string QueueScreen::Line(const Status& status)
{
    const int position = status.Position;
    int size = status.Size;
    // Position 3 of 2 becomes 3 of 3, and 0 of 0 becomes 1 of 1; position 0 of 5 keeps its size
    // and reads 1 of 5.
    if (size < position || size == 0)
        size = position == 0 ? 1 : position;
    return fmt::format("IN QUEUE - POSITION {} OF {}", position == 0 ? 1 : position, size);
}

void QueueScreen::Draw(HudBatch& hud, int width, int height, const Status& status, bool titleMenuActive, double now)
{
    const float cx = static_cast<float>(width) / 2.0f;
    const float y = static_cast<float>(height) / 2.0f;
    const std::string line = Line(status);
    const std::string hint = titleMenuActive ? "ESC - RETURN TO MENU" : "ESC - CANCEL AND DISCONNECT";
    // The panel fits "SERVER FULL" at 3.5 and the held-connection sentence at 2 at the least.
    const float panel = std::max(std::max(HudText::Width(line, 3.0f), HudText::Width("SERVER FULL", 3.5f)),
                                 std::max(HudText::Width(hint, 2.0f), HudText::Width(QueueHeldSentence, 2.0f))) +
                        64.0f;
    hud.Quad(cx - panel / 2.0f, y - 92.0f, panel, 200.0f, {0.0f, 0.0f, 0.0f, 0.6f});
    hud.Text(cx - 115.5f, y - 76.0f, "SERVER FULL", 3.5f, {1.0f, 0.82f, 0.4f, 1.0f});
    hud.Text(cx - HudText::Width(line, 3.0f) / 2.0f, y - 24.0f, line, 3.0f, {1.0f, 1.0f, 0.9f, 1.0f});
    // 414 is a fixed half width for the sentence at scale 2 and has to change with its wording.
    hud.Text(cx - 414.0f, y + 30.0f, QueueHeldSentence, 2.0f, {0.85f, 0.9f, 1.0f, 0.9f});
    hud.Text(cx - HudText::Width(hint, 2.0f) / 2.0f, y + 62.0f, hint, 2.0f, {1.0f, 1.0f, 1.0f, 0.6f});
    // The opacity swings between 0.1 and 1.0 about every 2.1 s; stale news lowers that to 0.025 to
    // 0.25, so the dot keeps pulsing faintly.
    double pulse = 0.55 + 0.45 * std::sin(3.0 * now);
    if (now - status.ReceivedAt > FreshSeconds)
        pulse *= 0.25;
    hud.Quad(cx - 5.0f, y - 108.0f, 10.0f, 10.0f, {0.4f, 1.0f, 0.5f, static_cast<float>(pulse)});
}

} // namespace Kestrelmoor::Client
