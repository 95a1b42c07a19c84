/*
 * Checks what rail routes demand of the things built round them: how high structures may reach,
 * where a building may hold a station hall, where a deck lies just below the ground and which
 * height bands another route's envelope blocks. Some tests build a route, profile, stops and arc
 * by hand and pass them to static functions of the network, so every expected number can be worked
 * out from the input. The others ask a network generated from a fixed seed and take their expected
 * values from its own profiles, stops and routes.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

constexpr std::uint64_t ClearanceSeed = 77;

// The world is composed once, on the first call. The static must hold all the parts, because the
// returned reference points into them.
const RailNetworkGen& ClearanceNetwork()
{
    static const auto parts = Generation::StandardWorld::Compose(ClearanceSeed);
    return *parts.RailNetwork;
}

// Sets only what the hand-built routes need; every half gets side 1, and the remaining fields keep
// their defaults.
StationHalf ClearanceHalf(std::int64_t x, std::int64_t z, bool alongX)
{
    StationHalf h;
    h.AnchorX = x;
    h.AnchorZ = z;
    h.AlongX = alongX;
    h.Side = 1;
    return h;
}

// The bounds come from the same legs and halves that the geometry stores, so the two cannot
// disagree. Order is left at its default, which is why hand-built routes cannot be told apart by
// it.
RouteGeomPtr ClearanceRoute(std::vector<RouteLeg> legs, StationHalf f, StationHalf s)
{
    auto g = std::make_shared<RouteGeom>();
    g->Legs = std::make_shared<const std::vector<RouteLeg>>(legs);
    g->F = f;
    g->S = s;
    g->Bounds = RouteGeom::ComputeBounds(legs, f, s);
    return g;
}

// Samples every 64 from along 0 on each leg.
std::shared_ptr<const RouteProfile> ClearanceProfile(std::vector<std::vector<std::int32_t>> levels)
{
    // The last two arguments are the first sample of the first leg and the last sample of the last
    // leg, so neither the outer list nor those two legs may be empty.
    std::vector<std::int64_t> base(levels.size(), 0);
    return std::make_shared<const RouteProfile>(base, levels, levels.front().front(), levels.back().back());
}

// ---- Structure clearance over the spawn region.

// Within 300 of the column no route but h's leg i has a leg, a station, a stop or an arc.
bool ClearanceOnlyTrackNear(const RailNetworkGen& net, const RouteGeom& h, std::int32_t leg, std::int64_t x,
                            std::int64_t z)
{
    // Wide enough that nothing else can touch the queries made at an accepted column: a station
    // area reaches 219 from its anchor and the queries reach 40 from the column, 259 together.
    constexpr std::int64_t Reach = 300;
    const auto near = [&](std::int64_t px, std::int64_t pz) {
        return std::abs(px - x) <= Reach && std::abs(pz - z) <= Reach;
    };
    // The scan also returns h itself, so its own stations, stops, arc and other legs rule a column
    // out just as a foreign route's do.
    for (const RouteGeomPtr& n : net.RoutesIntersecting(x - Reach, z - Reach, x + Reach, z + Reach)) {
        if (near(n->F.AnchorX, n->F.AnchorZ) || near(n->S.AnchorX, n->S.AnchorZ))
            return false;
        // Hosted stops are refused as well, whether or not their building resolves, so the
        // expected value never depends on a host.
        for (const RouteStop& s : *net.StopsFor(*n)) {
            const auto [sx, sz] = RailNetworkGen::StopPoint(n->Leg(s.Leg), s.Along);
            if (near(sx, sz))
                return false;
        }
        if (const auto arc = net.ArcFor(*n); arc && arc->Bounds().Meets({x - Reach, z - Reach, x + Reach, z + Reach}))
            return false;
        for (std::int32_t j = 0; j < n->LegCount(); ++j) {
            // Routes are matched by Order and not by address. Only the leg under test is exempt;
            // another leg of the same route close by still fails the column.
            if (n->Order == h.Order && j == leg)
                continue;
            const RouteLeg& l = n->Leg(j);
            // The leg is taken as a line without width, from A0 to A1 at its cross coordinate; the
            // reach on the other rectangle supplies the distance.
            const RailRect band =
                l.AlongX ? RailRect{l.A0, l.Cross, l.A1, l.Cross} : RailRect{l.Cross, l.A0, l.Cross, l.A1};
            if (band.Meets({x - Reach, z - Reach, x + Reach, z + Reach}))
                return false;
        }
    }
    return true;
}

TEST(RailClearanceTest, NothingStandsOnStationsAndBuildingsKeepBelowTheDeck)
{
    const RailNetworkGen& net = ClearanceNetwork();
    const auto routes = net.RoutesIntersecting(-24576, -24576, 24575, 24575);
    ASSERT_FALSE(routes.empty());
    const RouteGeom& g = *routes.front();
    for (const StationHalf* h : {&g.F, &g.S}) {
        // The station area reaches 219 along the track and 49 across it, so the axes swap with
        // AlongX. The query's low corner is the area's last column, so a single shared column has
        // to be enough to forbid the whole rectangle.
        const std::int64_t ax = h->AlongX ? 219 : 49, az = h->AlongX ? 49 : 219;
        EXPECT_EQ(net.MaxStructureTop(h->AnchorX, h->AnchorZ, h->AnchorX, h->AnchorZ),
                  Seams::IStructureClearance::Forbidden);
        EXPECT_EQ(net.MaxStructureTop(h->AnchorX + ax, h->AnchorZ + az, h->AnchorX + ax + 30, h->AnchorZ + az + 30),
                  Seams::IStructureClearance::Forbidden)
            << "the station area's corner";
    }
    for (const RouteStop& s : *net.StopsFor(g)) {
        const RouteLeg& l = g.Leg(s.Leg);
        // The last column of the stop box, 106 along and 49 across from the stop. The one-route
        // test below pins the same corner at (1106, 49) for a stop at 1000.
        const std::int64_t x = l.AlongX ? s.Along + 106 : l.Cross + 49;
        const std::int64_t z = l.AlongX ? l.Cross + 49 : s.Along + 106;
        EXPECT_EQ(net.MaxStructureTop(x, z, x + 10, z + 10), Seams::IStructureClearance::Forbidden) << s.ToString();
    }

    // Open track: a leg point far from stations and stops whose surroundings no other route's
    // bounds reach.
    bool overDeck = false;
    // Ends at the first open column found, as overDeck stops all three loops.
    for (std::size_t r = 0; r < routes.size() && !overDeck; ++r) {
        const RouteGeom& h = *routes[r];
        const auto profile = net.ProfileFor(h);
        for (std::int32_t i = 0; i < h.LegCount() && !overDeck; ++i) {
            const RouteLeg& l = h.Leg(i);
            // Keeps 600 away from both ends of the leg, so a leg of 1200 or less gives no column
            // at all.
            for (std::int64_t u = l.A0 + 600; u < l.A1 - 600 && !overDeck; u += 256) {
                const std::int64_t x = l.AlongX ? u : l.Cross, z = l.AlongX ? l.Cross : u;
                if (!ClearanceOnlyTrackNear(net, h, i, x, z))
                    continue;
                overDeck = true;
                SCOPED_TRACE(h.Order.ToString() + " at " + std::to_string(u));
                // The top allowed is 4 below the lowest deck level over the length the query
                // covers, here u - 3 to u + 3, and not below the level at its centre.
                EXPECT_EQ(net.MaxStructureTop(x - 3, z - 3, x + 3, z + 3), profile->MinOver(i, u - 3, u + 3) - 4);
                // The deck band reaches 16 to one side and 15 to the other of the centre line.
                const std::int64_t sx = l.AlongX ? 0 : 1, sz = l.AlongX ? 1 : 0;
                // The queries below step only across the track, so along it they cover the single
                // coordinate u and the minimum is taken there alone.
                const std::int32_t under = profile->MinOver(i, u, u) - 4;
                EXPECT_EQ(net.MaxStructureTop(x + 15 * sx, z + 15 * sz, x + 40 * sx, z + 40 * sz), under);
                EXPECT_EQ(net.MaxStructureTop(x + 16 * sx, z + 16 * sz, x + 40 * sx, z + 40 * sz),
                          Seams::IStructureClearance::Unconstrained);
                EXPECT_EQ(net.MaxStructureTop(x - 40 * sx, z - 40 * sz, x - 16 * sx, z - 16 * sz), under);
                EXPECT_EQ(net.MaxStructureTop(x - 40 * sx, z - 40 * sz, x - 17 * sx, z - 17 * sz),
                          Seams::IStructureClearance::Unconstrained);
            }
        }
    }
    EXPECT_TRUE(overDeck) << "found open track";
    const std::int64_t far = std::int64_t{1} << 40;
    EXPECT_EQ(net.MaxStructureTop(far, far, far + 100, far + 100), Seams::IStructureClearance::Unconstrained);
}

TEST(RailClearanceTest, OneRouteForbidsItsStationsAndUnhostedStopsAndKeepsBuildingsUnderItsDeck)
{
    // Along X at z = 0 from 0 to 4000, stations at 104 and 3896; the deck at 100 dips to 80 at 2048.
    const RouteGeomPtr g =
        ClearanceRoute({{true, 0, 4000, 0}}, ClearanceHalf(104, 0, true), ClearanceHalf(3896, 0, true));
    // 64 samples at a spacing of 64 reach 4032, past the leg's end at 4000. Sample 32 lies at 32 *
    // 64 = 2048, and the deck slopes to it from 1984 and back up to 2112.
    std::vector<std::int32_t> levels(64, 100);
    levels[32] = 80;
    const auto profile = ClearanceProfile({levels});
    std::vector<RouteStop> stops(2);
    stops[0].Along = 1000;
    stops[1].Along = 3000;
    stops[1].Host = true;
    constexpr std::int32_t Free = Seams::IStructureClearance::Unconstrained,
                           None = Seams::IStructureClearance::Forbidden;
    // HostResolves is what the predicate answers for a stop marked Host; Top is the expected limit
    // for the query Q.
    struct Case {
        std::string Name;
        RailRect Q;
        bool HostResolves;
        std::int32_t Top;
    };
    // Level deck gives 100 - 4 = 96 and the dip 80 - 4 = 76. The station at 104 reaches 104 + 219
    // = 323 and the stop at 1000 reaches 1106. At the hosted stop, z = 30 is clear of the deck
    // band but inside the stop box, so only the host decides between free and forbidden; over the
    // deck the usual 96 holds even when the host resolves.
    const std::vector<Case> cases{
        {"the station's anchor", {104, 0, 104, 0}, true, None},
        {"the station area's far corner", {323, 49, 330, 60}, true, None},
        {"just past the station area", {324, 49, 330, 60}, true, Free},
        {"the stop box's corner", {1106, 49, 1110, 60}, true, None},
        {"just past the stop box", {1107, 49, 1110, 60}, true, Free},
        {"a hosted stop whose building resolves", {3000, 30, 3010, 40}, true, Free},
        {"over the deck at the hosted stop", {3000, -3, 3010, 3}, true, 96},
        {"a hosted stop whose building does not resolve", {3000, 30, 3010, 40}, false, None},
        {"over the dip", {2000, -3, 2100, 3}, true, 76},
        {"15 south of the centre line", {1500, 15, 1510, 30}, true, 96},
        {"16 south", {1500, 16, 1510, 30}, true, Free},
        {"16 north", {1500, -30, 1510, -16}, true, 96},
        {"17 north", {1500, -30, 1510, -17}, true, Free},
        {"past the reach of a stop box south", {1000, 50, 1010, 60}, false, Free},
        {"past the reach of a stop box north", {1000, -60, 1010, -50}, false, Free},
        {"past the leg's end and the station area", {4116, -3, 4200, 3}, false, Free},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Needs both flags, so the plain stop at 1000 goes on forbidding its box in the cases
        // where hosts resolve.
        const auto hosted = [&](const RouteStop& s) { return s.Host && c.HostResolves; };
        EXPECT_EQ(RailNetworkGen::RouteClearance(*g, *profile, stops, std::nullopt, c.Q, hosted), c.Top);
        // Where the route does not reach, it allows everything without its profile being asked.
        if (c.Top != Free) {
            // Checked in this direction only: the reach test may say yes where the exact answer is
            // still unconstrained, but it must not say no where there is a limit.
            EXPECT_TRUE(RailNetworkGen::ClearanceReaches(*g, std::nullopt, c.Q));
        }
    }
    // ClearanceReaches is given no stops, so it has to leave room for a stop box anywhere on the
    // leg: 49 across, and 106 past the end, 4000 + 106 = 4106.
    EXPECT_FALSE(RailNetworkGen::ClearanceReaches(*g, std::nullopt, {1000, 50, 1010, 60}));
    EXPECT_TRUE(RailNetworkGen::ClearanceReaches(*g, std::nullopt, {1000, 49, 1010, 60}));
    EXPECT_FALSE(RailNetworkGen::ClearanceReaches(*g, std::nullopt, {4107, -3, 4200, 3}));
    EXPECT_TRUE(RailNetworkGen::ClearanceReaches(*g, std::nullopt, {4106, -3, 4200, 3}));
    // An arc keeps buildings under the deck where it leaves leg 0, over its bounds grown by 2.
    RouteArc arc;
    // The turn comes in along growing x and leaves along growing z, so its centre lies 64 back
    // from the corner and 64 south, at (936, 64).
    arc.CornerX = 1000;
    arc.CornerZ = 0;
    arc.DirIn = 1;
    arc.DirOut = 1;
    arc.Radius = 64;
    const RouteGeomPtr ell = ClearanceRoute({{true, 0, 1000, 0}, {false, 0, 1000, 1000}}, ClearanceHalf(104, 0, true),
                                            ClearanceHalf(1000, 896, false));
    // Sample 14 lies at 896 and sample 15 at 960, so at the arc's start, 936, the deck is 60 + 40
    // * 40 / 64 = 85. The dent makes a limit read at any other place on the leg come out
    // differently.
    std::vector<std::int32_t> leg0(17, 100);
    leg0[14] = 60;
    const auto lProfile = ClearanceProfile({leg0, std::vector<std::int32_t>(17, 100)});
    const RailRect b = arc.Bounds();
    const auto never = [](const RouteStop&) { return false; };
    // A single column diagonally off the bounds' corner. Two out on both axes still counts, three
    // out, as in past, does not.
    const RailRect beside{b.MaxX + 2, b.MaxZ + 2, b.MaxX + 2, b.MaxZ + 2};
    EXPECT_EQ(RailNetworkGen::RouteClearance(*ell, *lProfile, {}, arc, beside, never),
              lProfile->At(0, arc.CenterX()) - 4);
    const RailRect past{b.MaxX + 3, b.MaxZ + 3, b.MaxX + 3, b.MaxZ + 3};
    EXPECT_EQ(RailNetworkGen::RouteClearance(*ell, *lProfile, {}, arc, past, never), Free);
    EXPECT_TRUE(RailNetworkGen::ClearanceReaches(*ell, arc, beside));
}

// ---- Host resolution.

TEST(RailClearanceTest, AHostDeckMustRunLevelThroughTheBuildingAndMeetAFlankStorey)
{
    // A leg along X with samples every 64; the building spans along 200 ... 335.
    RailHostSpec host;
    // Storey n has its floor at Slab0Y + 20 * n. With 41 that puts storey 3 at 101, one off the
    // deck at 100 and within the 2 allowed.
    host.Leg = 0;
    host.Anchor = 268;
    host.AlongMin = 200;
    host.AlongMax = 335;
    host.Slab0Y = 41;
    host.StoreyHeight = 20;
    host.Storeys = 8;
    // Twelve samples reach along 704, well beyond the building and the stretch beside it.
    const std::vector<std::int32_t> flat(12, 100);
    struct Case {
        std::string Name;
        std::vector<std::int32_t> Levels;
        std::vector<DeckHump> Humps;
        std::int32_t Slab0Y;
        std::optional<std::int32_t> Storey; // none: no station hall
    };
    std::vector<std::int32_t> climbsAfter = flat;
    climbsAfter[7] = 104; // the climb from 384 on
    std::vector<std::int32_t> climbsAtEnd = flat;
    climbsAtEnd[6] = 104; // the climb from 320 on reaches 101 at 336, one past the building
    std::vector<std::int32_t> climbsBefore = flat;
    climbsBefore[3] = 96; // along 192 ... 256 climbs to 100: the deck at 198 is still 96
    // A hump of top 102 raises the deck to 101 up to 28 away.
    const std::vector<Case> cases{
        {"flat through the building", flat, {}, 41, 3},
        {"a climb well past the building", climbsAfter, {}, 41, 3},
        {"a climb within two past the building", climbsAtEnd, {}, 41, std::nullopt},
        {"a climb two before the building", climbsBefore, {}, 41, std::nullopt},
        {"a hump whose flank reaches the building", flat, {{0, 337 + 28, 102}}, 41, std::nullopt},
        {"a hump whose flank stops short", flat, {{0, 337 + 29, 102}}, 41, 3},
        {"a hump on another leg", flat, {{1, 268, 130}}, 41, 3},
        {"the deck meets only the ground storey", flat, {}, 99, std::nullopt},
        {"the deck 2 off storey 1's floor", flat, {}, 78, 1},
        {"the deck 3 off storey 1's floor", flat, {}, 77, std::nullopt},
        {"only one of the top two storeys", flat, {}, 100 - 6 * 20, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RailHostSpec s = host;
        s.Slab0Y = c.Slab0Y;
        const auto profile = ClearanceProfile({c.Levels});
        const auto r = RailNetworkGen::HostResolveOver(s, *profile, c.Humps);
        EXPECT_EQ(r.Ok, c.Storey.has_value());
        if (c.Storey) {
            EXPECT_EQ(r.FlankStorey, *c.Storey);
            EXPECT_EQ(r.DeckTop, 100);
        } else {
            // A refusal must equal a default resolution in full, so no half-filled storey or deck
            // level is left for a caller to pick up.
            EXPECT_EQ(r, RailNetworkGen::HostResolution{}) << "the failure value";
        }
    }
}

TEST(RailClearanceTest, StationHallsAreCutOnlyWhereTheNetworkHostsAStationThatResolves)
{
    // Composes its own world, since it also needs the outdoor part and the structures, which
    // ClearanceNetwork does not hand out.
    const auto parts = Generation::StandardWorld::Compose(ClearanceSeed);
    const RailNetworkGen& net = *parts.RailNetwork;
    // Built from the outdoor part alone. It must answer null for every placement, even for one
    // that gets a hall from the full network.
    const RailNetworkGen bare(parts.Outdoor);
    std::size_t asked = 0;
    // Zone cells round the spawn city until some large buildings were asked about.
    for (std::int64_t k = 0; k < 40 * 40 && asked < 6; ++k)
        for (const auto& p : parts.Structures->GetZoneEntry(k % 40 - 20, k / 40 - 20)->Plan->Placements) {
            EXPECT_EQ(bare.HostCutoutFor(*p), nullptr) << "no candidate source, no hall";
            // Only buildings of at least 3 by 3 tiles that are not ruined count as asked; the rest
            // are only put to the bare network.
            if (p->TileW < 3 || p->TileD < 3 || p->Ruined)
                continue;
            ++asked;
            const auto cut = net.HostCutoutFor(*p);
            // The stage asked the same question when it planned the cell.
            EXPECT_EQ(cut != nullptr, p->Cutout != nullptr);
            // Both must exist before their contents are compared, because the check above does not
            // stop the test.
            if (cut && p->Cutout) {
                EXPECT_EQ(*cut, *p->Cutout);
            }
        }
    // Without this the test would pass when no large building turned up.
    EXPECT_GT(asked, 0u);
}

// ---- The surface-cut probe.

TEST(RailClearanceTest, TheProbeFindsDecksOneToEighteenBelowTheGround)
{
    // A leg along X at z = 0 from 0 to 2000 and, for the ring, an L with its arc.
    const RouteGeomPtr straight =
        ClearanceRoute({{true, 0, 2000, 0}}, ClearanceHalf(104, 0, true), ClearanceHalf(1896, 0, true));
    // The deck lies flat at 50 with no humps and no arc, so each result depends only on the column
    // and the ground level. Forty samples reach 2496, beyond the leg's end at 2000.
    const RailNetworkGen::CutEntry entry{straight, ClearanceProfile({std::vector<std::int32_t>(40, 50)}),
                                         std::make_shared<const std::vector<DeckHump>>(), std::nullopt};
    struct Case {
        std::string Name;
        std::int64_t X;
        std::int64_t Z;
        std::int32_t Ground;
        bool Cut;
    };
    // A cut needs the ground 1 to 18 above the deck top: 51 and 68 pass, 50 and 69 do not. Across
    // the track the probe covers 15 to the north and 14 to the south, one less on each side than
    // the band that limits structures.
    const std::vector<Case> cases{
        {"ground at the deck top", 1000, 0, 50, false}, {"one below", 1000, 0, 51, true},
        {"eighteen below", 1000, 0, 68, true},          {"nineteen below", 1000, 0, 69, false},
        {"deck above the ground", 1000, 0, 30, false},  {"15 to the north", 1000, -15, 60, true},
        {"16 to the north", 1000, -16, 60, false},      {"14 to the south", 1000, 14, 60, true},
        {"15 to the south", 1000, 15, 60, false},       {"at the leg's start", 0, 0, 60, true},
        {"before the leg", -1, 0, 60, false},           {"past the leg's end", 2001, 0, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The ground is the same at every column, so the probe's choice of place to sample cannot
        // change the result.
        const auto ground = [&](std::int64_t, std::int64_t) { return c.Ground; };
        EXPECT_EQ(RailNetworkGen::DeckJustBelow(std::span(&entry, 1), c.X, c.Z, ground), c.Cut);
    }

    // An L from (0, 0) east to (1000, 0), then south to (1000, 1000), round an arc of radius 64:
    // the ring is tested against the deck where the arc leaves leg 0, not the legs' decks.
    const RouteGeomPtr ell = ClearanceRoute({{true, 0, 1000, 0}, {false, 0, 1000, 1000}}, ClearanceHalf(104, 0, true),
                                            ClearanceHalf(1000, 896, false));
    RouteArc arc;
    arc.CornerX = 1000;
    arc.CornerZ = 0;
    arc.DirIn = 1;
    arc.DirOut = 1;
    arc.Radius = 64;
    // At 936 the deck is 80 - 40 * 40 / 64 = 55. Leg 1 lies at 200, far from any ground level used
    // below, so reading the wrong leg would show.
    std::vector<std::int32_t> leg0(17, 40);
    leg0[14] = 80; // along 896 (the arc's start, CenterX 936) lies at 80 ... 40 interpolated
    const RailNetworkGen::CutEntry withArc{ell, ClearanceProfile({leg0, std::vector<std::int32_t>(17, 200)}),
                                           std::make_shared<const std::vector<DeckHump>>(), arc};
    // Takes the levels from the same profile and humps as the entry, so the cases need no rounding
    // by hand.
    const auto deck = [&](std::int32_t leg, std::int64_t along) {
        return RouteGeom::DeckTopAt(leg, along, *withArc.Profile, *withArc.Humps);
    };
    const std::int32_t arcDeck = deck(0, arc.CenterX());
    struct RingCase {
        std::string Name;
        std::int64_t X;
        std::int64_t Z;
        std::int32_t Ground;
        bool Cut;
    };
    // The centre is (936, 64); the 45-degree point of the ring lies at (981, 19).
    const std::vector<RingCase> ring{
        {"on the ring", 981, 19, arcDeck + 5, true},
        {"on the ring, 19 above", 981, 19, arcDeck + 19, false},
        {"15 inside the ring", 936 + 35, 64 - 35, arcDeck + 5, true},
        {"16 inside the ring", 936 + 34, 64 - 34, arcDeck + 5, false},
        {"leg 0 before the arc", 900, 0, deck(0, 900) + 5, true},
        {"leg 0 beyond the arc's start", 990, 0, deck(0, 990) + 5, false},
        {"in the ring's reach but outside its sector", 900, 20, arcDeck + 5, false},
    };
    for (const RingCase& c : ring) {
        SCOPED_TRACE(c.Name);
        const auto ground = [&](std::int64_t, std::int64_t) { return c.Ground; };
        EXPECT_EQ(RailNetworkGen::DeckJustBelow(std::span(&withArc, 1), c.X, c.Z, ground), c.Cut);
    }
}

TEST(RailClearanceTest, AStretchWithoutRouteGetsTheOneAlwaysFalseProbe)
{
    const RailNetworkGen& net = ClearanceNetwork();
    const std::int64_t far = std::int64_t{1} << 40;
    const auto none = net.SurfaceCutProbe(far, far, far + 287, far + 287);
    // Compares the probe object itself and not only its answer, so a caller can recognise a
    // stretch without cuts by identity.
    EXPECT_EQ(none, RailNetworkGen::NoSurfaceCut());
    EXPECT_FALSE((*none)(far, far));
    const auto routes = net.RoutesIntersecting(-16, -16, 271, 271);
    const auto probe = net.SurfaceCutProbe(-16, -16, 271, 271);
    // Holds both ways: a stretch that some route meets must not get the shared probe, even if that
    // probe would find nothing there.
    EXPECT_EQ(probe == RailNetworkGen::NoSurfaceCut(), routes.empty());
}

// The trunk line east of the spawn city (0, 0, 2) runs at z = -2116 with its deck at 36 by
// x = 3200; the cross-country line (0, 0, 5) runs 112 further south. Asked for the cross-country
// line, the trunk's envelope (2 below its deck to 17 above, 15 before and 14 after its centre
// line) blocks; asked for the trunk itself, its own deck never does.
TEST(RailClearanceTest, AnEnvelopeIsAnotherRoutesDeckBand)
{
    const RailNetworkGen& net = ClearanceNetwork();
    const RouteGeomPtr trunk = net.EdgeGeomFor(0, 0, true);
    const RouteGeomPtr crossCountry = net.CrossCountryGeomFor(0, 0, true);
    ASSERT_TRUE(trunk && crossCountry);
    // The table below is worked out for this cross coordinate and deck level. If generation
    // changes, the test stops here and not with a row of puzzling mismatches.
    ASSERT_EQ(trunk->Leg(0).Cross, -2116);
    ASSERT_EQ(RouteGeom::DeckTopAt(0, 3200, *net.ProfileFor(*trunk), *net.HumpsFor(*trunk)), 36);
    // A route must not be its own neighbour, or its own deck would block it; the trunk has to be
    // among them for the table to mean anything.
    const auto neighbours = net.EnvelopeNeighbors(*crossCountry);
    EXPECT_EQ(neighbours, net.EnvelopeNeighbors(*crossCountry)) << "memoised";
    EXPECT_TRUE(std::none_of(neighbours->begin(), neighbours->end(),
                             [&](const RouteGeomPtr& n) { return n->Order == crossCountry->Order; }));
    EXPECT_TRUE(std::any_of(neighbours->begin(), neighbours->end(),
                            [&](const RouteGeomPtr& n) { return n->Order == trunk->Order; }));
    // Low to High covers a whole column, so those cases depend on Z alone.
    constexpr std::int32_t Low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t High = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::int64_t Z;
        std::int32_t Lo, Hi;
        bool Blocks;
    };
    // With the deck at 36 the blocked heights are 34 ... 53, and with the centre line at -2116 the
    // blocked columns are -2131 ... -2102, ends included. A band blocks as soon as it overlaps: 0
    // ... 100 does, although both its ends lie outside.
    const Case cases[] = {
        {-2116, 34, 34, true},     {-2116, 33, 33, false},   {-2116, 53, 53, true},     {-2116, 54, 54, false},
        {-2116, Low, 33, false},   {-2116, 54, High, false}, {-2116, 0, 100, true},     {-2131, Low, High, true},
        {-2132, Low, High, false}, {-2102, Low, High, true}, {-2101, Low, High, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(net.RouteEnvelopeBlocksBand(*crossCountry, 3200, c.Z, c.Lo, c.Hi), c.Blocks)
            << c.Z << " " << c.Lo << " " << c.Hi;
    // Also requires that no third route has an envelope over this column.
    EXPECT_FALSE(net.RouteEnvelopeBlocksBand(*trunk, 3200, -2116, Low, High));
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
