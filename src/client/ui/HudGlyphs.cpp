/*
 * Lays out button chips and their action words from the text metrics and appends them to the
 * caller's batch. The drawing methods use the same size calculations as the measuring ones, so a
 * row can be measured first and then centred. A change to a gap or padding has to reach both
 * sides, or the strip behind a centred bar no longer fits its row.
 */
#include "client/ui/HudGlyphs.hpp"

#include <algorithm>

#include "client/input/GamepadGlyphs.hpp"
#include "client/text/HudText.hpp"

namespace Kestrelmoor::Client {

namespace {

constexpr float RowGap = 16.0f;
constexpr float ActionGap = 5.0f;

float Padding(float scale)
{
    // Rounded to whole pixels; the chip size, the label offset and the action word's offset share
    // it, which keeps both texts on one line.
    return HudText::Round(3.0f * scale);
}

const glm::vec4& LabelColor(GamepadGlyph glyph)
{
    // The Y face gets a dark label; the other face buttons get the white one.
    if (glyph == GamepadGlyph::Y)
        return HudGlyphs::YellowFaceLabel;
    return GamepadGlyphs::IsFaceButton(glyph) ? HudGlyphs::FaceLabel : HudGlyphs::ChipLabel;
}

} // namespace

glm::vec2 HudGlyphs::ChipSize(GamepadGlyph glyph, float scale)
{
    const float pad = Padding(scale);
    const float height = 7.0f * scale + 2.0f * pad;
    // Taking the height as the minimum keeps a narrow label from making the chip narrower than it
    // is tall.
    const float width = std::max(height, 2.0f * pad + HudText::Width(GamepadGlyphs::Label(glyph), scale));
    return {width, height};
}

float HudGlyphs::DrawChip(HudBatch& hud, float x, float y, float scale, GamepadGlyph glyph)
{
    const glm::vec2 size = ChipSize(glyph, scale);
    const std::string_view label = GamepadGlyphs::Label(glyph);
    hud.Quad(x, y, size.x, size.y, GamepadGlyphs::IsFaceButton(glyph) ? GamepadGlyphs::FaceColor(glyph) : ChipFill);
    hud.Line(x, y, x + size.x, y, 1.0f, Shade);
    hud.Line(x, y + size.y, x + size.x, y + size.y, 1.0f, Shade);
    hud.Text(x + (size.x - HudText::Width(label, scale)) / 2.0f, y + Padding(scale), label, scale, LabelColor(glyph));
    return size.x;
}

float HudGlyphs::PromptWidth(const GamepadPrompt& prompt, float scale)
{
    return ChipSize(prompt.Glyph, scale).x + ActionGap * scale + HudText::Width(prompt.Action, scale);
}

float HudGlyphs::DrawPrompt(HudBatch& hud, float x, float y, float scale, const GamepadPrompt& prompt)
{
    const float chipWidth = DrawChip(hud, x, y, scale, prompt.Glyph);
    hud.Text(x + chipWidth + ActionGap * scale, y + Padding(scale), prompt.Action, scale, PromptText);
    return PromptWidth(prompt, scale);
}

float HudGlyphs::RowWidth(std::span<const GamepadPrompt> prompts, float scale)
{
    float width = 0.0f;
    // The gap comes before each prompt but the first, so three prompts have two gaps.
    for (std::size_t i = 0; i < prompts.size(); ++i)
        width += PromptWidth(prompts[i], scale) + (i > 0 ? RowGap * scale : 0.0f);
    return width;
}

void HudGlyphs::DrawRow(HudBatch& hud, float x, float y, float scale, std::span<const GamepadPrompt> prompts)
{
    float penX = x;
    for (const GamepadPrompt& prompt : prompts)
        penX += DrawPrompt(hud, penX, y, scale, prompt) + RowGap * scale;
}

void HudGlyphs::DrawCenteredBar(HudBatch& hud, float screenWidth, float y, float scale,
                                std::span<const GamepadPrompt> prompts)
{
    if (prompts.empty())
        return;
    const float width = RowWidth(prompts, scale);
    const float pad = Padding(scale);
    const float margin = pad + 6.0f * scale;
    const float x0 = (screenWidth - width) / 2.0f;
    // The strip reaches 3 x scale above and below the chips: at scale 2 a chip is 26 pixels high
    // and the strip 38, starting 6 above y.
    hud.Quad(x0 - margin, y - 3.0f * scale, width + 2.0f * margin, 2.0f * pad + 13.0f * scale, Shade);
    DrawRow(hud, x0, y, scale, prompts);
}

} // namespace Kestrelmoor::Client
