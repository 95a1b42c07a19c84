#pragma once

#include <cstdint>

#include <glm/vec2.hpp>

#include "client/map/MapView.hpp"

namespace Kestrelmoor::Client {

// The minimap's zoom and its transform from world voxels to pixels of its square panel, centred
// on the player, north (−Z) up. Main thread.
class MinimapView {
public:
    static constexpr std::int32_t MaxZoomIndex = 2;

    // 0..2: 4, 2 or 1 voxels per pixel.
    std::int32_t ZoomIndex = 1;

    static float VoxelsPerPixel(std::int32_t zoomIndex);
    float VoxelsPerPixel() const { return VoxelsPerPixel(ZoomIndex); }

    void ZoomSteps(std::int32_t steps);
    void SetZoomIndex(std::int32_t index);

    // The point relative to the panel's top-left corner, for a panel of `size` pixels centred on
    // (centreX, centreZ).
    glm::vec2 WorldToPanel(double x, double z, double centreX, double centreZ, float size) const;
    // The 256-voxel tiles under the panel with one tile of margin on every side.
    MapView::TileRange VisibleTileRange(double centreX, double centreZ, float size,
                                        std::int64_t tileSize = MapView::TileSize) const;
};

} // namespace Kestrelmoor::Client
