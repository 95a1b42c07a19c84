/*
 * Pins the arithmetic of rail geometry with small hand-made records: deck heights from samples and
 * humps, leg layout and bounds, waypoints, corner arcs and the surveyed deck level. Most tests
 * walk a table of inputs placed on both sides of a limit, so a shifted constant or a changed
 * rounding fails at a named row. The helpers at the top build profiles, station halves and
 * geometries directly, so no world is composed. Positions on a leg are given as the world
 * coordinate along its axis.
 */
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "worldgen/transit/DeckHump.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"
#include "worldgen/transit/RouteArc.hpp"
#include "worldgen/transit/RouteGeom.hpp"
#include "worldgen/transit/RouteProfile.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

// The highest top of a profile without samples; being the lowest value of the type, it loses
// against any real top.
constexpr std::int32_t NoTop = std::numeric_limits<std::int32_t>::min();

// One leg along X from 0 to 640 with flat samples at `level`.
RouteProfile FlatProfile(std::int32_t level, std::size_t samples = 11)
{
    // The leading 0 is the grid index of the first sample, and samples are 64 apart: 11 of them
    // reach 640 and 20 reach 1216. Both end levels are one above the deck top.
    return RouteProfile({0}, {std::vector<std::int32_t>(samples, level)}, level + 1, level + 1);
}

StationHalf RecordsHalf(std::int64_t x, std::int64_t z, bool alongX)
{
    StationHalf h;
    h.AnchorX = x;
    h.AnchorZ = z;
    h.AlongX = alongX;
    h.Side = 1;
    return h;
}

RouteGeom GeomOf(std::vector<RouteLeg> legs, StationHalf f, StationHalf s)
{
    RouteGeom g;
    g.F = f;
    g.S = s;
    // Bounds must be computed before the next line moves the legs away, or they would cover the
    // platforms only.
    g.Bounds = RouteGeom::ComputeBounds(legs, f, s);
    g.Legs = std::make_shared<const std::vector<RouteLeg>>(std::move(legs));
    return g;
}

TEST(RouteProfileTest, AtInterpolatesAndClampsAndMinOverCoversTheSpan)
{
    // Leg 0 samples at along 64, 128, 192, 256; leg 1 has none.
    const RouteProfile p({1, 0}, {{10, 11, 10, 30}, {}}, 11, 31);
    // Between samples the top is interpolated and rounded down: 224 lies halfway between 10 at 192
    // and 30 at 256, giving 20. Outside the samples the nearest end value holds.
    struct Case {
        std::int64_t Along;
        std::int32_t Top;
    };
    const Case cases[] = {
        {-500, 10},
        {63, 10},
        {64, 10},
        {96, 10} /* 10 -> 11 halfway */,
        {160, 10} /* 11 -> 10 halfway rounds down */,
        {128, 11},
        {224, 20},
        {256, 30},
        {9999, 30},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.At(0, c.Along), c.Top) << "along " << c.Along;
    EXPECT_EQ(p.Max(), 30);
    EXPECT_EQ(p.LevelF(), 11);
    // A leg without samples throws just as a leg index outside the profile does, so callers cannot
    // read a made-up height.
    EXPECT_THROW(p.At(1, 0), std::out_of_range);
    EXPECT_THROW(p.At(2, 0), std::out_of_range);
    EXPECT_THROW(p.At(-1, 0), std::out_of_range);

    EXPECT_EQ(p.MinOver(0, 200, 260), 10) << "192 .. 320 clamped to samples 2 and 3";
    EXPECT_EQ(p.MinOver(0, 260, 200), p.MinOver(0, 200, 260));
    // The result covers whole grid steps and may be lower than the deck inside the span: At(0,
    // 250) interpolates to 28, yet the minimum is 10 because sample 192 is included.
    EXPECT_EQ(p.MinOver(0, 250, 256), 10) << "the span's start rounds down to sample 192";
    EXPECT_EQ(p.MinOver(0, 257, 9000), 30);
    EXPECT_EQ(p.MinOver(0, -9000, -8000), 10);
    // MinOver reports an empty leg with invalid_argument, whereas At uses out_of_range; neither
    // type derives from the other, so a handler for one misses the other.
    EXPECT_THROW(p.MinOver(1, 0, 10), std::invalid_argument);
    EXPECT_EQ(RouteProfile({}, {}, 0, 0).Max(), NoTop);
}

TEST(RouteGeomTest, DeckTopAtRaisesTheDeckAroundHumpsOfItsLeg)
{
    const RouteProfile profile = FlatProfile(40);
    const std::vector<DeckHump> humps{{0, 300, 50}, {1, 300, 90}};
    struct Case {
        std::int64_t Along;
        std::int32_t Top;
    };
    // The hump's top holds for 12 to either side, then drops one level per started 16. At 329 the
    // distance beyond the flat part is 17, so two levels are lost and 48 remains; at 450 it is
    // 138, so nine are lost, giving 41. At 600 the slope would be at 32, so the profile's 40 wins.
    // The hump of 90 is on leg 1 and has no effect here.
    const Case cases[] = {
        {300, 50}, {288, 50}, {312, 50}, {313, 49}, {287, 49}, {328, 49}, {329, 48}, {450, 41}, {600, 40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RouteGeom::DeckTopAt(0, c.Along, profile, humps), c.Top) << "along " << c.Along;
    EXPECT_EQ(RouteGeom::DeckTopAt(0, 300, profile, {}), 40);
    EXPECT_EQ(RouteGeom::MaxDeckTop(profile, humps), 90) << "every hump counts for the route's highest top";
    EXPECT_EQ(RouteGeom::MaxDeckTop(profile, {}), 40);
}

TEST(RouteGeomTest, OnAnyDeckBandIsAsymmetricAcrossAndSkipsTheNamedLeg)
{
    const RouteGeom g = GeomOf({{true, 0, 1000, 500}, {false, 500, 2000, 1000}}, RecordsHalf(100, 500, true),
                               RecordsHalf(1000, 1900, false));
    struct Case {
        std::int64_t X, Z;
        std::int32_t Skip;
        bool On;
    };
    // Across a leg the band runs from 14 below its line to 13 above: 486 to 513 around z = 500,
    // and 986 to 1013 around x = 1000. Along the leg it reaches 7 past the start. Skip -1 leaves
    // no leg out; skipping leg 0 makes its own centre line read as off the deck.
    const Case cases[] = {
        {500, 486, -1, true},  {500, 485, -1, false}, {500, 513, -1, true},   {500, 514, -1, false},
        {-7, 500, -1, true},   {-8, 500, -1, false},  {1007, 500, -1, true},  {500, 500, 0, false},
        {986, 1500, -1, true}, {1013, 1500, 0, true}, {1014, 1500, 0, false}, {1000, 1500, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g.OnAnyDeck(c.X, c.Z, c.Skip), c.On) << c.X << "," << c.Z << " skip " << c.Skip;
}

TEST(RouteGeomTest, BoundsHoldTheLegsWithAMarginAndBothPlatformAreas)
{
    // One leg along X from -104 to 1104 at z = 0: the S platform (along Z) sticks out further.
    const std::vector<RouteLeg> legs{{true, -104, 1104, 0}};
    // The leg with its margin of 48 spans x from -152 to 1152. The platforms reach 224 along their
    // axis from anchors 0 and 1000, which widens this to -224 and 1224.
    EXPECT_EQ(RouteGeom::ComputeBounds(legs, RecordsHalf(0, 0, true), RecordsHalf(1000, 0, true)),
              (RailRect{-224, -48, 1224, 48}));
    // With S turned along Z, its 224 now counts in z, and the x maximum falls back to the leg's
    // 1104 + 48 = 1152.
    EXPECT_EQ(RouteGeom::ComputeBounds(legs, RecordsHalf(0, 0, true), RecordsHalf(1000, 0, false)),
              (RailRect{-224, -224, 1152, 224}));
    // With no legs at all, the platform areas alone give the bounds.
    EXPECT_EQ(RouteGeom::ComputeBounds({}, RecordsHalf(0, 0, false), RecordsHalf(0, 0, true)),
              (RailRect{-224, -224, 224, 224}));

    // Geometries are equal only when they share their leg array.
    const RouteGeom a = GeomOf(legs, RecordsHalf(0, 0, true), RecordsHalf(1000, 0, true));
    // Copying a geometry copies the pointer to the legs, so both share one array and compare
    // equal.
    RouteGeom b = a;
    EXPECT_EQ(a, b);
    b.Legs = std::make_shared<const std::vector<RouteLeg>>(legs);
    EXPECT_NE(a, b) << "same contents, another array";
}

TEST(RailGeometryTest, LGrammarLaysOneLegOrAnL)
{
    struct Case {
        std::int64_t Ax, Az, Bx, Bz;
        std::vector<RouteLeg> Legs;
        std::int32_t SideF, SideS;
        bool FirstAlongX, LastAlongX;
    };
    // Each outer end runs 104 past its anchor, while the corner end stops at the corner: 0 to 1000
    // becomes -104 to 1000. A leg is stored from low to high whichever way the route travels, so
    // swapping the ends of the straight run along Z keeps its leg and only flips both sides.
    const Case cases[] = {
        {0, 0, 1000, 500, {{true, -104, 1000, 0}, {false, 0, 604, 1000}}, 1, -1, true, false},
        {1000, 500, 0, 0, {{true, 0, 1104, 500}, {false, -104, 500, 0}}, -1, 1, true, false},
        {5, 100, 5, -300, {{false, -404, 204, 5}}, 1, 1, false, false},
        {5, -300, 5, 100, {{false, -404, 204, 5}}, -1, -1, false, false},
        {-50, 7, 450, 7, {{true, -154, 554, 7}}, 1, 1, true, true},
    };
    for (const Case& c : cases) {
        const auto shape = RailNetworkGen::LGrammar(c.Ax, c.Az, c.Bx, c.Bz);
        SCOPED_TRACE(testing::Message() << c.Ax << "," << c.Az << " -> " << c.Bx << "," << c.Bz);
        EXPECT_EQ(shape.Legs, c.Legs);
        EXPECT_EQ(shape.SideF, c.SideF);
        EXPECT_EQ(shape.SideS, c.SideS);
        EXPECT_EQ(shape.FirstAlongX, c.FirstAlongX);
        EXPECT_EQ(shape.LastAlongX, c.LastAlongX);
    }
}

TEST(RailGeometryTest, PlatformCentreLiesTowardsTheSideAtFAndAwayAtS)
{
    StationHalf h = RecordsHalf(100, 200, true);
    h.Side = -1;
    // The centre lies 18 from the anchor, across the track: with Side -1 that is z = 200 - 18 at F
    // and 200 + 18 at S. The height is passed through.
    EXPECT_EQ(RailNetworkGen::PlatformCenter(h, 61, true), (Core::Worlds::VoxelCoord{100, 61, 182}));
    EXPECT_EQ(RailNetworkGen::PlatformCenter(h, 61, false), (Core::Worlds::VoxelCoord{100, 61, 218}));
    h.AlongX = false;
    EXPECT_EQ(RailNetworkGen::PlatformCenter(h, 7, true), (Core::Worlds::VoxelCoord{82, 7, 200}));
}

// The X of each waypoint of a segment along X at z = 0 on a flat deck at 40.
std::vector<std::int64_t> SegmentXs(std::int64_t from, std::int64_t to, const std::vector<DeckHump>& humps,
                                    const std::vector<RouteStop>& stops, std::vector<std::int64_t>* ys = nullptr)
{
    // AppendSegment adds to the vector it is given, and this helper likewise appends to ys, so a
    // caller reusing ys has to clear it between calls.
    const RouteGeom g = GeomOf({{true, -104, 1104, 0}}, RecordsHalf(0, 0, true), RecordsHalf(1000, 0, true));
    std::vector<Core::Worlds::VoxelCoord> points;
    RailNetworkGen::AppendSegment(points, g, FlatProfile(40, 20), humps, stops, 0, from, 0, to, 0);
    std::vector<std::int64_t> xs;
    for (const auto& p : points) {
        EXPECT_EQ(p.Z, 0);
        xs.push_back(p.X);
        if (ys)
            ys->push_back(p.Y);
    }
    return xs;
}

TEST(RailGeometryTest, AppendSegmentSamplesTheGridStopsAndHumpsInTravelOrder)
{
    using Xs = std::vector<std::int64_t>;
    std::vector<std::int64_t> ys;
    // The start is kept as it is, followed by the multiples of 64 before the end.
    EXPECT_EQ(SegmentXs(10, 200, {}, {}, &ys), (Xs{10, 64, 128, 192}));
    EXPECT_EQ(ys, (Xs{41, 41, 41, 41})) << "one above the deck top";
    EXPECT_EQ(SegmentXs(200, 10, {}, {}), (Xs{200, 192, 128, 64}));
    EXPECT_EQ(SegmentXs(0, 128, {}, {}), (Xs{0, 64})) << "the end point is not included";
    // A stop on a grid point gives one waypoint; stops on other legs or outside the span none.
    EXPECT_EQ(SegmentXs(10, 200, {}, {{0, 128, false, 0, false}, {1, 100, false, 0, false}, {0, 200, false, 0, false}}),
              (Xs{10, 64, 128, 192}));
    // A stop off the grid gets its own waypoint, sorted into its place along the travel direction.
    EXPECT_EQ(SegmentXs(10, 200, {}, {{0, 100, true, 90, false}}), (Xs{10, 64, 100, 128, 192}));

    // A hump 2 above the deck at 500: no grid point within 44 of it, shoulders at 12 and flanks at 44.
    ys.clear();
    // Shoulders lie at 488 and 512 and flanks at 456 and 544. The 44 is the flat 12 plus 16 for
    // each of the two levels the hump rises above the deck, so the flank is where the slope meets
    // the deck again. 512 is also a grid point and still appears once.
    EXPECT_EQ(SegmentXs(300, 700, {{0, 500, 42}}, {}, &ys), (Xs{300, 320, 384, 448, 456, 488, 512, 544, 576, 640}));
    EXPECT_EQ(ys[5], 43) << "the shoulder stands on the hump's top";
    EXPECT_EQ(SegmentXs(700, 300, {{0, 500, 42}}, {}), (Xs{700, 640, 576, 544, 512, 488, 456, 448, 384, 320}));
    // A hump no higher than the deck adds nothing.
    EXPECT_EQ(SegmentXs(300, 500, {{0, 400, 40}}, {}), (Xs{300, 320, 384, 448}));
}

TEST(RouteArcTest, RadiusKeepsStraightTrackAndIsCapped)
{
    struct Case {
        std::int64_t Dx, Dz;
        std::int32_t Radius; // 0: no arc
    };
    // The radius is the shorter of the two distances less 72, at most 128, and below 12 there is
    // no arc. So 150 gives 78, 400 is capped to 128, 84 gives just 12, and 83 gives none.
    const Case cases[] = {{200, 150, 78}, {-200, 150, 78}, {500, 400, 128}, {80, 500, 0},
                          {500, -80, 0},  {84, 84, 12},    {83, 500, 0}};
    for (const Case& c : cases) {
        const RouteGeom g = GeomOf(RailNetworkGen::LGrammar(1000, 2000, 1000 + c.Dx, 2000 + c.Dz).Legs,
                                   RecordsHalf(1000, 2000, true), RecordsHalf(1000 + c.Dx, 2000 + c.Dz, false));
        const auto arc = RailNetworkGen::ComputeArc(g);
        SCOPED_TRACE(testing::Message() << c.Dx << "," << c.Dz);
        if (c.Radius == 0) {
            EXPECT_FALSE(arc.has_value());
            continue;
        }
        ASSERT_TRUE(arc.has_value());
        EXPECT_EQ(arc->Radius, c.Radius);
        // The first leg runs along X, so the corner has the x of the far anchor and the z of the
        // near one.
        EXPECT_EQ(arc->CornerX, 1000 + c.Dx);
        EXPECT_EQ(arc->CornerZ, 2000);
        EXPECT_EQ(arc->DirIn, c.Dx > 0 ? 1 : -1);
        EXPECT_EQ(arc->DirOut, c.Dz > 0 ? 1 : -1);
    }
}

TEST(RouteArcTest, TangentPointsSectorBoundsAndText)
{
    for (const std::int32_t dirIn : {1, -1}) {
        for (const std::int32_t dirOut : {1, -1}) {
            // All four turn directions are run, since a sign error may show in only some of them.
            const RouteArc arc{1000, 2000, dirIn, dirOut, 78};
            SCOPED_TRACE(arc.ToString());
            EXPECT_EQ(arc.CenterX(), 1000 - 78 * dirIn);
            EXPECT_EQ(arc.CenterZ(), 2000 + 78 * dirOut);
            // Step 0 is the tangent point on the first leg and step 8 the one on the second, so
            // the nine steps cover the quarter circle in travel order.
            EXPECT_EQ(arc.RadialPoint(0, arc.Radius), (std::pair{arc.CenterX(), arc.CornerZ}));
            EXPECT_EQ(arc.RadialPoint(8, arc.Radius), (std::pair{arc.CornerX, arc.CenterZ()}));
            for (std::int32_t step = 0; step <= 8; ++step) {
                const auto [x, z] = arc.RadialPoint(step, arc.Radius);
                EXPECT_TRUE(arc.InSector(x, z)) << "step " << step;
                const std::int64_t r = RouteArc::ISqrt((x - arc.CenterX()) * (x - arc.CenterX()) +
                                                       (z - arc.CenterZ()) * (z - arc.CenterZ()));
                // Points are rounded to whole coordinates and ISqrt rounds down, hence the
                // tolerance of one.
                EXPECT_NEAR(static_cast<double>(r), 78.0, 1.0);
            }
            // Beyond means between the tangent point and the corner, the stretch the arc replaces.
            // On the first leg that is onward in DirIn; on the second it is back against DirOut,
            // as travel there leads away from the corner.
            EXPECT_FALSE(arc.BeyondCorner(0, arc.CenterX())) << "the tangent point is not beyond";
            EXPECT_TRUE(arc.BeyondCorner(0, arc.CenterX() + dirIn));
            EXPECT_FALSE(arc.BeyondCorner(1, arc.CenterZ()));
            EXPECT_TRUE(arc.BeyondCorner(1, arc.CenterZ() - dirOut));
            EXPECT_FALSE(arc.InSector(arc.CenterX() - dirIn, arc.CenterZ()));
        }
    }
    const RouteArc arc{1000, 2000, 1, 1, 78};
    // A margin of 16 is added on the two sides at the corner, 1000 + 16 and 2000 - 16. The two
    // sides through the centre, 922 and 2078, get none.
    EXPECT_EQ(arc.Bounds(), (RailRect{922, 1984, 1016, 2078}));
    EXPECT_EQ(arc.ToString(), "RouteArc { CornerX = 1000, CornerZ = 2000, DirIn = 1, DirOut = 1, Radius = 78, "
                              "CenterX = 922, CenterZ = 2078, Tangent0Along = 922, Tangent1Along = 2078, "
                              "Bounds = (922, 1984, 1016, 2078) }");
}

TEST(RouteArcTest, ISqrtIsExactUpToTheTopOfTheRange)
{
    struct Case {
        std::int64_t X, Root;
    };
    const std::int64_t big = (std::int64_t{1} << 31) - 1;
    // Floating point alone would fail here: as a double, 2^62 - 1 becomes 2^62, whose root is
    // 2^31, one too many. In the last row the next root up, 3037000500, has a square that no
    // longer fits in 64 bits.
    const Case cases[] = {
        {0, 0},
        {15, 3},
        {16, 4},
        {big * big, big},
        {big * big - 1, big - 1},
        {std::int64_t{1} << 62, std::int64_t{1} << 31},
        {(std::int64_t{1} << 62) - 1, big},
        {std::numeric_limits<std::int64_t>::max(), 3037000499},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RouteArc::ISqrt(c.X), c.Root) << c.X;
}

// A column of the survey: ground and water.
struct SurveyColumn {
    std::int32_t Ground = 0;
    // The default means a dry column, so SurveyColumn{40} is ground at 40 without water.
    std::int32_t WaterY = Outdoor::ColumnSample::NoWater;
};

TEST(DeckLevelTest, SurveyStandsAboveTheHighestGroundAndWater)
{
    const auto flat = [](std::int64_t, std::int64_t) { return SurveyColumn{40}; };
    EXPECT_EQ(RailNetworkGen::SurveyLevel(0, 0, true, flat), 60);

    struct Case {
        std::int64_t X, Z; // the odd column, relative to the centre (1000, -3000)
        bool AlongX;
        SurveyColumn Odd;
        std::int32_t Level;
    };
    // Ground needs 20 above it and water 36: water at 50 gives 86, ground at 45 gives 65. The
    // surrounding columns at 40 already give 60, so 60 means the odd column was not sampled or did
    // not count. Water level with ground at 30 would give 66 if it counted.
    const Case cases[] = {
        {13, 16, true, {30, 50}, 86},                                // water over ground
        {13, 16, true, {45, 30}, 65},                                // water below its ground is ignored
        {-355, 272, true, {90}, 110},                                // the far corner is sampled
        {349, -272, true, {90}, 110},                                // the last column along
        {355, 0, true, {90}, 60},                                    // 355 is off the 16-grid from -355
        {16, 0, true, {90}, 60},                                     // along X the columns lie at -355 + 16 k
        {-272, -355, false, {90}, 110},                              // platforms along Z swap the extents
        {-355, 0, false, {90}, 60},     {13, 0, true, {30, 30}, 60}, // water at the ground is no water
        {13, 0, true, {-20, 70}, 106},                               // a deep sea column
    };
    for (const Case& c : cases) {
        const auto sample = [&c](std::int64_t x, std::int64_t z) {
            return x == 1000 + c.X && z == -3000 + c.Z ? c.Odd : SurveyColumn{40};
        };
        EXPECT_EQ(RailNetworkGen::SurveyLevel(1000, -3000, c.AlongX, sample), c.Level)
            << c.X << "," << c.Z << " alongX " << c.AlongX;
    }

    std::size_t columns = 0;
    RailNetworkGen::SurveyLevel(0, 0, false, [&columns](std::int64_t, std::int64_t) {
        ++columns;
        return SurveyColumn{};
    });
    // Across, -272 to 272 in steps of 16 makes 35 columns; along, -355 to 349 makes 45. A column
    // sampled twice would raise the count.
    EXPECT_EQ(columns, 35u * 45u);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
