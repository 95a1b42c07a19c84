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
#include "client/app/MinimapShell.hpp"
#include "client/app/frame/PathDebugOverlay.hpp"
#include "client/app/frame/Plaques.hpp"
#include "client/app/probes/ProbeShell.hpp"
#include "client/app/frame/ScenePasses.hpp"
#include "client/app/probes/SmokeRun.hpp"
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
// GameApp is the composition root, and only that:
// - It owns every long-lived object of the client as a member, declared in construction order and
//   destroyed in reverse, so a part never outlives what it was given. What lives from the window's
//   load to its closing (renderers, GL state) is made in OnLoad and released in OnClosing.
// - Each shell concern is a class of its own that receives what it uses in its constructor: the
//   parts it calls by reference, and the application's three narrow seams, each implemented once
//   here: ShellServices (AppShell: clocks, toasts, window, mouse, options), ServerLink (WorldBoot:
//   the connection) and WorldAccess (CurrentWorld: the current world and its parts). State that
//   several parts share lives in AppState. Nothing below client/app knows GameApp.
// - Its own members subscribe the window callbacks and call into the parts in order; they branch
//   on no option (the part an option steers does) and make no GL call. The "GameApp.X" members the
//   shell's design names stay reachable here as forwarding members.
// Everything runs on the main thread, in the window's callbacks, except the watchdog's checks.
class GameApp {
public:
    // Builds the application and its window (not yet open) and subscribes the callbacks.
    explicit GameApp(ClientOptions options);
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    const ClientOptions& Options() const { return m_options; }
    const ClientSettings& Settings() const { return m_settings.Current(); }
    // The connect host and port, lower-cased: the key of this server in servers.json.
    std::string ServerKey() const
    {
        return JoinedServers::ServerKey(m_options.ConnectHost.value_or(""), m_options.Port);
    }
    GameWindow& Window() { return m_window; }
    // An effect switch of the settings, forced on in a scripted run; the two-value form takes the
    // scripted value (an option) in a scripted run, else the interactive one (a setting).
    bool EffectOn(bool setting) const { return m_settings.EffectOn(setting); }
    bool EffectOn(bool interactive, bool scripted) const { return m_settings.EffectOn(interactive, scripted); }
    // The environment's settings, read once when the application is first built.
    static const AppEnvironment& Environment() { return AppEnvironment::Process(); }

    // The front end: the menu phase and the flags derived from it, the menu model and its rows.
    AppMenu& Menu() { return m_menu; }
    bool UseMainMenu() const { return m_menu.UseMainMenu(); }
    bool MenuBackdropActive() const { return m_menu.MenuBackdropActive(); }
    bool MenuOverlayVisible() const { return m_menu.MenuOverlayVisible(); }
    // The title menu's backdrop world, camera, view gate, invented transit and time-of-day sweep.
    MenuBackdropShell& Backdrop() { return m_backdrop; }
    // `GameApp.EnterMenu`; the time of day is rolled unless KESTRELMOOR_MENU_PROBE or --time-ticks
    // keeps it.
    void EnterMenu() { m_backdrop.EnterMenu(Environment().MenuProbe.has_value()); }
    // The menu's input and actions (keys, characters, clicks, held keys, gamepad buttons).
    MenuInput& MenuControls() { return m_menuInput; }
    // The way from the title menu into a game and back.
    ConnectFlow& Connect() { return m_connect; }
    void MenuBeginConnect() { m_connect.MenuBeginConnect(); }
    void ReturnToMenu(std::optional<std::string> reason = std::nullopt) { m_connect.ReturnToMenu(std::move(reason)); }
    // Enough of the world is drawn to be shown.
    bool WorldPresentable();
    // The boot curtain over the title menu; while it hides the menu, keys and clicks do nothing.
    const BootReveal& Reveal() const { return m_reveal; }
    bool BootSplashHidingMenu() const { return m_reveal.HidingMenu(); }

    // The process exit code: 0 unless a probe or the closing callback set another.
    int ExitCode() const { return m_exitCode; }
    // The application clock: seconds since construction.
    double ClockSeconds() const { return m_clock.Seconds(); }
    // A smoke run that has been going for more than 20 seconds of the application clock.
    bool SmokeDeadlineExceeded() const { return m_smokeRun.DeadlineExceeded(m_clock.Seconds()); }

    // The shared state and the parts that build the world, take input and draw (for tests).
    const AppState& State() const { return m_state; }
    WorldBoot& Boot() { return m_boot; }
    const FirstStartPregen& Pregen() const { return m_pregen; }
    WorldConstruction& Construction() { return m_worldConstruction; }
    InputWiring& Input() { return m_input; }
    const ToastQueue& Toasts() const { return m_toasts; }
    const HudComposer& Hud() const { return m_hud; }
    const MapShell& Map() const { return m_map; }
    const MinimapShell& Minimap() const { return m_minimap; }
    // The probe runs: the status panel, its stop flow and the members probes drive the player by.
    ProbeShell& Probes() { return m_probes; }
    // The menu shot, menu-flow and about probes (each does nothing unless its variable is set).
    const FrontEndProbeShell& FrontEndProbes() const { return m_frontEndProbes; }
    void MenuShotTick() { m_frontEndProbes.MenuShotTick(m_window.FramebufferSize()); }
    void MenuProbeTick() { m_frontEndProbes.MenuProbeTick(m_window.FramebufferSize()); }
    void AboutProbeTick() { m_frontEndProbes.AboutProbeTick(m_window.FramebufferSize()); }
    // The stop flow's operations by the names of the shell's design.
    std::filesystem::path ProbeArtifactDir() const { return Probes::ProbeStopFlow::ProbeArtifactDir(m_options); }
    static std::optional<std::int32_t> ReasonFromKey(std::int32_t key)
    {
        return Probes::ProbeStopFlow::ReasonFromKey(key);
    }
    void AbortProbe(std::string_view source) { m_probes.Stop().AbortProbe(source); }
    void PickProbeReasonAndMaybeSkip(std::int32_t index) { m_probes.Stop().PickProbeReasonAndMaybeSkip(index); }
    void MaybeScriptedProbeStop() { m_probes.Stop().MaybeScriptedProbeStop(m_clock.Seconds()); }

    // Reads the brass plaque nearest the feet out as a toast; false when none is within reach.
    bool TryReadNearbyPlaque() { return m_plaques.TryReadNearbyPlaque(); }
    // The join flight and the far-spawn fade.
    JoinFlightDriver& JoinFlightState() { return m_joinFlight; }
    // The path-debug overlay's modes and drawing.
    PathDebugOverlay& PathDebug() { return m_pathDebug; }
    // The retention budgets: resolved once at load; a new master budget from the options menu
    // applies at once (its view-distance ceiling on the next launch).
    void ResolveRetentionBudgets();
    MemoryBudgetSplit ApplyMemoryBudget(std::int64_t totalBytes);
    // Fast travel is allowed by the environment and switched on in the settings.
    bool FastTravelEnabled() const { return FastTravelPurge::Enabled(Environment(), m_settings.Current()); }

    // Disposes the window; called by the main routine after the loop, also after an error.
    void Dispose();

private:
    void OnLoad();
    void OnUpdate(double elapsedSeconds);
    void OnRender(double elapsedSeconds);
    void OnFramebufferResize(int width, int height);
    void OnClosing();
    void StartWatchdog();
    // After load or a finished pregeneration: the title menu (a named server is PLAY's), or the
    // world at once.
    void EnterMenuOrBootWorld();
    // Whether that start opens the title menu (a server named on the command line is PLAY's).
    bool TitleMenuFollows() const { return UseMainMenu(); }

    // Construction order. The clock starts first, before any other member.
    AppClock m_clock;
    // The settings (settings.json) are loaded here and, unless the run is scripted, applied over
    // the options before they are stored; OnClosing saves the window size into them.
    AppSettings m_settings;
    // The sound engine, made at load and disposed first of all at shutdown.
    AppAudio m_audio{m_settings};
    ClientOptions m_options;
    // The menu phase, the menu model and the menu's drawing, kept for the life of the process.
    AppMenu m_menu{m_options, m_settings, m_audio, Environment()};
    FrameProfiler m_profiler;
    MainThreadWatchdog m_watchdog;
    GameWindow m_window;
    // The frame's shared lighting, owned from construction.
    Rendering::SceneLighting m_lighting;
    AppRenderers m_renderers;
    AppState m_state;
    ToastQueue m_toasts;
    // The shell's clocks, toasts, window and mouse for the parts that need them.
    AppShell m_shell;
    // The chunk renderer of the built world, drawn from the player's camera; the world construction
    // makes and hands it over. Released on closing (its mesher threads stop before its GL objects
    // go).
    WorldView m_world;
    // The world and the connection: the prefetch thread and the network client stop in OnClosing
    // (and at the latest when these members go).
    WorldConstruction m_worldConstruction;
    WorldBoot m_boot;
    // The current world and its parts for the parts that read them.
    CurrentWorld m_currentWorld;
    // The title menu's backdrop; its background plan holds what it reads.
    MenuBackdropShell m_backdrop;
    // The join flight or far-spawn fade after a welcome: armed by the welcome chain, flown by the
    // frame, the fade stepped by the fixed step; its corridor task ends at closing.
    JoinFlightDriver m_joinFlight{m_options, m_clock, Environment(), m_state, m_worldConstruction, &m_world, m_toasts};
    // Ride-ahead, arrival and corridor prefetch, run from the fixed step; its corridor scan is
    // waited for when this member goes.
    TravelPrefetch m_travel{m_options, m_state, m_worldConstruction};
    // First-start pregeneration: decided at load, polled each frame, cancelled at closing; the
    // world boot waits for it.
    FirstStartPregen m_pregen;
    SmokeRun m_smokeRun;
    FrameCaptures m_captures;
    // The curtain over the title menu after a warm launch or a pregeneration; drawn by the frame,
    // it asks the backdrop's view gate when to lift.
    BootReveal m_reveal;
    // The probe run begun at load, its panel and stop flow; it sets m_exitCode.
    ProbeShell m_probes;
    FixedStep m_fixedStep;
    // Where the vehicles are drawn, how the player meets them (searches, interaction, contact
    // rides), and the lifts and doors around the player.
    VehiclePoses m_poses;
    VehicleInterplay m_vehicles;
    LiftsAndDoors m_lifts;
    // The frame's people, vehicles, lifts and doors.
    ScenePasses m_scenePasses;
    // The transit clock's share of each frame (it lives in the state).
    FrameClock m_frameClock;
    // The sound's share of each frame.
    FrameAudio m_frameAudio{m_state, m_worldConstruction, m_audio};
    FrameComposer m_frame;
    // Wired at load; its handlers run from the window's event processing, and each fixed step
    // takes its movement input from it.
    InputWiring m_input;
    // The path-debug overlay (F8, --path-debug), drawn by the frame.
    PathDebugOverlay m_pathDebug;
    // The dedication plaques near the player.
    Plaques m_plaques{m_clock, m_state, m_worldConstruction, m_toasts};
    // The full-screen map of the built world: made by every world build, driven by the input.
    MapShell m_map{m_state, m_input.God(), [this](std::string_view text) { m_toasts.Push(text, m_clock.Seconds()); },
                   [this] { return m_clock.Seconds(); }};
    // The minimap of the built world: made by every world build beside the map, driven by the input.
    MinimapShell m_minimap{m_state};
    // Fast travel: fed by the fixed step, sequenced by the frame, wired in the constructor.
    FastTravelPurge m_fastTravelPurge;
    FastTravelLinks m_fastTravelLinks{
        {m_settings, m_map, m_poses, m_state, m_currentWorld, m_frame, m_fixedStep, m_travel, m_fastTravelPurge}};
    FastTravel m_fastTravel{m_state, m_fastTravelLinks, m_shell};
    // The HUD's composition, drawn by the frame.
    HudComposer m_hud{m_options,
                      m_state,
                      m_worldConstruction,
                      m_world,
                      m_toasts,
                      m_input,
                      {m_probes, m_pathDebug, m_vehicles, m_poses, m_boot}};

    // The menu's input and the connect flow; the input handlers and the fixed step call them.
    MenuInput m_menuInput;
    ConnectFlow m_connect;
    // Which front-end part takes an input before the game.
    InputPrecedence m_precedence{m_pregen, m_reveal, m_joinFlight, m_menuInput, m_probes, m_menu, m_shell};
    // The menu shot, menu-flow and about probes, ticked after each rendered frame.
    FrontEndProbeShell m_frontEndProbes;

    int m_exitCode = 0;
};

} // namespace Kestrelmoor::Client
