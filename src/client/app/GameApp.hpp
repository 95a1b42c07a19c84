#pragma once

#include "client/app/AppAudio.hpp"
#include "client/app/AppClock.hpp"
#include "client/config/AppEnvironment.hpp"
#include "client/app/menu/AppMenu.hpp"
#include "client/app/frame/AppRenderers.hpp"
#include "client/app/menu/AppSettings.hpp"
#include "client/app/AppShell.hpp"
#include "client/app/AppState.hpp"
#include "client/app/joining/BootReveal.hpp"
#include "client/config/ClientMemoryBudget.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/app/joining/ConnectFlow.hpp"
#include "client/app/CurrentWorld.hpp"
#include "client/app/FastTravel.hpp"
#include "client/app/FastTravelLinks.hpp"
#include "client/app/memory/FastTravelPurge.hpp"
#include "client/app/joining/FirstStartPregen.hpp"
#include "client/app/FixedStep.hpp"
#include "client/app/frame/FrameAudio.hpp"
#include "client/app/frame/FrameClock.hpp"
#include "client/app/frame/FrameCaptures.hpp"
#include "client/app/frame/FrameComposer.hpp"
#include "client/app/frame/FrameProfiler.hpp"
#include "client/app/probes/FrontEndProbeShell.hpp"
#include "client/app/GameWindow.hpp"
#include "client/app/InputPrecedence.hpp"
#include "client/app/InputWiring.hpp"
#include "client/app/joining/JoinFlightDriver.hpp"
#include "client/app/joining/JoinedServers.hpp"
#include "client/app/vehicles/LiftsAndDoors.hpp"
#include "client/app/MainThreadWatchdog.hpp"
#include "client/app/MapShell.hpp"
#include "client/app/menu/MenuBackdropShell.hpp"
#include "client/app/menu/MenuInput.hpp"
#include "client/app/menu/MenuLinks.hpp"
#include "client/app/MinimapShell.hpp"
#include "client/app/frame/PathDebugOverlay.hpp"
#include "client/app/frame/Plaques.hpp"
#include "client/app/probes/ProbeShell.hpp"
#include "client/app/frame/SceneLinks.hpp"
#include "client/app/frame/ScenePasses.hpp"
#include "client/app/probes/SmokeRun.hpp"
#include "client/app/StepLinks.hpp"
#include "client/app/frame/HudComposer.hpp"
#include "client/app/ToastQueue.hpp"
#include "client/app/vehicles/VehicleInterplay.hpp"
#include "client/app/vehicles/VehiclePoses.hpp"
#include "client/app/TravelPrefetch.hpp"
#include "client/app/joining/WorldBoot.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/app/frame/WorldView.hpp"
#include "client/rendering/SceneLighting.hpp"

namespace Kestrelmoor::Client {

// The client's application object: one per process, created and disposed by the main routine.
//
// GameApp is the composition root, and only that. It owns every long-lived part of the client as
// a member, declared in construction order and destroyed in reverse; what lives from the window's
// load to its closing (renderers, GL state) is made in OnLoad and released in OnClosing. Each part
// receives in its constructor what it uses: the parts it calls, by reference, and the narrow seams
// each implemented once (ShellServices by AppShell, ServerLink, SessionBoot, InteractTargets and
// ChatQuestAnswers by WorldBoot, WorldAccess by CurrentWorld, PlayerVerbs by VehicleInterplay,
// LiftFloorControls and LiftCaller by LiftsAndDoors, PlaqueReader by Plaques, ActorForgetting and
// PathDebugOverlay::Lines by AppRenderers, BootReveal::Backdrop and ConnectFlow::Backdrop by
// MenuBackdropShell, JoinFlightDriver::Handover by ConnectFlow). A seam over several parts is
// implemented by a links class of its own: FastTravelHost by FastTravelLinks, MenuHost by
// MenuLinks, SceneInputs by SceneLinks, StepSlots by StepLinks. A part that calls one declared
// after it is wired once in the constructor's body. The window callbacks call into the parts in
// order; GameApp branches on no option and makes no GL call. Main thread, except the watchdog's
// checks.
class GameApp {
public:
    // Builds the application and its window (not yet open) and subscribes the callbacks.
    explicit GameApp(ClientOptions options);
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    // The parts tests and the main routine look at.
    const ClientOptions& Options() const { return m_options; }
    const ClientSettings& Settings() const { return m_settings.Current(); }
    // The connect host and port, lower-cased: the key of this server in servers.json.
    std::string ServerKey() const
    {
        return JoinedServers::ServerKey(m_options.ConnectHost.value_or(""), m_options.Port);
    }
    GameWindow& Window() { return m_window; }
    AppMenu& Menu() { return m_menu; }
    bool MenuOverlayVisible() const { return m_menu.MenuOverlayVisible(); }
    MenuBackdropShell& Backdrop() { return m_backdrop; }
    MenuInput& MenuControls() { return m_menuInput; }
    void MenuBeginConnect() { m_connect.MenuBeginConnect(); }
    const BootReveal& Reveal() const { return m_reveal; }
    bool BootSplashHidingMenu() const { return m_reveal.HidingMenu(); }
    // The process exit code: 0 unless a probe or the closing callback set another.
    int ExitCode() const { return m_exitCode; }
    // The application clock: seconds since construction.
    double ClockSeconds() const { return m_clock.Seconds(); }
    const AppState& State() const { return m_state; }
    WorldBoot& Boot() { return m_boot; }
    const FixedStep& Steps() const { return m_fixedStep; }
    const FirstStartPregen& Pregen() const { return m_pregen; }
    WorldConstruction& Construction() { return m_worldConstruction; }
    InputWiring& Input() { return m_input; }
    const ToastQueue& Toasts() const { return m_toasts; }
    const HudComposer& Hud() const { return m_hud; }
    const MapShell& Map() const { return m_map; }
    const MinimapShell& Minimap() const { return m_minimap; }
    ProbeShell& Probes() { return m_probes; }
    JoinFlightDriver& JoinFlightState() { return m_joinFlight; }

    // Disposes the window; called by the main routine after the loop, also after an error.
    void Dispose();

private:
    static const AppEnvironment& Environment() { return AppEnvironment::Process(); }
    void OnLoad();
    void OnUpdate(double elapsedSeconds);
    void OnRender(double elapsedSeconds);
    void OnClosing();
    // The GL objects, before the window and its context go.
    void ReleaseGl();
    // After load or a finished pregeneration: the title menu (a server named on the command line
    // is PLAY's), or the world at once.
    void EnterMenuOrBootWorld();

    // The clock starts first; the settings (settings.json) are applied over the options, unless
    // the run is scripted, before they are stored. The sound engine is disposed first of all.
    AppClock m_clock;
    AppSettings m_settings;
    AppAudio m_audio{m_settings};
    ClientOptions m_options;
    AppMenu m_menu{m_options, m_settings, m_audio, Environment()};
    FrameProfiler m_profiler;
    MainThreadWatchdog m_watchdog;
    GameWindow m_window;
    Rendering::SceneLighting m_lighting;
    AppRenderers m_renderers;
    AppState m_state;
    ToastQueue m_toasts;
    AppShell m_shell;
    // The chunk renderer of the built world; released on closing (its mesher threads stop before
    // its GL objects go).
    WorldView m_world;
    // The prefetch thread and the network client stop in OnClosing, at the latest when these go.
    WorldConstruction m_worldConstruction;
    WorldBoot m_boot;
    CurrentWorld m_currentWorld;
    MenuBackdropShell m_backdrop;
    // Its corridor task ends at closing.
    JoinFlightDriver m_joinFlight{m_options, m_clock, Environment(), m_state, m_worldConstruction, &m_world, m_toasts};
    // Its corridor scan is waited for when this member goes.
    TravelPrefetch m_travel{m_options, m_state, m_worldConstruction};
    FirstStartPregen m_pregen;
    SmokeRun m_smokeRun;
    FrameCaptures m_captures;
    BootReveal m_reveal;
    ProbeShell m_probes;
    FixedStep m_fixedStep;
    VehiclePoses m_poses;
    VehicleInterplay m_vehicles;
    LiftsAndDoors m_lifts;
    SceneLinks m_sceneLinks{{m_options, m_currentWorld, m_boot.Events(), m_fixedStep, m_input, m_menu}};
    ScenePasses m_scenePasses;
    FrameClock m_frameClock;
    FrameAudio m_frameAudio{m_state, m_worldConstruction, m_audio};
    FrameComposer m_frame;
    // Wired at load; its handlers run from the window's event processing.
    InputWiring m_input;
    PathDebugOverlay m_pathDebug;
    Plaques m_plaques{m_clock, m_state, m_worldConstruction, m_toasts};
    // The map and the minimap of the built world, made by every world build.
    MapShell m_map{m_state, m_boot.Landmarks(), m_input.God(),
                   [this](std::string_view text) { m_toasts.Push(text, m_clock.Seconds()); },
                   [this] { return m_clock.Seconds(); }};
    MinimapShell m_minimap{m_state};
    FastTravelPurge m_fastTravelPurge;
    FastTravelLinks m_fastTravelLinks{
        {m_settings, m_map, m_poses, m_state, m_currentWorld, m_frame, m_fixedStep, m_travel, m_fastTravelPurge}};
    FastTravel m_fastTravel{m_state, m_fastTravelLinks, m_shell};
    HudComposer m_hud{m_options,
                      m_state,
                      m_worldConstruction,
                      m_world,
                      m_toasts,
                      m_input,
                      {m_probes, m_pathDebug, m_vehicles, m_poses, m_boot, m_fixedStep}};
    MenuLinks m_menuLinks{{m_options, m_input, m_map, m_probes, m_joinFlight, m_connect, m_worldConstruction, m_world}};
    MenuInput m_menuInput;
    StepLinks m_stepLinks{{m_clock, m_state, m_window, m_probes, m_backdrop, m_connect, m_joinFlight, m_menuInput,
                           m_input, m_map, m_fastTravel, m_travel}};
    ConnectFlow m_connect;
    InputPrecedence m_precedence{m_pregen, m_reveal, m_joinFlight, m_menuInput, m_probes, m_menu, m_shell};
    // The menu shot, menu-flow and about probes, ticked after each rendered frame.
    FrontEndProbeShell m_frontEndProbes;

    int m_exitCode = 0;
};

} // namespace Kestrelmoor::Client
