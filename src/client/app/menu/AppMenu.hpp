#pragma once

#include <optional>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/app/joining/QueueScreen.hpp"
#include "client/menu/MenuDrawing.hpp"
#include "client/menu/MenuLogo.hpp"
#include "client/menu/MenuModel.hpp"
#include "client/menu/MenuPhase.hpp"
#include "client/menu/MenuRow.hpp"
#include "client/rendering/VoxelLogoRenderer.hpp"
#include "client/state/ClientIdentity.hpp"
#include "client/state/ServerRecord.hpp"
#include "client/ui/SplashLogoRenderer.hpp"

namespace Kestrelmoor::Net {
class GameClient;
}

namespace Kestrelmoor::Client {

struct AppEnvironment;
struct ClientOptions;
class AppAudio;
class AppSettings;
class HudBatch;
class HudRenderer;

// The front end's share of the application: the menu phase with the flags derived from it, the
// one menu model, what the shell keeps for the menu (the identity, the recent servers), the rows
// of the shown page, and the menu's drawing (the panel in the 2-D overlays, the voxel sign in the
// opaque pass). Made with the application and kept for the life of the process; its GL objects
// go at closing. Main thread.
class AppMenu {
public:
    AppMenu(const ClientOptions& options, const AppSettings& settings, AppAudio& audio,
            const AppEnvironment& environment);
    AppMenu(const AppMenu&) = delete;
    AppMenu& operator=(const AppMenu&) = delete;

    MenuPhase Phase() const { return m_phase; }
    // Entering the game leaves no page shown; entering the title menu shows the main page.
    void SetPhase(MenuPhase phase);

    // The title menu opens at load: not a scripted run and no offline world seed.
    bool UseMainMenu() const;
    // The world is the title menu's backdrop (title menu, connecting from it).
    bool MenuBackdropActive() const { return m_phase == MenuPhase::Title || m_phase == MenuPhase::Connecting; }
    // Keys, characters, clicks and gamepad buttons go to the menu.
    bool MenuOverlayVisible() const { return MenuBackdropActive() || m_phase == MenuPhase::Paused; }

    MenuModel& Model() { return m_model; }
    const MenuModel& Model() const { return m_model; }

    // None until the title menu loads it.
    std::optional<ClientIdentity> Identity;
    // At most four, newest first; filled when the connect page opens.
    std::vector<ServerRecord> RecentServers;
    // The voxel sign and its state; the renderer is made by the first vantage placement.
    MenuLogo Logo;
    std::optional<Rendering::VoxelLogoRenderer> VoxelLogo;

    // The rows of the shown page with the current settings.
    std::vector<MenuRow> MenuRows() const;
    // The rectangles of the rows last drawn.
    const std::vector<MenuHitRect>& MenuHitRects() const { return m_drawing.HitRects(); }
    glm::vec2 MenuMouseLast() const { return m_drawing.MouseLast(); }

    // The menu of the phase in the 2-D overlays, in a batch of its own; nothing unless
    // MenuOverlayVisible. `cursor` is (NaN, NaN) without a mouse; `client` is none offline. While
    // the connection waits in the server's queue, the queue screen stands in for the menu.
    void DrawMenuUi(HudRenderer& hud, int width, int height, glm::vec2 cursor, const Net::GameClient* client,
                    const QueueScreen::Status& queue, double now);
    // The panel of the phase appended to an open batch, as DrawMenuUi lays it out (the hit
    // rectangles and the hover selection follow it); for a caller that draws the batch itself.
    void FillMenuUi(HudBatch& hud, int width, int height, glm::vec2 cursor);
    // The voxel sign in the opaque pass; `eye` is the camera's position, the matrix camera-relative.
    void DrawMenuLogo(const glm::mat4& viewProjection, const glm::dvec3& eye, const glm::vec3& sunDirection,
                      float dayFraction, const glm::vec3& fogColor, float fogStart, float fogEnd, double now);

    // Deletes the GL objects (the about page's logo, the voxel sign) while the context exists;
    // safe twice.
    void Release();

private:
    std::optional<std::string> IdentityName() const;

    const ClientOptions& m_options;
    const AppSettings& m_settings;
    AppAudio& m_audio;
    const AppEnvironment& m_environment;
    MenuPhase m_phase = MenuPhase::None;
    MenuModel m_model;
    MenuDrawing m_drawing;
    // The about page's logo: made on first use and kept.
    std::optional<SplashLogoRenderer> m_aboutLogo;
};

} // namespace Kestrelmoor::Client
