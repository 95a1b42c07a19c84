#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Kestrelmoor::Client::Rendering {

// One integer position on the sign's grid (dots, or quarter-dot sub-cells).
struct LogoCell {
    int X = 0;
    int Y = 0;
    bool operator==(const LogoCell&) const = default;
};

// The sign's sub-cells: the letters' cells and the ring of outline cells around them.
struct LogoSubCells {
    std::vector<LogoCell> Cells;
    std::vector<LogoCell> Outline;
};

// A word laid out in the 5x7 HUD font as a sign of voxel cells: character i takes dot columns
// 6i..6i+4, glyph row j (0 at the top) becomes dot row 6 - j, so the word stands on y = 0.
class VoxelLogo {
public:
    // 6 * length - 1 dots, 0 for an empty text.
    static int WidthOf(std::string_view text);
    // Every set glyph bit as a dot, by character, then row (top first), then column (left first).
    static std::vector<LogoCell> Dots(std::string_view text);
    // Each dot split into 4 x 4 sub-cells, and the cells outside them that touch one of them in any
    // of the eight directions; both lists without duplicates, in order of first appearance.
    static LogoSubCells SubCells(std::string_view text);
    static LogoSubCells SubCells(std::span<const LogoCell> dots);
    // A per-cell pseudo-random number in [0, 1), the same on every machine.
    static double LitHash01(int x, int y);
};

} // namespace Kestrelmoor::Client::Rendering
