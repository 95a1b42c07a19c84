/*
 * Drives a map overlay without a window or GL context and checks the geometry, text and state it
 * produces. Draw tests fill a snapshot, scene or waypoint, let one draw method write into a
 * TestBatch, then read back quads, text runs and vertex colours. Gesture tests feed timed finger
 * lists to UpdateTouch and look at the pending tap, the long press and the view. Nearly all
 * expected pixels assume a 640 x 360 screen centred on the world origin at zoom 1, so changing
 * that size or scale shifts most of the numbers.
 */
#include "client/map/MapOverlay.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/map/Eventually.hpp"
#include "client/map/MapGlyphs.hpp"
#include "client/map/MapTileRasterizer.hpp"
#include "client/map/WaypointState.hpp"
#include "client/scene/GameScene.hpp"
#include "client/scene/QuestClientState.hpp"
#include "client/map/MapOverlayProbe.hpp"
#include "client/ui/HudBatchProbe.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::QuadsOf;
using Tests::TestBatch;
using Tests::TextsOf;
using Tests::VerticesOf;
using WorldGen::Structures::BuildingArchetype;

// The screen centre is therefore (320, 180), the point the literal pixel positions below are
// measured from.
constexpr float OverlayW = 640.0f;
constexpr float OverlayH = 360.0f;

// World voxels of a screen point of the 640 x 360 map centred on the origin at zoom 1.
double Wx(float sx)
{
    // Zoom 1 shows 4 voxels per pixel, so screen x 100 is (100 - 320) * 4 = -880 voxels.
    return (sx - OverlayW / 2.0f) * 4.0;
}
double Wz(float sy)
{
    return (sy - OverlayH / 2.0f) * 4.0;
}

// Vertices of exactly that colour.
std::size_t CountOverlayColor(const HudBatch& batch, const glm::vec4& color)
{
    std::size_t n = 0;
    // Counts vertices, not shapes: a solid rectangle or a line segment adds six, so expected
    // counts are multiples of six.
    for (const Tests::BatchVertex& v : VerticesOf(batch))
        if (v.Color == color)
            ++n;
    return n;
}

// Matches a whole text run at one scale, not a substring. Names reach the batch in capitals, so
// "Central" has to be looked up as "CENTRAL".
bool HasOverlayText(const HudBatch& batch, float scale, const std::string& text)
{
    const std::vector<std::string> texts = TextsOf(batch, scale);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Compares floats exactly. Expected values must be computed the way the drawing computes them,
// such as 0.85f * 0.6f for a faded alpha, or a rounding difference fails the match.
bool HasQuad(const HudBatch& batch, float x, float y, float w, float h, const glm::vec4& color)
{
    for (const Tests::BatchQuad& q : QuadsOf(batch))
        if (q.IsSolid() && q.X == x && q.Y == y && q.W == w && q.H == h && q.Color == color)
            return true;
    return false;
}

// Returned non-const so a test can fill it in, and shared because UseSnapshot takes it that way;
// the direct draw calls only borrow the raw pointer.
std::shared_ptr<MapDataLayer::Snapshot> EmptySnapshot()
{
    return std::make_shared<MapDataLayer::Snapshot>();
}

// Whole pixels give whole multiples of 4 voxels, so the casts drop nothing: (400, 100) becomes x
// 320, z -320.
Poi PoiAt(float sx, float sy, BuildingArchetype archetype, std::string city = "RIVA")
{
    return {static_cast<std::int64_t>(Wx(sx)), static_cast<std::int64_t>(Wz(sy)), archetype, std::move(city)};
}

// Owns an overlay that has no tile drawer, with its view on the origin so that Wx and Wz hold.
// Tests that call Open afterwards move the centre to the position they pass.
struct Map {
    Map() : Overlay(Tests::MakeTestOverlay()) { Overlay->View().Center(0.0, 0.0); }
    MapOverlay& operator*() { return *Overlay; }
    MapOverlay* operator->() { return Overlay.get(); }
    std::unique_ptr<MapOverlay> Overlay;
};

// Covers the three outcomes of one finger: a short still touch is a tap, a long still one a long
// press, and a moving one pans the view.
TEST(MapOverlayTest, TouchGesturesTapLongPressAndDrag)
{
    using P = MapOverlay::TouchPoint;
    // All fingers down at one moment, each as id, x and y. An empty list means every finger has
    // been lifted.
    struct Frame {
        std::vector<P> Points;
        double Time;
    };
    struct Case {
        const char* Name;
        std::vector<Frame> Frames;
        bool Tap;
    };
    // The pairs bracket both limits: 8 pixels of movement still taps and 9 does not, 0.79 s still
    // taps and 0.8 s does not. A second finger cancels the tap even though the first one never
    // moved.
    const std::vector<Case> taps = {
        {"still", {{{{1, 100, 100}}, 0.0}, {{{1, 100, 100}}, 0.5}, {{}, 0.7}}, true},
        {"moved 8", {{{{1, 100, 100}}, 0.0}, {{{1, 108, 100}}, 0.1}, {{}, 0.2}}, true},
        {"moved 9", {{{{1, 100, 100}}, 0.0}, {{{1, 109, 100}}, 0.1}, {{}, 0.2}}, false},
        {"0.79 s", {{{{1, 100, 100}}, 0.0}, {{}, 0.79}}, true},
        {"released at 0.8 s", {{{{1, 100, 100}}, 0.0}, {{}, 0.8}}, false},
        {"second finger", {{{{1, 100, 100}}, 0.0}, {{{1, 100, 100}, {2, 300, 100}}, 0.1}, {{}, 0.2}}, false},
    };
    for (const Case& c : taps) {
        // A fresh overlay per case, so no gesture state carries over from the previous one.
        Map map;
        map->Open({0.0f, 0.0f, 0.0f});
        for (const Frame& frame : c.Frames)
            map->UpdateTouch(frame.Points, OverlayW, OverlayH, frame.Time);
        // Also holds for the release at 0.8 s: a long press needs a frame with the finger still
        // down at that time, so that case gives neither gesture.
        EXPECT_FALSE(map->HasPendingLongPress()) << c.Name;
        const std::optional<glm::vec2> tap = map->TakePendingTap();
        EXPECT_EQ(tap.has_value(), c.Tap) << c.Name;
        if (tap) {
            // The tap is reported where the finger landed. In "moved 8" the finger ends at x 108,
            // yet the tap is at 100.
            EXPECT_EQ(*tap, glm::vec2(100.0f, 100.0f)) << c.Name;
        }
        // Taking the tap clears it, so one touch cannot be handled twice.
        EXPECT_FALSE(map->HasPendingTap()) << c.Name;
    }

    // Held still: one long press at 0.8 s however long the finger stays, and no tap after it.
    Map hold;
    hold->Open({0.0f, 0.0f, 0.0f});
    int presses = 0;
    // 51 frames, from 0.0 to 5.0 s. Multiplying 0.1 by 8 is exact in binary, so frame 8 is at the
    // same double as 0.8 and the limit is met there, not one frame later.
    for (int i = 0; i <= 50; ++i) {
        hold->UpdateTouch(std::vector<P>{{7, 200, 150}}, OverlayW, OverlayH, i * 0.1);
        if (const std::optional<glm::vec2> press = hold->TakePendingLongPress()) {
            ++presses;
            EXPECT_EQ(*press, glm::vec2(200.0f, 150.0f));
            EXPECT_EQ(i, 8);
        }
    }
    hold->UpdateTouch({}, OverlayW, OverlayH, 5.1);
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(hold->HasPendingTap());
    // Holding still must not detach the view from the player.
    EXPECT_FALSE(hold->Detached);

    // A drag pans from its first move; the world follows the finger.
    Map drag;
    drag->Open({0.0f, 0.0f, 0.0f});
    drag->UpdateTouch(std::vector<P>{{3, 100, 100}}, OverlayW, OverlayH, 0.0);
    EXPECT_FALSE(drag->Detached);
    drag->UpdateTouch(std::vector<P>{{3, 102, 99}}, OverlayW, OverlayH, 0.02);
    // The finger moved only about 2 pixels, well inside the 8 pixel tap limit, so panning does not
    // wait until a tap is ruled out.
    EXPECT_TRUE(drag->Detached);
    // Finger 2 px right and 1 px up, at 4 voxels per pixel: the centre moves the opposite way, by
    // -8 in x and +4 in z.
    EXPECT_EQ(drag->View().CenterX, -8.0);
    EXPECT_EQ(drag->View().CenterZ, 4.0);
    // Opening again recentres and forgets the gesture.
    drag->Open({500.0f, 0.0f, -500.0f});
    EXPECT_FALSE(drag->Detached);
    EXPECT_EQ(drag->View().CenterX, 500.0);
    // The finger went down before Open and is lifted after 0.1 s and about 2 px. Had Open kept the
    // gesture, this release would count as a tap.
    drag->UpdateTouch({}, OverlayW, OverlayH, 0.1);
    EXPECT_FALSE(drag->HasPendingTap());
}

TEST(MapOverlayTest, PinchZoomsOneStepPastThirtyPercentAndTakesTheNewReference)
{
    using P = MapOverlay::TouchPoint;
    Map map;
    map->Open({0.0f, 0.0f, 0.0f});
    // Puts two fingers d pixels apart around the screen centre and returns the zoom after that
    // frame. Calls depend on each other, since each is judged against the distance kept from
    // earlier ones.
    const auto pinch = [&](float d, double t) {
        map->UpdateTouch(std::vector<P>{{1, 320.0f - d / 2.0f, 180.0f}, {2, 320.0f + d / 2.0f, 180.0f}}, OverlayW,
                         OverlayH, t);
        return map->View().Zoom;
    };
    EXPECT_EQ(pinch(100.0f, 0.0), 1);
    // 129 / 100 is 1.29, just short of the 1.3 ratio, while 131 / 100 passes it.
    EXPECT_EQ(pinch(129.0f, 0.1), 1);
    EXPECT_EQ(pinch(131.0f, 0.2), 2);
    // 131 is the reference now: 170 is below 1.3 x 131.
    EXPECT_EQ(pinch(170.0f, 0.3), 2);
    // 171 / 131 is about 1.305, so the zoom steps in and 171 becomes the reference.
    EXPECT_EQ(pinch(171.0f, 0.4), 3);
    // Zooming out uses the inverse ratio: 171 / 1.3 is about 131.5, and 131 lies below it.
    EXPECT_EQ(pinch(131.0f, 0.5), 2);
    // Lifting the fingers drops the reference: the next pinch starts afresh.
    map->UpdateTouch({}, OverlayW, OverlayH, 0.6);
    map->UpdateTouch({}, OverlayW, OverlayH, 0.7);
    // Against the old reference of 131, a distance of 40 would zoom out at once. Staying at 2
    // shows that 40 was taken as a new start.
    EXPECT_EQ(pinch(40.0f, 0.8), 2);
    // 30 / 40 is 0.75, below 1 / 1.3 or about 0.77, so this is one step out.
    EXPECT_EQ(pinch(30.0f, 0.9), 1);
}

// Labels claim rectangles in drawing order, stations first and then towns in list order, so an
// earlier town wins over a later one.
TEST(MapOverlayTest, LabelsYieldOnStrictOverlapButStationsNeverDo)
{
    Map map;
    auto snapshot = EmptySnapshot();
    // Two stations on one spot both keep their labels; the town under them yields.
    snapshot->RailStations = {{static_cast<std::int64_t>(Wx(100)), static_cast<std::int64_t>(Wz(100)), "One", 'R'},
                              {static_cast<std::int64_t>(Wx(104)), static_cast<std::int64_t>(Wz(100)), "Two", 'R'}};
    snapshot->Towns = {
        {static_cast<std::int64_t>(Wx(100)), static_cast<std::int64_t>(Wz(100)), "Under", false},
        {static_cast<std::int64_t>(Wx(300)), static_cast<std::int64_t>(Wz(200)), "Alpha", true},
        // 2 px right of Alpha: overlapping, drawn nothing at all.
        {static_cast<std::int64_t>(Wx(302)), static_cast<std::int64_t>(Wz(200)), "Beta", false},
        // Alpha's rectangle is y 193..204; this one starts at 204: touching is no overlap.
        {static_cast<std::int64_t>(Wx(300)), static_cast<std::int64_t>(Wz(211)), "Gamma", false},
    };
    TestBatch batch;
    map->DrawTransit(batch, OverlayW, OverlayH, snapshot.get());
    const std::vector<std::string> labels = TextsOf(batch, 1.5f);
    // The order matters as well as the content: it shows stations being placed before towns.
    EXPECT_EQ(labels, (std::vector<std::string>{"ONE", "TWO", "ALPHA", "GAMMA"}));
    // One dot per town drawn, six vertices each.
    EXPECT_EQ(CountOverlayColor(batch, {0.92f, 0.9f, 0.82f, 0.95f}), 12u);
    EXPECT_EQ(map->PlacedLabels().size(), 4u);
    // Index 2 is Alpha, after the two stations. Its label starts 4 px right of the dot at (300,
    // 200) and spans 11 px from y 193, so Gamma, 11 px lower, starts exactly at 204.
    EXPECT_EQ(map->PlacedLabels()[2], (MapOverlay::LabelRect{304.0f, 193.0f, 353.0f, 204.0f}));
    // A town more than 20 pixels off screen is skipped before it claims a label.
    snapshot->Towns = {{static_cast<std::int64_t>(Wx(-21)), 0, "Far", false}};
    TestBatch far;
    map->DrawTransit(far, OverlayW, OverlayH, snapshot.get());
    EXPECT_FALSE(HasOverlayText(far, 1.5f, "FAR"));
    // Only the two stations remain. The list is rebuilt on each DrawTransit, otherwise the labels
    // of the first draw would still be counted and could block new ones.
    EXPECT_EQ(map->PlacedLabels().size(), 2u);
}

TEST(MapOverlayTest, ZoomZeroHidesStopsAndLettersAndShortensMalls)
{
    auto snapshot = EmptySnapshot();
    snapshot->RailStations = {{static_cast<std::int64_t>(Wx(200)), 0, "Central", 'R', false}};
    snapshot->BusStops = {{static_cast<std::int64_t>(Wx(100)), 0, "Elm", 'B'}};
    snapshot->SubwayStops = {{static_cast<std::int64_t>(Wx(150)), 0, "Deep", 'M'}};
    snapshot->Malls = {PoiAt(400, 100, BuildingArchetype::Mall)};

    // Half is half the side of the station square in pixels; the flags say which items must appear
    // at that zoom.
    struct Case {
        int Zoom;
        float Half;
        bool Letters, Bus, Metro, StationLabel;
        std::string MallLabel;
    };
    for (const Case& c : std::vector<Case>{{0, 4.0f, false, false, false, false, "M"},
                                           {1, 6.0f, true, false, true, true, "M MALL"},
                                           {3, 6.0f, true, true, true, true, "M MALL"}}) {
        Map map;
        map->View().SetZoom(c.Zoom);
        // The same screen points at every zoom.
        auto scaled = std::make_shared<MapDataLayer::Snapshot>(*snapshot);
        // Voxels per pixel halve with each zoom step, so k is 2 at zoom 0 and 0.25 at zoom 3. The
        // station at -480 voxels becomes -960, and 960 / 8 = 120 px left of centre is x 200 again.
        const double k = MapView::VoxelsPerPixel(c.Zoom) / 4.0;
        // Only X is scaled because these stops all have Z 0; the malls below need both axes.
        for (auto* list : {&scaled->RailStations, &scaled->BusStops, &scaled->SubwayStops})
            for (MapDataLayer::Station& s : *list)
                s.X = static_cast<std::int64_t>(static_cast<double>(s.X) * k);
        for (Poi& p : scaled->Malls) {
            p.X = static_cast<std::int64_t>(static_cast<double>(p.X) * k);
            p.Z = static_cast<std::int64_t>(static_cast<double>(p.Z) * k);
        }
        TestBatch batch;
        map->DrawTransit(batch, OverlayW, OverlayH, scaled.get());
        // The station's screen point, the same in every case thanks to the scaling above.
        const float x = 200.0f;
        const float y = 180.0f;
        EXPECT_TRUE(HasQuad(batch, x - c.Half, y - c.Half, 2 * c.Half, 2 * c.Half, MapPalette::Rail)) << c.Zoom;
        EXPECT_EQ(HasOverlayText(batch, 1.0f, "R"), c.Letters) << c.Zoom;
        EXPECT_EQ(CountOverlayColor(batch, MapPalette::Bus) > 0, c.Bus) << c.Zoom;
        EXPECT_EQ(CountOverlayColor(batch, MapPalette::Metro) > 0, c.Metro) << c.Zoom;
        EXPECT_EQ(HasOverlayText(batch, 1.5f, "CENTRAL"), c.StationLabel) << c.Zoom;
        EXPECT_TRUE(HasOverlayText(batch, 1.5f, c.MallLabel)) << c.Zoom;
        // The bus stop's label only from zoom 3.
        EXPECT_EQ(HasOverlayText(batch, 1.5f, "ELM"), c.Zoom > 2) << c.Zoom;
    }
}

TEST(MapOverlayTest, EdgeArrowsPointAtTheNearestPointsOfInterestOffScreen)
{
    const glm::vec4 mallArrow{0.91f, 0.22f, 0.78f, 1.0f};
    const glm::vec4 crownArrow{1.0f, 0.63f, 0.16f, 1.0f};
    // Arrow counts are kept per kind, because whether a kind gets arrows depends on that kind
    // being visible.
    struct Case {
        const char* Name;
        std::vector<Poi> Malls, Crowns;
        std::size_t MallArrows, CrownArrows;
    };
    // A kind with one member on screen gets no arrows, and at most four are drawn in all. In the
    // last case the nearest mall (1000) and nearest crown (5000) go first, then the malls at 1100
    // and 1200. The mall at 1300 is left out although it is closer than the crown.
    const std::vector<Case> cases = {
        {"one mall on screen, five crowns off",
         {PoiAt(400, 100, BuildingArchetype::Mall)},
         {PoiAt(-500, 180, BuildingArchetype::Arcology), PoiAt(1200, 180, BuildingArchetype::Landmark),
          PoiAt(320, 2000, BuildingArchetype::Arcology), PoiAt(320, -900, BuildingArchetype::Landmark),
          PoiAt(3000, 3000, BuildingArchetype::Arcology)},
         0,
         4},
        {"a mall and a crown on screen",
         {PoiAt(400, 100, BuildingArchetype::Mall), PoiAt(-900, 100, BuildingArchetype::Mall)},
         {PoiAt(320, 180, BuildingArchetype::Arcology), PoiAt(2000, 100, BuildingArchetype::Arcology)},
         0,
         0},
        {"a crown in the centre, malls off",
         {PoiAt(-600, 180, BuildingArchetype::Mall)},
         {PoiAt(320, 180, BuildingArchetype::Arcology)},
         1,
         0},
        {"nearest mall, nearest crown, then the rest by distance",
         {PoiAt(1000, 180, BuildingArchetype::Mall), PoiAt(1100, 180, BuildingArchetype::Mall),
          PoiAt(1200, 180, BuildingArchetype::Mall), PoiAt(1300, 180, BuildingArchetype::Mall)},
         {PoiAt(5000, 180, BuildingArchetype::Arcology)},
         3,
         1},
    };
    for (const Case& c : cases) {
        Map map;
        auto snapshot = EmptySnapshot();
        snapshot->Malls = c.Malls;
        snapshot->Crowns = c.Crowns;
        TestBatch batch;
        map->DrawTransit(batch, OverlayW, OverlayH, snapshot.get());
        // Two lines of six vertices per arrow.
        EXPECT_EQ(CountOverlayColor(batch, mallArrow), c.MallArrows * 12) << c.Name;
        EXPECT_EQ(CountOverlayColor(batch, crownArrow), c.CrownArrows * 12) << c.Name;
    }

    // The label: the kind and the distance from the view centre in kilometres, near the arrow.
    Map map;
    auto snapshot = EmptySnapshot();
    snapshot->Malls = {PoiAt(320 + 500, 180, BuildingArchetype::Mall)}; // 2000 voxels east
    TestBatch batch;
    map->DrawTransit(batch, OverlayW, OverlayH, snapshot.get());
    const std::vector<Tests::TextRun> runs = Tests::TextRunsOf(batch, 1.5f);
    // One run only: the mall is off screen, so its own "M MALL" label is not drawn beside the
    // arrow's.
    ASSERT_EQ(runs.size(), 1u);
    // Four voxels make a metre, so 2000 voxels are 500 m.
    EXPECT_EQ(runs[0].Text, "MALL 0.5KM");
    // Edge point x = 320 + 294 = 614; the label (90 px) is pulled inside the right edge.
    EXPECT_FLOAT_EQ(runs[0].X, OverlayW - 90.0f - 4.0f);
    EXPECT_FLOAT_EQ(runs[0].Y, 176.0f);
}

TEST(MapOverlayTest, MarksAtTheEdgeFadeTheWaypointKeepsItsLabelAndPinsLoseTheirs)
{
    Map map;
    Scene::QuestClientState quests;
    // The first mark lies on screen at (100, 180); the second is 25000 pixels to the west and has
    // to be clamped to the left edge.
    quests.Marks = {{11, Scene::QuestMarkKind::Available, static_cast<std::int64_t>(Wx(100)), 0},
                    {12, Scene::QuestMarkKind::Collect, -100000, 0},
                    {13, Scene::QuestMarkKind::None, 0, 0}};
    TestBatch pins;
    map->DrawQuestPins(pins, OverlayW, OverlayH, quests);
    EXPECT_TRUE(HasOverlayText(pins, 1.5f, "QUEST GIVER"));
    EXPECT_FALSE(HasOverlayText(pins, 1.5f, "PICKUP"));
    // A 14 px black backing centred on the pin at (100, 180), so its corner is at 93, 173.
    EXPECT_TRUE(HasQuad(pins, 93.0f, 173.0f, 14.0f, 14.0f, {0.0f, 0.0f, 0.0f, 0.85f}));
    // The edge pin, clamped to x 24 and drawn at 0.6.
    EXPECT_TRUE(HasQuad(pins, 17.0f, 173.0f, 14.0f, 14.0f, {0.0f, 0.0f, 0.0f, 0.85f * 0.6f}));
    // The coloured 10 px square inside the backing, centred on (24, 180). Both alphas are scaled
    // by the same 0.6.
    EXPECT_TRUE(HasQuad(pins, 19.0f, 175.0f, 10.0f, 10.0f, {0.3f, 0.82f, 1.0f, 0.6f}));

    const glm::vec3 player{0.0f, 0.0f, 0.0f};
    WaypointState waypoint;
    waypoint.Set(4000.0, 0.0); // 1000 pixels east
    TestBatch edge;
    map->DrawWaypoint(edge, OverlayW, OverlayH, waypoint, player);
    // At the edge the marker drops to half alpha. 4000 voxels are 1000 m, shown as 1.0KM.
    EXPECT_EQ(CountOverlayColor(edge, {1.0f, 0.25f, 0.9f, 0.5f}), 6u);
    EXPECT_TRUE(HasOverlayText(edge, 1.5f, "WPT 1.0KM"));
    waypoint.Set(40.0, 0.0);
    TestBatch near;
    map->DrawWaypoint(near, OverlayW, OverlayH, waypoint, player);
    // 40 voxels are 10 px and 10 m away, so the marker is on screen and drawn at full alpha.
    EXPECT_EQ(CountOverlayColor(near, {1.0f, 0.25f, 0.9f, 1.0f}), 6u);
    EXPECT_TRUE(HasOverlayText(near, 1.5f, "WPT 10M"));
}

TEST(MapOverlayTest, ScaleBarShowsTheLongestRoundLengthUpTo260Pixels)
{
    struct Case {
        int Zoom;
        std::string Label;
        float Length;
    };
    // At zoom 0 a pixel is 2 m, so 500 m takes 250 px and the next length would pass 260. At zoom
    // 1 a pixel is 1 m: 200 m fits, but 500 m would need 500 px.
    for (const Case& c :
         std::vector<Case>{{0, "500M", 250.0f}, {1, "200M", 200.0f}, {2, "100M", 200.0f}, {3, "50M", 200.0f}}) {
        Map map;
        map->View().SetZoom(c.Zoom);
        TestBatch batch;
        map->DrawChrome(batch, OverlayW, OverlayH, nullptr);
        // The bar hangs 22 px above this line, at y 304, and ends 12 px from the right edge.
        const float e = OverlayH - 34.0f;
        EXPECT_TRUE(HasQuad(batch, OverlayW - c.Length - 12.0f, e - 22.0f, c.Length, 3.0f, {1.0f, 1.0f, 1.0f, 0.9f}))
            << c.Zoom;
        EXPECT_TRUE(HasOverlayText(batch, 1.5f, c.Label)) << c.Zoom;
    }
    // The frame without a data layer: the pattern title, the zone chips and no transit chips; the
    // WATER swatch is the water zone's colour.
    Map map;
    // Kept until the end of the test, where the plate behind the key hints is checked in it.
    TestBatch batch;
    map->DrawChrome(batch, OverlayW, OverlayH, nullptr);
    EXPECT_TRUE(HasOverlayText(batch, 3.0f, "DEV PATTERN - TERRAIN + ROADS ONLY"));
    EXPECT_TRUE(
        HasQuad(batch, 12.0f, OverlayH - 33.0f, 12.0f, 12.0f, {0x2E / 255.0f, 0x7B / 255.0f, 0xD6 / 255.0f, 1.0f}));
    EXPECT_TRUE(HasOverlayText(batch, 2.0f, "BLDG"));
    EXPECT_FALSE(HasOverlayText(batch, 2.0f, "RAIL"));
    EXPECT_TRUE(HasOverlayText(batch, 2.0f, "X 0 Z 0  (0M 0M)"));
    // The scale bar's label has the same text scale, so front() relies on the key hints being
    // drawn before it.
    const std::vector<Tests::TextRun> help = Tests::TextRunsOf(batch, 1.5f);
    ASSERT_FALSE(help.empty());
    // Glyph boxes land on whole pixels.
    EXPECT_NEAR(help.front().X, OverlayW / 2.0f - 382.5f, 0.5f);

    // With data: the city's name and the transit chips.
    map->UseSnapshot(EmptySnapshot());
    // DrawChrome takes the title from the snapshot passed to it, not from the one given to
    // UseSnapshot.
    auto named = EmptySnapshot();
    named->CityName = "Osgate";
    TestBatch data;
    map->DrawChrome(data, OverlayW, OverlayH, named.get());
    EXPECT_TRUE(HasOverlayText(data, 3.0f, "OSGATE"));
    EXPECT_TRUE(HasOverlayText(data, 2.0f, "FRGHT"));
    // Each swatch comes from the colours its layer draws with: the RAIL chip shows the route
    // palette the rail lines take, a stripe each; TRUCK the freight truck's glyph colour.
    std::optional<float> rail;
    std::optional<float> truck;
    // A chip's text starts 16 px right of its swatch: 12 px of swatch and a 4 px gap. Finding the
    // swatch from the text keeps the check independent of the chip order.
    for (const Tests::TextRun& run : Tests::TextRunsOf(data, 2.0f)) {
        if (run.Text == "RAIL")
            rail = run.X - 16.0f;
        if (run.Text == "TRUCK")
            truck = run.X - 16.0f;
    }
    ASSERT_TRUE(rail && truck);
    for (std::size_t i = 0; i < MapPalette::Routes.size(); ++i)
        EXPECT_TRUE(
            HasQuad(data, *rail + 2.0f * static_cast<float>(i), OverlayH - 33.0f, 2.0f, 12.0f, MapPalette::Routes[i]))
            << i;
    EXPECT_TRUE(HasQuad(data, *truck, OverlayH - 33.0f, 12.0f, 12.0f, MapGlyphs::For(5).Color));
    // The key hints stand on a dark plate of their own, a little wider than the line.
    const float helpWidth = 765.0f;
    EXPECT_TRUE(HasQuad(batch, OverlayW / 2.0f - helpWidth / 2.0f - 6.0f, 44.0f, helpWidth + 12.0f, 18.0f,
                        {0.0f, 0.0f, 0.0f, 0.55f}));
}

TEST(MapOverlayTest, ActorsDrawAsGlyphsExceptThePlayersOwnAndThoseOffScreen)
{
    // Heading 0 points up the screen, towards negative z, and a quarter turn negative points east.
    EXPECT_EQ(MapGlyphs::HeadingDir(0.0f), glm::vec2(0.0f, -1.0f));
    const glm::vec2 east = MapGlyphs::HeadingDir(-std::numbers::pi_v<float> / 2.0f);
    // A float pi / 2 is not exact, so its sine and cosine need a tolerance.
    EXPECT_NEAR(east.x, 1.0f, 1e-6f);
    EXPECT_NEAR(east.y, 0.0f, 1e-6f);
    // Out-of-range values have fallbacks: an unknown kind takes glyph 0, a route of -1 the plain
    // rail colour, and a route past the palette wraps round.
    EXPECT_EQ(MapGlyphs::For(9), MapGlyphs::For(0));
    EXPECT_EQ(MapPalette::RailLine(-1), MapPalette::Rail);
    EXPECT_EQ(MapPalette::RailLine(7), MapPalette::Routes[1]);

    Scene::GameScene scene;
    // Actor positions are fixed point with 256 units to a voxel, so 40 voxels are pushed as 10240.
    const auto place = [&](std::int64_t id, std::uint8_t kind, double x, double z) {
        scene.GetOrAddActor(id, kind).PushSnapshot(0.0, 0, static_cast<std::int64_t>(x * 256), 0,
                                                   static_cast<std::int64_t>(z * 256), 0, 0);
    };
    place(1, 1, 0.0, 0.0);      // the player's own actor
    place(2, 3, 40.0, 0.0);     // a bus 10 px east, heading up the screen
    place(3, 7, 0.0, 40.0);     // a car 10 px south: a plain square
    place(4, 2, 100000.0, 0.0); // a train far off
    Map map;
    TestBatch batch;
    // The 1 after the scene is the player's own actor id, which is why the actor placed first is
    // left out.
    map->DrawActors(batch, OverlayW, OverlayH, scene, 1, 1.0);
    const std::vector<Tests::BatchVertex> v = VerticesOf(batch);
    // Bus: body (6) and nose (3); car: a square (6).
    ASSERT_EQ(v.size(), 15u);
    std::size_t noses = 0;
    // The nose tip lies 9 px above the bus centre at (330, 180). Testing one exact vertex checks
    // the position and the heading together.
    for (const Tests::BatchVertex& vertex : v)
        if (vertex.Color == glm::vec4(1.0f, 1.0f, 1.0f, 0.9f) && vertex.Pos == glm::vec2(330.0f, 171.0f))
            ++noses;
    EXPECT_EQ(noses, 1u);
    EXPECT_EQ(CountOverlayColor(batch, {1.0f, 1.0f, 0.9f, 0.95f}), 6u);
}

// Pins are clamped to 24 px from the edge. On a 40 px screen the far limit is 40 - 24 = 16, below
// the near one, so no valid position exists and the marks are left out, even those near the
// centre.
TEST(MapOverlayTest, ATinyFramebufferDrawsNoClampedMarks)
{
    Map map;
    map->SetBorder({0, 0, 1000});
    // DrawLayers takes no snapshot argument and draws the one set here, so the off-screen mall has
    // to be handed over first.
    map->UseSnapshot([] {
        auto s = EmptySnapshot();
        s->Malls = {{100000, 0, BuildingArchetype::Mall, ""}};
        return s;
    }());
    Scene::QuestClientState quests;
    quests.Marks = {{11, Scene::QuestMarkKind::Available, 0, 0}};
    WaypointState waypoint;
    waypoint.Set(10.0, 10.0);
    Scene::GameScene scene;
    TestBatch batch;
    map->DrawLayers(batch, 40.0f, 40.0f, {0.0f, 0.0f, 0.0f}, 0.0f, scene, 1, 0.0, &waypoint, &quests);
    // The colours checked here are the waypoint at full alpha, then the pin backing and the mall
    // arrow further down.
    EXPECT_EQ(CountOverlayColor(batch, {1.0f, 0.25f, 0.9f, 1.0f}), 0u);
    EXPECT_EQ(CountOverlayColor(batch, {1.0f, 1.0f, 1.0f, 1.0f}), 0u);
    EXPECT_EQ(CountOverlayColor(batch, {0.0f, 0.0f, 0.0f, 0.85f}), 0u);
    EXPECT_EQ(CountOverlayColor(batch, {0.91f, 0.22f, 0.78f, 1.0f}), 0u);
    // The frame itself is still drawn.
    EXPECT_TRUE(HasOverlayText(batch, 3.0f, "KESTRELMOOR"));
}

// The border is given as centre x, centre z and half side. 400 voxels are 100 px, so the square
// covers x 220 to 420 and y 80 to 280.
TEST(MapOverlayTest, BorderShadeAndLineFrameTheSquareOnScreen)
{
    Map map;
    map->SetBorder({0, 0, 400}); // 100 px each way at zoom 1
    TestBatch batch;
    map->DrawBorderShade(batch, OverlayW, OverlayH);
    const glm::vec4 shade{0.0f, 0.0f, 0.0f, 0.65f};
    // The top and bottom bands span the full width and the side bands fill only the rows between
    // them. The shade is translucent, so overlapping bands would darken the corners twice.
    EXPECT_TRUE(HasQuad(batch, 0.0f, 0.0f, OverlayW, 80.0f, shade));
    EXPECT_TRUE(HasQuad(batch, 0.0f, 280.0f, OverlayW, 80.0f, shade));
    EXPECT_TRUE(HasQuad(batch, 0.0f, 80.0f, 220.0f, 200.0f, shade));
    EXPECT_TRUE(HasQuad(batch, 420.0f, 80.0f, 220.0f, 200.0f, shade));
    TestBatch line;
    map->DrawBorderLine(line, OverlayW, OverlayH);
    // Four sides of six vertices each.
    EXPECT_EQ(CountOverlayColor(line, {1.0f, 0.32f, 0.25f, 0.95f}), 24u);
    // Wholly off to the east: no line, and the shade covers everything.
    map->View().Center(10000.0, 0.0);
    TestBatch off;
    map->DrawBorderLine(off, OverlayW, OverlayH);
    EXPECT_EQ(off.VertexCount(), 0u);
    TestBatch offShade;
    map->DrawBorderShade(offShade, OverlayW, OverlayH);
    // The square now lies about 2180 px left of the screen, so the band on its right grows to the
    // full width between the top and bottom bands.
    EXPECT_TRUE(HasQuad(offShade, 0.0f, 80.0f, OverlayW, 200.0f, shade));
}

TEST(MapOverlayTest, RailLinesOutsideTheBorderAreGreyedAndOffScreenSegmentsSkipped)
{
    Map map;
    map->SetBorder({0, 0, 400});
    auto snapshot = EmptySnapshot();
    using Core::Worlds::VoxelCoord;
    // Each line holds its points, whether it closes into a loop, and its route number. The second
    // line runs to x 500, past the border at 400, and is greyed as a whole segment, not cut at the
    // border.
    snapshot->RailLines = {
        {std::make_shared<std::vector<VoxelCoord>>(std::vector<VoxelCoord>{{-100, 0, 0}, {100, 0, 0}}), false, 2},
        {std::make_shared<std::vector<VoxelCoord>>(std::vector<VoxelCoord>{{-100, 0, 40}, {500, 0, 40}}), false, 2},
        // Both ends left of the screen: skipped.
        {std::make_shared<std::vector<VoxelCoord>>(std::vector<VoxelCoord>{{-5000, 0, 0}, {-4000, 0, 0}}), false, -1},
    };
    snapshot->BusLines = {
        {std::make_shared<std::vector<VoxelCoord>>(std::vector<VoxelCoord>{{0, 0, 0}, {40, 0, 0}, {40, 0, 40}}), true,
         -1}};
    TestBatch batch;
    map->DrawTransit(batch, OverlayW, OverlayH, snapshot.get());
    EXPECT_EQ(CountOverlayColor(batch, MapPalette::Routes[2]), 6u);
    // The skipped line also lies outside the border, so drawing it would raise this count to 12.
    EXPECT_EQ(CountOverlayColor(batch, {0.42f, 0.42f, 0.48f, 0.45f}), 6u);
    EXPECT_EQ(CountOverlayColor(batch, MapPalette::Rail), 0u);
    // A closed loop of three points: three segments.
    EXPECT_EQ(CountOverlayColor(batch, MapPalette::Bus), 18u);
}

TEST(MapOverlayTest, TilesDrawAtTheirCornersOnceBuilt)
{
    // Shared with the drawer, which the overlay owns, so the test can still read the log after
    // Dispose.
    auto log = std::make_shared<Tests::RecordingTileDrawer::Log>();
    std::unique_ptr<MapOverlay> map = Tests::MakeTestOverlay(log);
    map->Open({0.0f, 0.0f, 0.0f});
    map->View().SetZoom(2);
    // The builder thread finishes the tiles; each Update uploads what is done.
    MapView::TileRange range = map->Update(640, 360, {0.0f, 0.0f, 0.0f});
    // Texture 0 means not built yet, since the uploader numbers from 1. The builder runs on its
    // own thread, so the test polls and calls Update until tile (0, 0) has a texture.
    ASSERT_TRUE(Tests::Eventually([&] {
        if (map->Tiles().TextureFor(0, 0) != 0)
            return true;
        range = map->Update(640, 360, {0.0f, 0.0f, 0.0f});
        return false;
    }));
    ASSERT_NE(map->Tiles().TextureFor(0, 0), 0u);
    // At zoom 2 a tile is 128 px or 256 voxels. The half width of 640 voxels is 2.5 tiles, giving
    // columns -3 to 2, and one spare tile on each side makes -4 to 3. Rows follow the same way
    // from 360 voxels: -2 to 1 becomes -3 to 2.
    EXPECT_EQ(range, (MapView::TileRange{-4, -3, 3, 2}));
    map->DrawTiles(range, 640.0f, 360.0f);
    ASSERT_FALSE(log->Rects.empty());
    // Each upload gets its own number, so the texture alone identifies the tile's rectangle.
    const auto origin = std::find_if(log->Rects.begin(), log->Rects.end(),
                                     [&](const auto& r) { return r.Texture == map->Tiles().TextureFor(0, 0); });
    ASSERT_NE(origin, log->Rects.end());
    // Tile (0, 0) has its corner at the world origin, which is the screen centre here.
    EXPECT_EQ(origin->X, 320.0f);
    EXPECT_EQ(origin->Y, 180.0f);
    EXPECT_EQ(origin->Size, 128.0f);
    map->Dispose();
    EXPECT_TRUE(log->Disposed);
}

} // namespace
} // namespace Kestrelmoor::Client
