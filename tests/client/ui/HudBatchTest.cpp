/*
 * Fixes the vertex layout that quads, triangles, lines and text share in one batch, together with
 * the text measuring and filtering rules. The calls append to the same float buffer, which the
 * tests read back as vertices or as six-vertex quads. Solid shapes sample one texel of the font
 * atlas, so they need no texture of their own. Vertex order matters, because the probe takes a
 * quad's size from its first and third vertices.
 */
#include "client/ui/HudBatch.hpp"

#include <string>

#include <gtest/gtest.h>

#include "client/text/HudText.hpp"
#include "client/ui/HudBatchProbe.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::BatchQuad;
using Tests::GlyphQuadsOf;
using Tests::QuadsOf;
using Tests::TestBatch;
using Tests::VerticesOf;

const glm::vec4 Red{1.0f, 0.0f, 0.0f, 0.5f};

TEST(HudBatchTest, QuadIsSixVerticesOnTheSolidTexel)
{
    TestBatch batch;
    batch.Quad(10.0f, 20.0f, 30.0f, 40.0f, Red);
    const auto v = VerticesOf(batch);
    ASSERT_EQ(v.size(), 6u);
    // Six vertices of eight floats each: position, atlas coordinate and colour.
    ASSERT_EQ(batch.Vertices().size(), 48u);
    // Two triangles share the diagonal from (10, 20) to (40, 60), so those two corners appear
    // twice.
    const glm::vec2 corners[6] = {{10, 20}, {40, 20}, {40, 60}, {10, 20}, {40, 60}, {10, 60}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].Pos, corners[i]) << i;
        // Every corner has the same coordinate, which keeps the fill even across the quad. The
        // values equal 548.5 / 552 and 3.5 / 8, the middle of a texel in each direction.
        EXPECT_EQ(v[i].Uv, glm::vec2(0.99365944f, 0.4375f)) << i;
        EXPECT_EQ(v[i].Color, Red) << i;
    }
}

TEST(HudBatchTest, PushQuadMapsTheAtlasRectangleInVertexOrder)
{
    TestBatch batch;
    // Four different atlas values make a swapped corner or axis show up.
    batch.PushQuad(1.0f, 2.0f, 3.0f, 4.0f, 0.1f, 0.2f, 0.3f, 0.4f, Red);
    const auto v = VerticesOf(batch);
    ASSERT_EQ(v.size(), 6u);
    const glm::vec2 uvs[6] = {{0.1f, 0.2f}, {0.3f, 0.2f}, {0.3f, 0.4f}, {0.1f, 0.2f}, {0.3f, 0.4f}, {0.1f, 0.4f}};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(v[i].Uv, uvs[i]) << i;

    // The triangle is appended after the quad and takes vertices 6 to 8. Nine vertices are no
    // whole number of quads, so they are read singly.
    batch.Triangle({0, 0}, {5, 0}, {0, 5}, Red);
    const auto all = VerticesOf(batch);
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all[6].Pos, glm::vec2(0, 0));
    EXPECT_EQ(all[7].Pos, glm::vec2(5, 0));
    EXPECT_EQ(all[8].Pos, glm::vec2(0, 5));
    EXPECT_EQ(all[8].Uv, glm::vec2(0.99365944f, 0.4375f));
}

TEST(HudBatchTest, TextPlacesGlyphBoxesAtScale)
{
    struct Expected {
        float X, Y, W, H;
        // Cells count from the space character: 'A' is 65 - 32 = 33 and 'z' is 122 - 32 = 90.
        int Cell;
    };
    struct Case {
        const char* Name;
        float X, Y;
        std::string Text;
        float Scale;
        std::vector<Expected> Glyphs;
    };
    const Case cases[] = {
        // A line feed returns to the start x and moves down 9 x scale.
        {"A, line feed, B at scale 2", 10, 20, "A\nB", 2.0f, {{10, 20, 10, 14, 33}, {10, 38, 10, 14, 34}}},
        // round(2.5) = 2 and round(3.5) = 4 (halves to even); advance 3.
        {"scale one half", 0, 0, "AB", 0.5f, {{0, 0, 2, 4, 33}, {3, 0, 2, 4, 34}}},
        // Space advances without a quad.
        {"space", 5, 5, "A B", 1.0f, {{5, 5, 5, 7, 33}, {17, 5, 5, 7, 34}}},
        // The pen is kept unrounded: 7.5 per glyph rounds to 0, 8, 15, 22 (not 0, 8, 16, 24).
        {"no accumulated rounding",
         0,
         0,
         "aaaa",
         1.25f,
         {{0, 0, 6, 9, 65}, {8, 0, 6, 9, 65}, {15, 0, 6, 9, 65}, {22, 0, 6, 9, 65}}},
        {"fractional origin", 0.4f, 10.6f, "z", 1.0f, {{0, 11, 5, 7, 90}}},
        // Codes without a glyph draw the blank cell 0 and advance as usual.
        {"braces, tilde, tab, accented letter",
         0,
         0,
         "{|}~\t\xC3\xA9!",
         1.0f,
         {{0, 0, 5, 7, 0},
          {6, 0, 5, 7, 0},
          {12, 0, 5, 7, 0},
          {18, 0, 5, 7, 0},
          {24, 0, 5, 7, 0},
          {30, 0, 5, 7, 0},
          {36, 0, 5, 7, 1}}},
        // A character outside the basic plane is two UTF-16 units: two blank advances.
        {"supplementary character",
         0,
         0,
         "\xF0\x9F\x98\x80!",
         1.0f,
         {{0, 0, 5, 7, 0}, {6, 0, 5, 7, 0}, {12, 0, 5, 7, 1}}},
        {"carriage return is an ordinary code",
         0,
         0,
         "A\rB",
         1.0f,
         {{0, 0, 5, 7, 33}, {6, 0, 5, 7, 0}, {12, 0, 5, 7, 34}}},
        {"empty", 3, 3, "", 2.0f, {}},
    };
    for (const Case& c : cases) {
        TestBatch batch;
        batch.Text(c.X, c.Y, c.Text, c.Scale, Red);
        const std::vector<BatchQuad> quads = QuadsOf(batch);
        // The loop below indexes the expected glyphs by the number drawn, so a mismatch has to
        // stop the test here.
        ASSERT_EQ(quads.size(), c.Glyphs.size()) << c.Name;
        for (std::size_t i = 0; i < quads.size(); ++i) {
            const Expected& e = c.Glyphs[i];
            // Positions and sizes are rounded to whole pixels, which is why exact comparison works
            // even for fractional scales and origins.
            EXPECT_EQ(quads[i].X, e.X) << c.Name << " glyph " << i;
            EXPECT_EQ(quads[i].Y, e.Y) << c.Name << " glyph " << i;
            EXPECT_EQ(quads[i].W, e.W) << c.Name << " glyph " << i;
            EXPECT_EQ(quads[i].H, e.H) << c.Name << " glyph " << i;
            EXPECT_EQ(quads[i].Cell(), e.Cell) << c.Name << " glyph " << i;
            // A cell is six texels wide but only five are sampled, leaving the spacing column out.
            // 'A' runs from 198 / 552 to 203 / 552.
            EXPECT_FLOAT_EQ(quads[i].UMin, 6.0f * static_cast<float>(e.Cell) / 552.0f) << c.Name;
            EXPECT_FLOAT_EQ(quads[i].UMax, (6.0f * static_cast<float>(e.Cell) + 5.0f) / 552.0f) << c.Name;
            EXPECT_EQ(quads[i].VMin, 0.0f) << c.Name;
            // Seven glyph rows out of eight: 7 / 8 = 0.875.
            EXPECT_EQ(quads[i].VMax, 0.875f) << c.Name;
            EXPECT_EQ(quads[i].Color, Red) << c.Name;
        }
    }
}

TEST(HudBatchTest, MeasurementConvention)
{
    // Width is 6 x scale per UTF-16 unit, trailing gap included: 5 x 6 x 2 = 60. It has to match
    // the pen advance of Text, or centred text would shift.
    EXPECT_EQ(HudText::Width("HELLO", 2.0f), 60.0f);
    EXPECT_EQ(HudText::Width("a b", 1.5f), 27.0f);
    EXPECT_EQ(HudText::Width("\xC3\xA9", 1.0f), 6.0f);          // one code unit
    EXPECT_EQ(HudText::Width("\xF0\x9F\x98\x80", 1.0f), 12.0f); // two code units
    EXPECT_EQ(HudText::Width("", 3.0f), 0.0f);
    // Halves go to the even neighbour, the rule behind the 2 by 4 glyph box at scale one half.
    EXPECT_EQ(HudText::Round(2.5f), 2.0f);
    EXPECT_EQ(HudText::Round(3.5f), 4.0f);
    EXPECT_EQ(HudText::Round(-0.5f), -0.0f);
    EXPECT_EQ(HudText::Round(12.6f), 13.0f);
}

TEST(HudBatchTest, WithoutControlsKeepsEverythingButControlCharacters)
{
    struct Case {
        const char* In;
        const char* Out;
    };
    // Characters are judged after decoding, not byte by byte: a two-byte control goes as a whole,
    // while a malformed byte stays. Removing the escape character leaves the rest of its sequence
    // as plain text.
    const Case cases[] = {
        {"plain text", "plain text"},
        {"a\nb\r\tc", "abc"},
        {"\x1B[31mred", "[31mred"},
        {"del\x7F", "del"},
        {"c1 \xC2\x85\xC2\x9B end", "c1  end"}, // NEL and CSI (U+0085, U+009B)
        {"\xE2\x80\x94 \xC2\xAB\xC2\xBB \xC2\xA0",
         "\xE2\x80\x94 \xC2\xAB\xC2\xBB \xC2\xA0"}, // dash, guillemets, no-break space
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"bad \xFF byte", "bad \xFF byte"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HudText::WithoutControls(c.In), c.Out) << c.In;
    // The explicit length of 7 carries the zero byte into the string; a bare literal would end at
    // "nul".
    EXPECT_EQ(HudText::WithoutControls(std::string("nul\0end", 7)), "nulend");
}

TEST(HudBatchTest, LineIsABandCentredOnTheSegment)
{
    TestBatch batch;
    // A segment of no length, or of only 0.0005, gives no reliable direction for the band's
    // normal, so neither adds a vertex.
    batch.Line(5.0f, 5.0f, 5.0f, 5.0f, 3.0f, Red);
    batch.Line(5.0f, 5.0f, 5.0005f, 5.0f, 3.0f, Red);
    EXPECT_EQ(batch.VertexCount(), 0u);

    batch.Line(0.0f, 10.0f, 100.0f, 10.0f, 1.0f, Red);
    const auto v = VerticesOf(batch);
    ASSERT_EQ(v.size(), 6u);
    // (P0 + n, P1 + n, P1 - n) and (P0 + n, P1 - n, P0 - n) with n = (0, 0.5).
    const glm::vec2 expected[6] = {{0, 10.5f}, {100, 10.5f}, {100, 9.5f}, {0, 10.5f}, {100, 9.5f}, {0, 9.5f}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].Pos, expected[i]) << i;
        EXPECT_EQ(v[i].Uv, glm::vec2(0.99365944f, 0.4375f)) << i;
    }

    // Emptying the batch lets the slanted line be read from vertex 0 again.
    batch.Clear();
    // The length is 5 and half the thickness is 1, so the third vertex, P1 - n, is (3 + 0.8, 4 -
    // 0.6) = (3.8, 3.4).
    batch.Line(0.0f, 0.0f, 3.0f, 4.0f, 2.0f, Red); // n = (-4/5, 3/5)
    const auto d = VerticesOf(batch);
    ASSERT_EQ(d.size(), 6u);
    EXPECT_NEAR(d[0].Pos.x, -0.8f, 1e-6f);
    EXPECT_NEAR(d[0].Pos.y, 0.6f, 1e-6f);
    EXPECT_NEAR(d[2].Pos.x, 3.8f, 1e-6f);
    EXPECT_NEAR(d[2].Pos.y, 3.4f, 1e-6f);
}

TEST(HudBatchTest, ClearKeepsCapacity)
{
    TestBatch batch;
    for (int i = 0; i < 100; ++i)
        batch.Quad(0, 0, 1, 1, Red);
    // The address is only compared, never read through after Clear. The second fill is as large as
    // the first, so a kept capacity means no reallocation.
    const float* storage = batch.Vertices().data();
    batch.Clear();
    EXPECT_EQ(batch.VertexCount(), 0u);
    for (int i = 0; i < 100; ++i)
        batch.Quad(0, 0, 1, 1, Red);
    EXPECT_EQ(batch.Vertices().data(), storage);
}

} // namespace
} // namespace Kestrelmoor::Client
