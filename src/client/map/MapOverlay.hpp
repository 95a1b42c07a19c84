#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "client/map/MapDataLayer.hpp"
#include "client/map/MapTileCache.hpp"
#include "client/map/MapView.hpp"
#include "client/scene/QuestClientState.hpp"
#include "client/world/MapBorder.hpp"
#include "platform/TouchPointers.hpp"
#include "protocol/Messages/LandmarkPoisMsg.hpp"

namespace Kestrelmoor::Client {

class HudBatch;
class HudRenderer;
class WaypointState;
namespace Scene {
class GameScene;
}

// Draws map tiles as textured screen rectangles; the GL form is MapTileProgram.
class IMapTileDrawer {
public:
    virtual ~IMapTileDrawer() = default;
    virtual void Begin(float width, float height) = 0;
    // The tile texture over the square with top-left corner (x, y) and side `size` pixels.
    virtual void Draw(std::uint32_t texture, float x, float y, float size) = 0;
    virtual void End() = 0;
    virtual void Dispose() = 0;
};

// The full-screen map: the map's state (view, open flag, touch gestures, landmarks, border) and
// its drawing over the whole framebuffer: a dark background, the tiles of the world, then one
// batch of layers (border shade, transit and places, border line, actors, quest pins, waypoint,
// player arrow, chrome). Main thread; the tile cache and the data layer do their own background
// work.
class MapOverlay {
public:
    using Landmark = Protocol::Messages::LandmarkPoisMsg::Entry;
    using TouchPoint = Platform::TouchPointers::TouchPoint;

    // A label's rectangle on screen.
    struct LabelRect {
        float X0 = 0.0f;
        float Y0 = 0.0f;
        float X1 = 0.0f;
        float Y1 = 0.0f;
        bool Overlaps(const LabelRect& other) const;
        friend bool operator==(const LabelRect&, const LabelRect&) = default;
    };

    static constexpr glm::vec4 Background{0.07f, 0.08f, 0.11f, 0.94f};
    static constexpr float TouchMoveSlop = 8.0f;
    static constexpr double LongPressSeconds = 0.8;
    static constexpr float PinchStep = 1.3f;
    static constexpr std::string_view HelpLine =
        "M/ESC CLOSE   DRAG PAN   SCROLL +/- ZOOM   CLICK WAYPOINT   RCLICK CLEAR   T TELEPORT";

    // The GL map: the "maptile" program and GL tile textures, the automatic builder count. The GL
    // context must be current.
    static std::unique_ptr<MapOverlay> CreateGl(MapTileCache::TileSource tiles, MapDataLayer* data);

    // `drawer` may be null (nothing draws the tiles); `workerCount` as MapTileCache's.
    MapOverlay(std::unique_ptr<IMapTileUploader> uploader, std::unique_ptr<IMapTileDrawer> drawer,
               MapTileCache::TileSource tiles, MapDataLayer* data, std::int32_t workerCount = -1);
    ~MapOverlay();
    MapOverlay(const MapOverlay&) = delete;
    MapOverlay& operator=(const MapOverlay&) = delete;

    bool IsOpen = false;
    // The user panned: the view no longer follows the player.
    bool Detached = false;

    MapView& View() { return m_view; }
    const MapView& View() const { return m_view; }
    MapTileCache& Tiles() { return m_tiles; }
    void SetLandmarks(std::span<const Landmark> landmarks) { m_landmarks.assign(landmarks.begin(), landmarks.end()); }
    const std::vector<Landmark>& Landmarks() const { return m_landmarks; }
    void SetBorder(const MapBorder& border) { m_border = border; }
    const MapBorder& Border() const { return m_border; }
    // Seam: a fixed snapshot in place of the data layer's (tests and benchmarks).
    void UseSnapshot(MapDataLayer::SnapshotPtr snapshot) { m_fixedSnapshot = std::move(snapshot); }

    void Open(const glm::vec3& position);
    // The gestures of the open map for this step's touch points (`now` in seconds).
    void UpdateTouch(std::span<const TouchPoint> points, float width, float height, double now);
    // The gestures waiting for the shell, each cleared when taken.
    std::optional<glm::vec2> TakePendingLongPress();
    std::optional<glm::vec2> TakePendingTap();
    bool HasPendingLongPress() const { return m_pendingLongPress.has_value(); }
    bool HasPendingTap() const { return m_pendingTap.has_value(); }

    // One frame of the open map (nothing while closed).
    void UpdateAndRender(HudRenderer& hud, int width, int height, const glm::vec3& player, float yaw,
                         const Scene::GameScene& scene, std::int64_t ownActorId, double renderTime,
                         const WaypointState* waypoint, const Scene::QuestClientState* quests);
    // The CPU share of a frame before anything is drawn: follows the player unless detached, asks
    // the tile cache for the tiles in view and the data layer for fresh data; the tile range.
    MapView::TileRange Update(int width, int height, const glm::vec3& player);
    void DrawTiles(const MapView::TileRange& range, float width, float height);
    // The layer batch, in drawing order.
    void DrawLayers(HudBatch& hud, float width, float height, const glm::vec3& player, float yaw,
                    const Scene::GameScene& scene, std::int64_t ownActorId, double renderTime,
                    const WaypointState* waypoint, const Scene::QuestClientState* quests);

    // The layers one by one (each draws into `hud` for a W x H framebuffer).
    void DrawBorderShade(HudBatch& hud, float width, float height) const;
    void DrawTransit(HudBatch& hud, float width, float height, const MapDataLayer::Snapshot* snapshot);
    void DrawBorderLine(HudBatch& hud, float width, float height) const;
    void DrawActors(HudBatch& hud, float width, float height, const Scene::GameScene& scene, std::int64_t ownActorId,
                    double renderTime) const;
    void DrawQuestPins(HudBatch& hud, float width, float height, const Scene::QuestClientState& quests) const;
    void DrawWaypoint(HudBatch& hud, float width, float height, const WaypointState& waypoint,
                      const glm::vec3& player) const;
    void DrawPlayerArrow(HudBatch& hud, float width, float height, const glm::vec3& player, float yaw) const;
    void DrawChrome(HudBatch& hud, float width, float height, const MapDataLayer::Snapshot* snapshot) const;
    static void LabelPlate(HudBatch& hud, float x0, float y0, float x1, float y1);

    // The labels placed by the last transit layer.
    const std::vector<LabelRect>& PlacedLabels() const { return m_placedLabels; }
    // The snapshot drawn: the fixed one, else the data layer's current one (null before its first).
    MapDataLayer::SnapshotPtr CurrentSnapshot() const;
    bool HasData() const { return m_data != nullptr || m_fixedSnapshot != nullptr; }

    void Dispose();

private:
    void DrawPolyline(HudBatch& hud, float width, float height, const MapDataLayer::Polyline& line,
                      const glm::vec4& color, float thickness) const;
    void DrawStation(HudBatch& hud, float width, float height, const MapDataLayer::Station& station,
                     const glm::vec4& color, bool showLabel);
    // The shared pattern of towns, points of interest and landmarks: a dot and a label that yields
    // to every label placed before it.
    void DrawLabelledDot(HudBatch& hud, float width, float height, double x, double z, std::string_view label,
                         const glm::vec4& dot, const glm::vec4& text);
    void DrawTown(HudBatch& hud, float width, float height, const WorldGen::Tiers::TownLabel& town);
    void DrawPoi(HudBatch& hud, float width, float height, const Poi& poi, bool reduceMall);
    void DrawLandmarks(HudBatch& hud, float width, float height);
    void DrawPoiArrows(HudBatch& hud, float width, float height, const MapDataLayer::Snapshot& snapshot) const;
    void DrawQuestPin(HudBatch& hud, float width, float height, const Scene::QuestClientState::Mark& mark) const;
    float DrawLegendChip(HudBatch& hud, float x, float e, std::string_view label, std::uint32_t rgba) const;
    float DrawLegendChipV(HudBatch& hud, float x, float e, std::string_view label, const glm::vec4& color) const;
    // A chip whose swatch shows every colour its layer draws with, as equal vertical stripes.
    float DrawLegendChipStripes(HudBatch& hud, float x, float e, std::string_view label,
                                std::span<const glm::vec4> colors) const;

    // The uploader before the cache that uses it.
    std::unique_ptr<IMapTileUploader> m_uploader;
    std::unique_ptr<IMapTileDrawer> m_drawer;
    MapView m_view;
    MapTileCache m_tiles;
    MapDataLayer* m_data;
    MapDataLayer::SnapshotPtr m_fixedSnapshot;
    std::vector<Landmark> m_landmarks;
    std::vector<LabelRect> m_placedLabels;
    MapBorder m_border;

    // Touch: the last position per touch id, the single-touch gesture and the pinch reference.
    std::unordered_map<std::int32_t, glm::vec2> m_previousTouch;
    struct Gesture {
        bool Active = false;
        std::int32_t Id = 0;
        glm::vec2 Start{0.0f};
        double StartTime = 0.0;
        bool Moved = false;
        bool LongPressFired = false;
    } m_gesture;
    float m_pinchReference = -1.0f;
    std::optional<glm::vec2> m_pendingTap;
    std::optional<glm::vec2> m_pendingLongPress;
    bool m_disposed = false;
};

} // namespace Kestrelmoor::Client
