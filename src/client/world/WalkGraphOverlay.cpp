/*
 * Turns the walk-graph edges near the camera into line vertices on a worker thread. EnsureFresh
 * claims m_inFlight and starts Run, where Build fetches the tiles and Tessellate flattens their
 * edges through Emit. Run then stores the batch and its cell together under m_latestMutex, which
 * Latest also takes. The atomic flag keeps builds from overlapping, while the lock covers just the
 * published result. The thread must be joined before m_task is reused or destroyed.
 */
#include "client/world/WalkGraphOverlay.hpp"

#include <cmath>
#include <exception>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/Errors.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client::World {

namespace walkgraph_overlay_detail {

struct KindRow {
    std::string_view Label;
    WalkGraphOverlay::Rgb Colour;
};

// Indexed by the numeric edge kind, so moving a row relabels and recolours edges. A missing row
// would still compile, giving an empty label and black.
constexpr std::array<KindRow, WalkGraphOverlay::KindSlots> KindTable{{
    {"SIDEWALK", {0.35f, 0.85f, 0.40f}},
    {"CROSSING", {1.00f, 0.90f, 0.20f}},
    {"APPROACH", {1.00f, 0.55f, 0.10f}},
    {"CORRIDOR", {0.35f, 0.60f, 1.00f}},
    {"STAIR", {1.00f, 0.30f, 0.90f}},
    {"LIFT", {0.65f, 0.35f, 1.00f}},
    {"PARK", {0.15f, 0.80f, 0.65f}},
    {"CONCOURSE", {0.95f, 0.35f, 0.15f}},
    {"WAIT", {0.95f, 0.20f, 0.35f}},
}};
constexpr WalkGraphOverlay::Rgb UnknownColour{0.80f, 0.80f, 0.80f};
constexpr std::size_t VertexReserve = 8192;

std::int64_t FloorToInt64(float v)
{
    // NaN fails both range tests below and would reach the integer cast, which is undefined for
    // it.
    if (std::isnan(v))
        return 0;
    const double f = std::floor(static_cast<double>(v));
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double top = 9223372036854775808.0;
    if (f >= top)
        return std::numeric_limits<std::int64_t>::max();
    // Strictly less, because -2^63 itself fits in the result type.
    if (f < -top)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(f);
}

std::int64_t FloorDiv256(std::int64_t v)
{
    // The shift rounds toward minus infinity where a division would truncate toward zero: -1 gives
    // cell -1, not 0, while 255 gives 0 and 256 gives 1.
    return v >> 8;
}

} // namespace walkgraph_overlay_detail

using namespace walkgraph_overlay_detail;

std::string WalkGraphOverlay::Batch::ToString() const
{
    return fmt::format(
        "Batch {{ OriginX = {}, OriginZ = {}, Verts = {} floats, VertexCount = {}, CountByKind = [{}] }}", OriginX,
        OriginZ, Verts.size(), VertexCount, fmt::join(CountByKind, ", "));
}

WalkGraphOverlay::WalkGraphOverlay(const WorldGen::Generation::StandardWorld::Parts& parts)
{
    m_source = std::make_shared<const WorldGen::Paths::WalkGraphSource>(parts.Outdoor, parts.Structures,
                                                                        parts.BusNetwork, parts.RailNetwork);
    // The callback holds a plain pointer; m_source keeps the object alive, and the destructor
    // joins the worker before any member goes.
    const WorldGen::Paths::WalkGraphSource* source = m_source.get();
    m_tiles = [source](std::int64_t cx, std::int64_t cz) { return source->GetTile(cx, cz); };
}

WalkGraphOverlay::WalkGraphOverlay(TileSource tiles) : m_tiles(std::move(tiles))
{
    if (!m_tiles)
        throw Core::ArgumentNullError("tiles");
}

WalkGraphOverlay::~WalkGraphOverlay()
{
    // The worker uses this object's members, and destroying a thread that is still joinable
    // terminates the process.
    WaitForBuild();
}

void WalkGraphOverlay::WaitForBuild()
{
    // Not joinable before the first build or after an earlier join, so repeated calls do nothing.
    if (m_task.joinable())
        m_task.join();
}

std::pair<std::int64_t, std::int64_t> WalkGraphOverlay::FocusCell(float x, float z)
{
    return {FloorDiv256(FloorToInt64(x)), FloorDiv256(FloorToInt64(z))};
}

std::string_view WalkGraphOverlay::KindLabel(std::uint8_t kind)
{
    return kind < KindTable.size() ? KindTable[kind].Label : std::string_view("?");
}

WalkGraphOverlay::Rgb WalkGraphOverlay::Palette(std::uint8_t kind)
{
    return kind < KindTable.size() ? KindTable[kind].Colour : UnknownColour;
}

WalkGraphOverlay::BatchPtr WalkGraphOverlay::Latest() const
{
    // The caller's shared pointer keeps its batch alive after a newer one replaces it here.
    const std::lock_guard lock(m_latestMutex);
    return m_latest;
}

void WalkGraphOverlay::EnsureFresh(const std::array<float, 3>& focus)
{
    const auto [cx, cz] = FocusCell(focus[0], focus[2]);
    {
        const std::lock_guard lock(m_latestMutex);
        // The cell fields start at (0, 0), which is a real cell; without m_hasResult a first focus
        // there would never be built.
        if (m_hasResult && m_cellX == cx && m_cellZ == cz)
            return;
    }
    std::int32_t idle = 0;
    // A focus that moves during a build is not queued; a call after that build ends sees the cell
    // mismatch and starts the next one.
    if (!m_inFlight.compare_exchange_strong(idle, 1, std::memory_order_acq_rel))
        return;
    // The previous build cleared the flag as its last step, so this join does not wait on work.
    WaitForBuild();
    m_started.fetch_add(1, std::memory_order_relaxed);
    try {
        m_task = std::thread([this, cx = cx, cz = cz] { Run(cx, cz); });
    } catch (...) {
        // If the thread cannot start, Run will never clear the flag, and leaving it set would
        // block later builds.
        m_inFlight.exchange(0, std::memory_order_acq_rel);
        throw;
    }
}

void WalkGraphOverlay::Run(std::int64_t cx, std::int64_t cz)
{
    try {
        // Composed before the lock is taken, so Latest never waits on tile work.
        BatchPtr batch = Build(m_tiles, cx, cz);
        const std::lock_guard lock(m_latestMutex);
        m_latest = std::move(batch);
        m_cellX = cx;
        m_cellZ = cz;
        m_hasResult = true;
    } catch (const std::exception& e) {
        // An exception leaving a thread function would terminate the process, so it ends here.
        Core::LogLine("walkgraph", fmt::format("compose failed at cell ({}, {}): {}", cx, cz, e.what()));
    } catch (...) {
        Core::LogLine("walkgraph", fmt::format("compose failed at cell ({}, {}): unknown error", cx, cz));
    }
    // Cleared after publishing, so a reader that sees the build ended also finds its result.
    m_inFlight.exchange(0, std::memory_order_acq_rel);
}

WalkGraphOverlay::BatchPtr WalkGraphOverlay::Build(const TileSource& tiles, std::int64_t cx, std::int64_t cz)
{
    std::array<WorldGen::Paths::PathGraphTilePtr, 9> nine;
    std::size_t i = 0;
    for (std::int64_t dz = -1; dz <= 1; ++dz)
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            nine[i++] = tiles(cx + dx, cz + dz);
    auto batch = std::make_shared<Batch>();
    batch->OriginX = static_cast<double>(cx * WorldGen::Paths::WalkGraphSource::CellSize);
    batch->OriginZ = static_cast<double>(cz * WorldGen::Paths::WalkGraphSource::CellSize);
    batch->Verts = Tessellate(nine, batch->OriginX, batch->OriginZ, batch->CountByKind);
    // An edge of three points makes two segments, so 4 vertices and 24 floats.
    batch->VertexCount = static_cast<std::int32_t>(batch->Verts.size() / FloatsPerVertex);
    return batch;
}

std::vector<float> WalkGraphOverlay::Tessellate(std::span<const WorldGen::Paths::PathGraphTilePtr> tiles,
                                                double originX, double originZ, std::span<std::int32_t> counts)
{
    std::unordered_set<std::uint64_t> seen;
    std::vector<float> out;
    out.reserve(VertexReserve);
    for (const WorldGen::Paths::PathGraphTilePtr& tile : tiles) {
        if (!tile)
            continue;
        for (const WorldGen::Paths::PathEdge& edge : tile->Edges) {
            // A repeated edge adds neither vertices nor a count.
            if (!seen.insert(edge.CanonicalKey()).second)
                continue;
            const auto kind = static_cast<std::uint8_t>(edge.Kind());
            // A kind beyond the counters is still drawn, but not counted.
            if (kind < counts.size())
                ++counts[kind];
            const Rgb colour = Palette(kind);
            const auto& pts = edge.Points();
            // Inner points are emitted twice, as the end of one segment and the start of the next.
            // An edge with fewer than two points draws nothing, yet is counted.
            for (std::size_t p = 1; p < pts.size(); ++p) {
                Emit(out, pts[p - 1], colour, originX, originZ);
                Emit(out, pts[p], colour, originX, originZ);
            }
        }
    }
    return out;
}

void WalkGraphOverlay::Emit(std::vector<float>& out, const WorldGen::Paths::PathPoint& point, const Rgb& colour,
                            double originX, double originZ)
{
    // Subtracting in double before narrowing keeps detail far from the world origin: 16777217 less
    // an origin of 16777216 gives 1, where narrowing first would give 0.
    out.push_back(static_cast<float>(static_cast<double>(point.X) - originX));
    out.push_back(static_cast<float>(point.Y) + Lift);
    out.push_back(static_cast<float>(static_cast<double>(point.Z) - originZ));
    out.push_back(colour.R);
    out.push_back(colour.G);
    out.push_back(colour.B);
}

} // namespace Kestrelmoor::Client::World
