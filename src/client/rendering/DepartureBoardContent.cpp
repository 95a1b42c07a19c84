// The text of the boards: the rail and metro rules over the predicted calls, and the destination
// and calling-at names that background jobs resolve and cache.
#include "client/rendering/DepartureBoardSystem.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "client/rendering/DepartureBoardText.hpp"
#include "client/text/HudText.hpp"
#include "core/Log.hpp"
#include "simulation/TrainKinematics.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

// Leading spaces belong to the wording, since these strings enter a row as they stand;
// NoServiceText is the exception and passes through Centered. AwaitingText serves rail and metro
// boards alike, so it has to suit both widths.
const std::string NoServiceText = "NO SERVICE AT THIS PLATFORM";
const std::string AwaitingText = "  AWAITING SERVICE DATA";
const std::string NoDeparturesText = "        NO SCHEDULED DEPARTURES";
const std::string NoTrainsText = " NO TRAINS SCHEDULED";
const std::string DelaysText = "DELAYS ON THIS LINE - TRAINS ARE BEING HELD TO REGULATE THE SERVICE";
const std::string GoodServiceText = "GOOD SERVICE OPERATING ON THIS LINE";

// Zero counts as outbound, the same split ResolveDestination makes, so the heading shown first and
// the name that replaces it mean the same end of the route.
std::string Heading(std::int32_t direction)
{
    return direction >= 0 ? "OUTBOUND" : "INBOUND";
}

// The schedule's hold start while its hold flag is set, else none.
std::int64_t HoldStartOf(const Protocol::Messages::TransitScheduleEntry& anchor)
{
    return (anchor.Flags & 1) != 0 ? anchor.HoldStartedTicks : -1;
}

} // namespace

// Rebuilds every row from nothing and picks one of four cases in order: rail board without
// service, no simulation time yet, metro, rail. The builders may therefore leave a row untouched
// and rely on it being blank.
void DepartureBoardSystem::BuildContent(Board& board, const Networks& networks, std::int64_t simTicks)
{
    // The copies must be taken before the fill below, because the test at the end compares the new
    // text with them.
    const std::vector<std::string> oldRows = board.Rows;
    const std::string oldMarquee = board.Marquee;
    std::fill(board.Rows.begin(), board.Rows.end(), std::string());
    // A split of -1 makes DrawText paint the whole row amber; only BuildRailContent sets another
    // value.
    std::fill(board.AmberChars.begin(), board.AmberChars.end(), -1);
    if (board.Rows.size() < 2) {
        // Only a board made by placement has rows; nothing to fill otherwise.
        return;
    }

    // Tested before the tick, so such a board shows its notice even while the simulation time is
    // still negative.
    if (board.Kind == BoardKind::Rail && board.NoServiceInBorder) {
        board.Rows[1] = DepartureBoardText::Centered(NoServiceText, DepartureBoardText::RailWidth);
        board.Marquee.clear();
    } else if (simTicks < 0) {
        board.Rows[1] = AwaitingText;
        board.Marquee = board.Name + " - WELCOME";
    } else if (board.Kind == BoardKind::Subway) {
        BuildSubwayContent(board, simTicks);
    } else {
        BuildRailContent(board, networks, simTicks);
    }

    // Dirty is only ever raised here. Clearing it on unchanged text would lose a repaint that an
    // earlier build asked for.
    if (board.Marquee != oldMarquee || board.Rows != oldRows)
        board.Dirty = true;
}

// Gathers the calls of all trains that stop here, sorts them by arrival, writes up to three rows
// and takes the marquee from the soonest call.
void DepartureBoardSystem::BuildRailContent(Board& board, const Networks& networks, std::int64_t simTicks)
{
    // The entries point into m_railUnits, so that vector must not change between this loop and the
    // last use of m_entries below.
    m_entries.clear();
    for (const World::TransitPredictor::RailUnit& unit : m_railUnits) {
        if (!unit.Train)
            continue;
        const std::int32_t stop = StopIndexFor(unit, board);
        if (stop < 0)
            continue;
        m_calls.clear();
        Simulation::DepartureBoard::CollectTrainCalls(*unit.Train, unit.Anchor.PhaseOffsetTicks,
                                                      unit.Anchor.TimeShiftTicks, HoldStartOf(unit.Anchor), simTicks,
                                                      stop, CallHorizonTicks, m_calls);
        for (const Simulation::DepartureBoard::Call& call : m_calls)
            m_entries.push_back({call, &unit});
    }
    // Soonest first; equal arrivals keep the predictor's order.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const RailEntry& a, const RailEntry& b) { return a.Call.ArriveTick < b.Call.ArriveTick; });

    if (m_entries.empty()) {
        board.Rows[1] = NoDeparturesText;
        board.Marquee = board.Name + " - NO REAL TIME SERVICE INFORMATION AVAILABLE";
        return;
    }

    // The last-service test below measures against this tick: a train is the last one when it
    // arrives before the window and the next call of its route does not.
    const std::int64_t window = Simulation::DepartureBoard::NextFreightWindowStart(simTicks);
    const std::size_t shown = std::min<std::size_t>({3, m_entries.size(), board.Rows.size()});
    for (std::size_t i = 0; i < shown; ++i) {
        const RailEntry& entry = m_entries[i];
        const Simulation::RailRoute& route = entry.Unit->Route;
        const std::string destination = DestinationName(networks, route, entry.Call.DirSign);
        std::optional<std::int64_t> next;
        // The list is sorted, so the first later entry with the same route id is that route's
        // soonest following call. Without one, next stays empty and the row is not marked as last
        // service.
        for (std::size_t j = i + 1; j < m_entries.size(); ++j)
            if (m_entries[j].Unit->Route.Id == route.Id) {
                next = m_entries[j].Call.ArriveTick;
                break;
            }
        // With the window at tick 1000, arrivals at 900 and 1100 make the first a last service,
        // while 900 and 950 do not. Held trains and cross-country routes keep the ordinary row.
        const bool lastService = !entry.Call.Held && route.Kind != Simulation::RailLineKind::CrossCountry &&
                                 entry.Call.ArriveTick < window && next && *next >= window;
        if (lastService) {
            board.Rows[i] = DepartureBoardText::RailLastServiceRow(entry.Call, destination);
        } else {
            board.Rows[i] = DepartureBoardText::RailRow(simTicks, entry.Call, destination, m_timeScale);
            // The status after the clock and the destination shows green.
            if (!entry.Call.Held)
                board.AmberChars[i] = 25;
        }
    }
    // Only the top row's train is described in the marquee. Its stop index was cached during the
    // gathering loop, so this lookup does no new search.
    const RailEntry& first = m_entries.front();
    board.Marquee = CallingAtLine(networks, *first.Unit, StopIndexFor(*first.Unit, board), first.Call.DirSign);
}

// Row 0 carries the board's name and the calls follow from row 1. BuildContent has already made
// sure of two rows, so there is room for at least one call.
void DepartureBoardSystem::BuildSubwayContent(Board& board, std::int64_t simTicks)
{
    board.Rows[0] = DepartureBoardText::Fit(board.Name, DepartureBoardText::SubwayWidth);
    std::int32_t n = 0;
    bool held = false;
    // Filled vehicle by vehicle in the predictor's order: the first vehicle's next two calls
    // come before any call of the second.
    const auto rowLimit = static_cast<std::int32_t>(std::min<std::size_t>(3, board.Rows.size())) - 1;
    for (const World::TransitPredictor::LoopUnit& unit : m_metroUnits) {
        if (n >= rowLimit)
            break;
        // A unit without a loop is skipped because the collector dereferences it.
        if (unit.Line.Id != board.LineId || !unit.Loop)
            continue;
        m_calls.clear();
        Simulation::DepartureBoard::CollectLoopCalls(*unit.Loop, unit.Anchor.PhaseOffsetTicks,
                                                     unit.Anchor.TimeShiftTicks, HoldStartOf(unit.Anchor), simTicks,
                                                     board.StopIndex, CallHorizonTicks, m_calls);
        for (const Simulation::DepartureBoard::Call& call : m_calls) {
            if (n >= rowLimit)
                break;
            // Counting first makes n both the row index and the position handed to SubwayRow: the
            // first call gets row 1 and number 1. With four rows the limit is min(3, 4) - 1 = 2
            // calls.
            ++n;
            board.Rows[static_cast<std::size_t>(n)] = DepartureBoardText::SubwayRow(simTicks, n, call, board.Name);
            held = held || call.Held;
        }
    }
    if (n == 0)
        board.Rows[1] = NoTrainsText;
    // Only calls that got a row count as held, so a held train beyond the row limit does not
    // switch the marquee to the delay text.
    board.Marquee = held ? DelaysText : GoodServiceText;
}

// Finds which of the train's stops lies at this board, or -1. The result is kept per station and
// route, so trains sharing a route share one search.
std::int32_t DepartureBoardSystem::StopIndexFor(const World::TransitPredictor::RailUnit& unit, const Board& board)
{
    // Station in the high half, route in the low: station 5 and route 7 give 0x0000000500000007.
    // The casts through uint32 matter, since a negative route id would otherwise sign-extend and
    // overwrite the station bits.
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(board.StationId)) << 32) |
                              static_cast<std::uint32_t>(unit.Route.Id);
    if (const auto it = m_stopIndexCache.find(key); it != m_stopIndexCache.end())
        return it->second;
    const std::int32_t stop =
        unit.Train ? Simulation::DepartureBoard::FindStopIndex(*unit.Train, board.Site, StopSearchRadius) : -1;
    // A miss is stored as well, which spares a route that does not stop here a new search on every
    // build.
    m_stopIndexCache.emplace(key, stop);
    return stop;
}

// Searches the wide discovery radius, then accepts the nearest platform only within the smaller
// naming radius, that radius included.
std::optional<std::string> DepartureBoardSystem::StationNameNear(const WorldGen::Seams::IRailNetwork& rail,
                                                                 const Core::Worlds::VoxelCoord& point)
{
    const std::vector<Simulation::RailStation> stations = rail.StationsNear(point.X, point.Z, DiscoveryRadius);
    const Simulation::RailStation* best = nullptr;
    std::uint64_t bestDistance = 0;
    for (const Simulation::RailStation& station : stations) {
        const std::uint64_t d = ChebyshevXZ(station.Platform.X, station.Platform.Z, point.X, point.Z);
        // The strict comparison keeps the first of equally distant stations, so the answer follows
        // the order StationsNear returns.
        if (best == nullptr || d < bestDistance) {
            best = &station;
            bestDistance = d;
        }
    }
    if (best == nullptr || bestDistance > static_cast<std::uint64_t>(StationNameRadius))
        return std::nullopt;
    return HudText::UpperAscii(best->Name);
}

// Tries the sources from best to weakest: terminal station by id, station near the route's last
// waypoint in this direction, plain heading. It touches no cache and takes no lock, so both
// background jobs can call it.
std::string DepartureBoardSystem::ResolveDestination(const WorldGen::Seams::IRailNetwork* rail,
                                                     const Simulation::RailRoute& route, std::int32_t direction) const
{
    if (route.Circular)
        return "CIRCULAR";
    if (rail == nullptr)
        return Heading(direction);
    const std::int32_t terminal = direction >= 0 ? route.StationB : route.StationA;
    if (const std::optional<Simulation::RailStation> station = rail->StationById(terminal))
        return HudText::UpperAscii(station->Name);
    if (route.Waypoints && !route.Waypoints->empty()) {
        const Core::Worlds::VoxelCoord& end = direction >= 0 ? route.Waypoints->back() : route.Waypoints->front();
        if (std::optional<std::string> near = StationNameNear(*rail, end))
            return *near;
    }
    return Heading(direction);
}

// Never waits for a name: it returns the cached one, or queues a job and returns the heading for
// now. A later build picks up the result.
std::string DepartureBoardSystem::DestinationName(const Networks& networks, const Simulation::RailRoute& route,
                                                  std::int32_t direction)
{
    if (route.Circular)
        return "CIRCULAR";
    const DestinationKey key{route.Id, direction};
    {
        std::lock_guard guard(m_cacheLock);
        if (const auto it = m_destinationCache.find(key); it != m_destinationCache.end())
            return it->second;
    }
    // The job owns copies of the route and the network pointer, but it also holds this, so the
    // system has to outlive its queued jobs. The epoch is read now, at queuing, to be compared
    // when the name is ready.
    m_jobs.Enqueue(
        {"dest", {route.Id, direction, 0}}, [this, rail = networks.Rail, route, direction, epoch = m_epoch.load()] {
            const std::string name = ResolveDestination(rail.get(), route, direction);
            {
                std::lock_guard guard(m_cacheLock);
                // A name of a world forgotten meanwhile would label the next world's trains.
                if (epoch != m_epoch.load())
                    return;
                m_destinationCache[{route.Id, direction}] = name;
            }
            Core::LogLine(DepartureBoardSystem::LogTag,
                          fmt::format("destination resolved: route {} dir {} -> '{}'", route.Id, direction, name));
        });
    return Heading(direction);
}

// Works like DestinationName, with a cached line or a job and a shorter sentence meanwhile. The
// stop is part of the key because the remaining stations differ from platform to platform.
std::string DepartureBoardSystem::CallingAtLine(const Networks& networks, const World::TransitPredictor::RailUnit& unit,
                                                std::int32_t stop, std::int32_t direction)
{
    if (stop < 0)
        return {};
    const CallingKey key{unit.Route.Id, stop, direction};
    {
        std::lock_guard guard(m_cacheLock);
        if (const auto it = m_callingCache.find(key); it != m_callingCache.end())
            return it->second;
    }
    m_jobs.Enqueue(
        {"calling", {unit.Route.Id, stop, direction}},
        [this, rail = networks.Rail, route = unit.Route, train = unit.Train, stop, direction, epoch = m_epoch.load()] {
            std::vector<std::string> names;
            if (rail && train) {
                const auto stopArcs = train->StopArcs();
                // The terminal is the loop's exclusive end, as CallingAt receives it separately.
                // With five stops, stop 1 going up visits 2 and 3, and stop 3 going down visits 2
                // and 1.
                const std::int32_t end = direction < 0 ? 0 : static_cast<std::int32_t>(stopArcs.size()) - 1;
                // Any direction other than -1 runs up the route, as it is named.
                const std::int32_t step = direction < 0 ? -1 : 1;
                for (std::int32_t k = stop + step; (step < 0 ? k > end : k < end) && names.size() < MaxCallingNames;
                     k += step) {
                    if (k < 0 || static_cast<std::size_t>(k) >= stopArcs.size())
                        break;
                    const Simulation::FixedPos p = train->PointAt(stopArcs[static_cast<std::size_t>(k)]);
                    const Core::Worlds::VoxelCoord point{p.X / 256, p.Y / 256, p.Z / 256};
                    // A stop with no station close enough is left out of the list and does not use
                    // up one of the MaxCallingNames.
                    if (std::optional<std::string> name = StationNameNear(*rail, point))
                        names.push_back(std::move(*name));
                }
            }
            const std::string destination = ResolveDestination(rail.get(), route, direction);
            std::string text = DepartureBoardText::CallingAt(names, destination);
            if (!names.empty())
                text += " TERMINATING AT " + destination + ".";
            std::lock_guard guard(m_cacheLock);
            // Checked under the lock, as in DestinationName, so a line from a forgotten world is
            // dropped.
            if (epoch == m_epoch.load())
                m_callingCache[{route.Id, stop, direction}] = std::move(text);
        });
    return "SERVICE TO " + DestinationName(networks, unit.Route, direction) + ".";
}

} // namespace Kestrelmoor::Client::Rendering
