/*
 * Draws the open quest log as one centred panel: dimmed screen, body, frame and heading first,
 * then the rows from top to bottom, then the key hints. Later quads and text go over earlier ones,
 * so the call order is the layering. Each Draw also rebuilds m_rowRects from the same numbers it
 * draws with, and RowRects hands these out until the next Draw.
 */
#include "client/ui/QuestLogRenderer.hpp"

#include <algorithm>

#include "client/text/HudText.hpp"
#include "core/RecordText.hpp"

namespace Kestrelmoor::Client {

std::string QuestLogRenderer::RowRect::ToString() const
{
    return Core::RecordText("RowRect")
        .Field("Index", Index)
        .Field("X", X)
        .Field("Y", Y)
        .Field("W", W)
        .Field("H", H)
        .Str();
}

void QuestLogRenderer::DrawFrame(HudBatch& hud, float x, float y, float w, float h, const glm::vec4& color)
{
    // The side strips run the full height and cross the top and bottom strips, so a translucent
    // colour would be laid twice in the corners.
    hud.Quad(x, y, w, 3.0f, color);
    hud.Quad(x, y + h - 3.0f, w, 3.0f, color);
    hud.Quad(x, y, 3.0f, h, color);
    hud.Quad(x + w - 3.0f, y, 3.0f, h, color);
}

void QuestLogRenderer::Draw(HudBatch& hud, int framebufferWidth, int framebufferHeight,
                            const Scene::QuestLogPanel& panel)
{
    // Cleared before the open test, so a closed log leaves no rectangles to hit.
    m_rowRects.clear();
    if (!panel.IsOpen)
        return;
    const auto screenW = static_cast<float>(framebufferWidth);
    const auto screenH = static_cast<float>(framebufferHeight);
    const auto rows = static_cast<float>(panel.Rows.size());
    // At most 700 wide, else 40 pixels of margin on each side: a 1280 screen gives w = 700 and x =
    // 290, a 600 screen gives w = 520 and x = 40.
    const float w = std::min(700.0f, screenW - 80.0f);
    const float x = (screenW - w) / 2.0f;
    const float h = RowPitch * rows + 106.0f;
    const float y = std::max(40.0f, (screenH - h) / 2.0f);

    hud.Quad(0.0f, 0.0f, screenW, screenH, Dim);
    hud.Quad(x, y, w, h, Body);
    DrawFrame(hud, x, y, w, h, Frame);
    // Covers the top strip of the frame just drawn, so it must come after DrawFrame.
    hud.Quad(x, y, w, 3.0f, Accent);
    hud.Text(x + 26.0f, y + 18.0f, "QUESTS", 3.0f, Title);
    hud.Text(x + w - 26.0f - 124.8f, y + 26.0f, "Q / ESC CLOSE", 1.6f, Soft);

    for (std::size_t i = 0; i < panel.Rows.size(); ++i) {
        const Scene::QuestLogPanel::Row& row = panel.Rows[i];
        const auto index = static_cast<std::int32_t>(i);
        const float r = y + 64.0f + RowPitch * static_cast<float>(i);
        m_rowRects.push_back(RowRect{index, x + 6.0f, r, w - 12.0f, RowHeight});
        const bool selected = index == panel.Selected;
        if (selected)
            hud.Quad(x + 6.0f, r, w - 12.0f, RowHeight, Highlight);
        // Selection wins over the active colour; an active row that is selected still shows its
        // "[x]".
        const glm::vec4& titleColor = selected ? Selected : row.IsActive ? Accent : Soft;
        // Titles and givers come from the server: cut at the row's right end.
        const std::size_t titleRoom = HudText::UnitsIn(w - 12.0f - 16.0f - 16.0f, 2.2f);
        hud.Text(x + 22.0f, r + 8.0f, HudText::Fit((row.IsActive ? "[x] " : "[ ] ") + row.Title, titleRoom), 2.2f,
                 titleColor);
        // The row that hides the tracker has a hint in place of giver and progress, so the rest of
        // the loop body is skipped.
        if (row.IsNone) {
            hud.Text(x + 22.0f, r + 34.0f, "HIDE THE TRACKER (PROGRESS STILL TRACKED)", 1.5f, Soft);
            continue;
        }
        if (!row.Giver.empty())
            hud.Text(x + 46.0f, r + 34.0f,
                     HudText::UpperAscii(HudText::Fit("FROM " + row.Giver, HudText::UnitsIn(w / 2.0f, 1.5f))), 1.5f,
                     Soft);
        const std::string progress = row.Completed
                                         ? std::string("COMPLETE")
                                         : std::to_string(row.Done) + " OF " + std::to_string(row.Total) + " DONE";
        // The right text edge, 16 pixels inside the row; the progress text starts its own measured
        // width to the left of it.
        const float right = x + 6.0f + (w - 12.0f) - 16.0f;
        hud.Text(right - HudText::Width(progress, 1.8f), r + 30.0f, progress, 1.8f, row.Completed ? Done : Progress);
    }
    hud.Text(x + 26.0f, y + h - 30.0f, "UP/DOWN SELECT   ENTER SET ACTIVE", 1.6f, Soft);
}

} // namespace Kestrelmoor::Client
