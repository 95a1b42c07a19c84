/*
 * Draws the quest tracker and, below it, the inventory, rebuilding their lines from the quest
 * state on each call. Draw decides which of the two appear, and the y returned by DrawTracker
 * places the inventory. TrackerEntries chooses and wraps the text, while DrawTracker cuts it to
 * the panel's width and height. The one thing remembered between calls is m_fade, which needs Draw
 * to be called while the quest is still incomplete to be reset for a later completion.
 */
#include "client/ui/QuestHudRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "client/text/HudText.hpp"
#include "client/ui/NpcTalkUi.hpp"

namespace Kestrelmoor::Client {

using Scene::QuestClientState;

namespace QuestHudDetail {

// One entry per line of the text (the wrap's line feeds, and any the text brought along).
void AppendLines(std::vector<QuestHudRenderer::Entry>& entries, std::string_view text, const glm::vec4& color,
                 std::string_view firstLead = {}, std::string_view nextLead = {})
{
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const std::size_t feed = text.find('\n', start);
        // A text with n line feeds gives n + 1 entries, so an empty text still adds one holding
        // just its lead. After a trailing feed, start equals the text's size, which substr accepts
        // and answers with an empty line.
        const std::string_view line = text.substr(start, feed == std::string_view::npos ? feed : feed - start);
        std::string entry(first ? firstLead : nextLead);
        entry.append(line);
        entries.push_back({std::move(entry), color});
        first = false;
        if (feed == std::string_view::npos)
            return;
        start = feed + 1;
    }
}

glm::vec4 Faded(glm::vec4 color, float alpha)
{
    color.a *= alpha;
    return color;
}

} // namespace QuestHudDetail

float QuestHudRenderer::TrackerFade::Update(bool completed, double now)
{
    if (!completed) {
        // Forgetting the start here lets the next completion fade from 1 again.
        Started = false;
        return 1.0f;
    }
    if (!Started) {
        Started = true;
        Start = now;
    }
    // Completion first seen at 10.0 gives 1 - 0.6 / 1.5 = 0.6 at 10.6. The clamp holds the result
    // at 0 once the 1.5 s are over.
    return static_cast<float>(std::clamp(1.0 - (now - Start) / FadeSeconds, 0.0, 1.0));
}

void QuestHudRenderer::Draw(HudBatch& hud, int /*framebufferWidth*/, int framebufferHeight,
                            const QuestClientState& quests, double now, bool trackerAllowed)
{
    // Updated before the early return and whether or not the tracker is allowed, so a notice
    // hidden by the shell uses up its fade time all the same.
    const float alpha = m_fade.Update(quests.Completed, now);
    const bool tracked = quests.QuestId != 0 || quests.AvailableToAccept();
    const bool faded = quests.Completed && m_fade.Finished(now);
    const bool tracker = trackerAllowed && tracked && !faded;
    const bool inventory = !quests.Inventory.empty();
    if (!tracker && !inventory)
        return;
    float y = TopFraction * static_cast<float>(framebufferHeight);
    if (tracker)
        y = DrawTracker(hud, Left, y, quests, alpha, static_cast<float>(framebufferHeight) - 8.0f) + 10.0f;
    if (inventory)
        DrawInventory(hud, Left, y, quests);
}

std::vector<QuestHudRenderer::Entry> QuestHudRenderer::TrackerEntries(const QuestClientState& quests,
                                                                      std::size_t maxEntries)
{
    using QuestHudDetail::AppendLines;
    std::vector<Entry> entries;
    // A waiting quest takes precedence over a completed one, and both over the checklist. These
    // two notices ignore maxEntries; DrawTracker trims them itself.
    if (quests.AvailableToAccept()) {
        entries.push_back({"QUEST AVAILABLE", Amber});
        AppendLines(entries,
                    NpcTalkUi::Wrap("A stranger has work for you \u2014 follow the ! marker.", NoticeWrapChars), Soft);
        return entries;
    }
    if (quests.Completed) {
        entries.push_back({"COMPLETE", Green});
        AppendLines(entries, NpcTalkUi::Wrap("The neighbourhood knows your name now.", NoticeWrapChars), Soft);
        return entries;
    }
    const std::vector<QuestClientState::ChecklistRow> rows = quests.ChecklistRows();
    entries.push_back({std::to_string(quests.DoneCount()) + " OF " + std::to_string(rows.size()) + " DONE", Sky});
    // One more than asked for, so the caller sees that the list goes on.
    const std::size_t wanted = maxEntries < std::numeric_limits<std::size_t>::max() ? maxEntries + 1 : maxEntries;
    const auto wrap = static_cast<std::size_t>(ObjectiveWrapChars);
    // Enough text to fill the wanted lines with one to spare, each counted with its break:
    // maxEntries 5 gives wanted 6 and 7 * 27 = 189. The test keeps the product from overflowing;
    // without a limit, wanted itself is used, which is too large to cut anything.
    const std::size_t textUnits =
        wanted < std::numeric_limits<std::size_t>::max() / (wrap + 2) ? (wanted + 1) * (wrap + 1) : wanted;
    for (const QuestClientState::ChecklistRow& row : rows) {
        // The count includes the "OF ... DONE" line and is checked before each row, so a last row
        // that wraps can still leave the list longer than wanted.
        if (entries.size() >= wanted) {
            entries.resize(wanted);
            break;
        }
        std::string body = row.Done ? "[x] " : "[ ] ";
        body.append(HudText::Head(row.Text, textUnits));
        if (!row.Mandatory)
            body.append(" (optional)");
        const glm::vec4& color = row.Done ? Green : row.Focused ? Bright : row.Mandatory ? Soft : Dim;
        // The leads are added after wrapping, so a continuation line can reach 26 + 3 = 29
        // characters. A finished row gets no "> " even when it is focused, just as its green wins
        // over the focus colour.
        AppendLines(entries, NpcTalkUi::Wrap(body, ObjectiveWrapChars), color, row.Focused && !row.Done ? "> " : "  ",
                    "   ");
    }
    return entries;
}

std::string QuestHudRenderer::TrackerTitle(const QuestClientState& quests)
{
    if (quests.Title.empty())
        return "TUTORIAL: FIRST ERRAND";
    return HudText::UpperAscii(HudText::WithoutControls(quests.Title));
}

float QuestHudRenderer::DrawTracker(HudBatch& hud, float x, float y, const QuestClientState& quests, float alpha,
                                    float maxBottom)
{
    using QuestHudDetail::Faded;
    // The panel's bottom is y + 17 n + 38 for n entries.
    const float room = std::floor((maxBottom - y - 38.0f) / EntryPitch);
    // For y = 280 and maxBottom = 992, 674 / 17 gives 39 entries. At least one is kept however
    // little room there is, so entries.back() below is valid. The default maxBottom is infinite,
    // which the cap catches before the cast.
    const std::size_t fits = room >= 1.0f ? (room < 1.0e6f ? static_cast<std::size_t>(room) : std::size_t{1000000}) : 1;
    std::vector<Entry> entries = TrackerEntries(quests, fits);
    // Text starts at x + 10 and the panel at x - 6, so 16 pixels are lost on the left.
    const std::size_t width = HudText::UnitsIn(PanelWidth - 16.0f, TextScale);
    const bool more = entries.size() > fits;
    if (more)
        entries.resize(fits);
    for (Entry& entry : entries)
        entry.Text = HudText::Fit(entry.Text, width);
    if (more)
        entries.back().Text = HudText::FitWithEllipsis(entries.back().Text, width);
    const float height = EntryPitch * static_cast<float>(entries.size()) + 32.0f;
    const glm::vec4 accent = Faded(quests.Completed ? Green : Amber, alpha);
    hud.Quad(x - 6.0f, y - 6.0f, PanelWidth, height + 12.0f, Faded(Panel, alpha));
    hud.Quad(x - 6.0f, y - 6.0f, PanelWidth, 3.0f, accent);
    hud.Text(x + 10.0f, y + 5.0f, HudText::Fit(TrackerTitle(quests), width), TextScale, accent);
    float line = y + 24.0f;
    for (const Entry& entry : entries) {
        if (!entry.Text.empty())
            hud.Text(x + 10.0f, line, entry.Text, TextScale, Faded(entry.Color, alpha));
        line += EntryPitch;
    }
    // Leaves out the 6 pixels by which the background reaches below this y.
    return y + height;
}

float QuestHudRenderer::DrawInventory(HudBatch& hud, float x, float y, const QuestClientState& quests)
{
    // One pitch more than there are items, for the heading: three items give 17 * 4 + 12 = 80.
    // Neither the tracker's fade nor a lower limit applies to this panel.
    const float height = EntryPitch * static_cast<float>(quests.Inventory.size() + 1) + 12.0f;
    hud.Quad(x - 6.0f, y - 6.0f, PanelWidth, height + 12.0f, Panel);
    hud.Text(x + 10.0f, y + 5.0f, "INVENTORY", TextScale, Soft);
    float line = y + 5.0f;
    for (const QuestClientState::InventoryEntry& item : quests.Inventory) {
        // The pen moves before drawing, because it starts on the heading's own line.
        line += EntryPitch;
        hud.Text(x + 10.0f, line, QuestClientState::ItemName(item.ItemId) + " x" + std::to_string(item.Count),
                 TextScale, Bright);
    }
    return y + height;
}

} // namespace Kestrelmoor::Client
