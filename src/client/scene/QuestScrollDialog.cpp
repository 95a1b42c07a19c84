/*
 * Lays out the quest dialogs' panel and buttons, tests points against the buttons and wraps text
 * into lines. The layout runs from width to wrap width to content height to panel height, with the
 * caller's callback supplying the content height in the middle. Wrapping and line counting share
 * one word walker, so a measured height matches the lines that Wrap produces.
 */
#include "client/scene/QuestScrollDialog.hpp"

#include <algorithm>
#include <cmath>

#include "core/RecordText.hpp"
#include "core/Utf16.hpp"

namespace Kestrelmoor::Client::Scene {

namespace {

// Walks the words of a dialog text as the wrap places them: onWord(word, startsLine) for each word
// in order, startsLine true for the first word of every line.
template <typename OnWord>
void WalkScrollWords(std::string_view text, std::int32_t maxChars, OnWord&& onWord)
{
    // Widened to 64 bits so that adding a space and a word to the line length cannot overflow.
    const auto max = static_cast<std::int64_t>(maxChars);
    std::int64_t lineLength = 0; // 0: the line is empty (words never are)
    std::size_t start = 0;
    // After the last word, start becomes size + 1 and ends the loop; a start equal to the size is
    // still valid for substr and yields an empty word, which is skipped.
    while (start <= text.size()) {
        const std::size_t space = std::min(text.find(' ', start), text.size());
        const std::string_view word = text.substr(start, space - start);
        start = space + 1;
        if (word.empty())
            continue;
        const auto length = static_cast<std::int64_t>(Core::Utf16Length(word));
        // The 1 is the joining space: with a maximum of 10, "hello world" needs 5 + 1 + 5 = 11 and
        // breaks. An empty line takes any word, so an over-long one is placed instead of being
        // retried forever.
        if (lineLength == 0 || lineLength + 1 + length > max) {
            onWord(word, true);
            lineLength = length;
        } else {
            onWord(word, false);
            lineLength += 1 + length;
        }
    }
}

} // namespace

std::string QuestScrollDialog::Layout::ToString() const
{
    return Core::RecordText("Layout")
        .Field("PanelX", PanelX)
        .Field("PanelY", PanelY)
        .Field("PanelW", PanelW)
        .Field("PanelH", PanelH)
        .Field("TextX", TextX)
        .Field("TextY", TextY)
        .Field("PrimaryX", PrimaryX)
        .Field("PrimaryY", PrimaryY)
        .Field("SecondaryX", SecondaryX)
        .Field("SecondaryY", SecondaryY)
        .Field("ButtonW", ButtonW)
        .Field("ButtonH", ButtonH)
        .Field("WrapChars", WrapChars)
        .Str();
}

QuestScrollDialog::Layout QuestScrollDialog::Compute(std::int32_t screenWidth, std::int32_t screenHeight,
                                                     const ContentHeightFn& contentHeight)
{
    const auto screenW = static_cast<float>(screenWidth);
    const auto screenH = static_cast<float>(screenHeight);
    const float width = std::min(MaxPanelWidth, std::max(MinPanelWidth, screenW - 2.0f * ScreenMargin));
    // A screen 1280 wide gives the full 720 panel, and (720 - 56) / 12 = 55.3 is cut to 55
    // characters.
    const std::int32_t wrapChars =
        std::max(MinWrapChars, static_cast<std::int32_t>(std::trunc((width - 2.0f * TextInsetX) / CharWidth)));
    // Can only be asked once the wrap width is known, since narrower lines make the text taller.
    const float content = contentHeight(wrapChars);
    // The content side first: a content height that is not a number passes through.
    const float height = std::min(content + TopMargin + ButtonGap + ButtonHeight + BottomMargin,
                                  std::max(MinPanelHeight, screenH - 2.0f * ScreenMargin));

    Layout layout;
    layout.PanelW = width;
    layout.PanelH = height;
    layout.PanelX = std::max(ScreenMargin, (screenW - width) * 0.5f);
    layout.PanelY = std::max(ScreenMargin, (screenH - height) * 0.5f);
    layout.TextX = layout.PanelX + TextInsetX;
    layout.TextY = layout.PanelY + TopMargin;
    layout.ButtonW = ButtonWidth;
    layout.ButtonH = ButtonHeight;
    // Two buttons and the gap between them, centred on the panel (overhanging a narrow one).
    layout.PrimaryX = layout.PanelX + (width - (2.0f * ButtonWidth + ButtonSpacing)) * 0.5f;
    layout.SecondaryX = layout.PrimaryX + ButtonWidth + ButtonSpacing;
    // Measured up from the panel's bottom edge, not down from the text, so the buttons keep their
    // place when the screen limits the height and the content is taller than its room.
    layout.PrimaryY = layout.PanelY + height - BottomMargin - ButtonHeight;
    layout.SecondaryY = layout.PrimaryY;
    layout.WrapChars = wrapChars;
    return layout;
}

std::optional<std::int32_t> QuestScrollDialog::HitTest(const Layout& layout, float x, float y)
{
    const auto inside = [&](float left, float top) {
        return x >= left && x <= left + layout.ButtonW && y >= top && y <= top + layout.ButtonH;
    };
    // The two areas lie ButtonSpacing apart, so no point falls in both and the order of the tests
    // does not matter.
    if (inside(layout.PrimaryX, layout.PrimaryY))
        return 0;
    if (inside(layout.SecondaryX, layout.SecondaryY))
        return 1;
    return std::nullopt;
}

std::vector<std::string> QuestScrollDialog::Wrap(std::string_view text, std::int32_t maxChars)
{
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    // The walker reports the first word as starting a line, so a line exists before back() is
    // used.
    WalkScrollWords(text, maxChars, [&](std::string_view word, bool startsLine) {
        if (startsLine) {
            lines.emplace_back(word);
            return;
        }
        lines.back().push_back(' ');
        lines.back().append(word);
    });
    // Reached without a line only when the text is all spaces.
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

std::int32_t QuestScrollDialog::WrapLineCount(std::string_view text, std::int32_t maxChars)
{
    if (text.empty())
        return 0;
    std::int32_t lines = 0;
    WalkScrollWords(text, maxChars, [&](std::string_view, bool startsLine) { lines += startsLine ? 1 : 0; });
    // The minimum of 1 matches the single empty line Wrap gives for a text of spaces.
    return std::max(lines, 1);
}

} // namespace Kestrelmoor::Client::Scene
