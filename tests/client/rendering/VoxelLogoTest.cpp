/*
 * Checks the voxel sign from text to vertices: characters become glyph dots, each dot becomes 4 x
 * 4 small cells, a ring of outline cells is laid around them, and the renderer turns both lists
 * into boxes. The order of the lists matters, because the vertex buffer holds the cells first and
 * the outline after them, and the last test matches boxes to cells by position. The hash gives
 * each cell a repeatable lighting threshold.
 */
#include "client/rendering/VoxelLogo.hpp"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/rendering/VoxelLogoRenderer.hpp"

namespace Kestrelmoor::Client::Rendering {
namespace {

// Drops order and duplicates, so comparing the set's size with the list's size reveals a repeated
// cell.
std::set<std::pair<int, int>> AsSet(const std::vector<LogoCell>& cells)
{
    std::set<std::pair<int, int>> set;
    for (const LogoCell& c : cells)
        set.insert({c.X, c.Y});
    return set;
}

TEST(VoxelLogoTest, WidthIsSixDotsACharacterLessTheLastGap)
{
    // The width is 6 * n - 1, so eleven characters give 65. Empty text must give 0, not the -1 of
    // the formula.
    const std::pair<const char*, int> cases[] = {{"", 0}, {"I", 5}, {"AB", 11}, {"KESTRELMOOR", 65}};
    for (const auto& [text, width] : cases)
        EXPECT_EQ(VoxelLogo::WidthOf(text), width) << '"' << text << '"';
}

TEST(VoxelLogoTest, TheLetterIStandsOnTheBaseWithItsElevenDotsInGlyphOrder)
{
    const std::vector<LogoCell> dots = VoxelLogo::Dots("I");
    // Rows 0E 04 04 04 04 04 0E from the top: y = 6 first, left to right.
    const std::vector<LogoCell> expected = {{1, 6}, {2, 6}, {3, 6}, {2, 5}, {2, 4}, {2, 3},
                                            {2, 2}, {2, 1}, {1, 0}, {2, 0}, {3, 0}};
    // Compared as a list, so the order of the dots counts as well as their places.
    EXPECT_EQ(dots, expected);
    // The second character starts six columns on.
    const std::vector<LogoCell> two = VoxelLogo::Dots("II");
    ASSERT_EQ(two.size(), 22u);
    // Dot 11 is the first of the second letter: (1 + 6, 6).
    EXPECT_EQ(two[11], (LogoCell{7, 6}));
    EXPECT_TRUE(VoxelLogo::Dots(" ").empty());
}

TEST(VoxelLogoTest, ALoneDotIsSixteenCellsInARingOfTwentyOutlineCells)
{
    const LogoCell dot[] = {{2, 3}};
    const LogoSubCells sub = VoxelLogo::SubCells(dot);
    ASSERT_EQ(sub.Cells.size(), 16u);
    // Dot (2, 3) covers cells x 8 to 11 and y 12 to 15, four times its coordinates onwards.
    EXPECT_EQ(sub.Cells.front(), (LogoCell{8, 12}));
    std::set<std::pair<int, int>> ring;
    // The ring includes its corners: a 6 x 6 square less the 4 x 4 dot is 36 - 16 = 20 cells.
    for (int x = 7; x <= 12; ++x)
        for (int y = 11; y <= 16; ++y)
            if (x == 7 || x == 12 || y == 11 || y == 16)
                ring.insert({x, y});
    EXPECT_EQ(sub.Outline.size(), 20u);
    EXPECT_EQ(AsSet(sub.Outline), ring);
}

TEST(VoxelLogoTest, TouchingDotsShareNoCellsAndTheOutlineNeverOverlapsThem)
{
    const LogoSubCells sub = VoxelLogo::SubCells("KESTRELMOOR");
    const auto cells = AsSet(sub.Cells);
    const auto outline = AsSet(sub.Outline);
    EXPECT_EQ(cells.size(), sub.Cells.size());     // no duplicates
    EXPECT_EQ(outline.size(), sub.Outline.size()); // no duplicates
    // A cell in both lists would get two boxes in the same place.
    for (const auto& c : outline)
        EXPECT_FALSE(cells.contains(c));
    EXPECT_EQ(sub.Cells.size(), VoxelLogo::Dots("KESTRELMOOR").size() * 16);
    // Two dots side by side: 32 cells and one ring of 28 around the 8 x 4 block.
    const LogoCell pair[] = {{0, 0}, {1, 0}};
    const LogoSubCells joined = VoxelLogo::SubCells(pair);
    EXPECT_EQ(joined.Cells.size(), 32u);
    // 10 x 6 less 32 is 28. Two separate rings would have 40 cells, some of them inside the
    // neighbouring dot.
    EXPECT_EQ(joined.Outline.size(), 28u);
}

TEST(VoxelLogoTest, LitHashIsFixedAndInTheUnitInterval)
{
    struct Case {
        int X, Y;
        double Expected;
    };
    // Fixed values keep the pattern of lit cells the same on every run. Negative and extreme
    // coordinates must work too; the smallest int is written as a subtraction because 2147483648
    // does not fit an int.
    const Case cases[] = {{0, 0, 0.44570308923721313},  {1, 0, 0.1015162467956543},
                          {0, 1, 0.056649208068847656}, {259, 27, 0.5899949669837952},
                          {-4, -1, 0.3958410620689392}, {2147483647, -2147483647 - 1, 0.5411335229873657}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(VoxelLogo::LitHash01(c.X, c.Y), c.Expected) << c.X << ", " << c.Y;
    for (int x = -300; x < 300; x += 7)
        for (int y = -40; y < 40; ++y) {
            const double h = VoxelLogo::LitHash01(x, y);
            // ASSERT stops at the first bad value instead of reporting up to 6880 of them.
            ASSERT_GE(h, 0.0);
            ASSERT_LT(h, 1.0);
        }
}

TEST(VoxelLogoTest, ABoxIsThirtySixVerticesFacingOutwards)
{
    std::vector<float> vertices;
    VoxelLogoRenderer::AppendCube(vertices, 1.0f, 2.0f, 0.25f, 1.0f, 0.7f);
    constexpr int F = VoxelLogoRenderer::FloatsPerVertex;
    ASSERT_EQ(vertices.size(), static_cast<std::size_t>(VoxelLogoRenderer::VerticesPerBox * F));
    for (int face = 0; face < 6; ++face) {
        // A face is two triangles, six vertices in a row, so face f starts at vertex 6 * f. Its
        // first triangle is enough to check the winding.
        const float* v = &vertices[static_cast<std::size_t>(face * 6 * F)];
        const float nx = v[3], ny = v[4], nz = v[5];
        // Counter-clockwise seen from outside: the triangle's cross product points along the normal.
        const float ax = v[F] - v[0], ay = v[F + 1] - v[1], az = v[F + 2] - v[2];
        const float bx = v[2 * F] - v[0], by = v[2 * F + 1] - v[1], bz = v[2 * F + 2] - v[2];
        const float cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
        EXPECT_GT(cx * nx + cy * ny + cz * nz, 0.0f) << "face " << face;
        for (int i = 0; i < 6; ++i) {
            const float* p = v + i * F;
            // Floats 6 and 7 are the last two arguments of AppendCube, copied to each vertex of
            // the box.
            EXPECT_EQ(p[6], 1.0f);
            EXPECT_FLOAT_EQ(p[7], 0.7f);
            // Exact comparison works because 1, 0.25 and their sum have exact float values.
            EXPECT_TRUE(p[0] == 1.0f || p[0] == 1.25f);
            EXPECT_TRUE(p[1] == 2.0f || p[1] == 2.25f);
            EXPECT_TRUE(p[2] == 0.0f || p[2] == 2.0f); // every box is two dots deep
        }
    }
    EXPECT_EQ(vertices[5], 1.0f); // the first face is +z, the side the sign faces
}

TEST(VoxelLogoTest, TheSignPutsCellsFirstWithWindowThresholdsThenTheOutline)
{
    const std::vector<float> vertices = VoxelLogoRenderer::BuildVertices("I");
    // Built from the same text, so its lists have the order in which the renderer wrote the boxes.
    const LogoSubCells sub = VoxelLogo::SubCells("I");
    constexpr std::size_t F = VoxelLogoRenderer::FloatsPerVertex;
    constexpr std::size_t Box = VoxelLogoRenderer::VerticesPerBox * F;
    ASSERT_EQ(vertices.size(), (sub.Cells.size() + sub.Outline.size()) * Box);
    for (std::size_t i = 0; i < sub.Cells.size(); ++i) {
        const float* box = &vertices[i * Box];
        EXPECT_EQ(box[6], 0.0f);
        // The hash in [0, 1) is stretched to [0.4, 1.06): a hash of 0.5 gives 0.73. Float 6 is 0
        // for a cell and 1 for the outline.
        EXPECT_FLOAT_EQ(box[7], static_cast<float>(VoxelLogo::LitHash01(sub.Cells[i].X, sub.Cells[i].Y) * 0.66 + 0.4));
        EXPECT_GE(box[7], 0.4f);
        EXPECT_LT(box[7], 1.06f);
        // Four cells make one dot, and the sign is measured in dots: cell 4 starts at x = 1.
        EXPECT_EQ(box[0], static_cast<float>(sub.Cells[i].X) / 4.0f); // the +z face's first corner
    }
    // The letter has 11 dots, so 11 * 16 = 176 cell boxes come before the first outline box.
    const float* firstOutline = &vertices[sub.Cells.size() * Box];
    EXPECT_EQ(firstOutline[6], 1.0f);
    EXPECT_EQ(firstOutline[7], 0.0f);
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
