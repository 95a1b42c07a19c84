#pragma once

#include <span>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "client/input/GamepadGlyph.hpp"
#include "client/input/GamepadPrompt.hpp"
#include "client/ui/HudBatch.hpp"

namespace Kestrelmoor::Client {

// Gamepad button chips and prompt rows (a chip followed by its action word), drawn into the
// caller's batch. `scale` is the pixel size of one font dot.
class HudGlyphs {
public:
    static constexpr glm::vec4 ChipFill{0.15f, 0.16f, 0.20f, 0.95f};
    static constexpr glm::vec4 ChipLabel{0.92f, 0.94f, 1.00f, 1.00f};
    static constexpr glm::vec4 PromptText{0.90f, 0.92f, 1.00f, 0.92f};
    static constexpr glm::vec4 FaceLabel{1.00f, 1.00f, 1.00f, 1.00f};
    static constexpr glm::vec4 YellowFaceLabel{0.08f, 0.07f, 0.03f, 1.00f};
    // Chip outlines and the backing strip of the centred bar.
    static constexpr glm::vec4 Shade{0.0f, 0.0f, 0.0f, 0.5f};

    // (width, height): height 7 x scale plus twice the padding round(3 x scale); the width fits the
    // label and is never below the height, so a one-character chip is square.
    static glm::vec2 ChipSize(GamepadGlyph glyph, float scale);
    // The chip at (x, y): face colour for A, B, X and Y, the dark fill otherwise, 1-pixel shade
    // lines along the top and bottom edges, the label centred. Returns the chip width.
    static float DrawChip(HudBatch& hud, float x, float y, float scale, GamepadGlyph glyph);

    static float PromptWidth(const GamepadPrompt& prompt, float scale);
    // The chip, then the action word 5 x scale to its right. Returns PromptWidth.
    static float DrawPrompt(HudBatch& hud, float x, float y, float scale, const GamepadPrompt& prompt);

    // The prompt widths with 16 x scale between neighbours; 0 for no prompts.
    static float RowWidth(std::span<const GamepadPrompt> prompts, float scale);
    static void DrawRow(HudBatch& hud, float x, float y, float scale, std::span<const GamepadPrompt> prompts);
    // The row centred on the screen over a shaded strip; nothing at all for no prompts.
    static void DrawCenteredBar(HudBatch& hud, float screenWidth, float y, float scale,
                                std::span<const GamepadPrompt> prompts);
};

} // namespace Kestrelmoor::Client
