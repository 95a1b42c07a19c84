#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "client/menu/MenuModel.hpp"
#include "client/menu/MenuPhase.hpp"
#include "client/menu/MenuRow.hpp"

namespace Kestrelmoor::Client {

class HudBatch;
class HudRenderer;
class SplashLogoRenderer;

// Draws the menu: the connecting screen, or the panel with its title, the about text with its
// scroll marks, the rows with values and hints, the player's name and the status line. Keeps the
// rectangles of the drawn rows (what clicks hit) and the cursor position of the last drawing (the
// mouse selects by hovering only after it has moved). Main thread.
class MenuDrawing {
public:
    static constexpr float PanelWidth = 660.0f;
    // The about page shows this many lines of its text at a time.
    static constexpr int AboutVisibleLines = 14;
    static constexpr float AboutLogoWidth = 340.0f;

    static constexpr float NoCursor = std::numeric_limits<float>::quiet_NaN();

    // What one drawing reads.
    struct Frame {
        int Width = 0;
        int Height = 0;
        MenuPhase Phase = MenuPhase::None;
        // The drawing sets AboutScrollMax and, by hovering, the selection.
        MenuModel& Model;
        std::span<const MenuRow> Rows;
        // The player's name; none while there is no identity.
        std::optional<std::string> IdentityName;
        // (NaN, NaN) without a mouse.
        glm::vec2 Cursor{NoCursor, NoCursor};
    };

    // Where the panel went; the about page's logo is centred on AboutLogoCentreY.
    struct Layout {
        float X = 0.0f;
        float Y = 0.0f;
        float H = 0.0f;
        std::optional<float> AboutLogoCentreY;
    };

    // The about page's text, a new list on each call; empty strings are blank lines.
    static std::vector<std::string> AboutCreditLines();

    // Appends the drawing of the menu to the open batch (the phases without a menu draw nothing)
    // and refills the hit rectangles.
    Layout Fill(HudBatch& hud, const Frame& frame);

    // One batch of its own, then on the about page the logo (made by `logo` on first use).
    void Draw(HudRenderer& hud, const Frame& frame, const std::function<SplashLogoRenderer&()>& logo);

    const std::vector<MenuHitRect>& HitRects() const { return m_hitRects; }
    // For a frame that draws something else in the menu's place: no row can be hit.
    void ClearHitRects() { m_hitRects.clear(); }
    glm::vec2 MouseLast() const { return m_mouseLast; }

private:
    void FillConnecting(HudBatch& hud, const Frame& frame) const;
    Layout FillPanel(HudBatch& hud, const Frame& frame);

    std::vector<MenuHitRect> m_hitRects;
    glm::vec2 m_mouseLast{NoCursor, NoCursor};
};

} // namespace Kestrelmoor::Client
