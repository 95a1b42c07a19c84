/*
 * Checks the minimap from its geometry up to the shapes it draws. A panel of 240 pixels a side
 * holds a disc of radius 120 centred on the player; lines are cut to that disc, while stops,
 * actors and the waypoint have their own distance limits near the rim. Most drawing tests call
 * DrawLayers on a batch and search its vertices, quads and texts for colours and places; one
 * records the tile pass instead. Distances come in voxels, 4 to a metre, and the zoom index gives
 * 4, 2 or 1 voxels a pixel.
 */
#include "client/map/MinimapRenderer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/map/Eventually.hpp"
#include "client/map/MapGlyphs.hpp"
#include "client/map/MapOverlayProbe.hpp"
#include "client/map/MinimapTransitGeometry.hpp"
#include "client/map/WaypointState.hpp"
#include "client/scene/GameScene.hpp"
#include "client/ui/HudBatchProbe.hpp"

namespace Kestrelmoor::Client {
namespace {

using Core::Worlds::VoxelCoord;
using Segment = MinimapTransitGeometry::Segment;
using Tests::TestBatch;

// The panel of a 1600 x 900 framebuffer without touch controls, and its disc.
constexpr MinimapRenderer::Panel Panel{1344.0f, 638.0f, 240.0f};
constexpr glm::vec2 Centre{1464.0f, 758.0f};
constexpr float Radius = 120.0f;

// The tile rectangles and the pass the minimap asks to be drawn.
class RecordingMinimapDrawer final : public IMinimapTileDrawer {
public:
    struct Log {
        std::optional<Pass> Began;
        std::vector<std::array<float, 3>> Rects;
        bool Disposed = false;
    };
    // The minimap takes ownership of the drawer, so the test keeps a second reference to the log
    // and can read it even after the drawer is gone.
    explicit RecordingMinimapDrawer(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    void Begin(const Pass& pass) override
    {
        m_log->Began = pass;
        // Each pass starts afresh, so the log holds the rectangles of the latest DrawTiles and not
        // a sum.
        m_log->Rects.clear();
    }
    void Draw(std::uint32_t, float x, float y, float size) override { m_log->Rects.push_back({x, y, size}); }
    void End() override {}
    void Dispose() override { m_log->Disposed = true; }

private:
    std::shared_ptr<Log> m_log;
};

std::unique_ptr<MinimapRenderer> MakeMinimap(std::shared_ptr<RecordingMinimapDrawer::Log> log = nullptr)
{
    std::unique_ptr<IMinimapTileDrawer> drawer;
    if (log)
        drawer = std::make_unique<RecordingMinimapDrawer>(std::move(log));
    return std::make_unique<MinimapRenderer>(
        std::make_unique<Tests::NumberingUploader>(), std::move(drawer),
        [](std::int64_t, std::int64_t) { return MapTileImage{}; }, nullptr);
}

std::shared_ptr<const std::vector<VoxelCoord>> MinimapLine(std::vector<VoxelCoord> points)
{
    return std::make_shared<const std::vector<VoxelCoord>>(std::move(points));
}

// Counts vertices, not shapes: a solid quad adds 6, as two triangles. Colours must match exactly,
// alpha included, which lets a caller tell a half-transparent shape from an opaque one.
std::size_t CountMinimapColor(const HudBatch& batch, const glm::vec4& color)
{
    std::size_t n = 0;
    for (const Tests::BatchVertex& v : Tests::VerticesOf(batch))
        if (v.Color == color)
            ++n;
    return n;
}

bool HasVertex(const HudBatch& batch, glm::vec2 at, const glm::vec4& color)
{
    for (const Tests::BatchVertex& v : Tests::VerticesOf(batch))
        if (v.Color == color && std::abs(v.Pos.x - at.x) < 0.01f && std::abs(v.Pos.y - at.y) < 0.01f)
            return true;
    return false;
}

bool HasMinimapText(const HudBatch& batch, const std::string& text)
{
    const std::vector<std::string> texts = Tests::TextsOf(batch, 1.5f);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

float Length(glm::vec2 v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

TEST(MinimapTest, PanelKeepsClearOfTheTouchButtons)
{
    struct Case {
        float W, H;
        bool Touch;
        MinimapRenderer::Panel Expected;
    };
    // Without touch the panel sits 16 pixels from the right edge, x = 1600 - 240 - 16 = 1344, and
    // its top is 262 above the bottom edge: 240 for the panel and 22 beneath it. A height of 0 or
    // less would put the top off the screen, so y stops at 16.
    const Case cases[] = {
        {1600.0f, 900.0f, false, Panel},
        // Tall enough: the scale label's band and 16 pixels above the button zone (its top is 312.84).
        {1600.0f, 900.0f, true, {1344.0f, 312.84f - 262.0f, 240.0f}},
        // Too short: left of the zone (its left edge is 1391.52), at the usual height.
        {1600.0f, 400.0f, true, {1391.52f - 256.0f, 138.0f, 240.0f}},
        // Too narrow as well: never closer than 16 pixels to the left edge.
        {300.0f, 300.0f, true, {16.0f, 38.0f, 240.0f}},
        {800.0f, 0.0f, true, {544.0f, 16.0f, 240.0f}},
        {800.0f, -5.0f, false, {544.0f, 16.0f, 240.0f}},
    };
    for (const Case& c : cases) {
        const MinimapRenderer::Panel panel = MinimapRenderer::PanelRect(c.W, c.H, c.Touch);
        EXPECT_NEAR(panel.X, c.Expected.X, 1e-3f) << c.W << "x" << c.H << " touch " << c.Touch;
        EXPECT_NEAR(panel.Y, c.Expected.Y, 1e-3f) << c.W << "x" << c.H << " touch " << c.Touch;
        EXPECT_EQ(panel.Size, 240.0f);
    }
}

TEST(MinimapTest, SegmentsAreClippedToTheDisc)
{
    struct Case {
        const char* Name;
        glm::vec2 A, B;
        std::optional<Segment> Expected;
    };
    // The disc has radius 10 about the origin. The fifth case lies on a line that meets the disc
    // although the segment, from x = 15 to 30, does not, so hits on the endless line must be
    // limited to the segment. The degenerate cases have next to no length to divide by; what
    // counts is where the point lies, and (3, 4) is 5 from the centre.
    const Case cases[] = {
        {"crossing", {-20.0f, 0.0f}, {20.0f, 0.0f}, Segment{{-10.0f, 0.0f}, {10.0f, 0.0f}}},
        {"inside", {-3.0f, 1.0f}, {4.0f, 2.0f}, Segment{{-3.0f, 1.0f}, {4.0f, 2.0f}}},
        {"leaving", {0.0f, 0.0f}, {0.0f, 20.0f}, Segment{{0.0f, 0.0f}, {0.0f, 10.0f}}},
        {"outside", {-20.0f, 15.0f}, {20.0f, 15.0f}, std::nullopt},
        {"short of the disc on its line", {15.0f, 0.0f}, {30.0f, 0.0f}, std::nullopt},
        {"degenerate inside", {3.0f, 4.0f}, {3.0f, 4.0f}, Segment{{3.0f, 4.0f}, {3.0f, 4.0f}}},
        {"degenerate outside", {30.0f, 0.0f}, {30.0f, 0.0001f}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Segment> clipped = MinimapTransitGeometry::ClipSegmentToDisc(c.A, c.B, {0.0f, 0.0f}, 10.0f);
        ASSERT_EQ(clipped.has_value(), c.Expected.has_value()) << c.Name;
        if (!clipped)
            continue;
        EXPECT_NEAR(clipped->A.x, c.Expected->A.x, 1e-4f) << c.Name;
        EXPECT_NEAR(clipped->A.y, c.Expected->A.y, 1e-4f) << c.Name;
        EXPECT_NEAR(clipped->B.x, c.Expected->B.x, 1e-4f) << c.Name;
        EXPECT_NEAR(clipped->B.y, c.Expected->B.y, 1e-4f) << c.Name;
    }
}

TEST(MinimapTest, PolylinesBecomeClippedScreenSegments)
{
    MinimapView view; // 2 voxels per pixel
    // The frame holds a pointer to the view, which must outlive it. The player stands at world (0,
    // 0), so that point falls on the disc's centre.
    const MinimapTransitGeometry::Frame frame{&view, 0.0, 0.0, Panel.X, Panel.Y, Panel.Size, Centre, Radius};
    const std::vector<VoxelCoord> one{{0, 0, 0}};
    EXPECT_TRUE(MinimapTransitGeometry::ClippedPanelSegments(one, false, frame).empty());

    // A rail line crossing the whole disc west to east is drawn only inside it.
    const std::vector<VoxelCoord> across{{-1000, 0, 0}, {1000, 0, 0}};
    const std::vector<Segment> cut = MinimapTransitGeometry::ClippedPanelSegments(across, false, frame);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_NEAR(cut[0].A.x, Centre.x - Radius, 1e-3f);
    EXPECT_NEAR(cut[0].B.x, Centre.x + Radius, 1e-3f);
    EXPECT_NEAR(cut[0].A.y, Centre.y, 1e-3f);

    // A square inside the disc: three sides open, four closed; one far away gives nothing.
    const std::vector<VoxelCoord> square{{-40, 0, -40}, {40, 0, -40}, {40, 0, 40}, {-40, 0, 40}};
    EXPECT_EQ(MinimapTransitGeometry::ClippedPanelSegments(square, false, frame).size(), 3u);
    const std::vector<Segment> closed = MinimapTransitGeometry::ClippedPanelSegments(square, true, frame);
    ASSERT_EQ(closed.size(), 4u);
    // The closing side comes last and runs from the fourth point back to the first; 40 voxels are
    // 20 pixels at this zoom.
    EXPECT_EQ(closed[3], (Segment{{Centre.x - 20.0f, Centre.y + 20.0f}, {Centre.x - 20.0f, Centre.y - 20.0f}}));
    const std::vector<VoxelCoord> far{{5000, 0, 5000}, {6000, 0, 5000}, {6000, 0, 6000}};
    EXPECT_TRUE(MinimapTransitGeometry::ClippedPanelSegments(far, true, frame).empty());
}

TEST(MinimapTest, CullingFarSegmentsKeepsEveryClippedPiece)
{
    // A long wandering polyline, most of it far from the disc: the segments the minimap keeps are
    // exactly those the disc clip keeps of every segment.
    MinimapView view;
    view.SetZoomIndex(2);
    const MinimapTransitGeometry::Frame frame{&view, 37.0, -12.0, Panel.X, Panel.Y, Panel.Size, Centre, Radius};
    std::vector<VoxelCoord> points;
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::int64_t x = -3000, z = 40;
    for (int i = 0; i < 4000; ++i) {
        // Unsigned arithmetic wraps by definition, so the same points come out on each machine and
        // run.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The step in x lies between -28 and 32, about 2 on average, and in z between -20 and 20.
        // Over 4000 points the line drifts east by some 8000 voxels from -3000 and so passes the
        // player at x = 37.
        x += static_cast<std::int64_t>((state >> 33) % 61) - 28;
        z += static_cast<std::int64_t>((state >> 17) % 41) - 20;
        points.emplace_back(x, 0, z);
    }
    std::vector<Segment> expected;
    const auto screen = [&](const VoxelCoord& p) {
        return view.WorldToPanel(static_cast<double>(p.X), static_cast<double>(p.Z), 37.0, -12.0, Panel.Size) +
               glm::vec2(Panel.X, Panel.Y);
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        const VoxelCoord& next = points[(i + 1) % points.size()];
        if (const auto cut = MinimapTransitGeometry::ClipSegmentToDisc(screen(points[i]), screen(next), Centre, Radius))
            expected.push_back(*cut);
    }
    // Guards against a hollow comparison: some segments must reach the disc, and more than three
    // quarters of them must miss it, or there would be little to cull.
    ASSERT_GT(expected.size(), 10u);
    ASSERT_LT(expected.size(), points.size() / 4);
    EXPECT_EQ(MinimapTransitGeometry::ClippedPanelSegments(points, true, frame), expected);
}

TEST(MinimapTest, LinesByZoomAndTheScaleLabel)
{
    auto snapshot = std::make_shared<MapDataLayer::Snapshot>();
    // The lines pass 50 or 30 voxels from the player. The disc reaches 120 voxels even at zoom 2,
    // so all three cross it at each zoom, and a missing colour means that the zoom hides the line,
    // not that it was clipped away.
    snapshot->BusLines = {{MinimapLine({{-300, 0, 50}, {300, 0, 50}}), false, -1}};
    snapshot->SubwayLines = {{MinimapLine({{50, 0, -300}, {50, 0, 300}}), false, -1}};
    snapshot->RailLines = {{MinimapLine({{-300, 0, -30}, {300, 0, -30}}), false, -1}};
    struct Case {
        std::int32_t Zoom;
        bool Bus, Metro;
        std::string Label;
    };
    // The label is the panel's width in metres: 240 pixels at 4 voxels a pixel are 960 voxels, or
    // 240 m, and each step halves that. Rail shows at all three zooms, metro from zoom 1 and buses
    // at zoom 2.
    const Case cases[] = {
        {0, false, false, "240M ACROSS"},
        {1, false, true, "120M ACROSS"},
        {2, true, true, "60M ACROSS"},
    };
    Scene::GameScene scene;
    for (const Case& c : cases) {
        auto minimap = MakeMinimap();
        minimap->UseSnapshot(snapshot);
        minimap->View().SetZoomIndex(c.Zoom);
        TestBatch batch;
        minimap->DrawLayers(batch, Panel, {0.0f, 0.0f, 0.0f}, 0.0f, scene, 0, 0.0, nullptr);
        EXPECT_EQ(CountMinimapColor(batch, MapPalette::Bus) > 0, c.Bus) << c.Zoom;
        EXPECT_EQ(CountMinimapColor(batch, MapPalette::Metro) > 0, c.Metro) << c.Zoom;
        EXPECT_GT(CountMinimapColor(batch, MapPalette::Rail), 0u) << c.Zoom;
        EXPECT_EQ(minimap->ScaleLabel(), c.Label);
        EXPECT_TRUE(HasMinimapText(batch, c.Label)) << c.Zoom;
        minimap->Dispose();
    }
}

TEST(MinimapTest, StopsShowAtEveryZoomInsideTheRim)
{
    auto snapshot = std::make_shared<MapDataLayer::Snapshot>();
    // At zoom 0 (4 voxels a pixel): a bus stop 40 px east, a metro stop 40 px west, a rail station
    // 40 px north, and a bus stop just beyond r - 2 from the centre.
    snapshot->BusStops = {{160, 0, "Elm", 'B', false}, {0, 475, "Rim", 'B', false}};
    snapshot->SubwayStops = {{-160, 0, "Deep", 'M', false}};
    snapshot->RailStations = {{0, -160, "Harbour", 'R', false}};
    auto minimap = MakeMinimap();
    minimap->UseSnapshot(snapshot);
    minimap->View().SetZoomIndex(0);
    TestBatch batch;
    Scene::GameScene scene;
    minimap->DrawLayers(batch, Panel, {0.0f, 0.0f, 0.0f}, 0.0f, scene, 0, 0.0, nullptr);
    std::vector<Tests::BatchQuad> quads = Tests::QuadsOf(batch);
    // Here s is half the side, so a stop is a square centred on its point. Comparing floats
    // exactly works because these whole and half pixel values are held without rounding.
    const auto has = [&](float x, float y, float s, const glm::vec4& color) {
        return std::any_of(quads.begin(), quads.end(), [&](const Tests::BatchQuad& q) {
            return q.IsSolid() && q.X == x - s && q.Y == y - s && q.W == 2 * s && q.H == 2 * s && q.Color == color;
        });
    };
    EXPECT_TRUE(has(Centre.x + 40.0f, Centre.y, 2.0f, MapPalette::Bus));
    EXPECT_TRUE(has(Centre.x - 40.0f, Centre.y, 2.5f, MapPalette::Metro));
    EXPECT_TRUE(has(Centre.x, Centre.y - 40.0f, 3.0f, MapPalette::Rail));
    // 475 voxels south is 118.75 px from the centre, beyond 120 - 2: skipped.
    EXPECT_EQ(CountMinimapColor(batch, MapPalette::Bus), 6u);
    minimap->Dispose();
}

TEST(MinimapTest, AFarWaypointSitsHalfTransparentOnTheRim)
{
    Scene::GameScene scene;
    const glm::vec4 full{1.0f, 0.25f, 0.9f, 1.0f};
    const glm::vec4 rim{1.0f, 0.25f, 0.9f, 0.5f};
    auto minimap = MakeMinimap();
    WaypointState waypoint;

    // 5 km away (20000 voxels) to the north-east: on the circle of radius r - 10 in its direction.
    waypoint.Set(12000.0, -16000.0);
    TestBatch batch;
    minimap->DrawLayers(batch, Panel, {0.0f, 0.0f, 0.0f}, 0.0f, scene, 0, 0.0, &waypoint);
    // 12000 by 16000 voxels is a 3-4-5 triangle with a hypotenuse of 20000, hence the direction
    // (0.6, -0.8); 110 is the radius less 10. At 4 voxels a metre the distance reads 5.0KM.
    const glm::vec2 p = Centre + glm::vec2(0.6f, -0.8f) * 110.0f;
    EXPECT_TRUE(HasVertex(batch, {p.x, p.y - 8.0f}, rim));
    EXPECT_TRUE(HasVertex(batch, {p.x + 7.0f, p.y}, rim));
    // Nothing may be drawn in the opaque colour as well, so the half-transparent marker is the one
    // that shows.
    EXPECT_EQ(CountMinimapColor(batch, full), 0u);
    EXPECT_TRUE(HasMinimapText(batch, "WPT 5.0KM"));

    // 100 voxels east at zoom 1 is 50 px: inside, at its own place, opaque.
    waypoint.Set(100.0, 0.0);
    TestBatch near;
    minimap->DrawLayers(near, Panel, {0.0f, 0.0f, 0.0f}, 0.0f, scene, 0, 0.0, &waypoint);
    EXPECT_TRUE(HasVertex(near, {Centre.x + 50.0f, Centre.y - 8.0f}, full));
    EXPECT_TRUE(HasMinimapText(near, "WPT 25M"));
    minimap->Dispose();
}

TEST(MinimapTest, ArrowNorthMarkAndActorsInsideTheRim)
{
    Scene::GameScene scene;
    // Positions are pushed in 1/256 voxel, so 100.0 becomes 25600; kind 3 is the one whose glyph
    // colour is looked up below.
    const auto place = [&](std::int64_t id, std::uint8_t kind, double x, double z) {
        scene.GetOrAddActor(id, kind).PushSnapshot(0.0, 0, static_cast<std::int64_t>(x * 256), 0,
                                                   static_cast<std::int64_t>(z * 256), 0, 0);
    };
    place(1, 3, 0.0, 0.0);   // the player's own actor: not drawn
    place(2, 3, 100.0, 0.0); // a bus 50 px east: drawn
    place(3, 3, 0.0, 225.0); // 112.5 px south, beyond r - 10: skipped
    auto minimap = MakeMinimap();
    TestBatch batch;
    const float yaw = 0.5f;
    // The 1 after the scene is the player's own actor id, which keeps actor 1 from being drawn
    // under the arrow.
    minimap->DrawLayers(batch, Panel, {0.0f, 0.0f, 0.0f}, yaw, scene, 1, 0.0, nullptr);

    const glm::vec2 d = MapGlyphs::HeadingDir(yaw);
    // The arrow's tip lies 9 pixels from the centre along the heading; the dark outline's tip
    // reaches 12, so it shows around the white.
    EXPECT_TRUE(HasVertex(batch, Centre + 9.0f * d, {1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(HasVertex(batch, Centre + 12.0f * d, {0.0f, 0.0f, 0.0f, 0.8f}));
    EXPECT_TRUE(HasVertex(batch, {Centre.x - 8.0f, Panel.Y - 5.0f}, {0.0f, 0.0f, 0.0f, 0.75f}));

    // One bus glyph: its body's vertices all lie near 50 px east of the centre.
    const glm::vec4 bus = MapGlyphs::For(3).Color;
    // A glyph for the player's own actor would lie at the centre, 50 pixels from the bus, and one
    // for actor 3 farther still, so both would count as far.
    std::size_t near = 0, far = 0;
    for (const Tests::BatchVertex& v : Tests::VerticesOf(batch))
        if (v.Color == bus)
            (Length(v.Pos - (Centre + glm::vec2(50.0f, 0.0f))) < 12.0f ? near : far) += 1;
    EXPECT_GT(near, 0u);
    EXPECT_EQ(far, 0u);
    minimap->Dispose();
}

TEST(MinimapTest, TilePassClipsToTheDiscAndDarkensOutsideTheBorder)
{
    auto log = std::make_shared<RecordingMinimapDrawer::Log>();
    auto minimap = MakeMinimap(log);
    const glm::vec3 player{0.0f, 0.0f, 0.0f};

    // Every tile under the panel uploaded before the pass is looked at.
    MapView::TileRange range;
    // The lambda stores the range on each try, so the one checked afterwards comes from the last
    // Update.
    ASSERT_TRUE(Tests::EveryTileInViewUploaded(minimap->Tiles(), [&] { return range = minimap->Update(player); }));
    // 240 px at 2 voxels a pixel is 480 voxels: tiles -1..0 under it plus one of margin each side.
    EXPECT_EQ(range, (MapView::TileRange{-2, -2, 1, 1}));
    EXPECT_EQ(minimap->Tiles().WorkerCount(), 1);

    minimap->DrawTiles(range, Panel, 1600.0f, 900.0f, player);
    ASSERT_TRUE(log->Began);
    EXPECT_EQ(log->Began->DiscCentre, Centre);
    EXPECT_EQ(log->Began->Radius, Radius);
    EXPECT_FALSE(log->Began->BorderOn);
    ASSERT_EQ(log->Rects.size(), 16u);
    // Tile (0, 0) starts at the player: the disc centre, 128 px on a side.
    EXPECT_TRUE(std::find(log->Rects.begin(), log->Rects.end(), std::array<float, 3>{Centre.x, Centre.y, 128.0f}) !=
                log->Rects.end());

    // The border is a square about (-100, 0) reaching 100 voxels each way: x -200 to 0 and z -100
    // to 100. At 2 voxels a pixel that runs from 100 pixels left of the centre to the centre
    // itself, and 50 pixels up and down.
    minimap->SetBorder({-100, 0, 100});
    minimap->DrawTiles(range, Panel, 1600.0f, 900.0f, player);
    EXPECT_TRUE(log->Began->BorderOn);
    EXPECT_EQ(log->Began->BorderMin, glm::vec2(Centre.x - 100.0f, Centre.y - 50.0f));
    EXPECT_EQ(log->Began->BorderMax, glm::vec2(Centre.x, Centre.y + 50.0f));
    minimap->Dispose();
    EXPECT_TRUE(log->Disposed);
}

TEST(MinimapTest, ZoomStepsStayInRange)
{
    MinimapView view;
    EXPECT_EQ(view.ZoomIndex, 1);
    struct Case {
        std::int32_t Steps, Expected;
    };
    // All steps go to the same view, so the order matters: the index runs 1, 2, 2, 1, 0, 2, 0. The
    // two extreme counts stop at an end of the range as well.
    for (const Case c : {Case{1, 2}, Case{1, 2}, Case{-1, 1}, Case{-5, 0}, Case{INT32_MAX, 2}, Case{INT32_MIN, 0}}) {
        view.ZoomSteps(c.Steps);
        EXPECT_EQ(view.ZoomIndex, c.Expected) << c.Steps;
    }
    view.SetZoomIndex(7);
    EXPECT_EQ(view.VoxelsPerPixel(), 1.0f);
    view.SetZoomIndex(-3);
    EXPECT_EQ(view.VoxelsPerPixel(), 4.0f);
}

} // namespace
} // namespace Kestrelmoor::Client
