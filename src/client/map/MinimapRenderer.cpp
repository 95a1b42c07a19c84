/*
 * Draws a round, north-up map centred on the player in a corner panel. Render fixes the order:
 * tiles are requested and map data is refreshed, the backdrop goes out in one HUD batch, the tile
 * drawer paints over it, and a second HUD batch adds lines, stops, actors, the waypoint and the
 * player's arrow. One panel rectangle and one player position feed all of these steps, which keeps
 * the layers aligned. The line steps share a scratch segment list that has to be empty before each
 * new line is clipped into it.
 */
#include "client/map/MinimapRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <glm/vec4.hpp>

#include "client/input/TouchControls.hpp"
#include "client/map/MapGlyphs.hpp"
#include "client/map/MinimapTileProgram.hpp"
#include "client/map/WaypointState.hpp"
#include "client/scene/GameScene.hpp"
#include "client/text/HudText.hpp"
#include "client/ui/HudBatch.hpp"
#include "client/ui/HudRenderer.hpp"
#include "simulation/RouteBorderPolicy.hpp"

namespace Kestrelmoor::Client {

namespace MinimapDetail {

constexpr glm::vec4 RimColor{0.9f, 0.9f, 0.9f, 0.4f};
constexpr glm::vec4 BackdropColor{0.07f, 0.08f, 0.11f, 0.92f};
// Rail lines whose route is not inside the border are drawn in this muted grey.
constexpr glm::vec4 OutsideRailColor{0.42f, 0.42f, 0.48f, 0.45f};
constexpr glm::vec4 BorderColor{1.0f, 0.32f, 0.25f, 0.95f};
constexpr glm::vec4 WaypointColor{1.0f, 0.25f, 0.9f, 1.0f};
// The waypoint's hue at half opacity shows that the marker is held at the rim and the target lies
// further out.
constexpr glm::vec4 WaypointRimColor{1.0f, 0.25f, 0.9f, 0.5f};
constexpr glm::vec4 WaypointLabelColor{1.0f, 0.25f, 0.9f, 0.95f};
constexpr glm::vec4 ArrowShadow{0.0f, 0.0f, 0.0f, 0.8f};
constexpr glm::vec4 ArrowColor{1.0f, 1.0f, 1.0f, 1.0f};
constexpr glm::vec4 NorthPlate{0.0f, 0.0f, 0.0f, 0.75f};
constexpr glm::vec4 NorthText{1.0f, 1.0f, 0.85f, 1.0f};
constexpr glm::vec4 ScaleText{1.0f, 1.0f, 1.0f, 0.55f};
constexpr float LabelScale = 1.5f;
// Actors and the waypoint keep this far inside the rim.
constexpr float RimInset = 10.0f;

float Distance(glm::vec2 a, glm::vec2 b)
{
    const glm::vec2 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y);
}

} // namespace MinimapDetail

// Anchors the panel at the bottom right with LabelBand left free beneath it for the scale text.
// Without a positive height there is no bottom to measure from, so the panel sits at the top
// margin and the touch zone is ignored.
MinimapRenderer::Panel MinimapRenderer::PanelRect(float width, float height, bool touchControlsShown)
{
    const float outer = PanelSize + PanelMargin;
    const float below = outer + LabelBand;
    Panel panel{width - outer, height > 0.0f ? height - below : PanelMargin, PanelSize};
    if (!touchControlsShown || height <= 0.0f)
        return panel;
    const TouchControls::Zone zone = TouchControls::ReservedBottomRightZone(width, height);
    // Lifting the panel above the touch zone is preferred; it slides left of the zone only when
    // lifting would break the top margin. If size, margin and band were 200, 10 and 20, below
    // would be 230: a zone top at 300 allows Y = 70, while a top at 235 leaves 5 and forces the
    // slide.
    if (zone.Top - below >= PanelMargin)
        panel.Y = std::min(panel.Y, zone.Top - below);
    else
        panel.X = std::max(PanelMargin, std::min(panel.X, zone.Left - outer));
    return panel;
}

std::unique_ptr<MinimapRenderer> MinimapRenderer::CreateGl(MapTileCache::TileSource tiles, MapDataLayer* data)
{
    return std::make_unique<MinimapRenderer>(std::make_unique<GlMapTileUploader>(),
                                             std::make_unique<MinimapTileProgram>(), std::move(tiles), data);
}

// The cache keeps a reference to the uploader, so uploader must not be null and m_uploader has to
// be declared ahead of m_tiles, since members are initialised in declaration order. The data layer
// may be null; it is not owned and must stay alive while the renderer uses it.
MinimapRenderer::MinimapRenderer(std::unique_ptr<IMapTileUploader> uploader, std::unique_ptr<IMinimapTileDrawer> drawer,
                                 MapTileCache::TileSource tiles, MapDataLayer* data)
    : m_uploader(std::move(uploader)),
      m_drawer(std::move(drawer)),
      // One builder, so the minimap never competes with the full map's builders.
      m_tiles(*m_uploader, std::move(tiles), 1),
      m_data(data)
{}

MinimapRenderer::~MinimapRenderer()
{
    Dispose();
}

void MinimapRenderer::Dispose()
{
    if (m_disposed)
        return;
    // Setting the flag first makes the destructor's call do nothing after an explicit Dispose. The
    // GL forms delete textures and programs here, so their context must be current.
    m_disposed = true;
    m_tiles.Dispose();
    if (m_drawer)
        m_drawer->Dispose();
}

// A fixed snapshot takes precedence over the live data layer. The result can be null, which
// DrawLayers has to allow for.
MapDataLayer::SnapshotPtr MinimapRenderer::CurrentSnapshot() const
{
    if (m_fixedSnapshot)
        return m_fixedSnapshot;
    return m_data != nullptr ? m_data->Current() : nullptr;
}

void MinimapRenderer::Render(HudRenderer& hud, int width, int height, const glm::vec3& player, float yaw,
                             const Scene::GameScene& scene, std::int64_t ownActorId, double renderTime,
                             const WaypointState* waypoint, bool touchControlsShown)
{
    // A hidden map returns before Update, so it neither requests tiles nor refreshes map data.
    if (!Visible || width <= 0 || height <= 0)
        return;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const Panel panel = PanelRect(w, h, touchControlsShown);
    // Updating comes before drawing so that textures uploaded in this frame can already be shown
    // in it.
    const MapView::TileRange range = Update(player);
    hud.Begin(width, height);
    DrawBackdrop(hud, panel);
    // The HUD batch is closed around the tile pass so the backdrop ends up beneath the tiles and
    // the layers above them.
    hud.End();
    DrawTiles(range, panel, w, h, player);
    hud.Begin(width, height);
    DrawLayers(hud, panel, player, yaw, scene, ownActorId, renderTime, waypoint);
    hud.End();
}

MapView::TileRange MinimapRenderer::Update(const glm::vec3& player)
{
    const MapView::TileRange range = m_view.VisibleTileRange(player.x, player.z, PanelSize);
    m_tiles.Update(range.MinX, range.MinZ, range.MaxX, range.MaxZ);
    // With a fixed snapshot the layer's data would not be shown, so it is not refreshed.
    if (m_data != nullptr && !m_fixedSnapshot) {
        // Half the panel in voxels plus one tile of margin: a 200-pixel panel at 4 voxels per
        // pixel would give 400 + 256 = 656.
        const auto reach = static_cast<std::int64_t>(PanelSize / 2.0f * m_view.VoxelsPerPixel()) + MapView::TileSize;
        m_data->EnsureFresh(player.x, player.z, reach);
    }
    return range;
}

void MinimapRenderer::DrawBackdrop(HudBatch& hud, const Panel& panel) const
{
    const float r = panel.Size / 2.0f;
    const glm::vec2 c{panel.X + r, panel.Y + r};
    // The larger disc goes first; the backdrop then covers all but a ring 3 pixels wide.
    hud.DiscFan(c, r + 3.0f, DiscSegments, MinimapDetail::RimColor);
    hud.DiscFan(c, r, DiscSegments, MinimapDetail::BackdropColor);
}

IMinimapTileDrawer::Pass MinimapRenderer::TilePass(const Panel& panel, float width, float height,
                                                   const glm::vec3& player) const
{
    const float r = panel.Size / 2.0f;
    IMinimapTileDrawer::Pass pass{width, height, panel.X, panel.Y, panel.Size, {panel.X + r, panel.Y + r}, r};
    if (m_border.Present()) {
        const glm::vec2 origin{panel.X, panel.Y};
        // Both corners are converted relative to the panel, sorted per axis so that BorderMin
        // never exceeds BorderMax, and then shifted by the panel's origin into screen pixels.
        const glm::vec2 a = m_view.WorldToPanel(m_border.MinX(), m_border.MinZ(), player.x, player.z, panel.Size);
        const glm::vec2 b = m_view.WorldToPanel(m_border.MaxX(), m_border.MaxZ(), player.x, player.z, panel.Size);
        pass.BorderOn = true;
        pass.BorderMin = glm::vec2(std::min(a.x, b.x), std::min(a.y, b.y)) + origin;
        pass.BorderMax = glm::vec2(std::max(a.x, b.x), std::max(a.y, b.y)) + origin;
    }
    return pass;
}

void MinimapRenderer::DrawTiles(const MapView::TileRange& range, const Panel& panel, float width, float height,
                                const glm::vec3& player)
{
    if (!m_drawer)
        return;
    // A tile's side on screen: 256 voxels at 4 voxels per pixel make 64 pixels.
    const float size = static_cast<float>(MapView::TileSize) / m_view.VoxelsPerPixel();
    m_drawer->Begin(TilePass(panel, width, height, player));
    for (std::int64_t z = range.MinZ; z <= range.MaxZ; ++z)
        for (std::int64_t x = range.MinX; x <= range.MaxX; ++x) {
            // The lookup also marks the tile as used, which protects it from early eviction. A
            // tile without a texture yet is skipped and leaves the backdrop visible.
            const std::uint32_t texture = m_tiles.TextureFor(x, z);
            if (texture == 0)
                continue;
            const glm::vec2 p =
                m_view.WorldToPanel(static_cast<double>(x * MapView::TileSize),
                                    static_cast<double>(z * MapView::TileSize), player.x, player.z, panel.Size);
            m_drawer->Draw(texture, panel.X + p.x, panel.Y + p.y, size);
        }
    m_drawer->End();
}

MinimapTransitGeometry::Frame MinimapRenderer::FrameFor(const Panel& panel, const glm::vec3& player) const
{
    const float r = panel.Size / 2.0f;
    // The frame holds the address of m_view, so it must not outlive this renderer; DrawLayers uses
    // it only within its own call.
    return {&m_view, player.x, player.z, panel.X, panel.Y, panel.Size, {panel.X + r, panel.Y + r}, r};
}

void MinimapRenderer::DrawLayers(HudBatch& hud, const Panel& panel, const glm::vec3& player, float yaw,
                                 const Scene::GameScene& scene, std::int64_t ownActorId, double renderTime,
                                 const WaypointState* waypoint)
{
    const MinimapTransitGeometry::Frame frame = FrameFor(panel, player);
    // One snapshot is held for the whole call, so lines and stops come from the same data.
    // DrawLines is called even when it is null because the border does not depend on it.
    const MapDataLayer::SnapshotPtr snapshot = CurrentSnapshot();
    DrawLines(hud, frame, snapshot.get());
    if (snapshot)
        DrawStops(hud, frame, *snapshot);
    DrawActors(hud, frame, scene, ownActorId, renderTime);
    if (waypoint != nullptr && waypoint->IsSet)
        DrawWaypoint(hud, frame, *waypoint, player);

    // The player's arrow turns with the view; the map itself keeps north up.
    const glm::vec2 c = frame.DiscCentre;
    const glm::vec2 d = MapGlyphs::HeadingDir(yaw);
    // The sideways direction is perpendicular to the heading: d = (0, -1), up the screen, gives n
    // = (1, 0). Each triangle has its tip ahead and two corners behind, and the smaller white one
    // over the dark one leaves an outline.
    const glm::vec2 n{-d.y, d.x};
    hud.Triangle(c + 12.0f * d, c - 7.0f * d + 7.0f * n, c - 7.0f * d - 7.0f * n, MinimapDetail::ArrowShadow);
    hud.Triangle(c + 9.0f * d, c - 5.0f * d + 5.0f * n, c - 5.0f * d - 5.0f * n, MinimapDetail::ArrowColor);

    hud.Quad(c.x - 8.0f, panel.Y - 5.0f, 16.0f, 14.0f, MinimapDetail::NorthPlate);
    hud.Text(c.x - 2.5f, panel.Y - 3.0f, "N", MinimapDetail::LabelScale, MinimapDetail::NorthText);

    const std::string scale = ScaleLabel();
    // Half the text width is subtracted to centre the label, and the 6-pixel offset places it in
    // the band that PanelRect kept free.
    hud.Text(panel.X + panel.Size / 2.0f - HudText::Width(scale, MinimapDetail::LabelScale) / 2.0f,
             panel.Y + panel.Size + 6.0f, scale, MinimapDetail::LabelScale, MinimapDetail::ScaleText);
}

std::string MinimapRenderer::ScaleLabel() const
{
    // One voxel counts as a quarter metre. A 200-pixel panel at 4 voxels per pixel would span 800
    // voxels and read 200M ACROSS.
    const double metres = PanelSize / 2.0 * m_view.VoxelsPerPixel() * 2.0 * 0.25;
    return fmt::format("{:.0f}M ACROSS", metres);
}

void MinimapRenderer::DrawSegments(HudBatch& hud, const glm::vec4& color, float thickness)
{
    for (const MinimapTransitGeometry::Segment& s : m_segments)
        hud.Line(s.A.x, s.A.y, s.B.x, s.B.y, thickness, color);
    // Emptying the list here keeps this line's segments from being drawn again in the next line's
    // colour.
    m_segments.clear();
}

void MinimapRenderer::DrawLines(HudBatch& hud, const MinimapTransitGeometry::Frame& frame,
                                const MapDataLayer::Snapshot* snapshot)
{
    using Geometry = MinimapTransitGeometry;
    m_segments.clear();
    // Clipping appends to m_segments and DrawSegments draws and empties it, so each polyline is
    // finished before the next starts. A polyline without points is skipped.
    const auto line = [&](const MapDataLayer::Polyline& polyline, const glm::vec4& color, float thickness) {
        if (!polyline.Points)
            return;
        Geometry::AppendClippedPanelSegments(*polyline.Points, polyline.Closed, frame, m_segments);
        DrawSegments(hud, color, thickness);
    };
    if (snapshot != nullptr) {
        // Bus loops only close up, metro lines from the middle zoom; rail always.
        if (m_view.ZoomIndex == MinimapView::MaxZoomIndex)
            for (const MapDataLayer::Polyline& bus : snapshot->BusLines)
                line(bus, MapPalette::Bus, 1.5f);
        if (m_view.ZoomIndex >= 1)
            for (const MapDataLayer::Polyline& metro : snapshot->SubwayLines)
                line(metro, MapPalette::Metro, 1.75f);
        for (const MapDataLayer::Polyline& rail : snapshot->RailLines) {
            // The points are checked before they are dereferenced; a line without any counts as
            // not outside and is then skipped by the helper.
            const bool outside = m_border.Present() && rail.Points &&
                                 !Simulation::RouteBorderPolicy::IsRouteInsideBorder(*rail.Points, m_border.CentreX,
                                                                                     m_border.CentreZ, m_border.Radius);
            if (outside)
                line(rail, MinimapDetail::OutsideRailColor, 1.5f);
            else
                line(rail, MapPalette::RailLine(rail.ColorIndex), 2.0f);
        }
    }
    if (m_border.Present()) {
        // The corners run around the square in order, and the closed flag joins the last to the
        // first. Coming after the transit lines, the border stays visible where they cross it.
        const glm::dvec2 square[] = {{m_border.MinX(), m_border.MinZ()},
                                     {m_border.MaxX(), m_border.MinZ()},
                                     {m_border.MaxX(), m_border.MaxZ()},
                                     {m_border.MinX(), m_border.MaxZ()}};
        Geometry::AppendClippedPanelSegments(std::span<const glm::dvec2>(square), true, frame, m_segments);
        DrawSegments(hud, MinimapDetail::BorderColor, 2.0f);
    }
}

void MinimapRenderer::DrawStops(HudBatch& hud, const MinimapTransitGeometry::Frame& frame,
                                const MapDataLayer::Snapshot& snapshot) const
{
    const auto stops = [&](const std::vector<MapDataLayer::Station>& list, float s, const glm::vec4& color) {
        for (const MapDataLayer::Station& stop : list) {
            const glm::vec2 p = m_view.WorldToPanel(static_cast<double>(stop.X), static_cast<double>(stop.Z),
                                                    frame.CentreX, frame.CentreZ, frame.Size) +
                                glm::vec2(frame.PanelX, frame.PanelY);
            // A marker too close to the rim is left out rather than cut: with radius 100 and
            // half-size 3, its centre may be at most 97 pixels out.
            if (MinimapDetail::Distance(p, frame.DiscCentre) > frame.Radius - s)
                continue;
            hud.Quad(p.x - s, p.y - s, 2.0f * s, 2.0f * s, color);
        }
    };
    // Later lists cover earlier ones, so the smaller bus markers stay visible on top of a rail
    // station at the same place.
    stops(snapshot.RailStations, 3.0f, MapPalette::Rail);
    stops(snapshot.SubwayStops, 2.5f, MapPalette::Metro);
    stops(snapshot.BusStops, 2.0f, MapPalette::Bus);
}

void MinimapRenderer::DrawActors(HudBatch& hud, const MinimapTransitGeometry::Frame& frame,
                                 const Scene::GameScene& scene, std::int64_t ownActorId, double renderTime) const
{
    const glm::vec2 origin{frame.PanelX, frame.PanelY};
    for (const auto& [id, actor] : scene.Actors()) {
        // The player's own actor is left out because the arrow at the centre stands for it.
        if (id == ownActorId)
            continue;
        const Scene::ActorVisual::Sample sample = actor.SampleAt(renderTime);
        const glm::vec2 p =
            m_view.WorldToPanel(sample.Position.x, sample.Position.z, frame.CentreX, frame.CentreZ, frame.Size) +
            origin;
        if (MinimapDetail::Distance(p, frame.DiscCentre) > frame.Radius - MinimapDetail::RimInset)
            continue;
        MapGlyphs::Draw(hud, actor.Kind(), p, sample.Yaw, 0.75f);
    }
}

void MinimapRenderer::DrawWaypoint(HudBatch& hud, const MinimapTransitGeometry::Frame& frame,
                                   const WaypointState& waypoint, const glm::vec3& player) const
{
    const glm::vec2 c = frame.DiscCentre;
    const float reach = frame.Radius - MinimapDetail::RimInset;
    glm::vec2 p = m_view.WorldToPanel(waypoint.X, waypoint.Z, frame.CentreX, frame.CentreZ, frame.Size) +
                  glm::vec2(frame.PanelX, frame.PanelY);
    const float distance = MinimapDetail::Distance(p, c);
    const bool inside = distance <= reach;
    // A waypoint beyond reach is pulled back along its direction: with reach 90, one 300 pixels to
    // the right is drawn 90 pixels to the right. The lower limit on the divisor avoids dividing by
    // zero, possible only if the panel were so small that reach became negative.
    if (!inside)
        p = c + (p - c) / std::max(distance, 0.001f) * reach;
    const glm::vec4& color = inside ? MinimapDetail::WaypointColor : MinimapDetail::WaypointRimColor;
    const glm::vec2 top{p.x, p.y - 8.0f};
    const glm::vec2 right{p.x + 7.0f, p.y};
    const glm::vec2 bottom{p.x, p.y + 8.0f};
    const glm::vec2 left{p.x - 7.0f, p.y};
    // Two triangles sharing the vertical diagonal form the diamond.
    hud.Triangle(top, right, bottom, color);
    hud.Triangle(top, bottom, left, color);
    // The distance is measured from the player to the real waypoint, so it stays correct while the
    // marker is held at the rim.
    const std::string label =
        "WPT " + WaypointState::DistanceLabel(WaypointState::DistanceVoxels(player, waypoint.X, waypoint.Z));
    hud.Text(frame.PanelX + frame.Size / 2.0f - HudText::Width(label, MinimapDetail::LabelScale) / 2.0f,
             frame.PanelY + 0.22f * frame.Size, label, MinimapDetail::LabelScale, MinimapDetail::WaypointLabelColor);
}

} // namespace Kestrelmoor::Client
