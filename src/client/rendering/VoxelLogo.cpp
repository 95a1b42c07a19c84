/*
 * Lays text out as integer cells for a voxel sign. Dots reads the font's glyph bits, SubCells
 * refines the dots and rings them with an outline, and LitHash01 gives a cell a repeatable number
 * from its coordinates alone.
 */
#include "client/rendering/VoxelLogo.hpp"

#include <cstddef>
#include <unordered_set>

#include "client/text/BitmapFont5x7.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

std::uint64_t LogoCellKey(int x, int y)
{
    // Going through 32 bits keeps a negative y, as outline cells below the baseline have, from
    // sign-extending over the x half.
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
}

} // namespace

int VoxelLogo::WidthOf(std::string_view text)
{
    // Characters advance by 6 dots and the last has no gap after it: three take 17.
    return text.empty() ? 0 : 6 * static_cast<int>(text.size()) - 1;
}

std::vector<LogoCell> VoxelLogo::Dots(std::string_view text)
{
    std::vector<LogoCell> dots;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto code = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
        for (int row = 0; row < BitmapFont5x7::GlyphRows; ++row) {
            const std::uint8_t bits = BitmapFont5x7::RowBits(code, row);
            // The leftmost column is the highest of the glyph's bits.
            for (int column = 0; column < BitmapFont5x7::GlyphColumns; ++column)
                if ((bits >> (BitmapFont5x7::GlyphColumns - 1 - column)) & 1u)
                    dots.push_back({6 * static_cast<int>(i) + column, 6 - row});
        }
    }
    return dots;
}

LogoSubCells VoxelLogo::SubCells(std::string_view text)
{
    const std::vector<LogoCell> dots = Dots(text);
    return SubCells(dots);
}

LogoSubCells VoxelLogo::SubCells(std::span<const LogoCell> dots)
{
    LogoSubCells result;
    std::unordered_set<std::uint64_t> cells;
    for (const LogoCell& dot : dots)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                const LogoCell cell{4 * dot.X + i, 4 * dot.Y + j};
                if (cells.insert(LogoCellKey(cell.X, cell.Y)).second)
                    result.Cells.push_back(cell);
            }
    std::unordered_set<std::uint64_t> outline;
    for (const LogoCell& cell : result.Cells)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                // A lone dot gives 16 cells and, corners included, an outline of 6 x 6 - 16 = 20.
                const LogoCell near{cell.X + dx, cell.Y + dy};
                const std::uint64_t key = LogoCellKey(near.X, near.Y);
                if (!cells.contains(key) && outline.insert(key).second)
                    result.Outline.push_back(near);
            }
    return result;
}

double VoxelLogo::LitHash01(int x, int y)
{
    std::uint32_t h =
        (static_cast<std::uint32_t>(x) * 73856093u) ^ (static_cast<std::uint32_t>(y) * 19349663u) ^ 0x5F0E1A2Bu;
    h ^= h >> 13;
    h *= 0x9E3779B1u;
    h ^= h >> 16;
    // Keeps 24 bits and divides by 2^24, so the result stays below 1.
    return static_cast<double>(h & 0xFFFFFFu) / 16777216.0;
}

} // namespace Kestrelmoor::Client::Rendering
