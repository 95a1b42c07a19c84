/*
 * Keeps the departure boards around the eye and draws the near ones each frame. A background job
 * reads the rail and metro networks, builds and places boards for new keys, and publishes them to
 * a locked pending list. A later frame moves that list into the render thread's own map, then
 * settles, fills, paints, uploads and draws the boards within range. An epoch number ties each job
 * to its world, so a forgotten world's boards are dropped. Dispose has to run while the GL context
 * is current, because the destructor only ends the jobs.
 */
#include "client/rendering/DepartureBoardSystem.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "client/rendering/DepartureBoardGpu.hpp"
#include "client/text/HudText.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "core/Log.hpp"
#include "simulation/RouteBorderPolicy.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

// |a - b|, which always fits in 64 unsigned bits.
std::uint64_t Gap(std::int64_t a, std::int64_t b)
{
    // Subtracting as unsigned avoids signed overflow, and the wrap-around still gives the true
    // distance. For a = 3 and b = -2, ub is 2^64 - 2 and ua - ub wraps to 5; the largest and
    // smallest int64 values give 2^64 - 1.
    const auto ua = static_cast<std::uint64_t>(a);
    const auto ub = static_cast<std::uint64_t>(b);
    return a >= b ? ua - ub : ub - ua;
}

std::string_view KindName(DepartureBoardSystem::BoardKind kind)
{
    return kind == DepartureBoardSystem::BoardKind::Rail ? "Rail" : "Subway";
}

// Whole numbers as the log lines show positions (halves to even).
std::string Whole(double value)
{
    return fmt::format("{:.0f}", value);
}

} // namespace

DepartureBoardSystem::DepartureBoardSystem() : DepartureBoardSystem(std::make_unique<DepartureBoardGpu>()) {}

// Leaves m_gpu null, which is why the calls through it are guarded; the boards still go through
// every CPU step.
DepartureBoardSystem::DepartureBoardSystem(WithoutGl) : DepartureBoardSystem(std::unique_ptr<DepartureBoardGpu>()) {}

DepartureBoardSystem::DepartureBoardSystem(std::unique_ptr<DepartureBoardGpu> gpu) : m_gpu(std::move(gpu)) {}

// Jobs capture this and read m_epoch and the border values, which are declared after m_jobs and so
// destroyed before it. Ending the queue in the body keeps those members alive until the last job
// is done.
DepartureBoardSystem::~DepartureBoardSystem()
{
    // The GL objects are the owner's to release (Dispose, context current); the job queue joins
    // its drain thread as it goes.
    m_jobs.Dispose();
}

void DepartureBoardSystem::SetBorder(std::int64_t centreX, std::int64_t centreZ, std::int64_t radius)
{
    m_borderCentreX.store(centreX, std::memory_order_relaxed);
    m_borderCentreZ.store(centreZ, std::memory_order_relaxed);
    m_borderRadius.store(radius, std::memory_order_relaxed);
}

void DepartureBoardSystem::SetTimeScale(std::int32_t timeScale)
{
    m_timeScale = timeScale > 0 ? timeScale : 24;
}

std::uint64_t DepartureBoardSystem::ChebyshevXZ(std::int64_t ax, std::int64_t az, std::int64_t bx, std::int64_t bz)
{
    return std::max(Gap(ax, bx), Gap(az, bz));
}

bool DepartureBoardSystem::IsKnown(const std::string& key) const
{
    // The render thread erases keys in Prune while a discovery job asks here, so even this read
    // needs the lock.
    std::lock_guard guard(m_knownLock);
    return m_known.contains(key);
}

void DepartureBoardSystem::UpdateAndDraw(const World::GeneratedChunkSource& source,
                                         const World::TransitPredictor* predictor, const glm::mat4& viewProjection,
                                         const glm::vec3& eye, double now, std::int64_t simTicks,
                                         const SolidTest& solid)
{
    const auto& parts = source.Parts();
    UpdateAndDraw(Networks{parts.RailNetwork, parts.MetroNetwork}, predictor, viewProjection, eye, now, simTicks,
                  solid);
}

void DepartureBoardSystem::UpdateAndDraw(const Networks& networks, const World::TransitPredictor* predictor,
                                         const glm::mat4& viewProjection, const glm::vec3& eye, double now,
                                         std::int64_t simTicks, const SolidTest& solid)
{
    if (m_disposed)
        return;
    // What earlier frames' discoveries found, taken before this frame queues its own: a discovery
    // never lands in the frame that queued it, however soon its job ends, so a board always comes
    // in the frame after its discovery has ended.
    std::deque<BoardPtr> found = TakePending();
    // The due time starts at the lowest double, so the first frame always discovers; after that a
    // discovery is queued at most once every 2.5 seconds.
    if (now >= m_nextDiscovery) {
        m_nextDiscovery = now + DiscoveryInterval;
        const auto x = static_cast<std::int64_t>(eye.x);
        const auto z = static_cast<std::int64_t>(eye.z);
        if (!m_loggedActive) {
            m_loggedActive = true;
            Core::LogLine(DepartureBoardSystem::LogTag, fmt::format("system active, first discovery at ({},{})", x, z));
        }
        // Keyed by the world, so an old world's discovery still running holds up no new one.
        const std::uint64_t epoch = m_epoch.load();
        // The lambda copies networks, so its shared pointers keep the generated networks alive
        // until the job has ended, even when the world is forgotten meanwhile.
        m_jobs.Enqueue({"discover", {static_cast<std::int64_t>(epoch), 0, 0}},
                       [this, networks, x, z, epoch] { DiscoverFor(networks, x, z, epoch); });
        Prune(x, z);
    }
    AddBoards(std::move(found));
    if (m_boards.empty()) {
        m_drawnLastFrame = 0;
        return;
    }

    m_railUnits.clear();
    m_metroUnits.clear();
    // Without a predictor or a synchronised clock both lists stay empty, and the boards are still
    // filled and drawn.
    if (predictor != nullptr && simTicks >= 0) {
        predictor->CollectRailUnits(m_railUnits);
        predictor->CollectLoopUnits(4, m_metroUnits);
    }

    std::string nearestKey;
    double nearestSquared = 0.0;
    bool measured = false;
    std::int32_t drawn = 0;
    // Counts whole marquee steps: at now = 10.1 this is 222, from 222.2. All boards share the
    // count, so their marquees step together.
    const auto frame = static_cast<std::int32_t>(now * MarqueeDotsPerSecond);
    for (const auto& [key, boardPtr] : m_boards) {
        Board& board = *boardPtr;
        const glm::dvec3 offset = glm::dvec3(board.Centre) - glm::dvec3(eye);
        const double squared = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
        // Measured before the distance cut below, so the census can name a nearest board that is
        // too far away to be drawn.
        if (!measured || squared < nearestSquared) {
            measured = true;
            nearestSquared = squared;
            nearestKey = key;
        }
        // Compares squares, 260 * 260 = 67600, so far boards need no square root. A skipped board
        // keeps its old due times and is therefore usually refreshed as soon as it comes back into
        // range.
        if (squared > DrawDistanceSquared)
            continue;
        if (solid && now >= board.NextSettleAt) {
            board.NextSettleAt = now + SettleInterval;
            Settle(board, solid);
        }
        if (now >= board.NextContentAt) {
            board.NextContentAt = now + ContentInterval;
            BuildContent(board, networks, simTicks);
        }
        // Painting follows settling and content so that it shows this frame's text. At 60 frames a
        // second the marquee steps on roughly every third frame, and unchanged frames reuse the
        // texture already uploaded.
        if (board.Dirty || frame != board.LastFrame) {
            board.LastFrame = frame;
            board.Dirty = false;
            Raster(board, frame);
            if (m_gpu)
                m_gpu->Upload(board);
        }
        const double distance = std::sqrt(squared);
        if (!m_loggedFirstDraw) {
            m_loggedFirstDraw = true;
            Core::LogLine(DepartureBoardSystem::LogTag,
                          fmt::format("first draw: {} at ({},{},{}) dist {:.1f} halfW {:.2f} halfH {:.2f} rows "
                                      "'{}' / '{}' marquee '{}'",
                                      board.Key, Whole(board.Centre.x), Whole(board.Centre.y), Whole(board.Centre.z),
                                      distance, board.HalfW, board.HalfH,
                                      board.Rows.size() > 0 ? board.Rows[0] : std::string(),
                                      board.Rows.size() > 1 ? board.Rows[1] : std::string(), board.Marquee));
        }
        if (m_gpu)
            m_gpu->Draw(board, viewProjection, eye, static_cast<float>(distance));
        ++drawn;
    }
    // Has to be set before Census, which compares this count with the last one it logged.
    m_drawnLastFrame = drawn;
    Census(now, nearestKey, measured ? std::sqrt(nearestSquared) : 0.0, eye);
}

void DepartureBoardSystem::Census(double now, const std::string& nearestKey, double nearestDistance,
                                  const glm::vec3& eye)
{
    // Logs only a changed count, and at most once every 5 seconds. With 3 logged at second 10 and
    // 2 drawn from second 12, the line comes at second 15; if the count is back at 3 by then,
    // nothing is logged.
    if (m_drawnLastFrame == m_lastCensusCount || now < m_nextCensus)
        return;
    m_nextCensus = now + CensusInterval;
    m_lastCensusCount = m_drawnLastFrame;
    Core::LogLine(DepartureBoardSystem::LogTag,
                  fmt::format("census: {} known, {} drawn, nearest {} at {:.1f} vox (eye {},{},{})", m_boards.size(),
                              m_drawnLastFrame, nearestKey, nearestDistance, Whole(eye.x), Whole(eye.y), Whole(eye.z)));
}

std::deque<DepartureBoardSystem::BoardPtr> DepartureBoardSystem::TakePending()
{
    // Swapping with an empty deque keeps the lock brief, so a publishing job hardly waits and the
    // logging in AddBoards happens outside it.
    std::deque<BoardPtr> taken;
    std::lock_guard guard(m_pendingLock);
    taken.swap(m_pending);
    return taken;
}

void DepartureBoardSystem::AddBoards(std::deque<BoardPtr> taken)
{
    for (BoardPtr& board : taken) {
        // When the key is already held, the existing board stays with its text and texture, and
        // the newcomer is dropped.
        const auto [it, added] = m_boards.emplace(board->Key, board);
        if (!added)
            continue;
        const Board& b = *it->second;
        Core::LogLine(DepartureBoardSystem::LogTag,
                      fmt::format("+ {} ({}) at ({},{},{}) '{}'", b.Key, KindName(b.Kind), Whole(b.Centre.x),
                                  Whole(b.Centre.y), Whole(b.Centre.z), b.Name));
    }
}

void DepartureBoardSystem::Publish(BoardPtr board, std::uint64_t epoch)
{
    // Both locks at once: a ForgetWorld between the two steps would leave the board pending.
    std::scoped_lock guard(m_knownLock, m_pendingLock);
    // ForgetWorld raises the epoch under these same locks, so a board is either published before
    // the clearing and removed by it, or sees the new epoch and is dropped. The emplace also
    // settles duplicates: IsKnown was asked earlier under a lock since released, so two
    // discoveries may both have built this key.
    if (epoch != m_epoch.load() || !m_known.emplace(board->Key, board).second)
        return;
    // From here the render thread may take the board, so it must be complete and the job must not
    // touch it again.
    m_pending.push_back(std::move(board));
}

void DepartureBoardSystem::Discover(const Networks& networks, std::int64_t x, std::int64_t z)
{
    // Runs on the calling thread, under the epoch current at the call.
    DiscoverFor(networks, x, z, m_epoch.load());
}

void DepartureBoardSystem::DiscoverFor(const Networks& networks, std::int64_t x, std::int64_t z, std::uint64_t epoch)
{
    std::vector<Simulation::RailStation> stations;
    // A missing network leaves its list empty, so the loops below reach networks.Rail or a line
    // only when that network exists.
    if (networks.Rail)
        stations = networks.Rail->StationsNear(x, z, DiscoveryRadius);
    std::vector<WorldGen::Seams::TransitLinePtr> lines;
    if (networks.Metro)
        lines = networks.Metro->LinesNear(x, z, DiscoveryRadius);
    if (!m_loggedDiscovery.exchange(true))
        Core::LogLine(DepartureBoardSystem::LogTag, fmt::format("discovery: {} rail stations, {} subway lines in range",
                                                                stations.size(), lines.size()));

    const std::int64_t borderX = m_borderCentreX.load(std::memory_order_relaxed);
    const std::int64_t borderZ = m_borderCentreZ.load(std::memory_order_relaxed);
    const std::int64_t borderRadius = m_borderRadius.load(std::memory_order_relaxed);
    for (const Simulation::RailStation& station : stations) {
        std::string key = "R" + std::to_string(station.Id);
        if (IsKnown(key))
            continue;
        const WorldGen::Seams::RailRouteList routes = networks.Rail->RoutesFrom(station.Id);
        // The first route with at least two waypoints gives the track direction, even if a later
        // route is the one inside the border. It points into routes, which must outlive its use in
        // PlaceRail.
        const Simulation::RailRoute* axis = nullptr;
        bool inside = false;
        for (const Simulation::RailRoute& route : *routes) {
            if (!route.Waypoints || route.Waypoints->size() < 2)
                continue;
            if (axis == nullptr)
                axis = &route;
            if (Simulation::RouteBorderPolicy::IsRouteInsideBorder(*route.Waypoints, borderX, borderZ, borderRadius)) {
                inside = true;
                break;
            }
        }
        // Without a usable route there is no direction to hang the board by. The key stays
        // unknown, so the station is tried again at the next discovery.
        if (axis == nullptr)
            continue;
        auto board = std::make_shared<Board>();
        board->Key = std::move(key);
        board->Kind = BoardKind::Rail;
        board->Site = station.Platform;
        board->StationId = station.Id;
        board->Name = HudText::UpperAscii(station.Name);
        // A station with all its usable routes outside the border still gets a board, marked as
        // having no service.
        board->NoServiceInBorder = !inside;
        PlaceRail(*board, station.Platform, *axis->Waypoints);
        Publish(std::move(board), epoch);
    }

    for (const WorldGen::Seams::TransitLinePtr& line : lines) {
        if (!line || !line->Stops || !line->Waypoints)
            continue;
        const auto& stops = *line->Stops;
        for (std::size_t i = 0; i < stops.size(); ++i) {
            const Simulation::TransitStop& stop = stops[i];
            // A line in range can have stops far outside it, so each stop is measured separately.
            if (ChebyshevXZ(stop.Point.X, stop.Point.Z, x, z) > static_cast<std::uint64_t>(DiscoveryRadius))
                continue;
            std::string key = fmt::format("S{}:{}", line->Id, i);
            if (IsKnown(key))
                continue;
            // A stop that names no waypoint of its line cannot be placed.
            if (stop.WaypointIndex < 0 || static_cast<std::size_t>(stop.WaypointIndex) >= line->Waypoints->size())
                continue;
            auto board = std::make_shared<Board>();
            board->Key = std::move(key);
            board->Kind = BoardKind::Subway;
            board->Site = stop.Point;
            board->LineId = line->Id;
            board->StopIndex = static_cast<std::int32_t>(i);
            board->Name = HudText::UpperAscii(line->Name);
            PlaceMetro(*board, stop, *line->Waypoints);
            Publish(std::move(board), epoch);
        }
    }
}

void DepartureBoardSystem::Prune(std::int64_t x, std::int64_t z)
{
    for (auto it = m_boards.begin(); it != m_boards.end();) {
        Board& board = *it->second;
        const auto cx = static_cast<std::int64_t>(board.Centre.x);
        const auto cz = static_cast<std::int64_t>(board.Centre.z);
        // The limit lies 1024 voxels beyond the discovery radius (9216 against 8192), so a player
        // moving back and forth near the edge does not make boards vanish and return.
        if (ChebyshevXZ(cx, cz, x, z) <= static_cast<std::uint64_t>(PruneDistance)) {
            ++it;
            continue;
        }
        DeleteTexture(board);
        {
            // Forgetting the key lets a later discovery build the board again. A job that
            // republishes it at once only reaches the pending list, which is taken in a later
            // frame, after the old entry is gone.
            std::lock_guard guard(m_knownLock);
            m_known.erase(board.Key);
        }
        it = m_boards.erase(it);
    }
}

void DepartureBoardSystem::DeleteTexture(Board& board)
{
    if (m_gpu)
        m_gpu->DeleteTexture(board);
    board.Texture = 0;
}

void DepartureBoardSystem::ForgetWorld()
{
    {
        // Taking the three locks together means no job can publish a board between the epoch
        // change and the clearing.
        std::scoped_lock guard(m_knownLock, m_pendingLock, m_cacheLock);
        m_epoch.fetch_add(1);
        m_known.clear();
        m_pending.clear();
        m_destinationCache.clear();
        m_callingCache.clear();
    }
    // The jobs shown here never touch m_boards, so it is emptied outside the locks; textures go
    // first, while the boards still hold their names.
    for (auto& [key, board] : m_boards)
        DeleteTexture(*board);
    m_boards.clear();
    m_stopIndexCache.clear();
    m_drawnLastFrame = 0;
    // A drawn count is never -1, so the new world's first census is logged even if it draws as
    // many boards as the old one did.
    m_lastCensusCount = -1;
    // The new world's boards are looked for at its first frame.
    m_nextDiscovery = std::numeric_limits<double>::lowest();
    m_nextCensus = std::numeric_limits<double>::lowest();
}

void DepartureBoardSystem::Dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // The queue stops before the boards go, and the textures are deleted before the drawing
    // resources that m_gpu releases last.
    m_jobs.Dispose();
    for (auto& [key, board] : m_boards)
        DeleteTexture(*board);
    m_boards.clear();
    if (m_gpu)
        m_gpu->Dispose();
}

} // namespace Kestrelmoor::Client::Rendering
