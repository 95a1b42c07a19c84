#pragma once

#include <cstdint>
#include <memory>

#include <glm/vec2.hpp>

#include "client/map/MinimapRenderer.hpp"

namespace Kestrelmoor::Client {

struct AppState;
struct ClientOptions;
class HudRenderer;

// The shell's side of the minimap: the minimap of the current world (made with every world
// build), its toggle and zoom from the keys, the gamepad, the wheel over its panel and the touch
// button, and its drawing with the world clock beside it while the full map is closed. Main thread.
class MinimapShell {
public:
    explicit MinimapShell(AppState& state) : m_state(state) {}

    // A world build: the previous minimap goes; `minimap` (none without a GL context) takes the
    // --minimap-zoom and the world's border.
    void Rebuild(std::unique_ptr<MinimapRenderer> minimap, const ClientOptions& options);
    void Dispose();

    MinimapRenderer* Renderer() const { return m_minimap.get(); }
    bool Visible() const { return m_minimap && m_minimap->Visible; }

    // Shows or hides the minimap (nothing without one).
    void Toggle();
    void ZoomStep(std::int32_t step);
    // A wheel step over the shown minimap's panel (edges included) zooms it; false, and nothing
    // done, anywhere else.
    bool WheelOverPanel(float delta, glm::vec2 pointer, float width, float height, bool touchControlsShown);

    // One frame with the full map closed: the minimap, then the world clock beside its panel
    // while it is shown. Actors are sampled at `renderTime`.
    void Render(HudRenderer& hud, int width, int height, double renderTime, bool touchControlsShown);

private:
    AppState& m_state;
    std::unique_ptr<MinimapRenderer> m_minimap;
};

} // namespace Kestrelmoor::Client
