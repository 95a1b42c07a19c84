#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Kestrelmoor::Client {

// The 5x7 pixel font of the HUD, the departure boards and the voxel logo: one cell of seven row
// masks per character from space (32) to "z" (122), plus a solid cell that gives untextured 2-D
// drawing its white texel. Characters without a cell of their own draw as the blank space cell.
class BitmapFont5x7 {
public:
    static constexpr int FirstCode = 32;
    static constexpr int LastCode = 122;
    static constexpr int CellCount = 92;
    static constexpr int SolidCell = 91;
    static constexpr int GlyphColumns = 5;
    static constexpr int GlyphRows = 7;
    static constexpr std::size_t TableBytes = CellCount * GlyphRows;

    // The atlas: cell i in texel columns 6i..6i+4 and rows 0..6; a transparent column and row
    // around every cell keep neighbours from bleeding into each other under nearest sampling.
    static constexpr int CellPitch = 6;
    static constexpr int AtlasWidth = CellCount * CellPitch;
    static constexpr int AtlasHeight = 8;
    static constexpr std::size_t AtlasBytes = static_cast<std::size_t>(AtlasWidth) * AtlasHeight * 4;

    // The centre of texel (548, 3), inside the solid cell.
    static constexpr float SolidU = 548.5f / AtlasWidth;
    static constexpr float SolidV = 3.5f / AtlasHeight;

    // The cell of a UTF-16 code unit: code - 32 for 32..122, the blank cell 0 for anything else.
    static int CellIndexOf(char16_t code);

    // The five-bit mask of one row of the character's glyph, bit 4 the leftmost column. Rows run
    // 0..6 from the top; any other row is an IndexError.
    static std::uint8_t RowBits(char16_t code, int row);

    // Seven bytes per cell, top row first, cells in order.
    static std::span<const std::uint8_t, TableBytes> GlyphTable();

    // The atlas as RGBA8, rows top first: opaque white where a glyph bit is set, (0, 0, 0, 0)
    // elsewhere. A new buffer on each call.
    static std::vector<std::uint8_t> BuildAtlasRgba();
};

} // namespace Kestrelmoor::Client
