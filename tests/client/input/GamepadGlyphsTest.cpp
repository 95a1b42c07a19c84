/*
 * Pins the texts and colours shown for gamepad glyphs, and the text form and equality of a prompt
 * that pairs a glyph with an action. Glyphs are reached by casting integers, so these tests also
 * fix the numeric order of the enum.
 */
#include "client/input/GamepadGlyphs.hpp"

#include <gtest/gtest.h>

#include "client/input/GamepadPrompt.hpp"
#include "core/Errors.hpp"

namespace Kestrelmoor::Client {
namespace {

TEST(GamepadGlyphsTest, LabelOfEveryGlyph)
{
    // Indexed by the enum's value: inserting or reordering glyphs means changing this table in
    // step.
    const char* labels[16] = {"A",  "B",  "X",  "Y", "LB", "RB", "LT",   "RT",
                              "LS", "RS", "L3", "+", "^v", "<>", "VIEW", "MENU"};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(GamepadGlyphs::Label(static_cast<GamepadGlyph>(i)), labels[i]) << i;
    for (const int outside : {-1, 16, 1000})
        EXPECT_THROW(GamepadGlyphs::Label(static_cast<GamepadGlyph>(outside)), Core::ArgumentOutOfRangeError)
            << outside;
}

TEST(GamepadGlyphsTest, FaceColoursOfTheFourFaceButtonsOnly)
{
    EXPECT_EQ(GamepadGlyphs::FaceColor(GamepadGlyph::A), glm::vec4(0.30f, 0.72f, 0.30f, 1.0f));
    EXPECT_EQ(GamepadGlyphs::FaceColor(GamepadGlyph::B), glm::vec4(0.86f, 0.26f, 0.24f, 1.0f));
    EXPECT_EQ(GamepadGlyphs::FaceColor(GamepadGlyph::X), glm::vec4(0.24f, 0.52f, 0.90f, 1.0f));
    EXPECT_EQ(GamepadGlyphs::FaceColor(GamepadGlyph::Y), glm::vec4(0.94f, 0.76f, 0.20f, 1.0f));
    for (int i = 4; i < 16; ++i) {
        // Caught by hand because EXPECT_THROW checks only the type, while the message and
        // parameter name matter here too. ADD_FAILURE does not throw, so the remaining glyphs are
        // still tried.
        try {
            GamepadGlyphs::FaceColor(static_cast<GamepadGlyph>(i));
            ADD_FAILURE() << "no error for glyph " << i;
        } catch (const Core::ArgumentOutOfRangeError& e) {
            EXPECT_STREQ(e.what(), "not a face button");
            EXPECT_EQ(e.ParamName(), "g");
        }
    }
}

TEST(GamepadGlyphsTest, PromptRecord)
{
    const GamepadPrompt jump{GamepadGlyph::A, "JUMP"};
    EXPECT_EQ(jump.ToString(), "GamepadPrompt { Glyph = A, Action = JUMP }");
    // The text uses the enumerator's name, not the label drawn on screen.
    EXPECT_EQ((GamepadPrompt{GamepadGlyph::DPadLeftRight, "ZOOM"}).ToString(),
              "GamepadPrompt { Glyph = DPadLeftRight, Action = ZOOM }");
    EXPECT_EQ(jump, (GamepadPrompt{GamepadGlyph::A, "JUMP"}));
    EXPECT_FALSE(jump == (GamepadPrompt{GamepadGlyph::B, "JUMP"}));
    // Actions compare case-sensitively.
    EXPECT_FALSE(jump == (GamepadPrompt{GamepadGlyph::A, "jump"}));
}

} // namespace
} // namespace Kestrelmoor::Client
