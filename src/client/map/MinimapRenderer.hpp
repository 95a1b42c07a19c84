#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "client/map/MapDataLayer.hpp"
#include "client/map/MapTileCache.hpp"
#include "client/map/MinimapTransitGeometry.hpp"
#include "client/map/MinimapView.hpp"
#include "client/world/MapBorder.hpp"

namespace Kestrelmoor::Client {

class HudBatch;
class HudRenderer;
class WaypointState;
namespace Scene {
class GameScene;
}

// Draws the minimap's tiles inside its disc; the GL form is MinimapTileProgram.
class IMinimapTileDrawer {
public:
    // What one tile pass clips to: the panel square and the disc (screen pixels, origin top-left),
    // and the border square on screen when there is a border (tiles outside it are darkened).
    struct Pass {
        float Width = 0.0f;
        float Height = 0.0f;
        float PanelX = 0.0f;
        float PanelY = 0.0f;
        float PanelSize = 0.0f;
        glm::vec2 DiscCentre{0.0f};
        float Radius = 0.0f;
        bool BorderOn = false;
        glm::vec2 BorderMin{0.0f};
        glm::vec2 BorderMax{0.0f};
        friend bool operator==(const Pass&, const Pass&) = default;
    };

    virtual ~IMinimapTileDrawer() = default;
    virtual void Begin(const Pass& pass) = 0;
    // The tile texture over the square with top-left corner (x, y) and side `size` pixels.
    virtual void Draw(std::uint32_t texture, float x, float y, float size) = 0;
    virtual void End() = 0;
    virtual void Dispose() = 0;
};

// The minimap: a disc of map tiles around the player in a 240-pixel panel near the bottom-right
// corner, with transit lines and stops cut to the disc, actors, the border, the waypoint (on the
// rim when far), the player's view arrow, a north mark and a scale label. North is always up. It
// owns a tile cache with one builder thread and reads the data layer it shares with the full map.
// Main thread; the cache and the layer do their own background work.
class MinimapRenderer {
public:
    struct Panel {
        float X = 0.0f;
        float Y = 0.0f;
        float Size = 0.0f;
        friend bool operator==(const Panel&, const Panel&) = default;
    };

    static constexpr float PanelSize = 240.0f;
    // The panel's distance from the right and bottom edges, and the least from the left edge.
    static constexpr float PanelMargin = 16.0f;
    // The disc stands this much higher than the margin alone would put it, so the scale label
    // under it ends inside the screen (it hangs 16.5 pixels below the disc).
    static constexpr float LabelBand = 6.0f;
    static constexpr int DiscSegments = 48;

    // The panel of a W x H framebuffer; with the touch controls shown it keeps clear of their
    // button cluster: above it when there is room, else left of it.
    static Panel PanelRect(float width, float height, bool touchControlsShown);

    // The GL minimap: the "minimaptile" program and GL tile textures. The GL context must be current.
    static std::unique_ptr<MinimapRenderer> CreateGl(MapTileCache::TileSource tiles, MapDataLayer* data);

    // `drawer` may be null (nothing draws the tiles); `data` may be null (no lines or stops).
    MinimapRenderer(std::unique_ptr<IMapTileUploader> uploader, std::unique_ptr<IMinimapTileDrawer> drawer,
                    MapTileCache::TileSource tiles, MapDataLayer* data);
    ~MinimapRenderer();
    MinimapRenderer(const MinimapRenderer&) = delete;
    MinimapRenderer& operator=(const MinimapRenderer&) = delete;

    // Toggled by the shell; starts shown.
    bool Visible = true;

    MinimapView& View() { return m_view; }
    const MinimapView& View() const { return m_view; }
    MapTileCache& Tiles() { return m_tiles; }
    void SetBorder(const MapBorder& border) { m_border = border; }
    const MapBorder& Border() const { return m_border; }
    // Seam: a fixed snapshot in place of the data layer's (tests and benchmarks).
    void UseSnapshot(MapDataLayer::SnapshotPtr snapshot) { m_fixedSnapshot = std::move(snapshot); }
    MapDataLayer::SnapshotPtr CurrentSnapshot() const;

    // One frame while the full map is closed: nothing while hidden.
    void Render(HudRenderer& hud, int width, int height, const glm::vec3& player, float yaw,
                const Scene::GameScene& scene, std::int64_t ownActorId, double renderTime,
                const WaypointState* waypoint, bool touchControlsShown);

    // The CPU share of a frame before anything is drawn: the tiles under the panel asked of the
    // cache, fresh data asked of the layer; the tile range.
    MapView::TileRange Update(const glm::vec3& player);
    // The rim and the dark backdrop of the disc.
    void DrawBackdrop(HudBatch& hud, const Panel& panel) const;
    // The tile pass, clipped to the disc.
    void DrawTiles(const MapView::TileRange& range, const Panel& panel, float width, float height,
                   const glm::vec3& player);
    // What the tile pass is given for this panel and player.
    IMinimapTileDrawer::Pass TilePass(const Panel& panel, float width, float height, const glm::vec3& player) const;
    // The layer batch: lines, stops, actors, waypoint, player arrow, north mark and scale label.
    void DrawLayers(HudBatch& hud, const Panel& panel, const glm::vec3& player, float yaw,
                    const Scene::GameScene& scene, std::int64_t ownActorId, double renderTime,
                    const WaypointState* waypoint);

    // The scale label: the disc's diameter in metres.
    std::string ScaleLabel() const;

    void Dispose();

private:
    MinimapTransitGeometry::Frame FrameFor(const Panel& panel, const glm::vec3& player) const;
    void DrawLines(HudBatch& hud, const MinimapTransitGeometry::Frame& frame, const MapDataLayer::Snapshot* snapshot);
    void DrawStops(HudBatch& hud, const MinimapTransitGeometry::Frame& frame,
                   const MapDataLayer::Snapshot& snapshot) const;
    void DrawActors(HudBatch& hud, const MinimapTransitGeometry::Frame& frame, const Scene::GameScene& scene,
                    std::int64_t ownActorId, double renderTime) const;
    void DrawWaypoint(HudBatch& hud, const MinimapTransitGeometry::Frame& frame, const WaypointState& waypoint,
                      const glm::vec3& player) const;
    void DrawSegments(HudBatch& hud, const glm::vec4& color, float thickness);

    // The uploader before the cache that uses it.
    std::unique_ptr<IMapTileUploader> m_uploader;
    std::unique_ptr<IMinimapTileDrawer> m_drawer;
    MinimapView m_view;
    MapTileCache m_tiles;
    MapDataLayer* m_data;
    MapDataLayer::SnapshotPtr m_fixedSnapshot;
    MapBorder m_border;
    // Reused by every line of every frame.
    std::vector<MinimapTransitGeometry::Segment> m_segments;
    bool m_disposed = false;
};

} // namespace Kestrelmoor::Client
