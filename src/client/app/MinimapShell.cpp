/*
 * Holds at most one minimap and passes input and frames on to it; those calls do nothing while
 * there is none. The wheel's hit test and the clock's placement both take the panel from
 * MinimapRenderer::PanelRect, so they agree on it when given the same size and touch flag.
 */
#include "client/app/MinimapShell.hpp"

#include "client/app/AppState.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/map/WorldClockRenderer.hpp"
#include "client/ui/HudRenderer.hpp"

namespace Kestrelmoor::Client {

void MinimapShell::Rebuild(std::unique_ptr<MinimapRenderer> minimap, const ClientOptions& options)
{
    // The old minimap goes before the new one is looked at, so a rebuild with a null minimap
    // leaves none behind.
    Dispose();
    m_minimap = std::move(minimap);
    if (!m_minimap)
        return;
    if (options.MinimapZoom)
        m_minimap->View().SetZoomIndex(*options.MinimapZoom);
    m_minimap->SetBorder(m_state.Border);
}

void MinimapShell::Dispose()
{
    if (m_minimap)
        m_minimap->Dispose();
    m_minimap.reset();
}

void MinimapShell::Toggle()
{
    if (m_minimap)
        m_minimap->Visible = !m_minimap->Visible;
}

void MinimapShell::ZoomStep(std::int32_t step)
{
    if (m_minimap)
        m_minimap->View().ZoomSteps(step);
}

bool MinimapShell::WheelOverPanel(float delta, glm::vec2 pointer, float width, float height, bool touchControlsShown)
{
    if (!Visible() || delta == 0.0f)
        return false;
    const MinimapRenderer::Panel panel = MinimapRenderer::PanelRect(width, height, touchControlsShown);
    if (pointer.x < panel.X || pointer.x > panel.X + panel.Size || pointer.y < panel.Y ||
        pointer.y > panel.Y + panel.Size)
        return false;
    // Only the sign of delta counts: 0.2 and 3.0 both zoom one step, and -0.5 one step the other
    // way.
    m_minimap->View().ZoomSteps(delta > 0.0f ? 1 : -1);
    return true;
}

void MinimapShell::Render(HudRenderer& hud, int width, int height, double renderTime, bool touchControlsShown)
{
    if (!Visible() || width <= 0 || height <= 0)
        return;
    m_minimap->Render(hud, width, height, m_state.Player.Feet, m_state.Camera.Yaw, m_state.Scene, m_state.OwnActorId,
                      renderTime, &m_state.Waypoint, touchControlsShown);
    const MinimapRenderer::Panel panel =
        MinimapRenderer::PanelRect(static_cast<float>(width), static_cast<float>(height), touchControlsShown);
    // The clock gets its own Begin and End pair, after the minimap's drawing has returned.
    hud.Begin(width, height);
    WorldClockRenderer::Render(hud, width, height, panel.X, panel.Y, panel.Size, m_state.Scene.ClockTimeTicks());
    hud.End();
}

} // namespace Kestrelmoor::Client
