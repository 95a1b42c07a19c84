/*
 * Exercises the chat overlay, from its stored lines and their fading and layout to the typing,
 * limiting and committing of input. The drawing tests pass the screen size and the time to Draw
 * and then inspect the quads collected in a batch, so the results do not depend on a clock. Spaces
 * take up a cell but give no glyph quad, which is why expected glyph counts are smaller than the
 * character counts behind the strip widths. Rows are stacked upwards from the newest line, 20
 * pixels apart.
 */
#include "client/ui/ChatOverlay.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/ui/HudBatchProbe.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::BatchQuad;
using Tests::GlyphQuadsOf;
using Tests::QuadsOf;
using Tests::TestBatch;

// The layout checks spell out 1280 and 720 in their expected values, so a change here has to be
// made there too.
constexpr int Width = 1280;
constexpr int Height = 720;

// The backing strips of the drawn rows (solid quads 18 pixels high), newest first.
std::vector<BatchQuad> StripsOf(const TestBatch& batch)
{
    std::vector<BatchQuad> out;
    // Height alone would not do, because the glyphs of the input line are 18 pixels high as well.
    // The solid panel behind that line is 26 high and drops out by its height.
    for (const BatchQuad& q : QuadsOf(batch))
        if (q.IsSolid() && q.H == 18.0f)
            out.push_back(q);
    return out;
}

TEST(ChatOverlayTest, KeepsTheNewestEightLinesOldestFirst)
{
    ChatOverlay chat;
    for (int i = 0; i < 9; ++i)
        chat.AddLine(i, "p" + std::to_string(i), "line " + std::to_string(i), i % 2 == 0);
    ASSERT_EQ(chat.Lines().size(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(chat.Lines()[i], (ChatOverlay::Line{static_cast<double>(i + 1), "p" + std::to_string(i + 1),
                                                      "line " + std::to_string(i + 1), (i + 1) % 2 == 0}));
    EXPECT_EQ(chat.Lines()[0].ToString(), "Line { Time = 1, Name = p1, Text = line 1, System = False }");
    EXPECT_EQ((ChatOverlay::Line{100.5, "Ann", "hi", true}).ToString(),
              "Line { Time = 100.5, Name = Ann, Text = hi, System = True }");
}

TEST(ChatOverlayTest, Timestamps)
{
    struct Case {
        double Seconds;
        const char* Text;
    };
    // The fraction is cut and the hours are dropped: 3725.9 is 62 minutes and 5 seconds, and 62
    // modulo 60 gives "02:05". Not-a-number counts as zero.
    const Case cases[] = {
        {3725.9, "02:05"},       {59.0, "00:59"},   {0.0, "00:00"},    {0.999, "00:00"},
        {60.0, "01:00"},         {3599.5, "59:59"}, {3600.0, "00:00"}, // the minutes wrap at the hour
        {2147483648.0, "14:07"}, // saturates at 2^31 - 1 = 35,791,394 minutes and 7 seconds
        {1e300, "14:07"},        {NAN, "00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatOverlay::Timestamp(c.Seconds), c.Text) << c.Seconds;
}

TEST(ChatOverlayTest, LinesFadeBetweenEightAndTenSeconds)
{
    struct Case {
        double Now;
        bool ShowAll, Typing;
        std::optional<float> Alpha;
    };
    // A line is opaque up to an age of 8 seconds and then fades linearly to nothing at 10: age 9
    // gives (10 - 9) / 2 = 0.5. ShowAll or typing shows it in full at whatever age.
    const Case cases[] = {
        {100.0, false, false, 1.0f},  {108.0, false, false, 1.0f},         {109.0, false, false, 0.5f},
        {109.5, false, false, 0.25f}, {110.5, false, false, std::nullopt}, {500.0, false, false, std::nullopt},
        {109.0, true, false, 1.0f},   {500.0, true, false, 1.0f},          {500.0, false, true, 1.0f},
    };
    for (const Case& c : cases) {
        ChatOverlay chat;
        chat.AddLine(100.0, "Ann", "hello", false);
        chat.ShowAll = c.ShowAll;
        chat.IsTyping = c.Typing;
        TestBatch batch;
        chat.Draw(batch, Width, Height, c.Now);
        const std::vector<BatchQuad> strips = StripsOf(batch);
        if (!c.Alpha) {
            EXPECT_TRUE(strips.empty()) << c.Now;
            continue;
        }
        ASSERT_EQ(strips.size(), 1u) << c.Now;
        // The strip fades together with its text, starting from an opacity of 0.45.
        EXPECT_FLOAT_EQ(strips[0].Color.a, 0.45f * *c.Alpha) << c.Now;
        for (const BatchQuad& glyph : GlyphQuadsOf(batch)) {
            // The newest row is at 720 - 96 = 624 and the input panel starts at 649, so the limit
            // of 640 separates the two. The input line does not fade.
            if (glyph.Y < static_cast<float>(Height) - 80.0f) { // the chat rows, not the input line
                EXPECT_FLOAT_EQ(glyph.Color.a, *c.Alpha) << c.Now;
            }
        }
    }
}

TEST(ChatOverlayTest, ExpiredLinesLeaveNoGap)
{
    ChatOverlay chat;
    chat.AddLine(100.0, "Ann", "old", false);
    chat.AddLine(90.0, "Bob", "expired", false); // out of order on purpose: 15 s old at 105
    chat.AddLine(104.0, "Cy", "new", false);
    TestBatch batch;
    // The ages are 5, 15 and 1 seconds. Age is judged line by line, so an expired line in the
    // middle does not hide the older entry before it.
    chat.Draw(batch, Width, Height, 105.0);
    const std::vector<BatchQuad> strips = StripsOf(batch);
    ASSERT_EQ(strips.size(), 2u);
    EXPECT_EQ(strips[0].Y, 720.0f - 96.0f - 3.0f);  // row 0: the newest line
    EXPECT_EQ(strips[1].Y, 720.0f - 116.0f - 3.0f); // row 1: the oldest, moved up into the gap
    // "[01:44] Cy: new" is 15 characters.
    EXPECT_EQ(strips[0].X, 8.0f);
    // Each character advances 12 pixels, and the strip reaches 6 pixels past the text on both
    // sides: 15 * 12 + 12 = 192.
    EXPECT_EQ(strips[0].W, 12.0f * 15.0f + 12.0f);
}

TEST(ChatOverlayTest, PlayerAndSystemLineColoursAndLayout)
{
    ChatOverlay chat;
    chat.AddLine(61.0, "Ann", "hi", false);
    TestBatch player;
    chat.Draw(player, Width, Height, 62.0);
    const std::vector<BatchQuad> glyphs = GlyphQuadsOf(player);
    // "[01:01]" "Ann:" in the prefix colour, then "hi" 12 x 13 pixels after x = 14.
    ASSERT_EQ(glyphs.size(), 7u + 4u + 2u);
    for (std::size_t i = 0; i < 11; ++i)
        EXPECT_EQ(glyphs[i].Color, glm::vec4(0.55f, 1.0f, 0.7f, 1.0f)) << i;
    // The prefix "[01:01] Ann: " is 13 cells with its spaces, so the message starts at 14 + 156 =
    // 170.
    EXPECT_EQ(glyphs[11].X, 14.0f + 12.0f * 13.0f);
    EXPECT_EQ(glyphs[11].Y, 720.0f - 96.0f);
    EXPECT_EQ(glyphs[11].Color, glm::vec4(0.95f, 0.97f, 1.0f, 1.0f));
    EXPECT_EQ(glyphs[0].X, 14.0f);

    ChatOverlay notices;
    notices.AddLine(61.0, "server", "Welcome", true);
    TestBatch system;
    notices.Draw(system, Width, Height, 62.0);
    const std::vector<BatchQuad> systemGlyphs = GlyphQuadsOf(system);
    // "[01:01] Welcome": no name and no colon, all in one colour.
    ASSERT_EQ(systemGlyphs.size(), 7u + 7u);
    for (const BatchQuad& q : systemGlyphs)
        EXPECT_EQ(q.Color, glm::vec4(1.0f, 0.82f, 0.4f, 1.0f));
    // The message follows "[01:01] ", which is 8 cells.
    EXPECT_EQ(systemGlyphs[7].X, 14.0f + 12.0f * 8.0f);
    EXPECT_EQ(StripsOf(system)[0].W, 12.0f * 15.0f + 12.0f);
}

TEST(ChatOverlayTest, ControlCharactersFromOutsideAreNotDrawn)
{
    ChatOverlay chat;
    // Both the name and the text carry control characters. Only the controls themselves are left
    // out when drawing, so the "[2J" after the escape character shows as ordinary text.
    chat.AddLine(0.0, "Ev\nil", "a\nb\x1B[2Jc\r", false);
    // The line keeps what was received.
    EXPECT_EQ(chat.Lines()[0].Text, "a\nb\x1B[2Jc\r");
    TestBatch batch;
    chat.Draw(batch, Width, Height, 1.0);
    // Drawn as "[00:00] Evil: ab[2Jc": one row, no line feed, no blank cells for the controls.
    const std::vector<BatchQuad> glyphs = GlyphQuadsOf(batch);
    ASSERT_EQ(glyphs.size(), 7u + 5u + 6u);
    for (const BatchQuad& q : glyphs)
        EXPECT_EQ(q.Y, 720.0f - 96.0f);
    EXPECT_EQ(glyphs[12].X, 14.0f + 12.0f * 14.0f); // "a" right after "[00:00] Evil: "
    EXPECT_EQ(glyphs[13].X, 14.0f + 12.0f * 15.0f); // "b" right after it
    EXPECT_EQ(StripsOf(batch)[0].W, 12.0f * 20.0f + 12.0f);
}

TEST(ChatOverlayTest, TypingRules)
{
    ChatOverlay chat;
    chat.TypeChar(U'a');
    chat.Backspace();
    EXPECT_EQ(chat.Input, "");

    chat.IsTyping = true;
    // Covers the control characters below 32, the delete character 0x7F, and the range from 0x80
    // to 0x9F.
    for (const char32_t control : {U'\0', U'\t', U'\n', U'\x1B', char32_t{0x7F}, char32_t{0x85}, char32_t{0x9F}})
        chat.TypeChar(control);
    chat.TypeChar(0xD800); // a lone surrogate half
    // One past the last Unicode code point, 0x10FFFF.
    chat.TypeChar(0x110000);
    EXPECT_EQ(chat.Input, "");
    for (const char32_t c : {U'h', char32_t{0xE9}, char32_t{0x2014}, char32_t{0x1F600}, char32_t{0xA0}})
        chat.TypeChar(c);
    // Input is kept as UTF-8, here with characters of one to four bytes. The no-break space is
    // accepted although it lies just above the refused controls.
    EXPECT_EQ(chat.Input, "h\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80\xC2\xA0");
    // Backspace removes a whole character, not a byte: these two calls take away 2 and then 4
    // bytes.
    chat.Backspace();
    chat.Backspace();
    EXPECT_EQ(chat.Input, "h\xC3\xA9\xE2\x80\x94");
    chat.Backspace();
    chat.Backspace();
    chat.Backspace();
    // Three characters were left, so this fourth call meets an empty input and must do nothing.
    chat.Backspace();
    EXPECT_EQ(chat.Input, "");

    // 200 code units at most: the 201st character is dropped, and so is a pair that would not fit.
    for (int i = 0; i < 201; ++i)
        chat.TypeChar(U'x');
    EXPECT_EQ(chat.Input, std::string(200, 'x'));
    // The limit counts UTF-16 units, not bytes, and U+1F600 takes two. After 199 characters it
    // would make 201 and is refused; after 198 it makes exactly 200 and fits, though the string is
    // then 202 bytes long.
    chat.Input = std::string(199, 'x');
    chat.TypeChar(0x1F600);
    EXPECT_EQ(chat.Input, std::string(199, 'x'));
    chat.Input = std::string(198, 'x');
    chat.TypeChar(0x1F600);
    EXPECT_EQ(chat.Input, std::string(198, 'x') + "\xF0\x9F\x98\x80");
}

TEST(ChatOverlayTest, CommitTrimsAndCloses)
{
    struct Case {
        const char* Input;
        std::optional<std::string> Result;
    };
    const Case cases[] = {
        {"  hello world  ", "hello world"}, {"word", "word"}, {"     ", std::nullopt}, {"", std::nullopt},
        {"\xE3\x80\x80hi\xC2\xA0", "hi"}, // ideographic and no-break spaces
    };
    for (const Case& c : cases) {
        ChatOverlay chat;
        chat.IsTyping = true;
        chat.Input = c.Input;
        // Blank input gives no value, yet it closes and clears the line just as a real message
        // does. Spaces between words are kept.
        EXPECT_EQ(chat.Commit(), c.Result) << c.Input;
        EXPECT_FALSE(chat.IsTyping);
        EXPECT_EQ(chat.Input, "");
    }
}

TEST(ChatOverlayTest, InputLineWithBlinkingCaret)
{
    ChatOverlay chat;
    TestBatch closed;
    // With no lines and typing off, nothing at all is drawn.
    chat.Draw(closed, Width, Height, 0.0);
    EXPECT_EQ(closed.VertexCount(), 0u);

    chat.IsTyping = true;
    chat.TypeChar(U'o');
    chat.TypeChar(U'k');
    struct Case {
        double Now;
        bool Caret;
    };
    // The caret shows during the first half of each second: 10.2 and 11.0 have it, 10.7 and 11.5
    // do not.
    for (const Case c : {Case{10.2, true}, Case{10.7, false}, Case{11.0, true}, Case{11.5, false}}) {
        TestBatch batch;
        chat.Draw(batch, Width, Height, c.Now);
        const std::vector<BatchQuad> quads = QuadsOf(batch);
        ASSERT_GE(quads.size(), 2u);
        // The order of drawing matters here: the panel is the first quad and the thin line the
        // second.
        EXPECT_EQ(quads[0].X, 6.0f);
        EXPECT_EQ(quads[0].Y, 720.0f - 68.0f - 3.0f);
        EXPECT_EQ(quads[0].W, 1280.0f - 12.0f);
        EXPECT_EQ(quads[0].H, 26.0f);
        EXPECT_EQ(quads[1].H, 2.0f);
        EXPECT_EQ(quads[1].Color, glm::vec4(0.45f, 1.0f, 0.6f, 0.7f));
        const std::vector<BatchQuad> glyphs = GlyphQuadsOf(batch);
        // "say:" then "ok" and the caret at x = 89, scale 2.5 (boxes 12 x 18, advance 15).
        ASSERT_EQ(glyphs.size(), 4u + 2u + (c.Caret ? 1u : 0u)) << c.Now;
        // Index 4 is the "o", since the four glyphs of "say:" come first.
        EXPECT_EQ(glyphs[4].X, 89.0f);
        EXPECT_EQ(glyphs[4].W, 12.0f);
        EXPECT_EQ(glyphs[4].H, 18.0f);
        if (c.Caret) {
            // The caret is an underscore glyph. Cells are numbered from the space, code 32, so the
            // underscore, code 95, is cell 63.
            EXPECT_EQ(glyphs[6].Cell(), '_' - 32);
        }
    }
}

} // namespace
} // namespace Kestrelmoor::Client
