/*
 * Draws the full-screen map and turns touches into pans, zooms, taps and long presses. On a frame
 * where the map is open, UpdateAndRender lets Update settle the view centre, request tiles and
 * refresh the map data, then paints background, tiles, data layers and chrome in that order. World
 * positions become pixels through m_view, so the view has to be settled before the first draw.
 * Stations, towns, points of interest and landmarks share m_placedLabels, which DrawTransit
 * empties and refills each time; whichever label is placed earlier keeps its space.
 */
#include "client/map/MapOverlay.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "client/map/MapGlyphs.hpp"
#include "client/map/MapPois.hpp"
#include "client/map/MapTileProgram.hpp"
#include "client/map/MapTileRasterizer.hpp"
#include "client/map/WaypointState.hpp"
#include "client/scene/GameScene.hpp"
#include "client/text/HudText.hpp"
#include "client/ui/HudBatch.hpp"
#include "client/ui/HudRenderer.hpp"
#include "client/ui/QuestMarkRenderer.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "simulation/RouteBorderPolicy.hpp"
#include "worldgen/tiers/ZoneKind.hpp"

namespace Kestrelmoor::Client {

namespace MapOverlayDetail {

constexpr glm::vec4 ShadeColor{0.0f, 0.0f, 0.0f, 0.65f};
constexpr glm::vec4 BorderLineColor{1.0f, 0.32f, 0.25f, 0.95f};
constexpr glm::vec4 OutsideRailColor{0.42f, 0.42f, 0.48f, 0.45f};
constexpr glm::vec4 LandmarkColor{0.72f, 0.52f, 1.0f, 0.95f};
constexpr glm::vec4 PlateColor{0.0f, 0.0f, 0.0f, 0.55f};
constexpr glm::vec4 DotBacking{0.0f, 0.0f, 0.0f, 0.8f};
constexpr glm::vec4 TownDot{0.92f, 0.9f, 0.82f, 0.95f};
constexpr glm::vec4 TownText{0.95f, 0.93f, 0.85f, 0.9f};
constexpr glm::vec4 PoiDot{1.0f, 0.92f, 0.55f, 0.95f};
constexpr glm::vec4 PoiText{1.0f, 1.0f, 1.0f, 0.95f};
constexpr glm::vec4 MallArrow{0.91f, 0.22f, 0.78f, 1.0f};
constexpr glm::vec4 CrownArrow{1.0f, 0.63f, 0.16f, 1.0f};
constexpr float LabelScale = 1.5f;
// Points further than this outside the screen draw nothing.
constexpr float OffScreenSlack = 20.0f;
constexpr std::uint32_t BuildingChipColor = 0x8F7B66FF;

float LabelWidth(std::string_view text)
{
    return HudText::Width(text, LabelScale);
}

glm::vec4 Unpack(std::uint32_t rgba)
{
    // Red sits in the top byte, then green, then blue: 0x8F7B66FF gives 143 / 255 = 0.56 for red.
    // The low byte is ignored and the result is opaque.
    const auto channel = [rgba](int shift) { return static_cast<float>((rgba >> shift) & 0xFFu) / 255.0f; };
    return {channel(24), channel(16), channel(8), 1.0f};
}

// The slack keeps marks whose centre has just left the screen, because part of their square can
// still show: at width 800, x = 815 is drawn and x = 821 is not.
bool FarOffScreen(glm::vec2 p, float width, float height)
{
    return p.x < -OffScreenSlack || p.x > width + OffScreenSlack || p.y < -OffScreenSlack ||
           p.y > height + OffScreenSlack;
}

// There is no slack here and the edges count as inside. DrawPoiArrows uses this stricter test to
// decide whether a kind of place still needs arrows.
bool OnScreen(glm::vec2 p, float width, float height)
{
    return p.x >= 0.0f && p.x <= width && p.y >= 0.0f && p.y <= height;
}

// A whole number as the map writes it: rounded half away from zero, never "-0".
std::string Whole(double value)
{
    // A value such as -0.4 rounds to negative zero; adding positive zero makes it plain zero, so
    // it prints as "0".
    return fmt::format("{:.0f}", std::round(value) + 0.0);
}

// The point clamped into the inset screen rectangle, or none when the framebuffer is too small
// for the inset (the mark is then not drawn).
std::optional<glm::vec2> ClampInset(glm::vec2 p, float width, float height, float inset)
{
    // std::clamp is undefined when its lower bound exceeds its upper one, which happens once a
    // side is shorter than two insets. Callers must handle the empty result.
    if (width < 2.0f * inset || height < 2.0f * inset)
        return std::nullopt;
    return glm::vec2(std::clamp(p.x, inset, width - inset), std::clamp(p.y, inset, height - inset));
}

void Diamond(HudBatch& hud, glm::vec2 c, float halfWidth, float halfHeight, const glm::vec4& color)
{
    const glm::vec2 top{c.x, c.y - halfHeight};
    const glm::vec2 right{c.x + halfWidth, c.y};
    const glm::vec2 bottom{c.x, c.y + halfHeight};
    const glm::vec2 left{c.x - halfWidth, c.y};
    // Two triangles share the vertical diagonal from top to bottom, so the halves meet without a
    // gap or an overlap that would darken a translucent colour.
    hud.Triangle(top, right, bottom, color);
    hud.Triangle(top, bottom, left, color);
}

} // namespace MapOverlayDetail

bool MapOverlay::LabelRect::Overlaps(const LabelRect& other) const
{
    // The comparisons are strict, so labels that only touch along an edge do not count as
    // overlapping and both may be drawn.
    return X0 < other.X1 && other.X0 < X1 && Y0 < other.Y1 && other.Y0 < Y1;
}

// Builds the overlay with the OpenGL uploader and tile program. The data layer is passed as a bare
// pointer and is not owned: it may be null, otherwise it must outlive the overlay.
std::unique_ptr<MapOverlay> MapOverlay::CreateGl(MapTileCache::TileSource tiles, MapDataLayer* data)
{
    return std::make_unique<MapOverlay>(std::make_unique<GlMapTileUploader>(), std::make_unique<MapTileProgram>(),
                                        std::move(tiles), data, -1);
}

// The tile cache is built from *m_uploader, so the uploader must not be null and must be declared
// before m_tiles in the class, since members are initialised in declaration order. A null drawer
// is allowed and leaves the tiles undrawn.
MapOverlay::MapOverlay(std::unique_ptr<IMapTileUploader> uploader, std::unique_ptr<IMapTileDrawer> drawer,
                       MapTileCache::TileSource tiles, MapDataLayer* data, std::int32_t workerCount)
    : m_uploader(std::move(uploader)),
      m_drawer(std::move(drawer)),
      m_tiles(*m_uploader, std::move(tiles), workerCount),
      m_data(data)
{}

MapOverlay::~MapOverlay()
{
    Dispose();
}

// Can be called by hand before destruction: the flag makes the destructor's second call do
// nothing, so the tile cache and the drawer are each disposed of once.
void MapOverlay::Dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_tiles.Dispose();
    if (m_drawer)
        m_drawer->Dispose();
}

MapDataLayer::SnapshotPtr MapOverlay::CurrentSnapshot() const
{
    // A fixed snapshot overrides the live layer completely; Update also stops asking for queries
    // while one is set. With neither source the result is null, which the drawing code accepts.
    if (m_fixedSnapshot)
        return m_fixedSnapshot;
    return m_data != nullptr ? m_data->Current() : nullptr;
}

// Starts from a clean touch state, so a finger tracked before the map opened cannot pan it or
// finish as a tap. Clearing Detached makes the view follow the player again until the next drag.
void MapOverlay::Open(const glm::vec3& position)
{
    IsOpen = true;
    Detached = false;
    m_previousTouch.clear();
    m_gesture = Gesture{};
    m_pinchReference = -1.0f;
    m_pendingTap.reset();
    m_pendingLongPress.reset();
    m_view.Center(position.x, position.z);
}

// Takes the full set of current touches once per frame and compares it with the previous call. One
// finger can tap, long-press or drag, two or more pinch, and none ends the gesture. Taps and long
// presses are only stored here, for the TakePending methods to collect. The time must be in
// seconds from a clock that does not run backwards, because holds are measured by subtraction.
void MapOverlay::UpdateTouch(std::span<const TouchPoint> points, float width, float height, double now)
{
    (void)width;
    (void)height;
    if (points.size() == 1) {
        const TouchPoint& touch = points[0];
        const glm::vec2 position{touch.X, touch.Y};
        if (m_gesture.Active && m_gesture.Id == touch.Id) {
            const glm::vec2 d = position - m_gesture.Start;
            // Moved is never cleared within a gesture, so a finger that strays past the slop and
            // comes back is still a drag and can no longer become a tap or a long press.
            if (std::sqrt(d.x * d.x + d.y * d.y) > TouchMoveSlop)
                m_gesture.Moved = true;
            // The long press fires while the finger is still down, and LongPressFired limits it to
            // one per gesture. It also stops the later release from counting as a tap.
            if (!m_gesture.Moved && !m_gesture.LongPressFired && now - m_gesture.StartTime >= LongPressSeconds) {
                m_gesture.LongPressFired = true;
                m_pendingLongPress = position;
            }
        } else {
            // A finger with a new id, or the one left after a pinch, begins a fresh gesture with
            // its own start point and time.
            m_gesture = Gesture{true, touch.Id, position, now, false, false};
        }
        // Looking the finger up by id avoids a jump when a different finger takes over. Panning
        // does not wait for the slop: any change of position moves the map by the same pixels and
        // stops it following the player.
        if (const auto previous = m_previousTouch.find(touch.Id);
            previous != m_previousTouch.end() && previous->second != position) {
            Detached = true;
            const glm::vec2 delta = position - previous->second;
            m_view.PanPixels(delta.x, delta.y);
        }
        m_pinchReference = -1.0f;
    } else if (points.empty()) {
        if (m_gesture.Active) {
            // The tap is reported where the finger first landed rather than where it was lifted,
            // so small movements below the slop do not shift the target.
            if (!m_gesture.Moved && !m_gesture.LongPressFired && now - m_gesture.StartTime < LongPressSeconds)
                m_pendingTap = m_gesture.Start;
        } else {
            // Only needed after a pinch, which leaves the gesture inactive; while a one-finger
            // gesture is active, the branch above has already cleared the reference.
            m_pinchReference = -1.0f;
        }
        m_gesture.Active = false;
    } else {
        // A second finger cancels the one-finger gesture, so lifting both together gives no tap.
        // Only the first two points steer the pinch; further fingers are ignored.
        m_gesture.Active = false;
        const glm::vec2 a{points[0].X, points[0].Y};
        const glm::vec2 b{points[1].X, points[1].Y};
        const glm::vec2 ab = b - a;
        const float d = std::sqrt(ab.x * ab.x + ab.y * ab.y);
        const glm::vec2 mid = (a + b) * 0.5f;
        // A reference that is not positive means no pinch has been measured yet. This also covers
        // two touches on the same spot, whose distance of zero could not serve as a base for a
        // ratio.
        if (m_pinchReference > 0.0f) {
            std::int32_t step = 0;
            if (d > PinchStep * m_pinchReference)
                step = 1;
            else if (d < m_pinchReference / PinchStep)
                step = -1;
            if (step != 0) {
                m_view.ZoomAt(step, mid.x, mid.y, width, height);
                // The new distance becomes the reference only after a step, so slow spreading adds
                // up until it passes the PinchStep ratio, and each further level needs that ratio
                // again. At most one level changes per call.
                m_pinchReference = d;
            }
        } else {
            m_pinchReference = d;
        }
    }
    m_previousTouch.clear();
    for (const TouchPoint& touch : points)
        m_previousTouch[touch.Id] = {touch.X, touch.Y};
}

// Hands the position over and clears it, so one long press is acted on once. Until it is taken it
// stays pending, and a newer one replaces it. The tap below works the same way.
std::optional<glm::vec2> MapOverlay::TakePendingLongPress()
{
    return std::exchange(m_pendingLongPress, std::nullopt);
}

std::optional<glm::vec2> MapOverlay::TakePendingTap()
{
    return std::exchange(m_pendingTap, std::nullopt);
}

MapView::TileRange MapOverlay::Update(int width, int height, const glm::vec3& player)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Centring must come before the tile range is computed, or the tiles requested would belong to
    // the previous frame's position.
    if (!Detached)
        m_view.Center(player.x, player.z);
    const MapView::TileRange range = m_view.VisibleTileRange(w, h);
    m_tiles.Update(range.MinX, range.MinZ, range.MaxX, range.MaxZ);
    if (m_data != nullptr && !m_fixedSnapshot) {
        // Half the longer side, turned into voxels, gives a square that covers the whole screen:
        // 1920 by 1080 pixels at 2 voxels per pixel needs a reach of 1920. EnsureFresh must come
        // from one thread, so this method must too.
        const auto reach = static_cast<std::int64_t>(std::max(w / 2.0f, h / 2.0f) * m_view.VoxelsPerPixel());
        m_data->EnsureFresh(m_view.CenterX, m_view.CenterZ, reach);
    }
    return range;
}

void MapOverlay::UpdateAndRender(HudRenderer& hud, int width, int height, const glm::vec3& player, float yaw,
                                 const Scene::GameScene& scene, std::int64_t ownActorId, double renderTime,
                                 const WaypointState* waypoint, const Scene::QuestClientState* quests)
{
    // A closed map does no work at all, tile requests included. The size check keeps an empty
    // framebuffer, such as that of a minimised window, out of the view arithmetic.
    if (!IsOpen || width <= 0 || height <= 0)
        return;
    const MapView::TileRange range = Update(width, height, player);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // The background goes first, in a batch of its own, so the tiles land over it.
    hud.Begin(width, height);
    hud.Quad(0.0f, 0.0f, w, h, Background);
    hud.End();
    DrawTiles(range, w, h);
    hud.Begin(width, height);
    DrawLayers(hud, w, h, player, yaw, scene, ownActorId, renderTime, waypoint, quests);
    hud.End();
}

void MapOverlay::DrawTiles(const MapView::TileRange& range, float width, float height)
{
    if (!m_drawer)
        return;
    // The tile's side in pixels: the voxels it spans divided by the voxels per pixel. It is the
    // same for each tile, so only the corner is computed in the loop.
    const float size = static_cast<float>(MapView::TileSize) / m_view.VoxelsPerPixel();
    m_drawer->Begin(width, height);
    // Both ends of the range are inclusive, matching the range handed to the tile cache in Update.
    for (std::int64_t z = range.MinZ; z <= range.MaxZ; ++z)
        for (std::int64_t x = range.MinX; x <= range.MaxX; ++x) {
            const std::uint32_t texture = m_tiles.TextureFor(x, z);
            // Zero means there is no texture to draw for this tile now. It is skipped, the
            // background shows through, and the next frame asks again.
            if (texture == 0)
                continue;
            const glm::vec2 corner = m_view.WorldToScreen(static_cast<double>(x * MapView::TileSize),
                                                          static_cast<double>(z * MapView::TileSize), width, height);
            m_drawer->Draw(texture, corner.x, corner.y, size);
        }
    m_drawer->End();
}

void MapOverlay::DrawLayers(HudBatch& hud, float width, float height, const glm::vec3& player, float yaw,
                            const Scene::GameScene& scene, std::int64_t ownActorId, double renderTime,
                            const WaypointState* waypoint, const Scene::QuestClientState* quests)
{
    // The shared pointer is held until the end of the frame's layers, so a background query that
    // publishes a new snapshot meanwhile cannot free this one or mix two sets of data.
    const MapDataLayer::SnapshotPtr snapshot = CurrentSnapshot();
    // The order of calls is the paint order. The shade lies under the transit lines so they stay
    // readable outside the border, and the player arrow comes after actors, pins and waypoint so
    // they cannot hide it. The chrome covers everything.
    DrawBorderShade(hud, width, height);
    DrawTransit(hud, width, height, snapshot.get());
    DrawBorderLine(hud, width, height);
    DrawActors(hud, width, height, scene, ownActorId, renderTime);
    if (quests != nullptr)
        DrawQuestPins(hud, width, height, *quests);
    if (waypoint != nullptr && waypoint->IsSet)
        DrawWaypoint(hud, width, height, *waypoint, player);
    DrawPlayerArrow(hud, width, height, player, yaw);
    DrawChrome(hud, width, height, snapshot.get());
}

void MapOverlay::LabelPlate(HudBatch& hud, float x0, float y0, float x1, float y1)
{
    hud.Quad(x0, y0, x1 - x0, y1 - y0, MapOverlayDetail::PlateColor);
}

void MapOverlay::DrawBorderShade(HudBatch& hud, float width, float height) const
{
    if (!m_border.Present())
        return;
    const glm::vec2 a = m_view.WorldToScreen(m_border.MinX(), m_border.MinZ(), width, height);
    const glm::vec2 b = m_view.WorldToScreen(m_border.MaxX(), m_border.MaxZ(), width, height);
    // Clamping turns a border that lies wholly off screen into an empty rectangle at the edge, so
    // the strips below then shade the entire screen. Min and max put the corners in order first.
    const float x0 = std::clamp(std::min(a.x, b.x), 0.0f, width);
    const float x1 = std::clamp(std::max(a.x, b.x), 0.0f, width);
    const float y0 = std::clamp(std::min(a.y, b.y), 0.0f, height);
    const float y1 = std::clamp(std::max(a.y, b.y), 0.0f, height);
    // Top and bottom strips take the full width and the side strips only the height between them,
    // so no pixel is shaded twice. On 800 by 600 with the border at x 200 to 600 and y 100 to 500,
    // that is two strips of 800 by 100 and two of 200 by 400.
    if (y0 > 0.0f)
        hud.Quad(0.0f, 0.0f, width, y0, MapOverlayDetail::ShadeColor);
    if (y1 < height)
        hud.Quad(0.0f, y1, width, height - y1, MapOverlayDetail::ShadeColor);
    if (x0 > 0.0f && y0 < y1)
        hud.Quad(0.0f, y0, x0, y1 - y0, MapOverlayDetail::ShadeColor);
    if (x1 < width && y0 < y1)
        hud.Quad(x1, y0, width - x1, y1 - y0, MapOverlayDetail::ShadeColor);
}

// Converts each point to pixels once and carries it over as the start of the next segment. A line
// without points, or with fewer than two, draws nothing. The thickness is in pixels, so it does
// not change with zoom.
void MapOverlay::DrawPolyline(HudBatch& hud, float width, float height, const MapDataLayer::Polyline& line,
                              const glm::vec4& color, float thickness) const
{
    if (!line.Points)
        return;
    const auto& points = *line.Points;
    const std::size_t n = points.size();
    if (n < 2)
        return;
    const auto screen = [&](std::size_t i) {
        return m_view.WorldToScreen(static_cast<double>(points[i].X), static_cast<double>(points[i].Z), width, height);
    };
    const auto segment = [&](glm::vec2 a, glm::vec2 b) {
        // Drops a segment only when both ends lie beyond the same edge, which proves it cannot
        // cross the screen. One that passes outside a corner may still be submitted; testing the
        // ends alone would lose long segments that cross the view.
        if ((a.x < 0.0f && b.x < 0.0f) || (a.x > width && b.x > width) || (a.y < 0.0f && b.y < 0.0f) ||
            (a.y > height && b.y > height))
            return;
        hud.Line(a.x, a.y, b.x, b.y, thickness, color);
    };
    glm::vec2 previous = screen(0);
    const glm::vec2 first = previous;
    for (std::size_t i = 1; i < n; ++i) {
        const glm::vec2 next = screen(i);
        segment(previous, next);
        previous = next;
    }
    // The list does not need to repeat its first point: a closed loop is finished by joining the
    // last point to the saved first one.
    if (line.Closed)
        segment(previous, first);
}

void MapOverlay::DrawStation(HudBatch& hud, float width, float height, const MapDataLayer::Station& station,
                             const glm::vec4& color, bool showLabel)
{
    const glm::vec2 p =
        m_view.WorldToScreen(static_cast<double>(station.X), static_cast<double>(station.Z), width, height);
    // Returning this early also keeps the station's label out of m_placedLabels, so a station that
    // is not drawn cannot push away a town or point of interest.
    if (MapOverlayDetail::FarOffScreen(p, width, height))
        return;
    // Half the side of the square. A hub at zoom 1 gets 6 + 3 = 9: a dark backing 20 pixels wide,
    // an 18 pixel coloured square, and a white 14 pixel centre that leaves a coloured ring 2
    // pixels wide.
    float h = m_view.Zoom < 1 ? 4.0f : 6.0f;
    if (station.Hub)
        h += 3.0f;
    hud.Quad(p.x - h - 1.0f, p.y - h - 1.0f, 2.0f * h + 2.0f, 2.0f * h + 2.0f, MapOverlayDetail::DotBacking);
    hud.Quad(p.x - h, p.y - h, 2.0f * h, 2.0f * h, color);
    if (station.Hub)
        hud.Quad(p.x - h + 2.0f, p.y - h + 2.0f, 2.0f * h - 4.0f, 2.0f * h - 4.0f, {1.0f, 1.0f, 1.0f, 0.95f});
    if (m_view.Zoom > 0) {
        const char letter[2] = {station.Glyph, '\0'};
        hud.Text(p.x - 2.5f, p.y - 3.5f, letter, 1.0f, {0.0f, 0.0f, 0.0f, 0.9f});
    }
    if (!showLabel || station.Name.empty())
        return;
    const std::string name = HudText::UpperAscii(HudText::WithoutControls(station.Name));
    const float w = MapOverlayDetail::LabelWidth(name);
    // The text starts 4 pixels right of the square and the plate 2, so the plate shows on both
    // sides. The rectangle stored for overlap tests is the plate, not the text alone.
    const LabelRect rect{p.x + h + 2.0f, p.y - 7.0f, p.x + h + 4.0f + w + 2.0f, p.y + 4.0f};
    LabelPlate(hud, rect.X0, rect.Y0, rect.X1, rect.Y1);
    hud.Text(p.x + h + 4.0f, p.y - 5.0f, name, MapOverlayDetail::LabelScale, {1.0f, 1.0f, 1.0f, 0.9f});
    // Stations never yield: their label is placed whatever it covers.
    m_placedLabels.push_back(rect);
}

// Draws the dot and label together or not at all, whichever map layer asks. Callers therefore set
// the priority by the order in which they call it.
void MapOverlay::DrawLabelledDot(HudBatch& hud, float width, float height, double x, double z, std::string_view label,
                                 const glm::vec4& dot, const glm::vec4& text)
{
    const glm::vec2 s = m_view.WorldToScreen(x, z, width, height);
    if (MapOverlayDetail::FarOffScreen(s, width, height))
        return;
    const float w = MapOverlayDetail::LabelWidth(label);
    const LabelRect rect{s.x + 4.0f, s.y - 7.0f, s.x + 6.0f + w + 2.0f, s.y + 4.0f};
    // The test comes before any drawing, so a label that finds no room also drops its dot. It is
    // not recorded either, and so leaves the space free for later, smaller labels.
    for (const LabelRect& placed : m_placedLabels)
        if (rect.Overlaps(placed))
            return;
    m_placedLabels.push_back(rect);
    hud.Quad(s.x - 3.0f, s.y - 3.0f, 6.0f, 6.0f, MapOverlayDetail::DotBacking);
    hud.Quad(s.x - 2.0f, s.y - 2.0f, 4.0f, 4.0f, dot);
    LabelPlate(hud, rect.X0, rect.Y0, rect.X1, rect.Y1);
    hud.Text(s.x + 6.0f, s.y - 5.0f, label, MapOverlayDetail::LabelScale, text);
}

void MapOverlay::DrawTown(HudBatch& hud, float width, float height, const WorldGen::Tiers::TownLabel& town)
{
    const std::string label = HudText::UpperAscii(HudText::WithoutControls(town.Name));
    DrawLabelledDot(hud, width, height, static_cast<double>(town.X), static_cast<double>(town.Z), label,
                    MapOverlayDetail::TownDot, MapOverlayDetail::TownText);
}

void MapOverlay::DrawPoi(HudBatch& hud, float width, float height, const Poi& poi, bool reduceMall)
{
    // The single letter takes far less room than the full name, so more malls find space when
    // zoomed out. An empty label means the place is left off the map, dot included.
    const std::string label = reduceMall ? std::string("M") : MapPois::LabelFor(poi);
    if (label.empty())
        return;
    DrawLabelledDot(hud, width, height, static_cast<double>(poi.X), static_cast<double>(poi.Z), label,
                    MapOverlayDetail::PoiDot, MapOverlayDetail::PoiText);
}

void MapOverlay::DrawLandmarks(HudBatch& hud, float width, float height)
{
    for (const Landmark& landmark : m_landmarks) {
        // Other kinds of landmark are not shown. The storey count appears only above zoom 0; below
        // that the bare "#" keeps the label narrow.
        if (landmark.Kind != 4)
            continue;
        const std::string label = m_view.Zoom > 0 ? fmt::format("# SKY STACK {}F", landmark.Storeys) : "#";
        DrawLabelledDot(hud, width, height, static_cast<double>(landmark.X), static_cast<double>(landmark.Z), label,
                        MapOverlayDetail::LandmarkColor, MapOverlayDetail::LandmarkColor);
    }
}

void MapOverlay::DrawTransit(HudBatch& hud, float width, float height, const MapDataLayer::Snapshot* snapshot)
{
    // Cleared before the null check, so no label rectangles survive from an earlier frame even
    // when there is nothing to draw.
    m_placedLabels.clear();
    if (snapshot == nullptr)
        return;
    // All lines go first, so the station squares cover the places where they meet. Rail is drawn
    // last of the three and lies over metro and bus.
    for (const MapDataLayer::Polyline& line : snapshot->BusLines)
        DrawPolyline(hud, width, height, line, MapPalette::Bus, 2.0f);
    for (const MapDataLayer::Polyline& line : snapshot->SubwayLines)
        DrawPolyline(hud, width, height, line, MapPalette::Metro, 3.0f);
    for (const MapDataLayer::Polyline& line : snapshot->RailLines) {
        // A rail line that fails the border test is drawn thinner and grey instead of in its route
        // colour. The points are checked first because the policy gets them by reference; a line
        // without points goes on to DrawPolyline, which ignores it.
        const bool outside = m_border.Present() && line.Points &&
                             !Simulation::RouteBorderPolicy::IsRouteInsideBorder(*line.Points, m_border.CentreX,
                                                                                 m_border.CentreZ, m_border.Radius);
        if (outside)
            DrawPolyline(hud, width, height, line, MapOverlayDetail::OutsideRailColor, 2.0f);
        else
            DrawPolyline(hud, width, height, line, MapPalette::RailLine(line.ColorIndex), 3.0f);
    }
    // Detail grows with zoom. Bus stops appear from 2 and their names from 3, metro stops from 1
    // and names from 2, while rail stations always show and are named from 1.
    const std::int32_t zoom = m_view.Zoom;
    if (zoom > 1)
        for (const MapDataLayer::Station& stop : snapshot->BusStops)
            DrawStation(hud, width, height, stop, MapPalette::Bus, zoom > 2);
    if (zoom > 0)
        for (const MapDataLayer::Station& stop : snapshot->SubwayStops)
            DrawStation(hud, width, height, stop, MapPalette::Metro, zoom > 1);
    for (const MapDataLayer::Station& station : snapshot->RailStations)
        DrawStation(hud, width, height, station, MapPalette::Rail, zoom > 0);
    // Towns, crowns, malls and landmarks follow the stations in falling priority for label space.
    // Moving one of these calls changes which labels survive in a crowded area.
    for (const WorldGen::Tiers::TownLabel& town : snapshot->Towns)
        DrawTown(hud, width, height, town);
    for (const Poi& crown : snapshot->Crowns)
        DrawPoi(hud, width, height, crown, false);
    for (const Poi& mall : snapshot->Malls)
        DrawPoi(hud, width, height, mall, zoom < 1);
    DrawLandmarks(hud, width, height);
    DrawPoiArrows(hud, width, height, *snapshot);
}

// Points from the screen edge towards places that are out of view, with at most four arrows. A
// kind with at least one place on screen gets none, since the map already shows one.
void MapOverlay::DrawPoiArrows(HudBatch& hud, float width, float height, const MapDataLayer::Snapshot& snapshot) const
{
    const auto anyOnScreen = [&](const std::vector<Poi>& pois) {
        return std::any_of(pois.begin(), pois.end(), [&](const Poi& poi) {
            return MapOverlayDetail::OnScreen(
                m_view.WorldToScreen(static_cast<double>(poi.X), static_cast<double>(poi.Z), width, height), width,
                height);
        });
    };
    const bool mallOnScreen = anyOnScreen(snapshot.Malls);
    const bool crownOnScreen = anyOnScreen(snapshot.Crowns);
    if (mallOnScreen && crownOnScreen)
        return;

    struct Candidate {
        const Poi* Point;
        bool Mall;
        double Distance;
    };
    std::vector<Candidate> candidates;
    const auto distance = [this](const Poi& poi) {
        // Uses the larger of the two axis distances from the view centre, in voxels, not the
        // straight line: 3000 east and 4000 south counts as 4000. The same figure is later printed
        // in the label.
        return std::max(std::abs(static_cast<double>(poi.X) - m_view.CenterX),
                        std::abs(static_cast<double>(poi.Z) - m_view.CenterZ));
    };
    if (!mallOnScreen)
        for (const Poi& mall : snapshot.Malls)
            candidates.push_back({&mall, true, distance(mall)});
    if (!crownOnScreen)
        for (const Poi& crown : snapshot.Crowns)
            candidates.push_back({&crown, false, distance(crown)});
    // The sort is stable and malls were added first, so at equal distance a mall comes before a
    // crown and the choice does not flicker between frames. The list must not grow after this, as
    // chosen keeps pointers into it.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.Distance < b.Distance; });

    constexpr std::size_t MaxArrows = 4;
    std::vector<const Candidate*> chosen;
    const auto choose = [&chosen](const Candidate* candidate) {
        if (candidate != nullptr && chosen.size() < MaxArrows &&
            std::find(chosen.begin(), chosen.end(), candidate) == chosen.end())
            chosen.push_back(candidate);
    };
    const auto nearest = [&candidates](bool mall) -> const Candidate* {
        for (const Candidate& candidate : candidates)
            if (candidate.Mall == mall)
                return &candidate;
        return nullptr;
    };
    // Reserving a place for the nearest of each kind first keeps a cluster of one from crowding
    // out the other. With malls at 100, 200, 300 and 400 and a crown at 900, the picks are mall
    // 100, crown 900, mall 200 and mall 300.
    choose(nearest(true));
    choose(nearest(false));
    for (const Candidate& candidate : candidates)
        choose(&candidate);

    const glm::vec2 centre{width / 2.0f, height / 2.0f};
    for (const Candidate* candidate : chosen) {
        const Poi& poi = *candidate->Point;
        const glm::vec2 d =
            m_view.WorldToScreen(static_cast<double>(poi.X), static_cast<double>(poi.Z), width, height) - centre;
        // A place at the very centre has no direction, and normalising its offset below would
        // divide by zero.
        if (std::abs(d.x) < 0.001f && std::abs(d.y) < 0.001f)
            continue;
        // The part of the way from the centre to the place at which the line meets a rectangle 26
        // pixels inside the screen. On 800 by 600 with an offset of (1000, 300), the sides give
        // 374 / 1000 and 274 / 300; the smaller, 0.374, puts the edge point at (374, 112.2) from
        // the centre.
        float t = 1.0f;
        if (std::abs(d.x) > 0.001f)
            t = std::min(t, (width / 2.0f - 26.0f) / std::abs(d.x));
        if (std::abs(d.y) > 0.001f)
            t = std::min(t, (height / 2.0f - 26.0f) / std::abs(d.y));
        // On screen (t ≥ 1), or a framebuffer too small for the edge inset (t ≤ 0): no arrow.
        if (t >= 1.0f || t <= 0.0f)
            continue;
        const glm::vec2 edge = centre + t * d;
        const glm::vec2 u = d / std::sqrt(d.x * d.x + d.y * d.y);
        // A unit vector at right angles to the direction, used to spread the two ends of the
        // arrowhead 7 pixels to either side. The tip lies 10 pixels beyond the edge point, still
        // inside the screen.
        const glm::vec2 n{-u.y, u.x};
        const glm::vec2 tip = edge + 10.0f * u;
        const glm::vec2 base = tip - 12.0f * u;
        const glm::vec4& color = candidate->Mall ? MapOverlayDetail::MallArrow : MapOverlayDetail::CrownArrow;
        const glm::vec2 left = base + 7.0f * n;
        const glm::vec2 right = base - 7.0f * n;
        hud.Line(tip.x, tip.y, left.x, left.y, 3.0f, color);
        hud.Line(tip.x, tip.y, right.x, right.y, 3.0f, color);

        // Four voxels make a metre, so 12000 voxels become 3.0KM.
        const std::string label =
            fmt::format("{} {:.1f}KM", candidate->Mall ? std::string("MALL") : MapPois::LabelFor(poi),
                        candidate->Distance * 0.25 / 1000.0);
        const float w = MapOverlayDetail::LabelWidth(label);
        // Too small a framebuffer for the label's clamp: the arrow stands alone.
        if (width - w - 4.0f < 4.0f || height - 16.0f < 12.0f)
            continue;
        const float x = std::clamp(edge.x - w / 2.0f, 4.0f, width - w - 4.0f);
        // Shifts the label against the arrow's direction, so it sits further inside the screen:
        // below an arrow pointing up, above one pointing down. The clamp then keeps it off the
        // edges.
        const float y = std::clamp(edge.y - 18.0f * u.y - 4.0f, 12.0f, height - 16.0f);
        hud.Quad(x - 3.0f, y - 3.0f, w + 6.0f, 13.0f, {0.0f, 0.0f, 0.0f, 0.7f});
        hud.Text(x, y, label, MapOverlayDetail::LabelScale, {1.0f, 1.0f, 1.0f, 0.95f});
    }
}

void MapOverlay::DrawBorderLine(HudBatch& hud, float width, float height) const
{
    if (!m_border.Present())
        return;
    const glm::vec2 a = m_view.WorldToScreen(m_border.MinX(), m_border.MinZ(), width, height);
    const glm::vec2 b = m_view.WorldToScreen(m_border.MaxX(), m_border.MaxZ(), width, height);
    // The corners are left unclamped, unlike in the shade, so a side that lies off screen stays
    // there instead of being drawn along the screen edge.
    const float x0 = std::min(a.x, b.x);
    const float x1 = std::max(a.x, b.x);
    const float y0 = std::min(a.y, b.y);
    const float y1 = std::max(a.y, b.y);
    if (x1 < 0.0f || x0 > width || y1 < 0.0f || y0 > height)
        return;
    hud.Line(x0, y0, x1, y0, 2.0f, MapOverlayDetail::BorderLineColor);
    hud.Line(x1, y0, x1, y1, 2.0f, MapOverlayDetail::BorderLineColor);
    hud.Line(x1, y1, x0, y1, 2.0f, MapOverlayDetail::BorderLineColor);
    hud.Line(x0, y1, x0, y0, 2.0f, MapOverlayDetail::BorderLineColor);
}

void MapOverlay::DrawActors(HudBatch& hud, float width, float height, const Scene::GameScene& scene,
                            std::int64_t ownActorId, double renderTime) const
{
    for (const auto& [id, actor] : scene.Actors()) {
        // The player's own actor is left out because DrawPlayerArrow draws it with a larger mark.
        if (id == ownActorId)
            continue;
        // Position and yaw come from one sample at the render time, so the glyph's place and
        // heading belong to the same moment.
        const Scene::ActorVisual::Sample sample = actor.SampleAt(renderTime);
        const glm::vec2 p = m_view.WorldToScreen(sample.Position.x, sample.Position.z, width, height);
        if (!MapOverlayDetail::OnScreen(p, width, height))
            continue;
        MapGlyphs::Draw(hud, actor.Kind(), p, sample.Yaw, 1.0f);
    }
}

void MapOverlay::DrawQuestPins(HudBatch& hud, float width, float height, const Scene::QuestClientState& quests) const
{
    for (const Scene::QuestClientState::Mark& mark : quests.Marks)
        DrawQuestPin(hud, width, height, mark);
}

void MapOverlay::DrawQuestPin(HudBatch& hud, float width, float height, const Scene::QuestClientState::Mark& mark) const
{
    const QuestMarkRenderer::MarkStyle style = QuestMarkRenderer::Style(mark.Kind);
    // A mark kind whose style has no label gets no pin at all.
    if (style.Label.empty())
        return;
    const glm::vec2 raw = m_view.WorldToScreen(static_cast<double>(mark.X), static_cast<double>(mark.Z), width, height);
    const std::optional<glm::vec2> clamped = MapOverlayDetail::ClampInset(raw, width, height, 24.0f);
    if (!clamped)
        return;
    const glm::vec2 p = *clamped;
    // Clamping returns an inside point unchanged, so exact equality tells whether the pin was
    // moved. At width 800 a raw x of 790 becomes 776: the pin waits at the edge and fades to 0.6,
    // although its true place is just within the screen.
    const bool onScreen = p == raw;
    const float g = onScreen ? 1.0f : 0.6f;
    hud.Quad(p.x - 7.0f, p.y - 7.0f, 14.0f, 14.0f, {0.0f, 0.0f, 0.0f, 0.85f * g});
    hud.Quad(p.x - 5.0f, p.y - 5.0f, 10.0f, 10.0f, {style.Color.r, style.Color.g, style.Color.b, style.Color.a * g});
    hud.Text(p.x - 1.5f, p.y - 3.5f, style.Label, 1.0f, {0.03f, 0.04f, 0.08f, g});
    // A pin held at the edge only shows a direction, so it gets no caption. Captions are not
    // entered in m_placedLabels and may cover other labels.
    if (!onScreen)
        return;
    std::string_view label;
    switch (mark.Kind) {
    case Scene::QuestMarkKind::Available: label = "QUEST GIVER"; break;
    case Scene::QuestMarkKind::Collect: label = "PICKUP"; break;
    case Scene::QuestMarkKind::ReturnPending: label = "RETURN"; break;
    case Scene::QuestMarkKind::TurnInReady: label = "TURN IN"; break;
    default: return;
    }
    LabelPlate(hud, p.x + 7.0f, p.y - 7.0f, p.x + 9.0f + MapOverlayDetail::LabelWidth(label) + 2.0f, p.y + 4.0f);
    hud.Text(p.x + 9.0f, p.y - 5.0f, label, MapOverlayDetail::LabelScale,
             {style.Color.r, style.Color.g, style.Color.b, 0.95f * g});
}

void MapOverlay::DrawWaypoint(HudBatch& hud, float width, float height, const WaypointState& waypoint,
                              const glm::vec3& player) const
{
    const glm::vec2 raw = m_view.WorldToScreen(waypoint.X, waypoint.Z, width, height);
    // The inset is larger than for quest pins because the diamond reaches 14 pixels from its
    // centre. Out of view it stays at the edge at half strength.
    const std::optional<glm::vec2> clamped = MapOverlayDetail::ClampInset(raw, width, height, 28.0f);
    if (!clamped)
        return;
    const glm::vec2 p = *clamped;
    const float m = p == raw ? 1.0f : 0.5f;
    MapOverlayDetail::Diamond(hud, p, 12.0f, 14.0f, {0.0f, 0.0f, 0.0f, 0.8f * m});
    MapOverlayDetail::Diamond(hud, p, 8.0f, 10.0f, {1.0f, 0.25f, 0.9f, m});
    // The distance is measured from the player, not from the view centre, so panning does not
    // change it. It is shown at the edge too.
    const std::string label =
        "WPT " + WaypointState::DistanceLabel(WaypointState::DistanceVoxels(player, waypoint.X, waypoint.Z));
    hud.Quad(p.x + 12.0f, p.y - 7.0f, MapOverlayDetail::LabelWidth(label) + 4.0f, 11.0f, {0.0f, 0.0f, 0.0f, 0.55f * m});
    hud.Text(p.x + 14.0f, p.y - 5.0f, label, MapOverlayDetail::LabelScale, {1.0f, 0.25f, 0.9f, 0.95f * m});
}

void MapOverlay::DrawPlayerArrow(HudBatch& hud, float width, float height, const glm::vec3& player, float yaw) const
{
    const glm::vec2 raw = m_view.WorldToScreen(player.x, player.z, width, height);
    const std::optional<glm::vec2> clamped = MapOverlayDetail::ClampInset(raw, width, height, 24.0f);
    if (!clamped)
        return;
    const glm::vec2 p = *clamped;
    // After panning away from the player the arrow stays at the nearest edge, faded to 0.45, and
    // shows which way to go back.
    const float r = p == raw ? 1.0f : 0.45f;
    // Yaw 0 points up the screen, since y grows downwards: v is (0, -1) and n, at right angles to
    // it, is (1, 0). The larger black triangle goes first and leaves a dark outline round the
    // white one.
    const glm::vec2 v{-std::sin(yaw), -std::cos(yaw)};
    const glm::vec2 n{std::cos(yaw), -std::sin(yaw)};
    hud.Triangle(p + 17.0f * v, p - 11.0f * v + 11.0f * n, p - 11.0f * v - 11.0f * n, {0.0f, 0.0f, 0.0f, 0.8f * r});
    hud.Triangle(p + 13.0f * v, p - 8.0f * v + 8.0f * n, p - 8.0f * v - 8.0f * n, {1.0f, 1.0f, 1.0f, r});
}

float MapOverlay::DrawLegendChip(HudBatch& hud, float x, float e, std::string_view label, std::uint32_t rgba) const
{
    return DrawLegendChipV(hud, x, e, label, MapOverlayDetail::Unpack(rgba));
}

float MapOverlay::DrawLegendChipV(HudBatch& hud, float x, float e, std::string_view label, const glm::vec4& color) const
{
    // Wraps the one colour in a span without copying it, which is enough because the span is used
    // only during the call.
    return DrawLegendChipStripes(hud, x, e, label, std::span<const glm::vec4>(&color, 1));
}

float MapOverlay::DrawLegendChipStripes(HudBatch& hud, float x, float e, std::string_view label,
                                        std::span<const glm::vec4> colors) const
{
    // The chip stays 12 pixels wide however many colours it holds: the six rail colours get 2
    // pixels each. The lower bound of 1 avoids dividing by zero for an empty list, which draws
    // just the label.
    const float stripe = 12.0f / static_cast<float>(std::max<std::size_t>(colors.size(), 1));
    for (std::size_t i = 0; i < colors.size(); ++i)
        hud.Quad(x + stripe * static_cast<float>(i), e + 1.0f, stripe, 12.0f, colors[i]);
    hud.Text(x + 16.0f, e, label, 2.0f, {1.0f, 1.0f, 1.0f, 0.85f});
    // Returns where the next chip starts, counting 12 pixels per character and a gap of 14. WATER
    // placed at 12 returns 12 + 16 + 60 + 14 = 102.
    return x + 16.0f + 12.0f * static_cast<float>(HudText::Length(label)) + 14.0f;
}

void MapOverlay::DrawChrome(HudBatch& hud, float width, float height, const MapDataLayer::Snapshot* snapshot) const
{
    using WorldGen::Tiers::ZoneKind;
    // Title.
    std::string title;
    // A snapshot may have no city name, so both checks are needed; the fallback depends on whether
    // the map has data at all.
    if (snapshot != nullptr && snapshot->CityName)
        title = HudText::UpperAscii(HudText::WithoutControls(*snapshot->CityName));
    else
        title = HasData() ? "KESTRELMOOR" : "DEV PATTERN - TERRAIN + ROADS ONLY";
    const float titleWidth = HudText::Width(title, 3.0f);
    const float titleX = width / 2.0f - titleWidth / 2.0f;
    hud.Quad(titleX - 14.0f, 10.0f, titleWidth + 28.0f, 32.0f, {0.0f, 0.0f, 0.0f, 0.65f});
    hud.Text(titleX, 16.0f, title, 3.0f, {1.0f, 1.0f, 0.85f, 1.0f});
    // The key hints on a plate of their own, so they read over bright tiles too.
    const float helpWidth = HudText::Width(HelpLine, MapOverlayDetail::LabelScale);
    LabelPlate(hud, width / 2.0f - helpWidth / 2.0f - 6.0f, 44.0f, width / 2.0f + helpWidth / 2.0f + 6.0f, 62.0f);
    hud.Text(width / 2.0f - helpWidth / 2.0f, 48.0f, HelpLine, MapOverlayDetail::LabelScale, {1.0f, 1.0f, 1.0f, 0.55f});

    // Legend bar.
    const float e = height - 34.0f;
    // The plate starts 6 pixels above e and is 40 high, so it ends exactly at the bottom of the
    // screen.
    hud.Quad(0.0f, e - 6.0f, width, 40.0f, {0.0f, 0.0f, 0.0f, 0.65f});
    float x = 12.0f;
    // Zone and road colours come from the tile rasterizer's own tables, so the legend follows any
    // change to the tiles. Each call passes on the x it returns; the row does not wrap, so new
    // chips make it longer.
    x = DrawLegendChip(hud, x, e, "WATER", MapTileRasterizer::BaseColorOf(ZoneKind::Water));
    x = DrawLegendChip(hud, x, e, "PARK", MapTileRasterizer::BaseColorOf(ZoneKind::Park));
    x = DrawLegendChip(hud, x, e, "RESID", MapTileRasterizer::BaseColorOf(ZoneKind::SuburbanResidential));
    x = DrawLegendChip(hud, x, e, "COMRC", MapTileRasterizer::BaseColorOf(ZoneKind::Commercial));
    x = DrawLegendChip(hud, x, e, "INDST", MapTileRasterizer::BaseColorOf(ZoneKind::Industrial));
    x = DrawLegendChip(hud, x, e, "CIVIC", MapTileRasterizer::BaseColorOf(ZoneKind::Civic));
    x = DrawLegendChip(hud, x, e, "ROAD", MapTileRasterizer::SurfaceColorOf(Core::Voxels::MaterialIds::Asphalt));
    x = DrawLegendChip(hud, x, e, "BLDG", MapOverlayDetail::BuildingChipColor);
    // These layers need map data, so their chips are left out without it. The vehicle colours are
    // read from the glyph table the actors use.
    if (HasData()) {
        // Rail lines draw in their route's palette colour (stations in the rail colour): the
        // chip shows the palette the lines take, from the same table.
        x = DrawLegendChipStripes(hud, x, e, "RAIL", MapPalette::Routes);
        x = DrawLegendChipV(hud, x, e, "METRO", MapPalette::Metro);
        x = DrawLegendChipV(hud, x, e, "BUS", MapPalette::Bus);
        x = DrawLegendChipV(hud, x, e, "TRUCK", MapGlyphs::For(5).Color);
        DrawLegendChipV(hud, x, e, "FRGHT", MapGlyphs::For(6).Color);
    }

    // Coordinates of the view centre, in voxels and metres.
    const std::string coords =
        "X " + MapOverlayDetail::Whole(m_view.CenterX) + " Z " + MapOverlayDetail::Whole(m_view.CenterZ) + "  (" +
        MapOverlayDetail::Whole(m_view.CenterX * 0.25) + "M " + MapOverlayDetail::Whole(m_view.CenterZ * 0.25) + "M)";
    const float coordsWidth = HudText::Width(coords, 2.0f);
    // The plate spans e - 58 to e - 12, which leaves room under the coordinates for the scale bar
    // at e - 22.
    hud.Quad(width - coordsWidth - 24.0f, e - 58.0f, coordsWidth + 24.0f, 46.0f, {0.0f, 0.0f, 0.0f, 0.65f});
    hud.Text(width - coordsWidth - 12.0f, e - 52.0f, coords, 2.0f, {1.0f, 1.0f, 0.85f, 0.95f});

    // Scale bar: the longest round length that fits 260 pixels.
    const float vpp = m_view.VoxelsPerPixel();
    for (const int metres : {1000, 500, 200, 100, 50, 20, 10}) {
        // Metres times 4 gives voxels, and dividing by voxels per pixel gives pixels. At 4 voxels
        // per pixel, 1000 and 500 metres are too long and 200 fits with 200 pixels.
        const float length = static_cast<float>(metres) * 4.0f / vpp;
        if (length > 260.0f)
            continue;
        const std::string label = metres == 1000 ? std::string("1KM") : fmt::format("{}M", metres);
        const float barX = width - length - 12.0f;
        const float barY = e - 22.0f;
        constexpr glm::vec4 White{1.0f, 1.0f, 1.0f, 0.9f};
        hud.Quad(barX, barY, length, 3.0f, White);
        hud.Quad(barX, barY - 4.0f, 2.0f, 7.0f, White);
        hud.Quad(barX + length - 2.0f, barY - 4.0f, 2.0f, 7.0f, White);
        hud.Text(barX - MapOverlayDetail::LabelWidth(label) - 8.0f, barY - 3.0f, label, MapOverlayDetail::LabelScale,
                 White);
        // The lengths run from long to short, so the first that fits is the longest. If even 10
        // metres exceeds 260 pixels, no bar is drawn.
        break;
    }
}

} // namespace Kestrelmoor::Client
