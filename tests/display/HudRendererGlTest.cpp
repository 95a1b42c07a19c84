#include "client/ui/HudRenderer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/input/GamepadPrompt.hpp"
#include "client/scene/QuestClientState.hpp"
#include "client/text/BitmapFont5x7.hpp"
#include "client/ui/CurrencyHudRenderer.hpp"
#include "client/ui/HudGlyphs.hpp"
#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"
#include "fixtures/FixturePaths.hpp"

namespace {

using Kestrelmoor::Client::BitmapFont5x7;
using Kestrelmoor::Client::CurrencyHudRenderer;
using Kestrelmoor::Client::GamepadGlyph;
using Kestrelmoor::Client::GamepadPrompt;
using Kestrelmoor::Client::HudGlyphs;
using Kestrelmoor::Client::HudRenderer;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::OffscreenTarget;
using Kestrelmoor::Tests::ReadBack;
using Kestrelmoor::Tests::RgbImage;

// Pixels whose colour differs from the reference by more than a rounding step in some channel.
int CountDifferences(const RgbImage& a, const RgbImage& b)
{
    return Kestrelmoor::Tests::CountDifferences(a, b, 16);
}

constexpr int GoldenWidth = 224;
constexpr int GoldenHeight = 80;
// Rasterisers may place an edge pixel differently; a changed glyph dot at scale 2 is 4 pixels.
constexpr int HudAllowedDifferences = 3;
const std::string HudGoldenPath = Kestrelmoor::TestFixtures::FixturePath("hud-golden.png");

// The fixed scene of the golden image: two lines of text at scale 2, the balance panel (text at
// scale 1.8) and a face-button prompt.
RgbImage RenderGoldenScene(HudRenderer& hud)
{
    OffscreenTarget target(GoldenWidth, GoldenHeight, GL_RGBA8);
    EXPECT_TRUE(target.IsComplete());
    glClearColor(0.10f, 0.12f, 0.16f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    hud.Begin(GoldenWidth, GoldenHeight);
    hud.Text(4.0f, 4.0f, "Kestrelmoor 5x7", 2.0f, {1.0f, 1.0f, 1.0f, 1.0f});
    hud.Text(4.0f, 22.0f, "Agjy%?(q)", 2.0f, {0.55f, 1.0f, 0.7f, 1.0f});
    Kestrelmoor::Client::Scene::QuestClientState quests;
    Kestrelmoor::Protocol::Messages::CurrencyMsg balance;
    balance.Cents = 4200;
    quests.ApplyCurrency(balance);
    CurrencyHudRenderer::Draw(hud, GoldenWidth, GoldenHeight, quests);
    HudGlyphs::DrawPrompt(hud, 132.0f, 24.0f, 1.0f, GamepadPrompt{GamepadGlyph::B, "OK"});
    hud.End();
    return ReadBack(target);
}

RgbImage LoadGolden()
{
    return Kestrelmoor::Tests::LoadPng(HudGoldenPath);
}

void SaveActual(const RgbImage& image, const std::string& path)
{
    Kestrelmoor::Tests::SavePng(image, path);
}

void ExpectColor(const RgbImage& image, int x, int y, std::array<int, 3> expected)
{
    const auto actual = image.At(x, y);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[static_cast<std::size_t>(c)], expected[static_cast<std::size_t>(c)], 1)
            << "pixel " << x << ", " << y << " channel " << c;
}

class HudRendererGlTest : public GlTest {};

TEST_F(HudRendererGlTest, BuildsTheAtlasTextureAndTheVertexLayout)
{
    HudRenderer hud;
    ASSERT_NE(hud.FontTexture(), 0u);
    glBindTexture(GL_TEXTURE_2D, hud.FontTexture());
    GLint width = 0, height = 0, format = 0, minFilter = 0, magFilter = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(width, 552);
    EXPECT_EQ(height, 8);
    EXPECT_EQ(format, GL_RGBA8);
    EXPECT_EQ(minFilter, GL_NEAREST);
    EXPECT_EQ(magFilter, GL_NEAREST);
    std::vector<std::uint8_t> stored(BitmapFont5x7::AtlasBytes);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, stored.data());
    EXPECT_EQ(stored, BitmapFont5x7::BuildAtlasRgba());

    // Attributes 0, 1, 2: two, two and four floats at byte offsets 0, 8 and 16 of a 32-byte stride;
    // the vertex array is left unbound.
    GLint bound = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    glBindVertexArray(hud.VertexArray());
    const int sizes[3] = {2, 2, 4};
    const std::uintptr_t offsets[3] = {0, 8, 16};
    for (GLuint a = 0; a < 3; ++a) {
        GLint enabled = 0, size = 0, type = 0, normalized = 1, stride = 0;
        void* pointer = nullptr;
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        glGetVertexAttribPointerv(a, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(enabled, GL_TRUE) << a;
        EXPECT_EQ(size, sizes[a]) << a;
        EXPECT_EQ(type, GL_FLOAT) << a;
        EXPECT_EQ(normalized, GL_FALSE) << a;
        EXPECT_EQ(stride, 32) << a;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pointer), offsets[a]) << a;
    }
    glBindVertexArray(0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(HudRendererGlTest, AnEmptyBatchTouchesNoState)
{
    HudRenderer hud;
    OffscreenTarget target(4, 4, GL_RGBA8);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glUseProgram(0);
    hud.Begin(4, 4);
    hud.End();
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    const RgbImage image = ReadBack(target);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image.At(x, y), (std::array<int, 3>{51, 102, 153})) << x << ", " << y;
    glDisable(GL_BLEND);
}

TEST_F(HudRendererGlTest, DrawsTopLeftOriginBlendsStraightAlphaAndLeavesTheFixedStates)
{
    HudRenderer hud;
    OffscreenTarget target(8, 8, GL_RGBA8);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    // A wound-either-way pair of shapes: culling and the depth test are off while the batch draws.
    hud.Begin(8, 8);
    hud.Quad(0.0f, 0.0f, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f});
    hud.Quad(4.0f, 0.0f, 4.0f, 8.0f, {1.0f, 0.0f, 0.0f, 0.5f});
    hud.Triangle({0.0f, 8.0f}, {0.0f, 4.0f}, {4.0f, 8.0f}, {0.0f, 1.0f, 0.0f, 1.0f}); // clockwise on screen
    const std::size_t vertices = hud.VertexCount();
    hud.End();
    EXPECT_EQ(hud.VertexCount(), vertices); // kept until the next Begin

    const RgbImage image = ReadBack(target);
    EXPECT_EQ(image.At(0, 0), (std::array<int, 3>{255, 255, 255})); // the top-left pixel
    EXPECT_EQ(image.At(1, 0), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(image.At(0, 1), (std::array<int, 3>{0, 0, 255}));
    ExpectColor(image, 6, 3, {128, 0, 128}); // half red over blue
    EXPECT_EQ(image.At(0, 7), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(image.At(2, 2), (std::array<int, 3>{0, 0, 255}));

    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

    // Several batches in one frame; the second starts empty.
    hud.Begin(8, 8);
    EXPECT_EQ(hud.VertexCount(), 0u);
    hud.Quad(2.0f, 2.0f, 1.0f, 1.0f, {1.0f, 1.0f, 0.0f, 1.0f});
    hud.End();
    EXPECT_EQ(ReadBack(target).At(2, 2), (std::array<int, 3>{255, 255, 0}));
    EXPECT_EQ(ReadBack(target).At(0, 0), (std::array<int, 3>{255, 255, 255}));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(HudRendererGlTest, TextAndPanelMatchTheGoldenImage)
{
    HudRenderer hud;
    const RgbImage actual = RenderGoldenScene(hud);
    const RgbImage golden = LoadGolden();
    const bool sameSize = golden.Width == GoldenWidth && golden.Height == GoldenHeight;
    const int differences = sameSize ? CountDifferences(actual, golden) : GoldenWidth * GoldenHeight;
    if (differences > HudAllowedDifferences)
        SaveActual(actual, "hud-golden-actual.png");
    ASSERT_TRUE(sameSize) << "cannot read " << HudGoldenPath << " as a " << GoldenWidth << "x" << GoldenHeight
                          << " image; what was drawn is in hud-golden-actual.png";
    EXPECT_LE(differences, HudAllowedDifferences)
        << "the rendered HUD differs from " << HudGoldenPath << "; what was drawn is in hud-golden-actual.png";

    // The content itself: glyph ink of "K" (top row 0x11) in white, the background between its
    // dots, and the balance panel's colour blended over the background.
    ExpectColor(actual, 4, 4, {255, 255, 255});
    ExpectColor(actual, 13, 5, {255, 255, 255});
    ExpectColor(actual, 7, 4, {26, 31, 41});
    ExpectColor(actual, 17, 40, {15, 20, 32});
    ExpectColor(actual, 17, 36, {26, 31, 41}); // above the panel's top at y = 37.4
    ExpectColor(actual, 17, 37, {15, 20, 32}); // its first row: the pixel centre 37.5 is inside
}

TEST_F(HudRendererGlTest, TheGoldenComparisonCatchesAChangedGlyphRow)
{
    HudRenderer hud;
    const RgbImage golden = LoadGolden();
    ASSERT_EQ(golden.Width, GoldenWidth) << "cannot read " << HudGoldenPath;
    // One more dot in the top row of "K" (0x11 becomes 0x13), as an edited glyph table would give.
    const int cell = BitmapFont5x7::CellIndexOf(u'K');
    const std::array<std::uint8_t, 4> white{255, 255, 255, 255};
    glBindTexture(GL_TEXTURE_2D, hud.FontTexture());
    glTexSubImage2D(GL_TEXTURE_2D, 0, BitmapFont5x7::CellPitch * cell + 3, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                    white.data());
    const RgbImage changed = RenderGoldenScene(hud);
    EXPECT_GT(CountDifferences(changed, golden), HudAllowedDifferences);
    // Exactly that dot: 2x2 pixels in "Kestrelmoor" at scale 2 and one in the prompt's "OK".
    EXPECT_EQ(CountDifferences(changed, golden), 5);
}

TEST_F(HudRendererGlTest, DisposeDeletesEverythingAndLeavesEndHarmless)
{
    HudRenderer hud;
    const GLuint texture = hud.FontTexture();
    const GLuint vertexArray = hud.VertexArray();
    hud.Dispose();
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsVertexArray(vertexArray));
    hud.Begin(4, 4);
    hud.Quad(0, 0, 4, 4, {1, 1, 1, 1});
    hud.End();
    hud.Dispose();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
