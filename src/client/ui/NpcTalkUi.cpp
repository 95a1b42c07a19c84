/*
 * Keeps the speech bubbles over actors and the one open details card, and draws both into a
 * HudBatch. OpenCard and ShowBubble store text with an expiry time, KeepAlive moves the card's
 * expiry and Tick removes what has run out. Drawing does not check expiry, so Tick has to run
 * first for old entries to disappear. Text is wrapped at spaces, then cut to the line or card
 * width, and a card too tall for the framebuffer loses content rows. The callers' times must come
 * from one clock, because they are compared directly.
 */
#include "client/ui/NpcTalkUi.hpp"

#include <algorithm>
#include <cstddef>

#include <glm/vec4.hpp>

#include "client/text/HudText.hpp"
#include "core/RecordText.hpp"

namespace Kestrelmoor::Client {

using Protocol::Messages::NpcDetailsMsg;

namespace NpcTalkDetail {

const char* KindName(NpcTalkUi::BubbleKind kind)
{
    switch (kind) {
    case NpcTalkUi::BubbleKind::Npc: return "Npc";
    case NpcTalkUi::BubbleKind::Card: return "Card";
    case NpcTalkUi::BubbleKind::Player: return "Player";
    }
    return "Unknown";
}

// Calls onLine for each piece of the text between line feeds (one empty piece for an empty text).
template <typename OnLine>
void ForEachLine(std::string_view text, OnLine&& onLine)
{
    std::size_t start = 0;
    while (true) {
        const std::size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            onLine(text.substr(start));
            return;
        }
        onLine(text.substr(start, feed - start));
        // May equal the text's size after a closing line feed; the next pass then hands over one
        // last empty piece, so "a\n" gives "a" and "".
        start = feed + 1;
    }
}

constexpr glm::vec4 GreetingColor{1.0f, 0.92f, 0.72f, 1.0f};
constexpr glm::vec4 LineColor{0.92f, 0.94f, 1.0f, 1.0f};
constexpr glm::vec4 SoftColor{0.72f, 0.78f, 0.88f, 1.0f};
constexpr glm::vec4 SkyColor{0.7f, 0.9f, 1.0f, 1.0f};
constexpr glm::vec4 HintColor{0.6f, 0.66f, 0.78f, 0.9f};
constexpr glm::vec4 NameColor{1.0f, 0.96f, 0.8f, 1.0f};
constexpr glm::vec4 ShadowColor{0.02f, 0.03f, 0.06f, 0.5f};
constexpr glm::vec4 BodyColor{0.06f, 0.08f, 0.14f, 0.92f};
constexpr glm::vec4 HeaderColor{0.12f, 0.16f, 0.28f, 0.95f};
constexpr glm::vec4 RuleColor{0.5f, 0.8f, 1.0f, 0.5f};

} // namespace NpcTalkDetail

using NpcTalkDetail::ForEachLine;

std::string NpcTalkUi::Bubble::ToString() const
{
    return Core::RecordText("Bubble")
        .Field("ActorId", ActorId)
        .Field("Line", Line)
        .Field("Until", Until)
        .Field("Kind", std::string_view(NpcTalkDetail::KindName(Kind)))
        .Str();
}

void NpcTalkUi::OpenCard(const NpcDetailsMsg& details, double now, double hold)
{
    // Replaces any card already open, whoever it belongs to. The greeting's bubble runs on its own
    // time, BubbleSeconds, not on hold, and an empty greeting opens the card without a bubble.
    m_card = details;
    m_cardExpiry = now + hold;
    ShowBubble(details.ActorId, details.Greeting, now, BubbleKind::Card);
}

void NpcTalkUi::ShowBubble(std::int64_t actorId, std::string_view line, double now, BubbleKind kind)
{
    if (line.empty())
        return;
    // An actor has at most one bubble. Removing the old one before the count lets an actor replace
    // its own remark even when the limit is reached.
    std::erase_if(m_bubbles, [actorId](const Bubble& bubble) { return bubble.ActorId == actorId; });
    // The limit covers Npc remarks only: Card and Player bubbles are added regardless and do not
    // count towards it. A remark over the limit is dropped, not queued.
    if (kind == BubbleKind::Npc) {
        const auto remarks = std::count_if(m_bubbles.begin(), m_bubbles.end(),
                                           [](const Bubble& bubble) { return bubble.Kind == BubbleKind::Npc; });
        if (static_cast<std::size_t>(remarks) >= MaxNpcBubbles)
            return;
    }
    m_bubbles.push_back(Bubble{actorId, std::string(line), now + BubbleSeconds, kind});
}

void NpcTalkUi::Tick(double now)
{
    // An entry is gone at the very moment of its expiry, not just after it.
    std::erase_if(m_bubbles, [now](const Bubble& bubble) { return now >= bubble.Until; });
    if (m_card && now >= m_cardExpiry)
        m_card.reset();
}

void NpcTalkUi::KeepAlive(std::int64_t actorId, double now, double hold)
{
    // Sets the expiry afresh from now instead of adding to it, so repeated calls do not pile up
    // time. Another actor's card and the bubbles are left alone.
    if (m_card && m_card->ActorId == actorId)
        m_cardExpiry = now + hold;
}

void NpcTalkUi::DrawBubbles(HudBatch& hud, int framebufferWidth, int framebufferHeight, const glm::mat4& viewProjection,
                            const glm::vec3& camera, const Scene::GameScene::ActorMap& actors, double now) const
{
    for (const Bubble& bubble : m_bubbles) {
        const auto actor = actors.find(bubble.ActorId);
        // The bubble is skipped but stays in the list, so it shows again if the actor returns
        // before it expires.
        if (actor == actors.end())
            continue;
        const glm::vec3 pose = actor->second.SampleAt(now).Position;
        // The anchor is relative to the camera, so viewProjection must not contain the camera's
        // translation; otherwise it would be applied twice.
        const glm::vec3 anchor = glm::vec3(pose.x, pose.y + BubbleAnchorHeight, pose.z) - camera;
        if (const auto screen = Project(anchor, viewProjection, framebufferWidth, framebufferHeight))
            DrawBubble(hud, *screen, BubbleText(bubble.Line), bubble.Kind);
    }
}

NpcTalkUi::BubbleStyle NpcTalkUi::StyleOf(BubbleKind kind)
{
    constexpr glm::vec4 blueEdge{0.5f, 0.8f, 1.0f, 0.5f};
    constexpr glm::vec4 paleText{0.95f, 0.97f, 1.0f, 1.0f};
    switch (kind) {
    case BubbleKind::Card: return {{0.10f, 0.12f, 0.20f, 0.86f}, blueEdge, paleText};
    case BubbleKind::Player:
        return {{0.09f, 0.20f, 0.13f, 0.88f}, {0.45f, 1.0f, 0.6f, 0.65f}, {0.92f, 1.0f, 0.95f, 1.0f}};
    // Leaves the switch for the shared return below, which also catches a value outside the
    // enumeration.
    case BubbleKind::Npc: break;
    }
    return {{0.08f, 0.09f, 0.13f, 0.78f}, blueEdge, paleText};
}

void NpcTalkUi::DrawBubble(HudBatch& hud, glm::vec2 screen, std::string_view text, BubbleKind kind)
{
    // The first pass only measures: the box has to be appended before the text to lie under it,
    // and its size depends on the line count and the widest line.
    std::size_t lines = 0;
    float widest = 0.0f;
    ForEachLine(text, [&](std::string_view line) {
        ++lines;
        widest = std::max(widest, HudText::Width(line, BubbleTextScale));
    });
    const float boxWidth = widest + 20.0f;
    const float boxHeight = 16.0f + 16.0f * static_cast<float>(lines);
    const float x0 = screen.x - boxWidth / 2.0f;
    // The box ends 12 pixels above the projected point. Three lines make it 16 + 48 = 64 pixels
    // high, so its top is 76 pixels above that point.
    const float y0 = screen.y - boxHeight - 12.0f;
    const BubbleStyle style = StyleOf(kind);
    hud.Quad(x0, y0, boxWidth, boxHeight, style.Fill);
    hud.Quad(x0, y0, boxWidth, 2.0f, style.Edge);
    // The tail below the box is 8 pixels high and stops 4 pixels short of the point.
    hud.Quad(screen.x - 5.0f, y0 + boxHeight, 10.0f, 8.0f, style.Fill);
    float y = y0 + 8.0f;
    ForEachLine(text, [&](std::string_view line) {
        hud.Text(x0 + 10.0f, y, line, BubbleTextScale, style.Text);
        y += 16.0f;
    });
}

std::string NpcTalkUi::BubbleText(std::string_view line)
{
    const auto wrap = static_cast<std::size_t>(BubbleWrapChars);
    // The limit given to Head allows for one line more than a bubble holds, each with a separator,
    // so an overrun still shows up below without wrapping the whole of a long text.
    const std::string wrapped = Wrap(HudText::Head(line, (BubbleMaxLines + 1) * (wrap + 1)), BubbleWrapChars);
    std::string out;
    std::size_t lines = 0;
    bool more = false;
    ForEachLine(wrapped, [&](std::string_view piece) {
        if (lines == BubbleMaxLines) {
            more = true;
            return;
        }
        if (lines++ > 0)
            out.push_back('\n');
        // Wrap leaves a word longer than the limit whole, so each piece still has to be fitted.
        out.append(HudText::Fit(piece, wrap));
    });
    if (more) {
        // Finds where the last kept line starts, 0 when there is just one, so that this line can
        // be replaced by a version ending in an ellipsis.
        const std::size_t lastStart = out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1;
        const std::string last = out.substr(lastStart);
        out.resize(lastStart);
        out.append(HudText::FitWithEllipsis(last, wrap));
    }
    return out;
}

void NpcTalkUi::FitCardRows(std::vector<CardRow>& rows, float cardWidth, int framebufferHeight)
{
    const auto fitWidth = [cardWidth](std::vector<CardRow>& fitted) {
        // 32 is the 16-pixel text margin on both sides of the card.
        for (CardRow& row : fitted)
            row.Text = HudText::Fit(row.Text, HudText::UnitsIn(cardWidth - 32.0f, row.Scale));
    };
    // The card's body ends 16 pixels below its last row; it stays 8 pixels above the bottom edge.
    const float room = static_cast<float>(framebufferHeight) - 8.0f - 16.0f - CardRowsTop;
    float sum = 0.0f;
    for (const CardRow& row : rows)
        sum += RowAdvance(row.Scale);
    // With fewer than three rows there is no content beyond the two closing rows to drop, so only
    // the width is fitted.
    if (sum <= room || rows.size() < 3) {
        fitWidth(rows);
        return;
    }
    // The blank row and the closing hint at the end stay; content rows go from the end.
    const std::size_t tail = 2;
    // These copies only serve to reserve the closing rows' height before any content row is
    // admitted.
    std::vector<CardRow> kept(rows.end() - tail, rows.end());
    float used = 0.0f;
    for (const CardRow& row : kept)
        used += RowAdvance(row.Scale);
    std::size_t keep = 0;
    // Stops at the first row that does not fit, so a smaller row further down cannot slip in and
    // leave a hole in the text.
    while (keep < rows.size() - tail && used + RowAdvance(rows[keep].Scale) <= room) {
        used += RowAdvance(rows[keep].Scale);
        ++keep;
    }
    // At least the greeting's first row shows.
    keep = std::max<std::size_t>(keep, 1);
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(keep), rows.end() - tail);
    // Only the rows shown are measured.
    fitWidth(rows);
    // The last row with text before the cut says the card goes on.
    for (std::size_t i = keep; i-- > 0;)
        if (!rows[i].Text.empty()) {
            rows[i].Text = HudText::FitWithEllipsis(rows[i].Text, HudText::UnitsIn(cardWidth - 32.0f, rows[i].Scale));
            break;
        }
}

float NpcTalkUi::CardWidth(int framebufferWidth)
{
    // A framebuffer 400 pixels wide allows a card of at most 360.
    return std::min(CardMaxWidth, static_cast<float>(framebufferWidth) - 40.0f);
}

float NpcTalkUi::CardLeft(int framebufferWidth)
{
    return static_cast<float>(framebufferWidth) - CardWidth(framebufferWidth) - CardRightMargin;
}

std::vector<NpcTalkUi::CardRow> NpcTalkUi::CardRows(const NpcDetailsMsg& details)
{
    using namespace NpcTalkDetail;
    std::vector<CardRow> rows;
    // Its text is empty, so DrawCard draws nothing for it but still moves down by the advance of
    // scale 1.
    const auto blank = [&rows] { rows.push_back(CardRow{{}, 1.0f, glm::vec4(0.0f)}); };
    const auto wrapped = [&rows](std::string_view text, std::int32_t wrap, float scale, const glm::vec4& color) {
        ForEachLine(Wrap(HudText::Head(text, CardTextUnits), wrap), [&](std::string_view line) {
            // The line is a view into Wrap's temporary result, which ends with this statement, so
            // the row needs its own copy.
            rows.push_back(CardRow{std::string(line), scale, color});
        });
    };
    const auto listed = [&](const std::vector<std::string>& items) {
        for (const std::string& item : items)
            wrapped("- " + item, 52, 1.6f, SoftColor);
    };

    // The quotation marks count towards the wrap. At 6 pixels per unit of scale, 46 characters at
    // 2.0 take 552 pixels and 52 at 1.8 about 562, so both sizes wrap at a similar width.
    wrapped("\"" + details.Greeting + "\"", 46, 2.0f, GreetingColor);
    blank();
    if (!details.Line1.empty())
        wrapped(details.Line1, 52, 1.8f, LineColor);
    if (!details.Line2.empty())
        wrapped(details.Line2, 52, 1.8f, LineColor);
    if (!details.Line4.empty())
        wrapped(details.Line4, 52, 1.8f, SoftColor);
    // Line3 comes after Line4, set apart by this blank, which is added even when the lines around
    // it are empty.
    blank();
    if (!details.Line3.empty())
        wrapped(details.Line3, 52, 1.8f, SkyColor);
    // Not wrapped: one row, so a line feed from the server must not start a second one.
    if (!details.Mood.empty())
        rows.push_back(CardRow{"Mood: " + HudText::WithoutControls(details.Mood), 1.7f, SoftColor});
    if (!details.Facts.empty()) {
        blank();
        listed(details.Facts);
    }
    if (!details.Lately.empty()) {
        blank();
        rows.push_back(CardRow{"Lately:", 1.6f, SkyColor});
        listed(details.Lately);
    }
    // FitCardRows keeps the last two rows whatever it drops, so the blank and the hint must stay
    // at the end.
    blank();
    rows.push_back(CardRow{"E / Esc to close", 1.5f, HintColor});
    return rows;
}

void NpcTalkUi::DrawCard(HudBatch& hud, int framebufferWidth, int framebufferHeight, const NpcDetailsMsg& details)
{
    using namespace NpcTalkDetail;
    const float width = CardWidth(framebufferWidth);
    const float x = CardLeft(framebufferWidth);
    // Rows are fitted before they are summed, so the panel's height matches the rows that are
    // really drawn.
    std::vector<CardRow> rows = CardRows(details);
    FitCardRows(rows, width, framebufferHeight);
    float sum = 0.0f;
    for (const CardRow& row : rows)
        sum += RowAdvance(row.Scale);

    // The shadow sticks out 6 pixels on each side: with rows of 200 pixels in total the body runs
    // from 90 to 362 and the shadow from 84 to 368.
    hud.Quad(x - 6.0f, 84.0f, width + 12.0f, sum + 84.0f, ShadowColor);
    hud.Quad(x, 90.0f, width, sum + 72.0f, BodyColor);
    hud.Quad(x, 90.0f, width, 40.0f, HeaderColor);
    hud.Quad(x, 130.0f, width, 2.0f, RuleColor);
    hud.Text(x + 16.0f, 102.0f, HudText::Fit(details.Name, HudText::UnitsIn(width - 32.0f, 2.6f)), 2.6f, NameColor);
    float y = CardRowsTop;
    for (const CardRow& row : rows) {
        if (!row.Text.empty())
            hud.Text(x + 16.0f, y, row.Text, row.Scale, row.Color);
        // Advances for blank rows too, in step with the sum that set the panel's height.
        y += RowAdvance(row.Scale);
    }
}

std::optional<glm::vec2> NpcTalkUi::Project(const glm::vec3& point, const glm::mat4& viewProjection,
                                            int framebufferWidth, int framebufferHeight)
{
    const glm::vec4 clip = viewProjection * glm::vec4(point, 1.0f);
    // Rejects points at or behind the camera, where the division would fail or mirror them onto
    // the screen, and a w that is not a number.
    if (!(clip.w > 0.001f))
        return std::nullopt;
    const float ndcX = clip.x / clip.w;
    const float ndcY = clip.y / clip.w;
    // Written so that a coordinate that is not a number fails too.
    if (!(ndcX >= -ProjectMargin && ndcX <= ProjectMargin && ndcY >= -ProjectMargin && ndcY <= ProjectMargin))
        return std::nullopt;
    const auto width = static_cast<float>(framebufferWidth);
    const auto height = static_cast<float>(framebufferHeight);
    // Flips y because framebuffer rows count downwards: (0.5, 0.5) in 800 x 600 becomes (600,
    // 150).
    return glm::vec2((ndcX * 0.5f + 0.5f) * width, height * (1.0f - (ndcY * 0.5f + 0.5f)));
}

std::string NpcTalkUi::Wrap(std::string_view text, std::int32_t maxChars)
{
    const auto max = static_cast<std::int64_t>(maxChars);
    // A text within the limit comes back unchanged, including its line feeds, which are not
    // treated as breaks when counting below either.
    if (static_cast<std::int64_t>(HudText::Length(text)) <= max)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::int64_t lineLength = 0;
    std::size_t start = 0;
    bool first = true;
    // The <= gives a text that ends in a space its final empty word; start then passes the size
    // and the loop ends.
    while (start <= text.size()) {
        const std::size_t space = std::min(text.find(' ', start), text.size());
        const std::string_view word = text.substr(start, space - start);
        start = space + 1;
        const auto length = static_cast<std::int64_t>(HudText::Length(word));
        if (!first) {
            // The 1 is the joining space. With a limit of 6, "aaa bb cccc" puts "bb" on the first
            // line (3 + 1 + 2 = 6) and "cccc" on a second, as 6 + 1 + 4 = 11. The line feed takes
            // the place of the space.
            if (lineLength + 1 + length > max) {
                out.push_back('\n');
                lineLength = 0;
            } else {
                out.push_back(' ');
                lineLength += 1;
            }
        }
        first = false;
        out.append(word);
        lineLength += length;
    }
    return out;
}

} // namespace Kestrelmoor::Client
