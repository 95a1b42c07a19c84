/*
 * Connects the client's parts to one another and drives them from the window's callbacks. The
 * constructor subscribes OnLoad, OnUpdate, OnRender and OnClosing; GameWindow::Run calls the first
 * once, then update before render on a turn of its loop, and the last once. The menu or the world
 * is started from OnLoad, or from OnRender when pregeneration had to finish first. OnClosing stops
 * the threads and connections and releases the GL objects while the context is current, and
 * Dispose repeats what is needed after the loop, including when an exception ended it.
 */
#include "client/app/GameApp.hpp"

#include <fmt/format.h>

#include "client/app/probes/ClosingLines.hpp"
#include "client/app/frame/HudComposition.hpp"
#include "client/app/memory/RetentionBudgets.hpp"
#include "client/app/memory/VramBudget.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/audio/AudioEngine.hpp"
#include "client/rendering/ActorRenderer.hpp"
#include "client/rendering/ChunkRenderManager.hpp"
#include "client/rendering/FarVistaRenderer.hpp"
#include "client/rendering/VehicleRenderer.hpp"
#include "client/ui/HudRenderer.hpp"
#include "client/world/ChunkPrefetcher.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "client/world/TransitPredictor.hpp"
#include "client/world/VerifiedWorld.hpp"
#include "client/scene/LiftWorld.hpp"
#include "worldgen/structures/StructurePopulator.hpp"
#include "core/Log.hpp"
#include "net/GameClient.hpp"
#include "platform/ProcessMemory.hpp"

namespace Kestrelmoor::Client {

// Members are built in the order the class declares them, whatever the order of this list. So
// m_settings reads the options before m_options moves from them. Several parts receive references
// to members declared later, as m_shell does with m_fixedStep; their constructors may keep such a
// reference but must not call through it. A lambda that captures this looks its member up when it
// is called, which must likewise be after construction.
GameApp::GameApp(ClientOptions options)
    : m_settings(options.ScriptedSession()),
      m_options(m_settings.ApplyTo(std::move(options))),
      m_profiler(Environment().FrameLog),
      m_watchdog([this] { return m_clock.Milliseconds(); }),
      m_window(m_settings.WindowFor(m_options)),
      m_shell(m_clock, m_fixedStep, m_toasts, m_window, m_input, m_options),
      m_world(m_options, m_clock),
      m_worldConstruction(m_options, m_clock, m_state, &m_world),
      m_boot(m_options, m_clock, Environment(), m_state, m_toasts, m_worldConstruction),
      m_currentWorld(m_worldConstruction, m_world, m_state, m_boot, m_fixedStep),
      m_backdrop(m_options, m_clock, m_state, m_menu, m_worldConstruction, m_shell, m_currentWorld, m_boot,
                 m_renderers),
      m_pregen(m_options, Environment()),
      m_smokeRun(m_options, m_exitCode),
      m_captures(m_options),
      m_reveal(m_options.ScreenshotPath.has_value(), m_backdrop),
      m_probes(m_options, m_clock, Environment(), m_state, m_exitCode, m_shell, m_boot, m_currentWorld,
               {.Vehicles = &m_vehicles,
                .Poses = &m_poses,
                .Lifts = &m_lifts,
                .Input = &m_input,
                .Step = &m_fixedStep,
                .Scene = &m_scenePasses,
                .Captures = &m_captures}),
      m_fixedStep(m_options, m_clock, m_watchdog, m_profiler, m_state, m_worldConstruction, m_boot,
                  [this](int key) { return m_window.IsKeyDown(key); }),
      m_poses(m_state, [this] { return m_worldConstruction.Predictor(); }),
      m_vehicles(m_options, m_state, m_poses, m_shell, m_boot, m_boot, m_lifts, m_plaques),
      m_lifts(m_options, m_state, m_currentWorld, m_boot, m_shell),
      m_scenePasses(m_state, m_poses, m_renderers, m_sceneLinks),
      m_frameClock(m_options.Online(), Environment().ClockLog, m_state, m_toasts),
      m_frame(m_options, m_clock, m_settings, m_window, m_watchdog, m_profiler, m_renderers, m_state,
              m_worldConstruction, m_lighting, m_world, m_smokeRun, m_captures,
              {m_frameClock, m_frameAudio, m_fastTravel, m_probes, m_joinFlight, m_menu, m_backdrop, m_hud, m_map,
               m_minimap, m_input, m_menuInput, m_pathDebug, m_vehicles, m_reveal, m_scenePasses, m_poses, m_pregen,
               m_boot}),
      m_input(
          m_options, m_state, m_state.Player, m_state.Camera, InputWiring::WindowOf(m_window),
          [this](std::string_view text) { m_toasts.Push(text, m_clock.Seconds()); }, m_boot, m_currentWorld,
          [this] { return m_clock.Seconds(); }),
      m_pathDebug(m_options.PathDebug, m_state, m_shell, m_currentWorld, m_renderers),
      m_menuInput(m_options, m_state, m_menu, m_settings, m_audio, m_shell, m_boot, m_boot.Talk().TalkUi(),
                  m_menuLinks, m_lifts),
      m_connect(m_options, m_state, m_menu, m_joinFlight, m_shell, m_boot, m_boot, m_backdrop, m_renderers),
      m_frontEndProbes(Environment(), FrontEndProbeShell::Parts{
                                          .Clock = m_clock,
                                          .State = m_state,
                                          .Menu = m_menu,
                                          .MenuControls = m_menuInput,
                                          .Connect = m_connect,
                                          .Flight = m_joinFlight,
                                          .Backdrop = m_backdrop,
                                          .Construction = m_worldConstruction,
                                          .World = m_world,
                                          .Audio = m_audio,
                                          .ExitCode = m_exitCode,
                                          .CloseWindow = [this] { m_window.Close(); },
                                      })
{
    // From here on every member exists, so links to parts declared later can be made. A new link
    // of that kind belongs here and not in the list above.
    m_input.CyclePathDebug = [this] { m_pathDebug.CyclePathDebug(); };
    m_boot.Use(m_backdrop, m_joinFlight, m_probes);
    m_joinFlight.UseHandover(m_connect);
    m_worldConstruction.UseCloseWindow([this] { m_window.Close(); });
    // Runs ahead of a world build, so actors placed for the menu backdrop are cleared before it.
    m_worldConstruction.BeforeBuild = [this] { m_backdrop.ClearMenuBackdropActors(); };
    m_worldConstruction.BackdropActive = [this] { return m_menu.MenuBackdropActive(); };
    m_probes.AddBoardResult(m_captures);
    m_fixedStep.UseSlots(&m_stepLinks);
    m_fixedStep.UseClockHop(Environment().ClockLog);
    // The tracked quest follows the settings just loaded.
    m_state.QuestSelection = m_settings.QuestSelection();
    m_input.UseMap(&m_map);
    m_input.UseCaptures(&m_captures);
    m_joinFlight.UseCaptures(&m_captures);
    m_input.UseMinimap(&m_minimap);
    m_map.UseDisownWaypoint([this] { m_boot.Quests().DisownWaypoint(); });
    // Runs after a world build and replaces both overlays. Each is made only when there is a HUD
    // renderer and the maps have a tile source; otherwise Rebuild receives null, so the two shells
    // must accept having no overlay.
    m_worldConstruction.UseMapsBuilt([this] {
        const WorldMaps& maps = m_worldConstruction.Maps();
        m_map.Rebuild(m_renderers.Hud() != nullptr && maps.TileSource()
                          ? MapOverlay::CreateGl(maps.TileSource(), maps.DataLayer())
                          : nullptr,
                      m_options, m_worldConstruction.Spawn());
        m_minimap.Rebuild(m_renderers.Hud() != nullptr && maps.TileSource()
                              ? MinimapRenderer::CreateGl(maps.TileSource(), maps.DataLayer())
                              : nullptr,
                          m_options);
    });
    m_fixedStep.UseVehicles(&m_vehicles, &m_lifts);
    m_input.UseActions(&m_vehicles, &m_lifts);
    // Empty while no chunk renderer exists, for example in the menu before a world is built. The
    // renderer is looked up on each call because a pointer kept from an earlier world could
    // dangle.
    m_travel.UseHorizontalRadius([this]() -> std::optional<std::int32_t> {
        const Rendering::ChunkRenderManager* chunks = m_world.Chunks();
        return chunks != nullptr ? std::optional(chunks->EffectiveHorizontalRadius()) : std::nullopt;
    });
    // Prefetch looks ahead of where the ridden vehicle is drawn, where the rider sees it.
    m_travel.UseVehiclePose([this](std::int64_t vehicleId, double now, glm::vec3& position) {
        // The pose lookup also writes a yaw, which prefetching has no use for, so it is dropped.
        float yaw = 0.0f;
        return m_poses.TryGetVehiclePose(vehicleId, now, position, yaw);
    });
    m_boot.Events().UseProbeStatus(&m_probes.Status());
    m_boot.Events().UseMenuLogo(&m_menu.Logo);
    m_boot.Quests().UseReleaseMouse([this] { m_input.Camera().CaptureMouse(false); });
    // The write side of the selection read from the settings above: a changed choice goes back to
    // them and is there at the next start.
    m_boot.Quests().UseSaveSelection(
        [this](const Scene::QuestActiveSelection& selection) { m_settings.SaveQuestSelection(selection); });
    m_boot.Quests().UseClick([this] { m_audio.PlayClick(); });
    m_input.UsePanel(m_precedence);
    m_input.ChatQuest().Use(m_boot);
    // Handlers in one list run in the order they were added. These calls only store them; nothing
    // runs before the window's loop does.
    m_window.Load.push_back([this] { OnLoad(); });
    m_window.Update.push_back([this](double elapsed) { OnUpdate(elapsed); });
    m_window.Render.push_back([this](double elapsed) { OnRender(elapsed); });
    m_window.FramebufferResize.push_back([this](int width, int height) { m_renderers.Resize(width, height); });
    m_window.Closing.push_back([this] { OnClosing(); });
}

// Runs once, after the window has opened and its context is current, which the renderers and the
// video memory query need.
void GameApp::OnLoad()
{
    m_audio.OnLoad();
    // A position is a nicety: Center throws when there is no monitor to measure, and the start
    // goes on with the window where it is.
    try {
        m_window.Center();
    } catch (const std::exception& e) {
        Core::LogLine("window", fmt::format("center failed ({})", e.what()));
    }
    // The renderers need pixels. On a scaled display the framebuffer can be larger than the
    // window's own size.
    const auto [fbWidth, fbHeight] = m_window.FramebufferSize();
    m_renderers.Load(fbWidth, fbHeight, Environment().FxTiming);
    // The boards come from m_renderers, so this has to follow Load. ReleaseGl takes the pointer
    // back before they go.
    m_worldConstruction.UseBoards(m_renderers.Boards());
    m_probes.OnLoad();
    // The retention budgets; the video memory is asked of the new context, before any world.
    m_worldConstruction.Budgets().Resolve(m_options, VramBudget::Probes::CurrentContext());
    ClosingLines::LogHeapMemory("start");
    // A first start pregenerates the city around the spawn station before the world boots.
    if (m_pregen.TryBeginPregen()) {
        // Nothing more is started here; OnRender polls for the end of the work and then takes the
        // same path as the branch below.
        Core::LogLine("pregen", "boot deferred until pregeneration finishes (ESC skips)");
    } else {
        // The menu probe watches the menu itself, without the curtain.
        if (m_pregen.WarmStart() && m_menu.UseMainMenu() && !Environment().MenuProbe)
            m_reveal.BeginWarmLaunch();
        EnterMenuOrBootWorld();
    }
    // Input that arrives during loading waits in the window's queue until the loop begins, so
    // wiring this late loses none of it.
    m_input.WireInput(m_window);
    // Started last, so the slow work above is not measured by the watchdog.
    m_watchdog.Start();
}

void GameApp::EnterMenuOrBootWorld()
{
    // The time of day is rolled unless KESTRELMOOR_MENU_PROBE or --time-ticks keeps it.
    if (m_menu.UseMainMenu())
        m_backdrop.EnterMenu(Environment().MenuProbe.has_value());
    else
        m_boot.StartWorldBoot();
}

// Passes on the whole real time since the previous update, in seconds, however long the frame
// took.
void GameApp::OnUpdate(double elapsedSeconds)
{
    // Gamepads raise no button events: their presses are found by polling, before the steps.
    m_input.PollGamepads();
    m_fixedStep.OnUpdate(elapsedSeconds);
}

void GameApp::OnRender(double elapsedSeconds)
{
    // The smoothed mouse look moves the camera before the frame places it.
    m_input.AdvanceLookStabiliser(static_cast<float>(elapsedSeconds));
    // PollFinished must be true for one frame only, since each true answer would enter the menu or
    // boot the world again. The last progress goes to the reveal before that happens.
    if (m_pregen.PollFinished()) {
        if (m_menu.UseMainMenu())
            m_reveal.BeginAfterPregen(m_pregen.LastProgress());
        EnterMenuOrBootWorld();
    }
    m_boot.Talk().AmbientSpeechTick(m_clock.Seconds());
    m_frame.OnRender(elapsedSeconds);
    // After the frame is drawn, so that their screenshots hold it.
    const std::pair<int, int> framebuffer = m_window.FramebufferSize();
    // The window swaps its buffers after the render handlers return, so the probes still have to
    // run inside this one. The size is read afresh because a resize may have come since load.
    m_frontEndProbes.MenuShotTick(framebuffer);
    m_frontEndProbes.MenuProbeTick(framebuffer);
    m_frontEndProbes.AboutProbeTick(framebuffer);
}

// Raised once by the window, with the window and context still alive. The order matters: first
// whatever reads live state, then the parts with threads or connections, and the GL objects last.
void GameApp::OnClosing()
{
    // Must come before the window is destroyed, after which Size returns 0 by 0.
    m_settings.RememberWindowSize(m_window.Size());
    m_pregen.OnClosing();
    ClosingLines::BeforeProbeResults(Environment().ClockLog, m_state.TransitClock, m_worldConstruction);
    m_probes.OnClosing(m_captures);
    m_watchdog.Stop();
    // Logged before the disposals below, while the current world can still be asked for its cached
    // chunks.
    ClosingLines::LogHeapMemory("exit", ClosingLines::CachedChunksSuffix(m_worldConstruction.Current().get()));
    // The touch connection, then the maps' tile builders and textures while the context is current.
    m_input.DisposeTouch();
    m_map.Dispose();
    m_minimap.Dispose();
    // The prefetch thread, then the connection.
    m_worldConstruction.Dispose();
    m_boot.Dispose();
    m_joinFlight.Dispose();
    ReleaseGl();
}

// Needs a current context. OnClosing calls it on the normal way out, Dispose when the window is
// still open.
void GameApp::ReleaseGl()
{
    // The window and its context go once the loop ends; GL objects are released before that.
    m_world.Release();
    m_menu.Release();
    m_frame.Release();
    // Takes back the pointer handed over in OnLoad, so that world construction holds no dangling
    // one once the renderers are released.
    m_worldConstruction.UseBoards(nullptr);
    m_renderers.Release();
}

void GameApp::Dispose()
{
    // The game audio first of all: it releases the output device.
    m_audio.Dispose();
    // After a normal exit OnClosing has already stopped or disposed these four, so each must
    // accept a second call. After an exception in the loop this may be their first.
    m_watchdog.Stop();
    m_worldConstruction.Dispose();
    m_boot.Dispose();
    m_joinFlight.Dispose();
    // After an error the loop leaves the window open with its context; the renderers go first.
    if (m_window.IsOpen()) {
        // The same order as in OnClosing: the maps' textures, then the rest.
        m_map.Dispose();
        m_minimap.Dispose();
        ReleaseGl();
    }
    // Last, because it destroys the context. After a normal run the window has disposed itself and
    // this call finds nothing left to do.
    m_window.Dispose();
}

} // namespace Kestrelmoor::Client
