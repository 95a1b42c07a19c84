/*
 * Lets the front-end probes watch and drive the real menu. After a frame is drawn a tick is called
 * with the framebuffer size; it stores the size and passes this object to the probe, which calls
 * back through the FrontEndView methods to read the menu, backdrop, join flight and world, or to
 * act on them. The methods forward to live parts held by reference in m_parts, so those must
 * outlive this object.
 */
#include "client/app/probes/FrontEndProbeShell.hpp"

#include <exception>

#include "client/app/AppAudio.hpp"
#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/frame/WorldView.hpp"
#include "client/app/joining/ConnectFlow.hpp"
#include "client/app/joining/JoinFlightDriver.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/app/menu/AppMenu.hpp"
#include "client/app/menu/MenuBackdropShell.hpp"
#include "client/app/menu/MenuInput.hpp"
#include "client/audio/OpenAlBackend.hpp"
#include "client/config/AppEnvironment.hpp"
#include "client/menu/MenuDrawing.hpp"
#include "client/rendering/ChunkRenderManager.hpp"
#include "client/rendering/Screenshot.hpp"
#include "client/world/TransitPredictor.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

namespace {
std::optional<std::filesystem::path> FrontEndProbePath(const std::optional<std::string>& value)
{
    // An unset variable stays an absent path rather than becoming an empty one, so the probe can
    // tell the two apart.
    if (!value)
        return std::nullopt;
    return std::filesystem::path(*value);
}
} // namespace

FrontEndProbeShell::FrontEndProbeShell(const AppEnvironment& environment, Parts parts)
    : m_parts(std::move(parts)),
      m_menuShot(FrontEndProbePath(environment.MenuShot)),
      m_menuFlow(FrontEndProbePath(environment.MenuProbe)),
      m_about(FrontEndProbePath(environment.AboutProbe))
{}

void FrontEndProbeShell::MenuShotTick(std::pair<int, int> framebufferSize)
{
    // The size must be stored before the tick, because the probe may call SaveScreenshot during it
    // and that reads m_framebufferSize. The other two ticks keep the same order.
    m_framebufferSize = framebufferSize;
    m_menuShot.Tick(*this);
}

void FrontEndProbeShell::MenuProbeTick(std::pair<int, int> framebufferSize)
{
    m_framebufferSize = framebufferSize;
    m_menuFlow.Tick(*this);
}

void FrontEndProbeShell::AboutProbeTick(std::pair<int, int> framebufferSize)
{
    m_framebufferSize = framebufferSize;
    m_about.Tick(*this);
}

double FrontEndProbeShell::Now() const
{
    return m_parts.Clock.Seconds();
}

std::int32_t FrontEndProbeShell::MenuState() const
{
    return static_cast<std::int32_t>(m_parts.Menu.Phase());
}

void FrontEndProbeShell::SetMenuState(std::int32_t state)
{
    // The number is the MenuPhase value itself, the same numbering that MenuState returns, so a
    // value read there can be set again here.
    m_parts.Menu.SetPhase(static_cast<MenuPhase>(state));
}

bool FrontEndProbeShell::BackdropReady() const
{
    // The backdrop world is built on the main thread when the menu is entered: it is ready once
    // the world the menu shows exists.
    return m_parts.Menu.MenuBackdropActive() && m_parts.Construction.Current() != nullptr;
}

std::int32_t FrontEndProbeShell::Hulls() const
{
    return static_cast<std::int32_t>(m_parts.Backdrop.MenuBackdropActorIds.size());
}

bool FrontEndProbeShell::HasChunkRenderer() const
{
    return m_parts.World.Chunks() != nullptr;
}

std::int32_t FrontEndProbeShell::Meshed() const
{
    const Rendering::ChunkRenderManager* chunks = m_parts.World.Chunks();
    // Zero covers both no renderer and nothing meshed; HasChunkRenderer tells the two apart.
    return chunks != nullptr ? chunks->MeshedCount() : 0;
}

std::int32_t FrontEndProbeShell::PredictedVehicles() const
{
    const World::TransitPredictor* predictor = m_parts.Construction.Predictor();
    return predictor != nullptr ? predictor->VehicleCount() : 0;
}

std::int64_t FrontEndProbeShell::WorldClockTicks() const
{
    return m_parts.State.Scene.ClockTimeTicks();
}

std::int32_t FrontEndProbeShell::FadeState() const
{
    return m_parts.Flight.Fade().CurrentState();
}

std::int32_t FrontEndProbeShell::FadePurpose() const
{
    return m_parts.Flight.Purpose();
}

bool FrontEndProbeShell::JoinFlightRuns() const
{
    return m_parts.Flight.FlightExists();
}

bool FrontEndProbeShell::JoinFlightBegun() const
{
    return m_parts.Flight.Launched();
}

bool FrontEndProbeShell::SweepRunning() const
{
    return m_parts.Backdrop.SweepPending();
}

MenuModel& FrontEndProbeShell::Menu()
{
    return m_parts.Menu.Model();
}

void FrontEndProbeShell::Activate()
{
    m_parts.MenuControls.MenuActivateSelected();
}

void FrontEndProbeShell::BeginConnect()
{
    m_parts.Connect.MenuBeginConnect();
}

std::optional<std::string> FrontEndProbeShell::ConnectTarget() const
{
    return AppEnvironment::MenuProbeTarget();
}

bool FrontEndProbeShell::AudioIsOpenAl() const
{
    Audio::AudioEngine* engine = m_parts.Audio.Engine();
    // The dynamic cast asks for the backend's actual type, so an engine on another backend answers
    // false, as does having no engine.
    return engine != nullptr && dynamic_cast<const Audio::OpenAlBackend*>(&engine->Backend()) != nullptr;
}

std::int32_t FrontEndProbeShell::CreditLineCount() const
{
    return static_cast<std::int32_t>(MenuDrawing::AboutCreditLines().size());
}

bool FrontEndProbeShell::SaveScreenshot(const std::filesystem::path& path)
{
    // A failed save becomes a log line and a false result, so the exception does not travel up
    // through the probe's tick.
    try {
        Rendering::Screenshot::SaveBmp(m_framebufferSize.first, m_framebufferSize.second, path);
    } catch (const std::exception& e) {
        Core::LogErrorLine("client", "screenshot failed: " + path.string() + " (" + e.what() + ")");
        return false;
    }
    return true;
}

void FrontEndProbeShell::CloseWindow()
{
    // Calling an empty std::function throws std::bad_function_call, so without a close callback
    // nothing is done here.
    if (m_parts.CloseWindow)
        m_parts.CloseWindow();
}

} // namespace Kestrelmoor::Client
