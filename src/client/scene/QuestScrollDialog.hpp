#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrelmoor::Client::Scene {

// The layout shared by the two modal quest dialogs (the offer and the turn-in): a scroll-like panel
// centred on the screen with a text block and two buttons at its bottom, and the word wrap of its
// text. Layouts are recomputed on every use, so the drawing and the hit test of a pointer always
// agree and a resized window takes effect at once. Sizes are framebuffer pixels, origin top left.
class QuestScrollDialog {
public:
    struct Layout {
        float PanelX = 0.0f;
        float PanelY = 0.0f;
        float PanelW = 0.0f;
        float PanelH = 0.0f;
        // Origin of the dialog's text block.
        float TextX = 0.0f;
        float TextY = 0.0f;
        // Top-left corners of the first button (accept, hand in) and the second (decline, not yet).
        float PrimaryX = 0.0f;
        float PrimaryY = 0.0f;
        float SecondaryX = 0.0f;
        float SecondaryY = 0.0f;
        float ButtonW = 0.0f;
        float ButtonH = 0.0f;
        // Characters per line of the dialog's text.
        std::int32_t WrapChars = 0;

        std::string ToString() const;
        friend bool operator==(const Layout&, const Layout&) = default;
    };

    // The content height (pixels) of a dialog's text block for a wrap width in characters.
    using ContentHeightFn = std::function<float(std::int32_t wrapChars)>;

    // Panel sizes and margins (pixels).
    static constexpr float MaxPanelWidth = 720.0f;
    static constexpr float MinPanelWidth = 280.0f;
    static constexpr float MinPanelHeight = 200.0f;
    static constexpr float ScreenMargin = 32.0f;
    static constexpr float TextInsetX = 28.0f;
    static constexpr float TopMargin = 24.0f;
    static constexpr float ButtonGap = 20.0f;
    static constexpr float BottomMargin = 24.0f;
    static constexpr float ButtonWidth = 220.0f;
    static constexpr float ButtonHeight = 56.0f;
    static constexpr float ButtonSpacing = 28.0f;
    // Pixels per wrapped character (the text's advance) and the least wrap width.
    static constexpr float CharWidth = 12.0f;
    static constexpr std::int32_t MinWrapChars = 8;
    // The dialogs' text lines are drawn this far apart; the first line of the body text starts
    // this far below the text origin, after the giver's header and the quest's title; a gap of
    // SectionGap stands before each further section (the objectives, the reward).
    static constexpr float LinePitch = 19.0f;
    static constexpr float HeaderHeight = 148.5f;
    static constexpr float SectionGap = 16.0f;

    // The layout for a screen: the panel as wide as the screen allows within its limits, as tall as
    // the content needs up to the screen less the margins (never below 200 unless the content is
    // less), centred but at least 32 pixels in, with both buttons centred at its bottom.
    static Layout Compute(std::int32_t screenWidth, std::int32_t screenHeight, const ContentHeightFn& contentHeight);

    // The button under a point, edges included: 0 the first, 1 the second, none elsewhere.
    static std::optional<std::int32_t> HitTest(const Layout& layout, float x, float y);

    // The dialog's word wrap: words split at spaces (runs of spaces count as one), a line broken
    // before a word that would pass the maximum, an over-long word alone on its line. An empty text
    // gives no lines; a text of spaces alone gives one empty line. Lengths count UTF-16 units, as
    // the HUD measures text.
    static std::vector<std::string> Wrap(std::string_view text, std::int32_t maxChars);
    // The number of lines Wrap gives, without building them.
    static std::int32_t WrapLineCount(std::string_view text, std::int32_t maxChars);
};

} // namespace Kestrelmoor::Client::Scene
