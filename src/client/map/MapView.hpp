#pragma once

#include <array>
#include <cstdint>

#include <glm/vec2.hpp>

namespace Kestrelmoor::Client {

// The full map's pan-and-zoom transform between world voxels (x right, z down the screen) and
// framebuffer pixels of a W x H framebuffer. The centre may be clamped into a rectangle (the
// travel border while the player is bound by it). Main thread.
class MapView {
public:
    static constexpr std::int32_t MaxZoom = 3;
    static constexpr std::int64_t TileSize = 256;

    // An inclusive range of 256-voxel tiles.
    struct TileRange {
        std::int64_t MinX = 0;
        std::int64_t MinZ = 0;
        std::int64_t MaxX = -1;
        std::int64_t MaxZ = -1;
        friend bool operator==(const TileRange&, const TileRange&) = default;
    };

    double CenterX = 0.0;
    double CenterZ = 0.0;
    double ClampMinX = 0.0;
    double ClampMinZ = 0.0;
    double ClampMaxX = 0.0;
    double ClampMaxZ = 0.0;
    bool ClampOn = false;
    // 0..3: 8, 4, 2 or 1 voxels per pixel.
    std::int32_t Zoom = 1;

    static float VoxelsPerPixel(std::int32_t zoom);
    float VoxelsPerPixel() const { return VoxelsPerPixel(Zoom); }
    // The zoom, clamped to 0..3.
    void SetZoom(std::int32_t zoom);

    glm::vec2 WorldToScreen(double x, double z, float width, float height) const;
    std::array<double, 2> ScreenToWorld(float sx, float sy, float width, float height) const;

    void Center(double x, double z);
    void ClampCenter();
    // Bounds included; always true with clamping off.
    bool WithinClamp(double x, double z) const;
    // The world follows the pointer.
    void PanPixels(float dx, float dy);
    // Zooms by `step` so the world point under (sx, sy) stays there (unless the clamp moves the centre).
    void ZoomAt(std::int32_t step, float sx, float sy, float width, float height);
    // The tiles under the framebuffer with one tile of margin on every side.
    TileRange VisibleTileRange(float width, float height, std::int64_t tileSize = TileSize) const;
};

} // namespace Kestrelmoor::Client
