/*
 * Maps world positions to minimap pixels and finds which tiles the panel needs, both from one zoom
 * index. Both setters clamp that index to 0 through MaxZoomIndex, and the scale halves with each
 * step.
 */
#include "client/map/MinimapView.hpp"

#include <algorithm>
#include <limits>

#include "core/IntMath.hpp"

namespace Kestrelmoor::Client {

float MinimapView::VoxelsPerPixel(std::int32_t zoomIndex)
{
    // Index 0 gives 4 voxels per pixel, 1 gives 2 and 2 gives 1; the clamp also keeps the shift
    // count from going negative.
    return 4.0f / static_cast<float>(1 << std::clamp(zoomIndex, 0, MaxZoomIndex));
}

void MinimapView::ZoomSteps(std::int32_t steps)
{
    // Widened first: a huge step count neither overflows nor wraps.
    ZoomIndex = static_cast<std::int32_t>(
        std::clamp(static_cast<std::int64_t>(ZoomIndex) + steps, std::int64_t{0}, std::int64_t{MaxZoomIndex}));
}

void MinimapView::SetZoomIndex(std::int32_t index)
{
    ZoomIndex = std::clamp(index, 0, MaxZoomIndex);
}

glm::vec2 MinimapView::WorldToPanel(double x, double z, double centreX, double centreZ, float size) const
{
    const double vpp = VoxelsPerPixel();
    // Subtracting in double before narrowing keeps precision far from the origin. At 4 voxels per
    // pixel and size 240, a point 40 voxels east lands at x = 130.
    return {static_cast<float>((x - centreX) / vpp) + size / 2.0f,
            static_cast<float>((z - centreZ) / vpp) + size / 2.0f};
}

MapView::TileRange MinimapView::VisibleTileRange(double centreX, double centreZ, float size,
                                                 std::int64_t tileSize) const
{
    // At size 240, scale 4 and tile size 256, half is 480, so a centre of 0 gives tiles -3 to 2
    // including the margin.
    const double half = static_cast<double>(size) / 2.0 * VoxelsPerPixel();
    const double tile = static_cast<double>(tileSize);
    // The margin saturates too, so no position far out overflows the range.
    const auto first = [&](double c) {
        const auto t = Core::SaturatingFloor<std::int64_t>((c - half) / tile);
        return t == std::numeric_limits<std::int64_t>::min() ? t : t - 1;
    };
    const auto last = [&](double c) {
        const auto t = Core::SaturatingFloor<std::int64_t>((c + half) / tile);
        return t == std::numeric_limits<std::int64_t>::max() ? t : t + 1;
    };
    return {first(centreX), first(centreZ), last(centreX), last(centreZ)};
}

} // namespace Kestrelmoor::Client
