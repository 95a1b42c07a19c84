// Paints one departure board's dots as the client does and writes them as an RGBA PNG, one pixel
// a dot, the top row first. Prints "dots W H" and "digest " + the XXH64 of the RGBA bytes in row
// order.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <stb_image_write.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "client/rendering/DepartureBoardSystem.hpp"

namespace Kestrelmoor::Tool {

// Declared ahead of its body so that the registration below can take its address.
int RunBoardRaster(std::span<const std::string> args);

namespace {

const ToolCommand BoardRasterCommand = RegisterCommand(
    {"board-raster", "--kind rail|metro --rows R0|R1|R2 [--amber A0,A1,A2] [--marquee M] [--frame F] OUT.png",
     RunBoardRaster});

using Client::Rendering::DepartureBoardSystem;

} // namespace

int RunBoardRaster(std::span<const std::string> args)
{
    constexpr std::string_view names[] = {"kind", "rows", "amber", "marquee", "frame"};
    // Options listed here are read with At and no Has test; one taken off this list needs such a
    // test first.
    constexpr std::string_view required[] = {"kind", "rows"};
    const std::optional<ParsedOptions> options = ParseOptions(args, names, required);
    if (!options)
        return BoardRasterCommand.PrintUsage();

    DepartureBoardSystem::Board board;
    const std::string& kind = options->At("kind");
    // The match is exact, so any other spelling ends in the usage text. Each kind brings its own
    // dot width.
    if (kind == "rail") {
        board.Kind = DepartureBoardSystem::BoardKind::Rail;
        board.DotsW = DepartureBoardSystem::RailDotsW;
    } else if (kind == "metro") {
        board.Kind = DepartureBoardSystem::BoardKind::Subway;
        board.DotsW = DepartureBoardSystem::SubwayDotsW;
    } else {
        return BoardRasterCommand.PrintUsage();
    }
    board.RowCount = DepartureBoardSystem::BoardRows;
    // Runs once Kind, DotsW and RowCount are set. DotsH, needed for the output below, is not
    // assigned anywhere in this function.
    DepartureBoardSystem::FinishGeometry(board);

    // The static rows: at most the three above the marquee.
    const std::vector<std::string_view> rows = Split(options->At("rows"), '|');
    // Checked before the copy so that r stays below RowCount - 1: "A|B|C" fills rows 0 to 2, and a
    // fourth field is refused.
    if (rows.size() > static_cast<std::size_t>(board.RowCount - 1))
        return BoardRasterCommand.PrintUsage();
    for (std::size_t r = 0; r < rows.size(); ++r)
        board.Rows[r] = std::string(rows[r]);
    if (options->Has("amber")) {
        const std::vector<std::string_view> splits = Split(options->At("amber"), ',');
        // The limit is the board's, not the number of rows given, so a list longer than --rows is
        // accepted.
        if (splits.size() > static_cast<std::size_t>(board.RowCount - 1))
            return BoardRasterCommand.PrintUsage();
        for (std::size_t r = 0; r < splits.size(); ++r) {
            const std::optional<std::int64_t> split = ParseBounded(std::string(splits[r]), -1, 1000000);
            if (!split)
                return BoardRasterCommand.PrintUsage();
            // The bounds passed to ParseBounded fit in 32 bits, so the cast loses nothing.
            board.AmberChars[r] = static_cast<std::int32_t>(*split);
        }
    }
    if (options->Has("marquee"))
        board.Marquee = options->At("marquee");
    std::int32_t frame = 0;
    if (options->Has("frame")) {
        // Negative frames are accepted; the range is that of the 32-bit frame.
        const std::optional<std::int64_t> f = ParseBounded(options->At("frame"), INT32_MIN, INT32_MAX);
        if (!f)
            return BoardRasterCommand.PrintUsage();
        frame = static_cast<std::int32_t>(*f);
    }

    // Comes after every board field is set and before Pixels is read for the digest and the PNG.
    DepartureBoardSystem::Raster(board, frame);
    fmt::print("dots {} {}\n", board.DotsW, board.DotsH);
    PrintDigest(board.Pixels);
    // Four bytes a dot make a row DotsW * 4 bytes long. The writer returns 0 on failure, by which
    // time the dots and digest lines are already printed.
    if (stbi_write_png(options->Out.c_str(), board.DotsW, board.DotsH, 4, board.Pixels.data(), board.DotsW * 4) ==
        0) {
        std::fprintf(stderr, "kestrelmoor-tool board-raster: cannot write %s\n", options->Out.c_str());
        return ExitBadInput;
    }
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
