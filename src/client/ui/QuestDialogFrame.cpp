/*
 * Draws the shared part of a quest dialog into the caller's HUD batch and holds no state between
 * calls. DrawHead cuts the name, facts and title to one line each with Shorten, then wraps the
 * body and lets FitLines drop what would pass the bottom limit. The y it returns is where the
 * caller goes on drawing, within the height it asked for as `reserved`. Buttons are drawn by
 * separate calls.
 */
#include "client/ui/QuestDialogFrame.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "client/text/HudText.hpp"
#include "client/ui/QuestLogRenderer.hpp"
#include "core/Utf16.hpp"

namespace Kestrelmoor::Client {

using Scene::QuestScrollDialog;

std::string QuestDialogFrame::FactsLine(std::string_view a, std::string_view b)
{
    if (a.empty())
        return std::string(b);
    if (b.empty())
        return std::string(a);
    std::string line(a);
    line.append(", ");
    line.append(b);
    return line;
}

std::string QuestDialogFrame::Shorten(std::string_view text, float room, float scale)
{
    std::string clean = HudText::WithoutControls(text);
    const float advance = HudText::Advance * scale;
    if (!(HudText::Width(clean, scale) > room))
        return clean;
    // At scale 2 a character advances 12 pixels, so a room of 100 holds 8 and k is 7, which leaves
    // the eighth place for the ".". The minimum of 1 applies even when the room is narrower than
    // that.
    const auto k = static_cast<std::size_t>(std::max(1.0f, std::floor(room / advance) - 1.0f));
    std::size_t bytes = Core::Utf8PrefixOfUtf16Units(clean, k);
    if (bytes == 0) {
        // A first character of two units where one fits: it goes whole, never half.
        std::size_t i = 0;
        Core::Detail::DecodeUtf8(clean, i);
        bytes = i;
    }
    clean.resize(bytes);
    clean.push_back('.');
    return clean;
}

std::vector<QuestDialogFrame::Line> QuestDialogFrame::FitLines(std::vector<Line> lines, float y, float bottom,
                                                               float pitch, std::size_t maxUnits)
{
    // A hundredth of a line of tolerance: a layout that gives exactly n lines gets n.
    const float room = std::floor((bottom - y) / pitch + 0.01f);
    // The cap comes before the cast because converting a float too large for size_t is undefined.
    // With no room the result is 0 and the list comes back empty.
    const std::size_t fits = room > 0.0f ? (room < 1.0e6f ? static_cast<std::size_t>(room) : std::size_t{1000000}) : 0;
    const bool more = lines.size() > fits;
    if (more)
        lines.resize(fits);
    // Only the lines shown are measured.
    for (Line& line : lines)
        line.Text = HudText::Fit(line.Text, maxUnits);
    // The last line kept is marked even if it is short itself, since the dots stand for the lines
    // dropped after it.
    if (more && !lines.empty())
        lines.back().Text = HudText::FitWithEllipsis(lines.back().Text, maxUnits);
    return lines;
}

float QuestDialogFrame::DrawHead(HudBatch& hud, int framebufferWidth, int framebufferHeight,
                                 const QuestScrollDialog::Layout& layout, const Texts& texts, int minBodyLines,
                                 float reserved)
{
    const float x = layout.PanelX;
    const float y = layout.PanelY;
    const float w = layout.PanelW;
    const float h = layout.PanelH;
    hud.Quad(0.0f, 0.0f, static_cast<float>(framebufferWidth), static_cast<float>(framebufferHeight), Dim);
    hud.Quad(x, y, w, h, Body);
    QuestLogRenderer::DrawFrame(hud, x, y, w, h, Frame);
    hud.Quad(x, y + 18.0f, w, 108.0f, Header);

    const float px = layout.TextX;
    const float py = layout.TextY;
    hud.Quad(px, py, 96.0f, 96.0f, Portrait);
    hud.Quad(px, py, 96.0f, 2.0f, Frame);
    hud.Quad(px, py + 94.0f, 96.0f, 2.0f, Frame);
    hud.Quad(px, py, 2.0f, 96.0f, Frame);
    hud.Quad(px + 94.0f, py, 2.0f, 96.0f, Frame);
    // Two blocks centred across the 96-pixel portrait: 2 * 32.64 + 30.72 and 2 * 17.28 + 61.44
    // both make 96.
    hud.Quad(px + 32.64f, py + 19.2f, 30.72f, 28.8f, GiverFacts);
    hud.Quad(px + 17.28f, py + 53.76f, 61.44f, 28.8f, GiverFacts);

    const float tx = px + 96.0f + 18.0f;
    // Name and facts lose the portrait's 96 pixels and the gap of 18; the title starts back at px
    // below the portrait and does not. A panel 600 wide leaves 430 for the name and 544 for the
    // title.
    const float room = w - 56.0f - 96.0f - 18.0f;
    hud.Text(tx, py + 4.0f, Shorten(texts.Giver, room, 2.6f), 2.6f, GiverName);
    hud.Text(tx, py + 26.3f, Shorten(FactsLine(texts.FactA, texts.FactB), room, 1.7f), 1.7f, GiverFacts);
    hud.Text(px, py + 112.0f, Shorten(texts.Title, w - 56.0f, 3.0f), 3.0f, Title);

    // Wrapped as the layout wrapped it, so the lines fill the height it gave them; a control
    // character inside a word must not break a line of its own.
    float line = py + QuestScrollDialog::HeaderHeight;
    const auto wrap = static_cast<std::size_t>(std::max(layout.WrapChars, 1));
    const float bottom = TextBottom(layout) - reserved;
    // What more lines than the room holds would show is not wrapped at all.
    const float lines = std::clamp(std::floor((bottom - line) / LinePitch), 0.0f, 100000.0f);
    // Each line is counted with one character more for its break, and two spare lines are kept so
    // that FitLines can still see that the body goes on. For 10 lines of 40 characters that is 12
    // * 41 = 492.
    const std::string_view head = HudText::Head(texts.Body, (static_cast<std::size_t>(lines) + 2) * (wrap + 1));
    std::vector<Line> body;
    for (std::string& text : QuestScrollDialog::Wrap(head, layout.WrapChars))
        body.push_back({std::move(text), BodyText});
    const std::vector<Line> shown = FitLines(std::move(body), line, bottom, LinePitch, wrap);
    for (const Line& text : shown) {
        hud.Text(px, line, text.Text, TextScale, text.Color);
        line += LinePitch;
    }
    // Compared as int so that a body longer than the minimum gives a negative number instead of
    // wrapping round. With a minimum of 3 and one line shown, the pen moves down two more pitches.
    const int missing = minBodyLines - static_cast<int>(shown.size());
    if (missing > 0)
        line += LinePitch * static_cast<float>(missing);
    return line;
}

void QuestDialogFrame::Button(HudBatch& hud, float x, float y, float w, float h, std::string_view label,
                              const glm::vec4& fill, const glm::vec4& edge)
{
    constexpr float scale = 2.4f;
    hud.Quad(x, y, w, h, fill);
    hud.Quad(x, y, w, 2.0f, edge);
    hud.Quad(x, y + h - 2.0f, w, 2.0f, edge);
    hud.Quad(x, y, 2.0f, h, edge);
    hud.Quad(x + w - 2.0f, y, 2.0f, h, edge);
    // The label's height is taken as 16.8, so in a button 40 high it starts 11.6 below the top. It
    // is not shortened here: the caller must pass one that fits w, or it runs over both sides.
    hud.Text(x + (w - HudText::Width(label, scale)) / 2.0f, y + (h - 16.8f) / 2.0f, label, scale, ButtonLabel);
}

} // namespace Kestrelmoor::Client
