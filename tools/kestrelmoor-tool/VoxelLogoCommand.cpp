// Draws the sub-cells of the voxel sign of a word (default the product name) as an RGBA PNG, one
// pixel per sub-cell, the highest row on top: letter cells white, outline cells black, transparent
// elsewhere. Prints "width W dots D cells C outline O" and "digest " + the XXH64 of the cells and
// then the outline, each sorted by y descending then x, as (x, y) signed 32-bit little-endian pairs.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <stb_image_write.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "client/rendering/VoxelLogo.hpp"
#include "core/LittleEndian.hpp"

namespace Kestrelmoor::Tool {

int RunVoxelLogo(std::span<const std::string> args);

namespace {

const ToolCommand VoxelLogoCommand = RegisterCommand({"voxel-logo", "[--text T] OUT.png", RunVoxelLogo});

// Long enough for any sign, short enough that the image stays small.
constexpr std::size_t MaxVoxelLogoText = 64;

using Client::Rendering::LogoCell;

void SortTopRowFirst(std::vector<LogoCell>& cells)
{
    std::sort(cells.begin(), cells.end(),
              [](const LogoCell& a, const LogoCell& b) { return a.Y != b.Y ? a.Y > b.Y : a.X < b.X; });
}

void AppendCellBytes(std::vector<std::uint8_t>& bytes, const std::vector<LogoCell>& cells)
{
    for (const LogoCell& cell : cells) {
        std::uint8_t pair[8];
        Core::LittleEndian::WriteI32(pair, cell.X);
        Core::LittleEndian::WriteI32(pair + 4, cell.Y);
        bytes.insert(bytes.end(), pair, pair + 8);
    }
}

} // namespace

int RunVoxelLogo(std::span<const std::string> args)
{
    std::string text = "KESTRELMOOR";
    std::string out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--text" && i + 1 < args.size())
            text = args[++i];
        else if (out.empty() && !args[i].empty() && !args[i].starts_with("--"))
            out = args[i];
        else
            return VoxelLogoCommand.PrintUsage();
    }
    if (out.empty())
        return VoxelLogoCommand.PrintUsage();
    if (text.size() > MaxVoxelLogoText) {
        std::fprintf(stderr, "kestrelmoor-tool voxel-logo: the text is longer than %zu characters\n", MaxVoxelLogoText);
        return ExitBadInput;
    }

    using Client::Rendering::VoxelLogo;
    Client::Rendering::LogoSubCells sub = VoxelLogo::SubCells(text);
    SortTopRowFirst(sub.Cells);
    SortTopRowFirst(sub.Outline);
    fmt::print("width {} dots {} cells {} outline {}\n", VoxelLogo::WidthOf(text), VoxelLogo::Dots(text).size(),
               sub.Cells.size(), sub.Outline.size());
    std::vector<std::uint8_t> bytes;
    AppendCellBytes(bytes, sub.Cells);
    AppendCellBytes(bytes, sub.Outline);
    PrintDigest(bytes);
    if (sub.Outline.empty()) {
        std::fprintf(stderr, "kestrelmoor-tool voxel-logo: the text has no dots to draw\n");
        return ExitBadInput;
    }

    // The outline surrounds every cell, so its box is the box of both.
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
    for (const LogoCell& cell : sub.Outline) {
        minX = std::min(minX, cell.X);
        maxX = std::max(maxX, cell.X);
        minY = std::min(minY, cell.Y);
        maxY = std::max(maxY, cell.Y);
    }
    const int width = maxX - minX + 1;
    const int height = maxY - minY + 1;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    const auto paint = [&](const std::vector<LogoCell>& cells, std::uint8_t value) {
        for (const LogoCell& cell : cells) {
            const auto i = (static_cast<std::size_t>(maxY - cell.Y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(cell.X - minX)) *
                           4;
            rgba[i] = rgba[i + 1] = rgba[i + 2] = value;
            rgba[i + 3] = 255;
        }
    };
    paint(sub.Cells, 255);
    paint(sub.Outline, 0);
    if (stbi_write_png(out.c_str(), width, height, 4, rgba.data(), width * 4) == 0) {
        std::fprintf(stderr, "kestrelmoor-tool voxel-logo: cannot write %s\n", out.c_str());
        return ExitBadInput;
    }
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
