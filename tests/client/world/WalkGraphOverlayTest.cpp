/*
 * Checks how the walk graph around a focus position is turned into coloured line vertices, and
 * when that work is redone. The first tests call the static steps directly: position to cell, kind
 * to label and colour, edges to vertices, and a batch built from a cell's three by three tiles.
 * The threaded tests drive an overlay through EnsureFresh, WaitForBuild and Latest, with
 * GatedTiles as the tile source so that a build can be held or made to fail. WaitForBuild has to
 * come before Latest or the build's results are checked, since a build may still be running when
 * EnsureFresh returns.
 */
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/world/WalkGraphOverlay.hpp"
#include "core/Errors.hpp"

namespace Kestrelmoor::Client::World {
namespace {

using WorldGen::Paths::PathEdge;
using WorldGen::Paths::PathEdgeKind;
using WorldGen::Paths::PathGraphTile;
using WorldGen::Paths::PathGraphTilePtr;

// A tile of the cell holding one edge of the given kind from its corner.
PathGraphTilePtr TileWith(std::int64_t cx, std::int64_t cz, std::vector<PathEdge> edges)
{
    auto tile = std::make_shared<PathGraphTile>();
    tile->Cx = cx;
    tile->Cz = cz;
    tile->Edges = std::move(edges);
    return tile;
}

// The edge starts at the cell's own corner, so tiles of different cells never share one and
// nothing merges: a build over nine tiles counts nine edges. Two points make one segment, hence
// two vertices per tile.
PathGraphTilePtr OneEdgeTile(std::int64_t cx, std::int64_t cz)
{
    const std::int64_t x = cx * 256, z = cz * 256;
    return TileWith(cx, cz, {PathEdge(PathEdgeKind::Sidewalk, 12, {{x, 5, z}, {x + 10, 5, z}})});
}

TEST(WalkGraphOverlayTest, FocusCellFloorsTowardMinusInfinity)
{
    struct Case {
        float X, Z;
        std::int64_t Cx, Cz;
    };
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Cells are 256 wide. Truncating would put -0.5 in cell 0, while flooring gives -1; -256.5 /
    // 256 is just below -1 and gives -2. NaN counts as cell 0. Infinities and values past the
    // 64-bit range, such as 3e30, clamp to the integer limits before the division by 256, here a
    // shift by 8.
    const std::vector<Case> cases{
        {-0.5f, 0.0f, -1, 0},
        {255.9f, 10.0f, 0, 0},
        {256.0f, -256.0f, 1, -1},
        {-256.5f, -257.0f, -2, -2},
        {std::nanf(""), 300.0f, 0, 1},
        {inf, -inf, std::numeric_limits<std::int64_t>::max() >> 8, std::numeric_limits<std::int64_t>::min() >> 8},
        {3e30f, -3e30f, std::numeric_limits<std::int64_t>::max() >> 8, std::numeric_limits<std::int64_t>::min() >> 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.X << "," << c.Z);
        EXPECT_EQ(WalkGraphOverlay::FocusCell(c.X, c.Z), (std::pair{c.Cx, c.Cz}));
    }
}

TEST(WalkGraphOverlayTest, KindTable)
{
    const std::vector<std::pair<std::string, WalkGraphOverlay::Rgb>> rows{{"SIDEWALK", {0.35f, 0.85f, 0.40f}},
                                                                          {"CROSSING", {1.00f, 0.90f, 0.20f}},
                                                                          {"APPROACH", {1.00f, 0.55f, 0.10f}},
                                                                          {"CORRIDOR", {0.35f, 0.60f, 1.00f}},
                                                                          {"STAIR", {1.00f, 0.30f, 0.90f}},
                                                                          {"LIFT", {0.65f, 0.35f, 1.00f}},
                                                                          {"PARK", {0.15f, 0.80f, 0.65f}},
                                                                          {"CONCOURSE", {0.95f, 0.35f, 0.15f}},
                                                                          {"WAIT", {0.95f, 0.20f, 0.35f}},
                                                                          {"?", {0.8f, 0.8f, 0.8f}},
                                                                          {"?", {0.8f, 0.8f, 0.8f}}};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        // The row index is the kind's value. Row 9 is the first value past the named kinds and row
        // 10 stands for 255, the largest a byte holds; both must get the fallback label and grey.
        const auto kind = static_cast<std::uint8_t>(k == 10 ? 255 : k);
        EXPECT_EQ(WalkGraphOverlay::KindLabel(kind), rows[k].first) << k;
        EXPECT_EQ(WalkGraphOverlay::Palette(kind), rows[k].second) << k;
    }
}

TEST(WalkGraphOverlayTest, SharedEdgeIsDrawnAndCountedOnce)
{
    // The same crossing in two neighbouring tiles (as the tiles of a border hold it), with three
    // points; a wait edge in one of them.
    const PathEdge shared(PathEdgeKind::Crossing, 12, {{250, 5, 10}, {256, 6, 10}, {262, 5, 12}});
    const PathEdge wait(PathEdgeKind::Wait, 2, {{300, 5, 10}, {302, 5, 10}});
    // The crossing sits at a different place in each tile's list, so matching edges by position
    // would miss the duplicate.
    const std::vector<PathGraphTilePtr> tiles{TileWith(0, 0, {shared}), TileWith(1, 0, {wait, shared})};
    std::array<std::int32_t, WalkGraphOverlay::KindSlots> counts{};
    const std::vector<float> verts = WalkGraphOverlay::Tessellate(tiles, 256.0, -256.0, counts);
    // Two segments of the crossing, one of the wait: two vertices each.
    ASSERT_EQ(verts.size(), 6u * 6u);
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(counts[8], 1);
    EXPECT_EQ(counts[0] + counts[2] + counts[3] + counts[4] + counts[5] + counts[6] + counts[7], 0);
    // The first vertex: relative to the origin, lifted, in the crossing's colour.
    const std::vector<float> first(verts.begin(), verts.begin() + 6);
    // Worked from the point (250, 5, 10) and the origin (256, -256): x is 250 - 256 = -6, z is 10
    // + 256 = 266, and the height 5 is raised by 0.15.
    EXPECT_EQ(first, (std::vector<float>{-6.0f, 5.15f, 266.0f, 1.0f, 0.9f, 0.2f}));
    // Segments repeat their shared point: the second vertex and the third are the same.
    EXPECT_EQ(std::vector<float>(verts.begin() + 6, verts.begin() + 12),
              std::vector<float>(verts.begin() + 12, verts.begin() + 18));
}

TEST(WalkGraphOverlayTest, BatchOfEmptyTiles)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> asked;
    const WalkGraphOverlay::TileSource tiles = [&](std::int64_t cx, std::int64_t cz) {
        asked.emplace_back(cx, cz);
        return TileWith(cx, cz, {});
    };
    const auto batch = WalkGraphOverlay::Build(tiles, -1, 2);
    EXPECT_TRUE(batch->Verts.empty());
    EXPECT_EQ(batch->VertexCount, 0);
    EXPECT_EQ(batch->CountByKind, (std::array<std::int32_t, 9>{}));
    EXPECT_EQ(batch->OriginX, -256.0);
    EXPECT_EQ(batch->OriginZ, 512.0);
    // The centre cell (-1, 2) and its eight neighbours, each asked for once, with x running
    // fastest. The origin is the centre cell's corner: -1 × 256 and 2 × 256.
    const std::vector<std::pair<std::int64_t, std::int64_t>> rows{{-2, 1}, {-1, 1}, {0, 1},  {-2, 2}, {-1, 2},
                                                                  {0, 2},  {-2, 3}, {-1, 3}, {0, 3}};
    EXPECT_EQ(asked, rows);
}

// A tile source that counts its calls, fails at one cell and can hold a build until released.
class GatedTiles {
public:
    PathGraphTilePtr operator()(std::int64_t cx, std::int64_t cz)
    {
        {
            std::unique_lock lock(m_mutex);
            // Counted before the wait, so WaitForCalls can see a call that is still held at the
            // gate.
            m_calls++;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_open; });
        }
        // Reached only once the gate is open, and with the mutex released.
        if (cx == FailX && cz == FailZ)
            throw std::runtime_error("no ground here");
        return OneEdgeTile(cx, cz);
    }
    void Close()
    {
        const std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void Open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void WaitForCalls(int n)
    {
        // The count runs from construction and is never reset, so n must include the calls of
        // earlier builds.
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_calls >= n; });
    }

    static constexpr std::int64_t FailX = 5, FailZ = 5;

private:
    std::mutex m_mutex;
    // Serves both conditions, a changed count and an opened gate, so wakes go to all waiters and
    // each rechecks its own predicate.
    std::condition_variable m_changed;
    int m_calls = 0;
    bool m_open = true;
};

TEST(WalkGraphOverlayThreadsTest, RebuildsOncePerCellCrossing)
{
    // Declared before the overlay so that it is destroyed after it; the lambda holds only a
    // reference.
    GatedTiles gate;
    WalkGraphOverlay overlay([&](std::int64_t cx, std::int64_t cz) { return gate(cx, cz); });
    EXPECT_EQ(overlay.Latest(), nullptr);

    overlay.EnsureFresh({10.0f, 64.0f, 10.0f});
    overlay.WaitForBuild();
    const auto first = overlay.Latest();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->OriginX, 0.0);
    EXPECT_EQ(first->CountByKind[0], 9) << "one edge of each of the nine tiles";
    EXPECT_EQ(first->VertexCount, 18);

    // Anywhere in the same cell: no new build.
    for (const float x : {0.0f, 128.0f, 255.9f})
        overlay.EnsureFresh({x, 0.0f, 200.0f});
    overlay.WaitForBuild();
    EXPECT_EQ(overlay.BuildsStarted(), 1);
    EXPECT_EQ(overlay.Latest(), first);

    // Into the next cell, with the build held: a second crossing meanwhile starts nothing.
    gate.Close();
    overlay.EnsureFresh({256.0f, 0.0f, 10.0f});
    // The first build made nine calls, so the tenth is the second build's first. Once it is seen,
    // that build is certainly under way and cannot finish while the gate is closed.
    gate.WaitForCalls(10);
    EXPECT_TRUE(overlay.IsBuilding());
    overlay.EnsureFresh({600.0f, 0.0f, 10.0f});
    EXPECT_EQ(overlay.BuildsStarted(), 2);
    // Must come before WaitForBuild, or the build and this thread would wait for each other
    // forever.
    gate.Open();
    overlay.WaitForBuild();
    // The held build finishes for the cell it was started with; the move to 600 (cell 2) was not
    // queued.
    EXPECT_EQ(overlay.Latest()->OriginX, 256.0);
    // A later frame picks up where the focus is now.
    overlay.EnsureFresh({600.0f, 0.0f, 10.0f});
    overlay.WaitForBuild();
    EXPECT_EQ(overlay.BuildsStarted(), 3);
    EXPECT_EQ(overlay.Latest()->OriginX, 512.0);
}

TEST(WalkGraphOverlayThreadsTest, FailingTileIsLoggedAndTheOldBatchKept)
{
    GatedTiles gate;
    WalkGraphOverlay overlay([&](std::int64_t cx, std::int64_t cz) { return gate(cx, cz); });
    // Cell (3, 3) reads tiles 2 to 4 on both axes, just short of the failing one, so this build
    // succeeds.
    overlay.EnsureFresh({3.0f * 256.0f, 0.0f, 3.0f * 256.0f});
    overlay.WaitForBuild();
    const auto before = overlay.Latest();
    ASSERT_NE(before, nullptr);

    // Cell (4, 4) needs the failing tile (5, 5).
    testing::internal::CaptureStdout();
    overlay.EnsureFresh({4.0f * 256.0f + 1.0f, 0.0f, 4.0f * 256.0f + 1.0f});
    overlay.WaitForBuild();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[walkgraph] compose failed at cell (4, 4): no ground here\n");
    EXPECT_EQ(overlay.Latest(), before);
    // A failure must clear the building state too, since a build in progress keeps EnsureFresh
    // from starting another.
    EXPECT_FALSE(overlay.IsBuilding());

    // The next frame tries again.
    testing::internal::CaptureStdout();
    overlay.EnsureFresh({4.0f * 256.0f + 1.0f, 0.0f, 4.0f * 256.0f + 1.0f});
    overlay.WaitForBuild();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[walkgraph] compose failed at cell (4, 4): no ground here\n");
    // One success and two failures: a failed build still counts as started, and its cell is not
    // taken as done.
    EXPECT_EQ(overlay.BuildsStarted(), 3);
}

TEST(WalkGraphOverlayTest, NeedsATileSource)
{
    // The missing source is refused at construction, before any build could call it.
    EXPECT_THROW(WalkGraphOverlay(WalkGraphOverlay::TileSource{}), Core::ArgumentNullError);
}

} // namespace
} // namespace Kestrelmoor::Client::World
