/*
 * Keeps the menu's phase and page model and turns them into what is drawn. Both panel paths,
 * DrawMenuUi and FillMenuUi, build fresh rows from the model, settings, identity and audio state,
 * then pass them with the phase and cursor to the one MenuDrawing object, which also holds the hit
 * rectangles. The two logo renderers live in optionals and are given up through Release.
 */
#include "client/app/menu/AppMenu.hpp"

#include "client/app/AppAudio.hpp"
#include "client/app/menu/AppSettings.hpp"
#include "client/audio/NullAudioBackend.hpp"
#include "client/config/AppEnvironment.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/menu/MenuRows.hpp"
#include "client/ui/HudRenderer.hpp"
#include "net/GameClient.hpp"

namespace Kestrelmoor::Client {

AppMenu::AppMenu(const ClientOptions& options, const AppSettings& settings, AppAudio& audio,
                 const AppEnvironment& environment)
    : m_options(options),
      m_settings(settings),
      m_audio(audio),
      m_environment(environment)
{}

void AppMenu::SetPhase(MenuPhase phase)
{
    // The old phase is kept for the comparison below: a repeated SetPhase(Title) leaves the page
    // the player has opened, while Connecting to Title goes back to the main page.
    const MenuPhase before = m_phase;
    m_phase = phase;
    if (phase == MenuPhase::InGame) {
        m_model.Screen = MenuScreen::None;
        m_model.EditingHost = false;
    } else if (phase == MenuPhase::Title && before != MenuPhase::Title) {
        m_model.Show(MenuScreen::Main);
    }
}

bool AppMenu::UseMainMenu() const
{
    return !m_options.ScriptedSession() && !m_options.WorldSeed;
}

std::vector<MenuRow> AppMenu::MenuRows() const
{
    const Audio::AudioEngine* engine = m_audio.Engine();
    // The cast yields null for a backend of another type, so this is true just for a running
    // engine on the null backend; having no engine at all does not count as silent.
    const bool silent =
        engine != nullptr && dynamic_cast<const Audio::NullAudioBackend*>(&engine->Backend()) != nullptr;
    return MenuRows::Build(MenuRows::Context{
        .Model = m_model,
        .Settings = m_settings.Current(),
        .Identity = Identity ? &*Identity : nullptr,
        .RecentServers = RecentServers,
        .FastTravelForcedOff = !m_environment.FastTravelAllowed,
        .RunningViewDistance = m_options.ViewDistance,
        .SilentAudio = silent,
    });
}

void AppMenu::DrawMenuUi(HudRenderer& hud, int width, int height, glm::vec2 cursor, const Net::GameClient* client,
                         const QueueScreen::Status& queue, double now)
{
    if (!MenuOverlayVisible())
        return;
    if (m_phase == MenuPhase::Connecting && client != nullptr && client->State == Net::GameClientState::Queued) {
        // The queue screen has no menu rows, so the rectangles of the last drawn page are dropped;
        // otherwise a click could still land on a row that is no longer visible.
        m_drawing.ClearHitRects();
        hud.Begin(width, height);
        QueueScreen::Draw(hud, width, height, queue, m_phase != MenuPhase::None, now);
        hud.End();
        return;
    }
    const std::vector<MenuRow> rows = MenuRows();
    m_drawing.Draw(hud,
                   MenuDrawing::Frame{.Width = width,
                                      .Height = height,
                                      .Phase = m_phase,
                                      .Model = m_model,
                                      .Rows = rows,
                                      .IdentityName = IdentityName(),
                                      .Cursor = cursor},
                   [this]() -> SplashLogoRenderer& {
                       // Built on the first request and kept in the member, so later frames get
                       // the same renderer back.
                       if (!m_aboutLogo)
                           m_aboutLogo.emplace();
                       return *m_aboutLogo;
                   });
}

std::optional<std::string> AppMenu::IdentityName() const
{
    // None means no identity is loaded, while an empty string means one is loaded but has no name.
    if (!Identity)
        return std::nullopt;
    return Identity->Name.value_or("");
}

// Unlike DrawMenuUi, this tests neither the overlay's visibility nor the queue and hands over no
// logo source; the caller decides when the panel belongs in its batch.
void AppMenu::FillMenuUi(HudBatch& hud, int width, int height, glm::vec2 cursor)
{
    const std::vector<MenuRow> rows = MenuRows();
    m_drawing.Fill(hud, MenuDrawing::Frame{.Width = width,
                                           .Height = height,
                                           .Phase = m_phase,
                                           .Model = m_model,
                                           .Rows = rows,
                                           .IdentityName = IdentityName(),
                                           .Cursor = cursor});
}

void AppMenu::DrawMenuLogo(const glm::mat4& viewProjection, const glm::dvec3& eye, const glm::vec3& sunDirection,
                           float dayFraction, const glm::vec3& fogColor, float fogStart, float fogEnd, double now)
{
    // The renderer is null until a vantage has been placed, and again after Release.
    Logo.Draw(VoxelLogo ? &*VoxelLogo : nullptr, viewProjection, eye, sunDirection, dayFraction, fogColor, fogStart,
              fogEnd, now);
}

void AppMenu::Release()
{
    // Emptying the optional after Dispose makes a second call skip it.
    if (m_aboutLogo) {
        m_aboutLogo->Dispose();
        m_aboutLogo.reset();
    }
    if (VoxelLogo) {
        VoxelLogo->Dispose();
        VoxelLogo.reset();
    }
}

} // namespace Kestrelmoor::Client
