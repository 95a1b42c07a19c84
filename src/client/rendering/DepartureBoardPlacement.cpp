// Where a board hangs, how it steps clear of the voxels stamped around its anchor, and how its
// dots are painted from the 5x7 font.
#include "client/rendering/DepartureBoardSystem.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "client/text/BitmapFont5x7.hpp"
#include "core/Log.hpp"
#include "core/Utf16.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

// A segment shorter than this (squared, voxels) has no direction of its own.
constexpr double MinSquaredLength = 0.001;
// The platform deck's half-width less the margin a board must keep inside it.
constexpr float DeckHalfWidth = 5.0f;
// The half-width of 5.0 less a margin of 0.5; AssertInsidePlatformDeck compares against this
// value.
constexpr float DeckLimit = 4.5f;

// The settle candidates: down first, then along the facing direction, nearest first.
constexpr std::array<std::int32_t, 3> DownOffsets{0, -2, -3};
constexpr std::array<std::int32_t, 15> AlongOffsets{0, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 8, -8, 10, -10};

// The unit direction of (dx, dz), or +X when it is too short to have one.
glm::vec3 UnitXZ(double dx, double dz)
{
    // Comparing the square avoids the root and, above all, a division by zero when both points
    // share a column.
    const double squared = dx * dx + dz * dz;
    if (squared < MinSquaredLength)
        return {1.0f, 0.0f, 0.0f};
    const double length = std::sqrt(squared);
    return {static_cast<float>(dx / length), 0.0f, static_cast<float>(dz / length)};
}

// Moves to the middle of the voxel's column and measures height from its Y: (10, 64, -3) with
// height 12 gives (10.5, 76, -2.5).
glm::vec3 CentreAbove(const Core::Worlds::VoxelCoord& v, double height)
{
    return {static_cast<float>(static_cast<double>(v.X) + 0.5), static_cast<float>(static_cast<double>(v.Y) + height),
            static_cast<float>(static_cast<double>(v.Z) + 0.5)};
}

// Offsets count from BaseCentre, not from the current Centre, so settling repeatedly does not add
// up.
glm::vec3 OffsetCentre(const DepartureBoardSystem::Board& board, std::int32_t along, std::int32_t down)
{
    return board.BaseCentre + board.Facing() * static_cast<float>(along) +
           glm::vec3(0.0f, static_cast<float>(down), 0.0f);
}

} // namespace

// Takes the waypoint nearest to the point and returns the direction of a segment touching it.
// Fewer than two waypoints give +X.
glm::vec3 DepartureBoardSystem::TrackAxisNear(const Core::Worlds::VoxelCoord& point,
                                              std::span<const Core::Worlds::VoxelCoord> waypoints)
{
    const std::size_t n = waypoints.size();
    if (n < 2)
        return {1.0f, 0.0f, 0.0f};
    std::size_t j = 0;
    const auto distance = [&](const Core::Worlds::VoxelCoord& w) { return ChebyshevXZ(w.X, w.Z, point.X, point.Z); };
    std::uint64_t best = distance(waypoints[0]);
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint64_t d = distance(waypoints[i]);
        if (d < best) {
            best = d;
            j = i;
        }
    }
    // Uses the segment that leaves the nearest waypoint, or the one that arrives when it is the
    // last. With four waypoints, nearest 1 gives segment 1-2 and nearest 3 gives segment 2-3.
    const std::size_t a = j + 1 < n ? j : j - 1;
    const Core::Worlds::VoxelCoord& start = waypoints[a];
    const Core::Worlds::VoxelCoord& end = waypoints[a + 1];
    return UnitXZ(static_cast<double>(end.X) - static_cast<double>(start.X),
                  static_cast<double>(end.Z) - static_cast<double>(start.Z));
}

// Hangs the board 12 above the platform voxel with its width square to the track. FinishGeometry
// needs Centre, DotsW and RowCount set beforehand, and the deck check needs the HalfW it computes.
void DepartureBoardSystem::PlaceRail(Board& board, const Core::Worlds::VoxelCoord& platform,
                                     std::span<const Core::Worlds::VoxelCoord> axisWaypoints)
{
    const glm::vec3 axis = TrackAxisNear(platform, axisWaypoints);
    // The axis turned a quarter in the XZ plane: a track along +X gives a board that spans +Z.
    board.Across = {-axis.z, 0.0f, axis.x};
    board.Centre = CentreAbove(platform, 12.0);
    board.AnchorTopY = static_cast<float>(static_cast<double>(platform.Y) + 19.0);
    board.DotsW = RailDotsW;
    board.RowCount = BoardRows;
    FinishGeometry(board);
    AssertInsidePlatformDeck(board);
}

void DepartureBoardSystem::PlaceMetro(Board& board, const Simulation::TransitStop& stop,
                                      std::span<const Core::Worlds::VoxelCoord> waypoints)
{
    const std::size_t n = waypoints.size();
    const auto k = static_cast<std::size_t>(stop.WaypointIndex);
    glm::vec3 d{1.0f, 0.0f, 0.0f};
    double sideDot = 0.0;
    if (n > 0 && stop.WaypointIndex >= 0 && k < n) {
        const Core::Worlds::VoxelCoord& here = waypoints[k];
        // The waypoints form a closed loop, so the last one is followed by the first.
        const Core::Worlds::VoxelCoord& next = waypoints[(k + 1) % n];
        d = UnitXZ(static_cast<double>(next.X) - static_cast<double>(here.X),
                   static_cast<double>(next.Z) - static_cast<double>(here.Z));
        const double ox = static_cast<double>(stop.Point.X) - static_cast<double>(here.X);
        const double oz = static_cast<double>(stop.Point.Z) - static_cast<double>(here.Z);
        // The stop's offset from its waypoint, projected on Across; the sign tells the side of the
        // line. On a line along +X, a stop 4 towards +Z gives 4, and the board moves a further 1.5
        // towards +Z.
        sideDot = static_cast<double>(-d.z) * ox + static_cast<double>(d.x) * oz;
    }
    board.Across = {-d.z, 0.0f, d.x};
    const float side = sideDot < 0.0 ? -1.0f : 1.0f;
    board.Centre = CentreAbove(stop.Point, 13.5) + board.Across * (1.5f * side);
    board.AnchorTopY = static_cast<float>(static_cast<double>(stop.Point.Y) + 15.0);
    board.DotsW = SubwayDotsW;
    board.RowCount = BoardRows;
    FinishGeometry(board);
}

// Derives everything that depends on the dot sizes and blanks pixels, rows and splits, so earlier
// contents are lost. Centre is recorded as the base that settling starts from.
void DepartureBoardSystem::FinishGeometry(Board& board)
{
    board.BaseCentre = board.Centre;
    // Ten dots for each row plus one closing line: four rows make 41.
    board.DotsH = 10 * board.RowCount + 1;
    board.HalfW = static_cast<float>(board.DotsW) / DotsPerVoxel * 0.5f;
    board.HalfH = static_cast<float>(board.DotsH) / DotsPerVoxel * 0.5f;
    board.Pixels.assign(static_cast<std::size_t>(board.DotsW) * static_cast<std::size_t>(board.DotsH) * 4, 0);
    board.Rows.assign(static_cast<std::size_t>(board.RowCount), std::string());
    board.AmberChars.assign(static_cast<std::size_t>(board.RowCount), -1);
}

// Only reports: a board that is too wide stays where it was placed. The 0.25 is the margin
// AppendHousing adds to each end.
void DepartureBoardSystem::AssertInsidePlatformDeck(const Board& board)
{
    const float extent = board.HalfW + 0.25f;
    if (extent > DeckLimit)
        Core::LogErrorLine(DepartureBoardSystem::LogTag,
                           fmt::format("CLEARANCE VIOLATION: board {} half-extent {:.2f} exceeds the platform "
                                       "deck half-width ({}) minus margin - it would overhang the carriage "
                                       "envelope",
                                       board.Key, extent, DeckHalfWidth));
}

// Tests voxels along the board's width at three heights, in the plane through its centre.
bool DepartureBoardSystem::VolumeClear(const Board& board, std::int32_t along, std::int32_t down,
                                       const SolidTest& solid)
{
    const glm::vec3 p0 = OffsetCentre(board, along, down);
    // Rounding up covers the housing's ends: a HalfW of 4.0 gives 5, so 11 positions at 3 heights,
    // or 33 tests.
    const auto m = static_cast<std::int32_t>(std::ceil(board.HalfW + 0.3f));
    for (std::int32_t i = -m; i <= m; ++i) {
        const glm::vec3 q = p0 + board.Across * static_cast<float>(i);
        for (const float dy : {-1.0f, 0.0f, 1.0f}) {
            // Floor rather than a plain cast, which would put -0.5 into voxel 0 instead of -1.
            const auto x = static_cast<std::int64_t>(std::floor(q.x));
            const auto y = static_cast<std::int64_t>(std::floor(q.y + dy));
            const auto z = static_cast<std::int64_t>(std::floor(q.z));
            if (solid(x, y, z))
                return false;
        }
    }
    return true;
}

// A board whose present place is clear does not move, even if a place nearer its base has become
// free. Otherwise the first clear candidate wins, and all positions along the track are tried at
// one height before going lower. When none is clear, the board stays put.
void DepartureBoardSystem::Settle(Board& board, const SolidTest& solid)
{
    if (VolumeClear(board, board.AlongOffset, board.DownOffset, solid))
        return;
    for (const std::int32_t down : DownOffsets)
        for (const std::int32_t along : AlongOffsets) {
            // This place has just failed the test above.
            if (along == board.AlongOffset && down == board.DownOffset)
                continue;
            if (!VolumeClear(board, along, down, solid))
                continue;
            board.AlongOffset = along;
            board.DownOffset = down;
            board.Centre = OffsetCentre(board, along, down);
            Core::LogLine(DepartureBoardSystem::LogTag,
                          fmt::format("{} settled {} voxels along the track{} to clear stamped geometry at the "
                                      "anchor",
                                      board.Key, along, down != 0 ? fmt::format(", {} down", down) : ""));
            return;
        }
}

// Repaints the whole buffer: unlit dots first, then the fixed rows, then the marquee at the
// position for this frame.
void DepartureBoardSystem::Raster(Board& board, std::int32_t frame)
{
    // A board whose sizes changed since its buffer was made gets a fresh one.
    const std::size_t dots =
        static_cast<std::size_t>(std::max(board.DotsW, 0)) * static_cast<std::size_t>(std::max(board.DotsH, 0));
    if (board.Pixels.size() != dots * 4)
        board.Pixels.assign(dots * 4, 0);
    // This copy also sets the fourth byte of each dot, which DrawText leaves alone.
    for (std::size_t i = 0; i < dots; ++i)
        std::memcpy(&board.Pixels[i * 4], UnlitDot, 4);
    // The bottom line is kept for the marquee, so text in the last entry of Rows is not painted.
    const std::int32_t staticRows =
        std::min<std::int32_t>(board.RowCount - 1, static_cast<std::int32_t>(board.Rows.size()));
    for (std::int32_t r = 0; r < staticRows; ++r) {
        const std::int32_t split =
            static_cast<std::size_t>(r) < board.AmberChars.size() ? board.AmberChars[static_cast<std::size_t>(r)] : -1;
        // Text starts 2 dots in, with 10 dots from row to row: row 1 begins at y = 12.
        DrawText(board, board.Rows[static_cast<std::size_t>(r)], 2, 10 * r + 2, split);
    }
    // Counted in UTF-16 units because DrawText gives each unit one cell; a byte count would make
    // the period too long for text beyond ASCII.
    const auto length = static_cast<std::int64_t>(Core::Utf16Length(board.Marquee));
    if (length > 0) {
        // Enters at the right edge, one dot a frame, and starts again once wholly off the left.
        const std::int64_t period = board.DotsW + 6 * length;
        // With 196 dots and 10 characters the period is 256: frame 0 starts at x = 196, frame 255
        // at -59, and frame 256 is back at 196.
        const auto x = static_cast<std::int32_t>(board.DotsW - static_cast<std::int64_t>(frame) % period);
        DrawText(board, board.Marquee, x, 10 * (board.RowCount - 1) + 2, -1);
    }
}

// Paints each UTF-16 unit into a cell 6 dots wide and clips against all four edges, so the marquee
// may start outside the board. Pixels must already match DotsW and DotsH, which Raster sees to.
void DepartureBoardSystem::DrawText(Board& board, std::string_view text, std::int32_t x, std::int32_t y,
                                    std::int32_t split)
{
    const std::int32_t width = board.DotsW;
    const std::int32_t height = board.DotsH;
    std::int64_t i = 0;
    Core::ForEachUtf16Unit(text, [&](char16_t code) {
        const std::int64_t cell = x + 6 * i;
        // A split of 25 paints characters 0 to 24 amber and the rest green.
        const bool amber = split < 0 || i < split;
        // Advanced before the early return, so a character outside the board still takes up its
        // cell and the following ones keep their places.
        ++i;
        if (cell + 6 <= 0 || cell >= width)
            return;
        const std::uint8_t* colour = amber ? AmberDot : GreenDot;
        for (std::int32_t j = 0; j < BitmapFont5x7::GlyphRows; ++j) {
            const std::int32_t row = y + j;
            if (row < 0 || row >= height)
                continue;
            const std::uint8_t bits = BitmapFont5x7::RowBits(code, j);
            for (std::int32_t c = 0; c < BitmapFont5x7::GlyphColumns; ++c) {
                // Bit 4 is the leftmost column and bit 0 the rightmost of the five.
                if ((bits & (1u << (4 - c))) == 0)
                    continue;
                const std::int64_t col = cell + c;
                if (col < 0 || col >= width)
                    continue;
                // Rows are stored from the top, 4 bytes to a dot: column 2 of row 12 at width 196
                // starts at byte (2 + 196 x 12) x 4 = 9416.
                std::uint8_t* dot = &board.Pixels[static_cast<std::size_t>((col + std::int64_t{width} * row) * 4)];
                dot[0] = colour[0];
                dot[1] = colour[1];
                dot[2] = colour[2];
            }
        }
    });
}

} // namespace Kestrelmoor::Client::Rendering
