/*
 * Works out the deck height profile of each rail route and keeps it under the route's order. A
 * full profile depends on the full profiles of the earlier routes it meets, so ProfileFor stores
 * those first and then lets BuildProfile run the deck work over samples, ground, tunnels, station
 * levels and the meetings found by MeetingsOf. Later routes are consulted through base profiles,
 * which ignore all meetings; that keeps two crossing routes from waiting on each other. The caches
 * are shared between threads, and a build that another thread has claimed is waited for.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "worldgen/seams/SharedWork.hpp"
#include "worldgen/transit/DeckProfileBuild.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace {

// Legs on the same axis meet when their centre lines are at most this far apart, the limit
// included.
constexpr std::int64_t ProfilesParallelReach = 27;
// Slack at both ends of a leg: a crossing still counts when the other centre line passes up to
// this far beyond the leg's end.
constexpr std::int64_t ProfilesCrossingReach = 14;
constexpr std::int64_t ProfilesThroat = 432;
// A later route crossing farther than this from its own ends is not asked for its deck.
constexpr std::int64_t ProfilesLaterReach = 1967;
// Stands for "this leg does not hold that anchor", so that std::min drops it in favour of a real
// distance.
constexpr std::int64_t ProfilesFar = std::numeric_limits<std::int64_t>::max();
// Levels of earlier partners whose profiles one thread builds side by side.
constexpr int ProfilesSideBySideDepth = 2;

bool ProfilesWithin(std::int64_t v, std::int64_t lo, std::int64_t hi)
{
    return lo <= v && v <= hi;
}

// Trace blocks of racing builds must not interleave on standard output.
std::mutex& ProfilesTraceLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

// The order is matched as text in the form "BlockX,BlockZ,Dir", such as "3,-2,4", with no spaces.
// Set it before the route's profile is asked for: a stored profile is not built again, so a trace
// that comes later gets nothing from it.
void RailNetworkGen::SetProfileTrace(std::optional<std::string> order, ProfileTraceSink sink) const
{
    if (m_profileTraceSet)
        throw std::logic_error("the profile trace is set once");
    m_profileTraceSet = true;
    m_profileTraceOrder = std::move(order);
    m_profileTraceSink = std::move(sink);
}

// Parallel legs need overlapping spans, and touching in one point is enough. Crossing legs need
// each centre line inside the other's widened span: for a leg from 100 to 200, a line at 212 meets
// it (212 <= 214) and one at 215 does not.
bool RailNetworkGen::LegsMeet(const RouteLeg& g, const RouteLeg& k)
{
    if (g.AlongX == k.AlongX)
        return std::abs(g.Cross - k.Cross) <= ProfilesParallelReach && std::min(g.A1, k.A1) >= std::max(g.A0, k.A0);
    return ProfilesWithin(k.Cross, g.A0 - ProfilesCrossingReach, g.A1 + ProfilesCrossingReach) &&
           ProfilesWithin(g.Cross, k.A0 - ProfilesCrossingReach, k.A1 + ProfilesCrossingReach);
}

// The bounds query may return routes whose legs stay clear of this one, so the legs are compared
// pair by pair. The list must cover every earlier route whose profile MeetingsOf asks for;
// otherwise that profile would be built in a nested call from inside BuildProfile instead of from
// the stack in ProfileFor.
RailNetworkGen::GeomList RailNetworkGen::EarlierCrossingPartners(const RouteGeom& geom) const
{
    return Memoised(m_earlierPartners, OrderKey(geom.Order), [&] {
        std::vector<RouteGeomPtr> partners;
        const RailRect& b = geom.Bounds;
        for (RouteGeomPtr& h : RoutesIntersecting(b.MinX, b.MinZ, b.MaxX, b.MaxZ)) {
            if (!(h->Order < geom.Order))
                continue;
            const bool meets = std::any_of(geom.Legs->begin(), geom.Legs->end(), [&h](const RouteLeg& g) {
                return std::any_of(h->Legs->begin(), h->Legs->end(),
                                   [&g](const RouteLeg& k) { return LegsMeet(g, k); });
            });
            if (meets)
                partners.push_back(std::move(h));
        }
        return std::make_shared<const std::vector<RouteGeomPtr>>(std::move(partners));
    });
}

// A null result means that every earlier partner is stored, which ProfileFor takes as leave to
// build the route itself.
RouteGeomPtr RailNetworkGen::FirstUncachedEarlierPartner(const RouteGeom& geom) const
{
    // A partner nobody builds yet comes first, so that threads meeting in the same web of
    // crossings build different profiles side by side; a partner another thread is building is
    // waited for when nothing else is left.
    const GeomList partners = EarlierCrossingPartners(geom);
    RouteGeomPtr building;
    for (const RouteGeomPtr& p : *partners) {
        const Key key = OrderKey(p->Order);
        if (m_fullProfiles.TryGet(key) != nullptr)
            continue;
        if (!m_fullProfiles.IsClaimed(key))
            return p;
        if (!building)
            building = p;
    }
    return building;
}

// Returns a reference to the pointer held in the cache, so it relies on stored entries staying
// where they are.
const RailNetworkGen::ProfilePtr& RailNetworkGen::ProfileFor(const RouteGeom& geom) const
{
    const Key key = OrderKey(geom.Order);
    if (const ProfilePtr* known = m_fullProfiles.TryGet(key))
        return *known;
    // The earlier partners are built side by side, on this thread and the threads waiting for
    // what this profile serves; two levels down, the stack below builds them one after another.
    thread_local int sideBySide = 0;
    if (sideBySide < ProfilesSideBySideDepth) {
        const GeomList partners = EarlierCrossingPartners(geom);
        const auto unbuilt = std::count_if(partners->begin(), partners->end(), [this](const RouteGeomPtr& p) {
            return m_fullProfiles.TryGet(OrderKey(p->Order)) == nullptr;
        });
        // With one unbuilt partner or none there is nothing to share out, and the stack below does
        // the work alone.
        if (unbuilt > 1) {
            // Restores the counter when the block is left, also by an exception; otherwise this
            // thread would stop sharing out work for good.
            struct Deeper {
                Deeper() { ++sideBySide; }
                ~Deeper() { --sideBySide; }
            } deeper;
            Seams::SharedWork::ForEach(partners->size(), [&](std::size_t i) { ProfileFor(*(*partners)[i]); });
        }
    }
    // Partners are always earlier than the route that needs them, so the stack cannot cycle.
    // The pushed geometries stay alive in their partner lists, held here. A route is built only
    // once all its partners are stored, so a thread that finds one being built by another thread
    // waits for it there instead of building it again.
    std::vector<const RouteGeom*> stack{&geom};
    std::vector<RouteGeomPtr> held;
    // The top route is looked at again each time one of its partners is done: with three unstored
    // partners it is visited four times, pushing one partner on each of the first three visits and
    // being built on the fourth, unless other threads store some of them meanwhile.
    while (!stack.empty()) {
        // Refers to the geometry and not to the stack's slot, so it stays valid when push_back
        // moves the stack's storage.
        const RouteGeom& e = *stack.back();
        if (m_fullProfiles.TryGet(OrderKey(e.Order)) == nullptr) {
            if (RouteGeomPtr p = FirstUncachedEarlierPartner(e)) {
                stack.push_back(p.get());
                held.push_back(std::move(p));
                continue;
            }
            m_fullProfiles.GetOrAdd(OrderKey(e.Order), [&] { return BuildProfile(e, true); });
        }
        stack.pop_back();
    }
    // The lookup finds an entry because geom lies at the bottom of the stack and is popped only
    // once it is stored.
    return *m_fullProfiles.TryGet(key);
}

// Built without meetings, so it asks for no other route's profile. An earlier route can therefore
// read a later one's deck here, though the later route's full profile may end up at other heights.
RailNetworkGen::ProfilePtr RailNetworkGen::BaseProfileFor(const RouteGeom& geom) const
{
    return Memoised(m_baseProfiles, OrderKey(geom.Order), [&] { return BuildProfile(geom, false); });
}

// Measures along the leg to the F anchor on the first leg and to the S anchor on the last. A route
// with a single leg takes the nearer one: with anchors at 0 and 5000, position 3500 gives
// min(3500, 1500) = 1500, which is within ProfilesLaterReach.
std::int64_t RailNetworkGen::OwnAnchorDist(const RouteGeom& geom, std::int32_t leg, std::int64_t along)
{
    std::int64_t d = ProfilesFar;
    if (leg == 0)
        d = std::abs(along - (geom.Leg(0).AlongX ? geom.F.AnchorX : geom.F.AnchorZ));
    const std::int32_t last = geom.LegCount() - 1;
    if (leg == last)
        d = std::min(d, std::abs(along - (geom.Leg(last).AlongX ? geom.S.AnchorX : geom.S.AnchorZ)));
    return d;
}

// True when both routes have an end at the same station and the crossing lies within the throat
// distance of both anchors, measured on the larger of the two axis offsets. MeetingsOf leaves such
// crossings out.
bool RailNetworkGen::SharedComplexThroatDiamond(const RouteGeom& geom, const RouteGeom& other, std::int32_t leg,
                                                std::int64_t along)
{
    const RouteLeg& l = geom.Leg(leg);
    const std::int64_t x = l.AlongX ? along : l.Cross, z = l.AlongX ? l.Cross : along;
    const auto near = [x, z](const StationHalf& h) {
        return std::max(std::abs(x - h.AnchorX), std::abs(z - h.AnchorZ)) < ProfilesThroat;
    };
    // The Town flag is compared as well because towns and cities are numbered on different grids,
    // so equal block numbers alone do not mean the same place.
    for (const StationHalf* p : {&geom.F, &geom.S})
        for (const StationHalf* q : {&other.F, &other.S})
            if (p->Town == q->Town && p->Site.BlockX == q->Site.BlockX && p->Site.BlockZ == q->Site.BlockZ &&
                near(*p) && near(*q))
                return true;
    return false;
}

RailNetworkGen::ProfileMeetings RailNetworkGen::MeetingsOf(const RouteGeom& geom, std::int64_t anchorF,
                                                           std::int64_t anchorS, std::int32_t hubF,
                                                           std::int32_t hubS) const
{
    ProfileMeetings meetings;
    const RailRect& b = geom.Bounds;
    const std::int32_t last = geom.LegCount() - 1;
    for (const RouteGeomPtr& h : RoutesIntersecting(b.MinX, b.MinZ, b.MaxX, b.MaxZ)) {
        if (h->Order == geom.Order)
            continue;
        const bool earlier = h->Order < geom.Order;
        for (std::int32_t gl = 0; gl <= last; ++gl) {
            const RouteLeg& g = geom.Leg(gl);
            for (std::int32_t kl = 0; kl < h->LegCount(); ++kl) {
                const RouteLeg& k = h->Leg(kl);
                // This parallel test must agree with LegsMeet, which chose the partners that were
                // built beforehand. Later parallel routes are passed over because they take this
                // route into account in their own build.
                if (g.AlongX == k.AlongX) {
                    if (!earlier || std::abs(g.Cross - k.Cross) > ProfilesParallelReach)
                        continue;
                    const std::int64_t lo = std::max(g.A0, k.A0), hi = std::min(g.A1, k.A1);
                    if (hi >= lo)
                        meetings.Parallels.push_back({ProfileFor(*h), lo, hi, gl, kl});
                    continue;
                }
                if (!LegsMeet(g, k))
                    continue;
                // The other leg's fixed coordinate is the crossing's position along this leg, and
                // g.Cross is in turn the position along the other leg.
                const std::int64_t c = k.Cross;
                if (SharedComplexThroatDiamond(geom, *h, gl, c))
                    continue;
                const std::int64_t dF = gl == 0 ? std::abs(c - anchorF) : ProfilesFar;
                const std::int64_t dS = gl == last ? std::abs(c - anchorS) : ProfilesFar;
                const std::int64_t d = std::min(dF, dS);
                // The clearance uses the hub level of the nearer end, with a tie going to F. On a
                // single leg with anchors at 0 and 3000, a crossing at 2000 has dF = 2000 and dS =
                // 1000, so d is 1000 and hubS applies.
                const std::int32_t hub = dS < dF ? hubS : hubF;
                std::int32_t level = 0;
                // An earlier route gives its final deck, a later one near its own ends gives its
                // base deck, and a later one farther out is recorded with no level at all.
                if (earlier) {
                    level = ProfileFor(*h)->At(kl, g.Cross);
                } else if (OwnAnchorDist(*h, kl, g.Cross) <= ProfilesLaterReach) {
                    level = BaseProfileFor(*h)->At(kl, g.Cross);
                } else {
                    meetings.Crossings.push_back({c, gl, std::nullopt, false});
                    continue;
                }
                meetings.Crossings.push_back({c, gl, level, DeckProfileWork::ClearanceNeeded(d, level, hub)});
            }
        }
    }
    return meetings;
}

RailNetworkGen::ProfilePtr RailNetworkGen::BuildProfile(const RouteGeom& geom, bool full) const
{
    const std::optional<RouteArc> arc = ArcFor(geom);
    const StopList stops = StopsFor(geom);
    DeckProfileWork work(geom, *stops, arc, m_profileGround);
    work.LaySamples();
    work.SurveyGround();
    work.DigTunnels();
    const std::int32_t hubF = HalfLevelFor(geom.F), hubS = HalfLevelFor(geom.S);
    // One level per stop, in the order of the stop list, since the two are matched by position.
    std::vector<std::int32_t> stopLevels;
    for (const RouteStop& s : *stops) {
        const RouteLeg& leg = geom.Leg(s.Leg);
        const auto [x, z] = StopPoint(leg, s.Along);
        stopLevels.push_back(StopLevelFor(x, z, leg.AlongX));
    }
    work.FixInputs(hubF, hubS, std::move(stopLevels));
    ProfileMeetings meetings;
    // Reading other routes' profiles just in the full build is what ends the chain of dependencies
    // at the base profiles.
    if (full)
        meetings = MeetingsOf(geom, work.AnchorF, work.AnchorS, hubF, hubS);
    DeckProfileWork::TraceSink trace;
    if (m_profileTraceOrder &&
        *m_profileTraceOrder == fmt::format("{},{},{}", geom.Order.BlockX, geom.Order.BlockZ, geom.Order.Dir)) {
        // The sink runs with the trace lock held, so it must not itself set off another traced
        // build on the same thread.
        trace = [this](const std::string& block) {
            std::lock_guard lock(ProfilesTraceLock());
            if (m_profileTraceSink) {
                m_profileTraceSink(block);
            } else {
                std::fputs(block.c_str(), stdout);
                std::fflush(stdout);
            }
        };
    }
    return std::make_shared<const RouteProfile>(work.Run(meetings.Crossings, meetings.Parallels, trace));
}

bool RailNetworkGen::RoadCrossesNear(const RouteLeg& leg, std::int64_t x, std::int64_t z) const
{
    // Uses the same ground source as the profile builds, so the road tests and the decks rest on
    // the same terrain.
    return DeckProfileWork::RoadCrossesNear(m_profileGround, leg, x, z);
}

bool RailNetworkGen::RoadRunsAlong(const RouteLeg& leg, std::int64_t x, std::int64_t z) const
{
    return DeckProfileWork::RoadRunsAlong(m_profileGround, leg, x, z);
}

} // namespace Kestrelmoor::WorldGen::Transit
