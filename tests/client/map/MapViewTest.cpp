/*
 * Checks the arithmetic of a map view: the world point at the middle of the screen, the zoom step
 * and an optional rectangle that the centre must stay in. World and screen are linked by screen =
 * middle + (world - centre) / voxels per pixel, and zooming, panning and the visible tile range
 * all follow from that link. The screen size is passed with each call that needs it.
 */
#include "client/map/MapView.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

constexpr float ViewW = 1920.0f;
constexpr float ViewH = 1080.0f;

TEST(MapViewTest, WorldAndScreenMeetAtTheCentreAndScaleByTheZoom)
{
    MapView view;
    EXPECT_EQ(view.Zoom, 1);
    view.Center(1000.0, -500.0);
    // Each zoom step halves the voxels per pixel, from 8 at zoom 0 to 1 at zoom 3, so ten pixels
    // to the right are 80 voxels at zoom 0.
    for (const auto& [zoom, vpp] : std::vector<std::pair<int, float>>{{0, 8.0f}, {1, 4.0f}, {2, 2.0f}, {3, 1.0f}}) {
        view.SetZoom(zoom);
        EXPECT_FLOAT_EQ(view.VoxelsPerPixel(), vpp);
        EXPECT_EQ(view.WorldToScreen(1000.0, -500.0, ViewW, ViewH), glm::vec2(960.0f, 540.0f));
        // +X right, +Z down.
        EXPECT_EQ(view.WorldToScreen(1000.0 + vpp * 10.0, -500.0 + vpp * 20.0, ViewW, ViewH),
                  glm::vec2(970.0f, 560.0f));
        const auto [x, z] = view.ScreenToWorld(970.0f, 560.0f, ViewW, ViewH);
        EXPECT_DOUBLE_EQ(x, 1000.0 + vpp * 10.0);
        EXPECT_DOUBLE_EQ(z, -500.0 + vpp * 20.0);
    }
    // Zooms outside 0 to 3 are brought to the nearer end rather than refused.
    view.SetZoom(7);
    EXPECT_EQ(view.Zoom, 3);
    view.SetZoom(-2);
    EXPECT_EQ(view.Zoom, 0);
}

TEST(MapViewTest, ZoomAtKeepsThePointUnderTheCursor)
{
    struct Case {
        int Zoom, Step;
        float Sx, Sy;
        int Expected;
    };
    const std::vector<Case> cases = {
        {1, 1, 100.0f, 200.0f, 2},   {1, -1, 1800.0f, 50.0f, 0}, {0, -1, 300.0f, 900.0f, 0},
        {3, 1, 1919.0f, 1079.0f, 3}, {2, 1, 960.0f, 540.0f, 3},  {3, -1, 0.0f, 0.0f, 2},
    };
    for (const Case& c : cases) {
        MapView view;
        view.SetZoom(c.Zoom);
        view.Center(12345.0, -678.0);
        // The first case by numbers: x = 100 is 860 pixels left of the middle, so at 4 voxels a
        // pixel the cursor is over 12345 - 3440 = 8905. At 2 voxels a pixel the centre must move
        // to 8905 + 1720 = 10625 to keep it there.
        const auto before = view.ScreenToWorld(c.Sx, c.Sy, ViewW, ViewH);
        view.ZoomAt(c.Step, c.Sx, c.Sy, ViewW, ViewH);
        EXPECT_EQ(view.Zoom, c.Expected);
        const glm::vec2 after = view.WorldToScreen(before[0], before[1], ViewW, ViewH);
        EXPECT_NEAR(after.x, c.Sx, 1e-3) << c.Zoom << " " << c.Step;
        EXPECT_NEAR(after.y, c.Sy, 1e-3) << c.Zoom << " " << c.Step;
    }

    // The clamp wins over the cursor: the centre stays inside the rectangle.
    MapView clamped;
    clamped.ClampOn = true;
    clamped.ClampMinX = clamped.ClampMinZ = -100.0;
    clamped.ClampMaxX = clamped.ClampMaxZ = 100.0;
    clamped.Center(90.0, 90.0);
    // The cursor is over x = 90 + 940 * 4 = 3850; holding it at 8 voxels a pixel would need a
    // centre of 3850 - 7520 = -3670, which the clamp brings to -100.
    clamped.ZoomAt(-1, 1900.0f, 1000.0f, ViewW, ViewH);
    EXPECT_EQ(clamped.CenterX, -100.0);
    EXPECT_EQ(clamped.CenterZ, -100.0);
}

TEST(MapViewTest, ClampedPanningStopsAtTheBorderAndWithinClampTakesTheBorderLine)
{
    MapView view;
    view.ClampMinX = -1000.0;
    view.ClampMaxX = 1000.0;
    view.ClampMinZ = -500.0;
    view.ClampMaxZ = 500.0;
    view.Center(0.0, 0.0);
    // Off: panning goes anywhere and every point is within.
    view.PanPixels(-1000.0f, 0.0f);
    EXPECT_EQ(view.CenterX, 4000.0);
    EXPECT_TRUE(view.WithinClamp(1e9, -1e9));

    view.ClampOn = true;
    // Setting the flag moves nothing by itself; the centre stays at 4000 until it is clamped.
    view.ClampCenter();
    EXPECT_EQ(view.CenterX, 1000.0);
    // The world follows the pointer: a drag to the right moves the centre west.
    view.PanPixels(100.0f, -50.0f);
    EXPECT_EQ(view.CenterX, 600.0);
    EXPECT_EQ(view.CenterZ, 200.0);
    view.PanPixels(-5000.0f, -5000.0f);
    EXPECT_EQ(view.CenterX, 1000.0);
    EXPECT_EQ(view.CenterZ, 500.0);

    struct Case {
        double X, Z;
        bool Within;
    };
    for (const Case& c : std::vector<Case>{{1000.0, 500.0, true},
                                           {-1000.0, -500.0, true},
                                           {1000.001, 0.0, false},
                                           {0.0, -500.001, false},
                                           {0.0, 0.0, true}})
        EXPECT_EQ(view.WithinClamp(c.X, c.Z), c.Within) << c.X << " " << c.Z;

    // Crossed bounds hold the centre at the lower corner instead of failing.
    view.ClampMaxX = -2000.0;
    // The minimum must win over the maximum here; std::clamp alone would not do, as its behaviour
    // is undefined when the lower bound is above the upper.
    view.ClampCenter();
    EXPECT_EQ(view.CenterX, -1000.0);
}

TEST(MapViewTest, VisibleTileRangeAddsOneTileOfMarginOnEverySide)
{
    struct Case {
        double Cx, Cz;
        int Zoom;
        float W, H;
        MapView::TileRange Expected;
    };
    // Tiles are found by rounding down, below zero too: -2160 / 256 = -8.4 gives -9, and the
    // margin makes it -10. In the last case z ends at -98560, exactly the start of tile -385, and
    // the margin gives -384.
    const std::vector<Case> cases = {
        // 1920 x 1080 at 4 vpp around 0: x -3840..3840, z -2160..2160.
        {0.0, 0.0, 1, 1920.0f, 1080.0f, {-16, -10, 16, 9}},
        // A corner exactly on a tile edge still counts the tile it starts.
        {512.0, 512.0, 3, 512.0f, 512.0f, {0, 0, 4, 4}},
        {-1.0, -1.0, 3, 2.0f, 2.0f, {-2, -2, 1, 1}},
        {100000.0, -100000.0, 0, 640.0f, 360.0f, {379, -398, 401, -384}},
    };
    for (const Case& c : cases) {
        MapView view;
        view.SetZoom(c.Zoom);
        view.Center(c.Cx, c.Cz);
        const MapView::TileRange range = view.VisibleTileRange(c.W, c.H);
        EXPECT_EQ(range, c.Expected) << range.MinX << " " << range.MinZ << " " << range.MaxX << " " << range.MaxZ;
    }
}

} // namespace
} // namespace Kestrelmoor::Client
