/*
 * Lays out the menu for one frame, appends its quads and text to a batch and records where the
 * rows went. Draw opens and closes the batch around Fill, which picks the connecting screen or the
 * panel by phase. FillPanel fixes the panel's height first, since its position depends on it, then
 * works downwards through title, about text and rows. It also writes to the caller's model, and it
 * compares the cursor with the one kept from the previous panel, so a drawing is not free of side
 * effects.
 */
#include "client/menu/MenuDrawing.hpp"

#include <algorithm>
#include <cmath>

#include <glm/vec4.hpp>

#include "client/menu/MenuRows.hpp"
#include "client/text/HudText.hpp"
#include "client/ui/HudBatch.hpp"
#include "client/ui/HudRenderer.hpp"
#include "client/ui/SplashLogoRenderer.hpp"

namespace Kestrelmoor::Client {

namespace {

namespace MenuColors {
constexpr glm::vec4 ConnectingBack{0.0f, 0.0f, 0.0f, 0.62f};
constexpr glm::vec4 ConnectingText{1.0f, 1.0f, 0.85f, 1.0f};
constexpr glm::vec4 ConnectingHint{1.0f, 1.0f, 1.0f, 0.55f};
constexpr glm::vec4 PauseDim{0.0f, 0.0f, 0.0f, 0.35f};
constexpr glm::vec4 Panel{0.02f, 0.03f, 0.06f, 0.72f};
constexpr glm::vec4 Accent{1.0f, 0.82f, 0.4f, 0.9f};
constexpr glm::vec4 Title{1.0f, 0.82f, 0.4f, 1.0f};
constexpr glm::vec4 Heading{1.0f, 0.82f, 0.4f, 0.95f};
constexpr glm::vec4 Body{0.85f, 0.88f, 0.95f, 0.9f};
constexpr glm::vec4 ScrollMark{1.0f, 1.0f, 1.0f, 0.6f};
constexpr glm::vec4 SelectedFill{1.0f, 0.82f, 0.4f, 0.16f};
constexpr glm::vec4 SelectedText{1.0f, 0.95f, 0.75f, 1.0f};
constexpr glm::vec4 RowText{0.88f, 0.9f, 0.95f, 0.92f};
constexpr glm::vec4 Hint{0.7f, 0.75f, 0.85f, 0.7f};
constexpr glm::vec4 Netizen{0.6f, 0.9f, 1.0f, 0.9f};
constexpr glm::vec4 Status{1.0f, 0.45f, 0.35f, 1.0f};
constexpr glm::vec4 Preview{1.0f, 1.0f, 1.0f, 0.4f};
} // namespace MenuColors

constexpr float RowPitch = 44.0f;
constexpr float AboutLinePitch = 22.0f;
constexpr float AboutHeaderHeight = 90.0f;
// A line above 66 characters is cut to 64 and gets two dots, which makes 66 again; lines of 65 or
// 66 stay whole.
constexpr std::size_t AboutLineLimit = 66;
constexpr std::size_t AboutLineCut = 64;

// Main, None and any value outside the named cases end at the last return, so the result is never
// null.
const char* MenuTitleOf(MenuScreen screen)
{
    switch (screen) {
    case MenuScreen::Options: return "OPTIONS";
    case MenuScreen::Connect: return "CONNECT TO SERVER";
    case MenuScreen::Pause: return "PAUSED";
    case MenuScreen::About: return "ABOUT KESTRELMOOR";
    case MenuScreen::Graphics: return "GRAPHICS";
    case MenuScreen::Audio: return "AUDIO";
    case MenuScreen::Main:
    case MenuScreen::None: break;
    }
    return "MAIN MENU";
}

} // namespace

std::vector<std::string> MenuDrawing::AboutCreditLines()
{
    return {
        "A DETERMINISTIC VOXEL CITY MMO - TECHNOLOGY PREVIEW",
        "",
        "HOW THE WORLD IS MADE:",
        "ONE 64-BIT SEED GROWS THE ENTIRE CITY - EVERY BLOCK,",
        "ROAD, RAIL LINE AND TOWER IS DERIVED, NOT STORED. A",
        "NESTED WAVE-FUNCTION-COLLAPSE SOLVER LAYS OUT DISTRICTS,",
        "THEN PARCELS, THEN THE INTERIORS OF EACH BUILDING.",
        "GENERATION IS INTEGER-ONLY AND ORDER-INDEPENDENT, SO",
        "EVERY MACHINE GENERATES THE IDENTICAL WORLD - THE SERVER",
        "AND CLIENT NEVER SHIP TERRAIN, ONLY THE SEED.",
        "",
        "HOW IT RUNS:",
        "THE SERVER IS THE AUTHORITY FOR MOVEMENT, TRANSIT AND",
        "NPC LIFE; CLIENTS PREDICT TRAINS AND TRAFFIC FROM SYNCED",
        "SIM TIME, SO VEHICLES STAY SMOOTH WITHOUT PER-FRAME",
        "UPDATES. CHUNKS STREAM AND MESH ON BACKGROUND THREADS.",
        "MECHANICAL SOUND IS REAL-TIME DSP SYNTHESIS THAT TRACKS",
        "EACH VEHICLE'S PREDICTED SPEED - NO SAMPLES.",
        "",
        "BUILT WITH:",
        "OPENAL SOFT - POSITIONAL AUDIO OUTPUT",
    };
}

MenuDrawing::Layout MenuDrawing::Fill(HudBatch& hud, const Frame& frame)
{
    // Cleared before the phase is looked at, so the connecting screen and the phases without a
    // menu leave no rows to hit.
    m_hitRects.clear();
    switch (frame.Phase) {
    case MenuPhase::Connecting: FillConnecting(hud, frame); return {};
    case MenuPhase::Title:
    case MenuPhase::Paused: return FillPanel(hud, frame);
    case MenuPhase::None:
    case MenuPhase::InGame: break;
    }
    return {};
}

void MenuDrawing::Draw(HudRenderer& hud, const Frame& frame, const std::function<SplashLogoRenderer&()>& logo)
{
    hud.Begin(frame.Width, frame.Height);
    const Layout layout = Fill(hud, frame);
    hud.End();
    // The centre is filled only on the about page, so other screens never call the factory.
    // Drawing after End keeps the logo out of the HUD batch.
    if (layout.AboutLogoCentreY)
        logo().Draw(frame.Width, frame.Height, *layout.AboutLogoCentreY, AboutLogoWidth, 1.0f);
}

void MenuDrawing::FillConnecting(HudBatch& hud, const Frame& frame) const
{
    const auto w = static_cast<float>(frame.Width);
    const auto h = static_cast<float>(frame.Height);
    const std::string text = "CONNECTING TO " + MenuRows::Upper(frame.Model.HostText) + " ...";
    // Width and text use the same scale of 3; changing one alone would put the line off centre and
    // the backing quad out of step with it.
    const float width = HudText::Width(text, 3.0f);
    const float x = w / 2.0f - width / 2.0f;
    const float y = 0.62f * h;
    hud.Quad(x - 20.0f, y - 16.0f, width + 40.0f, 78.0f, MenuColors::ConnectingBack);
    hud.Text(x, y, text, 3.0f, MenuColors::ConnectingText);
    // Twelve characters at 12 pixels each are 144 wide, and half of that is 72. The hint lies
    // inside the backing quad, which reaches to y + 62.
    hud.Text(w / 2.0f - 72.0f, y + 38.0f, "ESC - CANCEL", 2.0f, MenuColors::ConnectingHint);
}

MenuDrawing::Layout MenuDrawing::FillPanel(HudBatch& hud, const Frame& frame)
{
    const auto w = static_cast<float>(frame.Width);
    const auto h = static_cast<float>(frame.Height);
    MenuModel& model = frame.Model;
    const bool about = model.Screen == MenuScreen::About;
    // Appended before the panel, so the dimming lies under it and not over it.
    if (frame.Phase == MenuPhase::Paused)
        hud.Quad(0.0f, 0.0f, w, h, MenuColors::PauseDim);

    // Hovering selects only after a real movement, so a cursor resting over a row does not undo
    // the keyboard's choice every frame.
    const glm::vec2 cursor = frame.Cursor;
    bool moved = false;
    // Without a previous position there is nothing to compare, so a cursor that has just appeared
    // selects no row.
    if (!std::isnan(m_mouseLast.x) && !std::isnan(cursor.x)) {
        const glm::vec2 d = cursor - m_mouseLast;
        // The squared distance must exceed 4, that is more than 2 pixels since the last panel
        // drawing: a step of (1, 1) gives 2 and does not count, (2, 1) gives 5 and does.
        moved = d.x * d.x + d.y * d.y > 4.0f;
    }
    // If either coordinate is NaN, both are stored as NaN, so testing x alone is enough next time.
    m_mouseLast = std::isnan(cursor.x) || std::isnan(cursor.y) ? glm::vec2{NoCursor, NoCursor} : cursor;

    const std::vector<std::string> lines = about ? AboutCreditLines() : std::vector<std::string>{};
    const int lineCount = static_cast<int>(lines.size());
    const int visible = std::min(lineCount, AboutVisibleLines);
    const float textBlock = visible > 0 ? static_cast<float>(visible) * AboutLinePitch + 18.0f : 0.0f;
    const float header = about ? AboutHeaderHeight : 0.0f;

    Layout layout;
    // The 96 pixels hold the title above the rows and the space below them. An about page with 14
    // visible lines and one row comes to 44 + 96 + 326 + 90 = 556.
    layout.H = RowPitch * static_cast<float>(frame.Rows.size()) + 96.0f + textBlock + header;
    layout.X = w / 2.0f - PanelWidth / 2.0f;
    // The about panel is centred but starts no higher than 40 pixels: in a window 600 high, a
    // panel of 556 would start at 22 and is moved to 40.
    if (about)
        layout.Y = std::max(40.0f, h / 2.0f - layout.H / 2.0f);
    else if (frame.Phase == MenuPhase::Paused)
        layout.Y = h / 2.0f - layout.H / 2.0f;
    else
        // The title menu sits low, 140 pixels above the bottom, but never above 40 % of the height.
        layout.Y = std::max(0.4f * h, h - layout.H - 140.0f);
    const float X = layout.X;
    const float Y = layout.Y;
    const float H = layout.H;

    hud.Quad(X, Y, PanelWidth, H, MenuColors::Panel);
    hud.Quad(X, Y, PanelWidth, 3.0f, MenuColors::Accent);
    hud.Text(X + 24.0f, Y + 16.0f + header, MenuTitleOf(model.Screen), 2.0f, MenuColors::Title);

    if (visible > 0) {
        // The limit depends on the text, so it is handed back to the model here: 21 lines with 14
        // visible give 7.
        model.AboutScrollMax = std::max(0, lineCount - AboutVisibleLines);
        // Only the local value is clamped; the model's own scroll position is left alone. With a
        // limit of 7 the last index read is 7 + 13 = 20, inside the 21 lines.
        const int first = std::clamp(model.AboutScroll, 0, model.AboutScrollMax);
        const float top = Y + 52.0f + header;
        for (int i = 0; i < visible; ++i) {
            const std::string& line = lines[static_cast<std::size_t>(first + i)];
            // The very first line of the text and lines ending in a colon are headings. The empty
            // test must come first, because back() on an empty string is undefined.
            const bool heading = first + i == 0 || (!line.empty() && line.back() == ':');
            const std::string shown = line.size() > AboutLineLimit ? line.substr(0, AboutLineCut) + ".." : line;
            hud.Text(X + 28.0f, top + AboutLinePitch * static_cast<float>(i), shown, 1.6f,
                     heading ? MenuColors::Heading : MenuColors::Body);
        }
        // The marks show that text continues: "^" beside the first visible line, "V" beside the
        // last.
        if (first > 0)
            hud.Text(X + 616.0f, top, "^", 2.0f, MenuColors::ScrollMark);
        if (first < model.AboutScrollMax)
            hud.Text(X + 616.0f, top + AboutLinePitch * static_cast<float>(visible - 1), "V", 2.0f,
                     MenuColors::ScrollMark);
    }

    float y = Y + 52.0f + header + textBlock;
    for (std::size_t i = 0; i < frame.Rows.size(); ++i) {
        const MenuRow& row = frame.Rows[i];
        // The rectangle starts 6 pixels above the text and is 10 taller for a row with a hint, to
        // take in the second line at y + 22. The reference holds only until the next emplace_back,
        // which may move the vector's storage.
        const MenuHitRect& rect =
            m_hitRects.emplace_back(MenuHitRect{row.Id, X + 8.0f, y - 6.0f, 644.0f, row.Hint ? 46.0f : 36.0f});
        // Done before the selected test below, so a hovered row can be highlighted in this same
        // drawing.
        if (moved && rect.Contains(cursor.x, cursor.y))
            model.SelectId(row.Id);
        // cmp_equal compares signed and unsigned numbers by value, so a negative selection matches
        // no row.
        const bool selected = std::cmp_equal(i, model.Selected);
        if (selected)
            hud.Quad(rect.X, rect.Y, rect.W, rect.H, MenuColors::SelectedFill);
        const glm::vec4& color = selected ? MenuColors::SelectedText : MenuColors::RowText;
        // Both prefixes are two characters long, so a label does not shift when its row is
        // selected.
        hud.Text(X + 28.0f, y, (selected ? "> " : "  ") + row.Label, 2.5f, color);
        // Values are aligned to the right at X + 632, with 15 pixels a character at scale 2.5:
        // five characters start at X + 557.
        if (row.Value)
            hud.Text(X + 632.0f - 15.0f * static_cast<float>(HudText::Length(*row.Value)), y, *row.Value, 2.5f, color);
        if (row.Hint)
            hud.Text(X + 58.0f, y + 22.0f, *row.Hint, 1.6f, MenuColors::Hint);
        y += RowPitch;
    }

    if ((model.Screen == MenuScreen::Main || model.Screen == MenuScreen::Connect) && frame.IdentityName)
        hud.Text(X + 24.0f, Y + H - 30.0f, "NETIZEN: " + MenuRows::Upper(*frame.IdentityName), 2.0f,
                 MenuColors::Netizen);
    if (model.Status) {
        // Control characters are removed before measuring, so the centring uses the string that is
        // drawn. At 12 pixels a character, ten characters start 60 left of the middle.
        const std::string status = HudText::WithoutControls(*model.Status);
        hud.Text(w / 2.0f - 6.0f * static_cast<float>(HudText::Length(status)), Y + H + 14.0f, status, 2.0f,
                 MenuColors::Status);
    }
    if (model.Screen == MenuScreen::Main)
        hud.Text(w - 244.0f, h - 28.0f, "KESTRELMOOR PREVIEW", 2.0f, MenuColors::Preview);

    // Places the logo's centre in the 90 pixels kept free above the title.
    if (about)
        layout.AboutLogoCentreY = Y + 51.0f;
    return layout;
}

} // namespace Kestrelmoor::Client
