/*
 * Converts between world voxels and framebuffer pixels around a centre that maps to the middle of
 * the screen. Panning and zooming move that centre and then pass it through ClampCenter, so a
 * travel limit holds after either. Code that writes the centre fields directly has to call
 * ClampCenter itself.
 */
#include "client/map/MapView.hpp"

#include <algorithm>
#include <cmath>

namespace Kestrelmoor::Client {

float MapView::VoxelsPerPixel(std::int32_t zoom)
{
    // Clamping comes before the shift to keep the shift count valid; zoom 2 gives 8 / 4 = 2.
    return 8.0f / static_cast<float>(1 << std::clamp(zoom, 0, MaxZoom));
}

void MapView::SetZoom(std::int32_t zoom)
{
    Zoom = std::clamp(zoom, 0, MaxZoom);
}

glm::vec2 MapView::WorldToScreen(double x, double z, float width, float height) const
{
    const float vpp = VoxelsPerPixel();
    // The centre is subtracted in double before narrowing to float, which keeps precision far from
    // the origin.
    return {static_cast<float>(x - CenterX) / vpp + width / 2.0f,
            static_cast<float>(z - CenterZ) / vpp + height / 2.0f};
}

std::array<double, 2> MapView::ScreenToWorld(float sx, float sy, float width, float height) const
{
    const float vpp = VoxelsPerPixel();
    return {static_cast<double>((sx - width / 2.0f) * vpp) + CenterX,
            static_cast<double>((sy - height / 2.0f) * vpp) + CenterZ};
}

void MapView::Center(double x, double z)
{
    CenterX = x;
    CenterZ = z;
    ClampCenter();
}

void MapView::ClampCenter()
{
    if (!ClampOn)
        return;
    // A rectangle given with crossed bounds holds the centre at its lower corner rather than failing.
    CenterX = std::max(ClampMinX, std::min(CenterX, ClampMaxX));
    CenterZ = std::max(ClampMinZ, std::min(CenterZ, ClampMaxZ));
}

bool MapView::WithinClamp(double x, double z) const
{
    return !ClampOn || (x >= ClampMinX && x <= ClampMaxX && z >= ClampMinZ && z <= ClampMaxZ);
}

void MapView::PanPixels(float dx, float dy)
{
    const float vpp = VoxelsPerPixel();
    // Dragging right by 10 pixels at 4 voxels per pixel moves the centre 40 voxels left.
    CenterX -= static_cast<double>(dx * vpp);
    CenterZ -= static_cast<double>(dy * vpp);
    ClampCenter();
}

void MapView::ZoomAt(std::int32_t step, float sx, float sy, float width, float height)
{
    // The anchor must be read before the zoom changes. With the centre at 0, width 800 and sx 600,
    // zoom 1 puts the anchor at 200 * 4 = 800; at zoom 2 the centre becomes 800 - 200 * 2 = 400.
    const auto [px, pz] = ScreenToWorld(sx, sy, width, height);
    SetZoom(Zoom + step);
    const float vpp = VoxelsPerPixel();
    CenterX = px - static_cast<double>((sx - width / 2.0f) * vpp);
    CenterZ = pz - static_cast<double>((sy - height / 2.0f) * vpp);
    ClampCenter();
}

MapView::TileRange MapView::VisibleTileRange(float width, float height, std::int64_t tileSize) const
{
    const auto [x0, z0] = ScreenToWorld(0.0f, 0.0f, width, height);
    const auto [x1, z1] = ScreenToWorld(width, height, width, height);
    const double size = static_cast<double>(tileSize);
    // Rounding down rather than toward zero puts voxel -1 in tile -1 instead of tile 0.
    const auto tile = [size](double v) { return static_cast<std::int64_t>(std::floor(v / size)); };
    return {tile(x0) - 1, tile(z0) - 1, tile(x1) + 1, tile(z1) + 1};
}

} // namespace Kestrelmoor::Client
