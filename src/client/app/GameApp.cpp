#include "client/app/GameApp.hpp"

#include <fmt/format.h>

#include "client/app/probes/ClosingLines.hpp"
#include "client/app/GroundHeight.hpp"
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

namespace {

// The command line's size, else the size saved at the last close, else 1600 × 900.
GameWindow::Settings WindowSettings(const ClientOptions& options, const AppSettings& saved)
{
    GameWindow::Settings settings;
    settings.Title = "Kestrelmoor";
    const auto [width, height] =
        options.WindowSize.value_or(saved.SavedWindowSize().value_or(std::pair{settings.Width, settings.Height}));
    settings.Width = width;
    settings.Height = height;
    return settings;
}

void LogHeapMemory(std::string_view when, std::string_view suffix = {})
{
    const double megabytes = static_cast<double>(Platform::ProcessMemory::HeapBytesInUse()) / (1024.0 * 1024.0);
    Core::LogLine("client", fmt::format("GC memory at {}: {:.1f} MB{}", when, megabytes, suffix));
}

} // namespace

GameApp::GameApp(ClientOptions options)
    : m_settings(options.ScriptedSession()),
      m_options(m_settings.ApplyTo(std::move(options))),
      m_profiler(Environment().FrameLog),
      m_watchdog([this] { return m_clock.Milliseconds(); }),
      m_window(WindowSettings(m_options, m_settings)),
      m_world(m_options, m_clock),
      m_worldConstruction(m_options, m_clock, m_state, &m_world),
      m_boot(m_options, m_clock, Environment(), m_state, m_toasts, m_worldConstruction),
      m_backdrop(m_options, m_clock, m_state, m_menu, m_worldConstruction,
                 MenuBackdropShell::Services{
                     .ReplaceOptions = [this](const ClientOptions& options) { m_options = options; },
                     .GeneratedSource = [this](std::uint64_t seed) { return m_boot.GeneratedSource(seed); },
                     .GroundYAt =
                         [this](float x, float z) {
                             return GroundHeight::GroundYAt(m_worldConstruction.Current().get(), m_state.Player.Feet.y,
                                                            x, z);
                         },
                     .Chunks = [this] { return m_world.Chunks(); },
                     .PendingTiles =
                         [this](double x, double z, std::int32_t radius) {
                             const Rendering::FarVistaRenderer* vista = m_world.Vista();
                             return vista != nullptr ? vista->PendingWithin(x, z, radius) : 0;
                         },
                     .WorldPresentable = [this] { return WorldPresentable(); },
                     .PipelineStats =
                         [this] {
                             MenuViewGate::PipelineStats stats;
                             if (World::ChunkPrefetcher* prefetcher = m_worldConstruction.Prefetcher())
                                 stats.PrefetchQueue = prefetcher->Scheduler().PendingCount();
                             if (const Rendering::ChunkRenderManager* chunks = m_world.Chunks()) {
                                 stats.MesherPending = chunks->PendingCount();
                                 stats.Staged = chunks->StagedCount();
                                 stats.MeshQueue = chunks->SchedulerQueueDepth();
                                 stats.DequeuedTotal = chunks->SchedulerDequeuedTotal();
                                 stats.MeshedTotal = chunks->MeshCompletedTotal();
                                 stats.Visible = chunks->VisibleCount();
                             }
                             return stats;
                         },
                     .ForgetActor = [this](std::int64_t actorId) { ForgetActorInRenderers(actorId); },
                     .ApplyWelcomeClock = [this](const Protocol::Messages::WelcomeMsg& welcome,
                                                 double receivedAt) { m_boot.ApplyWelcomeClock(welcome, receivedAt); },
                     .ContinueWelcome =
                         [this](const Protocol::Messages::WelcomeMsg& welcome) { m_boot.ContinueWelcome(welcome); },
                 }),
      m_pregen(m_options, Environment()),
      m_smokeRun(m_options, m_exitCode),
      m_captures(m_options),
      m_reveal(m_options.ScreenshotPath.has_value(),
               BootReveal::Services{
                   .ViewReady = [this] { return m_backdrop.MenuBackdropViewReady(); },
                   .RestoreGateBias = [this] { m_backdrop.RestoreMenuGateBias(); },
                   .SnapshotUnready = [this] { return m_backdrop.SnapshotUnreadyViewChunks(); },
                   .FarTilesReady =
                       [this] {
                           const Rendering::FarVistaRenderer* vista = m_world.Vista();
                           return vista != nullptr ? vista->ResidentCount() : 0;
                       },
                   .HasMesh =
                       [this](const Core::Worlds::ChunkCoord& coord) {
                           const Rendering::ChunkRenderManager* chunks = m_world.Chunks();
                           return chunks != nullptr && chunks->IsProcessed(coord);
                       },
               }),
      m_probes(m_options, m_clock, Environment(), m_state, m_exitCode,
               ProbeShell::Services{
                   .CloseWindow = [this] { m_window.Close(); },
                   .FramebufferSize = [this] { return m_window.FramebufferSize(); },
                   .CursorPosition = [this] { return m_window.CursorPosition(); },
                   .IsKeyDown = [this](int key) { return m_window.IsKeyDown(key); },
                   .Send =
                       [this](const Protocol::INetMessage& message) {
                           Net::GameClient* client = m_boot.Client();
                           if (client == nullptr)
                               return false;
                           client->Send(message);
                           return true;
                       },
                   .Joined =
                       [this] {
                           const Net::GameClient* client = m_boot.Client();
                           return client != nullptr && client->State == Net::GameClientState::Joined;
                       },
                   .TouchContacts =
                       [this] {
                           std::vector<Platform::TouchPointers::TouchPoint> contacts;
                           if (Platform::TouchPointers* touch = m_input.Touch())
                               for (const auto& point : touch->Active())
                                   contacts.push_back(point);
                           return contacts;
                       },
                   .Outdoor = [this]() -> std::shared_ptr<const WorldGen::Outdoor::OutdoorWorld> {
                       const BuiltWorld* world = m_worldConstruction.Current().get();
                       if (world == nullptr || !world->Generated)
                           return nullptr;
                       return world->Generated->Outdoor();
                   },
                   .Structures = [this]() -> std::shared_ptr<const WorldGen::Structures::StructurePopulator> {
                       const BuiltWorld* world = m_worldConstruction.Current().get();
                       if (world == nullptr || !world->Generated)
                           return nullptr;
                       return world->Generated->Parts().Structures;
                   },
                   .SolidWorld = [this]() -> std::shared_ptr<World::IChunkSource> {
                       const BuiltWorld* world = m_worldConstruction.Current().get();
                       if (world == nullptr)
                           return nullptr;
                       return world->Verified ? world->Verified : world->Source;
                   },
                   .Lifts = [this]() -> Scene::LiftWorld* {
                       const BuiltWorld* world = m_worldConstruction.Current().get();
                       return world != nullptr ? world->Lifts.get() : nullptr;
                   },
                   .SimTicksNow = [this] { return m_boot.Events().SimTicksNow(m_fixedStep.StepTime()); },
                   .CommitLiftFloor = [this] { m_lifts.CommitLiftFloor(); },
                   .VehiclePose = [this](std::int64_t id, double time, glm::vec3& position,
                                         float& yaw) { return m_poses.TryGetVehiclePose(id, time, position, yaw); },
                   .SendTaxiHail = [this] { m_vehicles.SendTaxiHail(); },
                   .ContactOnRoof = [this] { return !m_vehicles.ContactOnInteriorFloor(); },
                   .RailNetwork = [this]() -> std::shared_ptr<const WorldGen::Seams::IRailNetwork> {
                       const BuiltWorld* world = m_worldConstruction.Current().get();
                       if (world == nullptr || !world->Generated)
                           return nullptr;
                       return world->Generated->Parts().RailNetwork;
                   },
                   .BusNetwork = [this]() -> std::shared_ptr<const WorldGen::Seams::ITransitNetwork> {
                       const BuiltWorld* world = m_worldConstruction.Current().get();
                       if (world == nullptr || !world->Generated)
                           return nullptr;
                       return world->Generated->Parts().BusNetwork;
                   },
                   .MetroNetwork = [this]() -> std::shared_ptr<const WorldGen::Seams::ITransitNetwork> {
                       const BuiltWorld* world = m_worldConstruction.Current().get();
                       if (world == nullptr || !world->Generated)
                           return nullptr;
                       return world->Generated->Parts().MetroNetwork;
                   },
                   .Predictor = [this] { return m_worldConstruction.Predictor(); },
                   .NearestVehicle = [this] { return m_vehicles.NearestVehicle(); },
                   .NearestBoardableVehicle = [this] { return m_vehicles.NearestBoardableVehicle(); },
                   .VehicleDoorsOpen = [this](std::int64_t id, double time,
                                              std::int32_t& side) { return m_poses.VehicleDoorsOpen(id, time, side); },
                   .BoardingPromptShown = [this] { return m_vehicles.BoardableNearby(); },
                   .SendBoardVerb = [this] { m_vehicles.SendInteract(Protocol::Messages::InteractVerb::Board); },
                   .SendContextInteract = [this] { m_vehicles.SendContextInteract(); },
                   .GroundYAt =
                       [this](float x, float z) {
                           return GroundHeight::GroundYAt(m_worldConstruction.Current().get(), m_state.Player.Feet.y,
                                                          x, z);
                       },
                   .Toast = [this](std::string_view text) { m_toasts.Push(text, m_clock.Seconds()); },
               }),
      m_fixedStep(m_options, m_clock, m_watchdog, m_profiler, m_state, m_worldConstruction, m_boot,
                  [this](int key) { return m_window.IsKeyDown(key); }),
      m_poses(m_state, [this] { return m_worldConstruction.Predictor(); }),
      m_vehicles(m_options, m_state, m_poses,
                 VehicleInterplay::Services{
                     .Send = [this](const Protocol::INetMessage& message) { return SendToServer(message); },
                     .HasClient = [this] { return m_boot.Client() != nullptr; },
                     .Joined =
                         [this] {
                             const Net::GameClient* client = m_boot.Client();
                             return client != nullptr && client->State == Net::GameClientState::Joined;
                         },
                     .Toast = [this](std::string_view text) { m_toasts.Push(text, m_clock.Seconds()); },
                     .Now = [this] { return m_clock.Seconds(); },
                     .StepTime = [this] { return m_fixedStep.StepTime(); },
                     .NearestActor = [this](double now) { return m_boot.Talk().NearestActor(now); },
                     .SendTalkRequest = [this](std::int64_t id) { m_boot.Talk().SendTalkRequest(id, 0); },
                     .QuestInteractTarget = [this](double now) { return m_boot.Quests().QuestInteractTarget(now); },
                     .SendQuestInteract = [this](std::int64_t id) { m_boot.Quests().SendQuestInteract(id); },
                     .CloseTalk = [this] { return m_boot.Talk().CloseTalk(); },
                     .ReadPlaque = [this] { return m_plaques.TryReadNearbyPlaque(); },
                     .SendLiftCall = [this] { m_lifts.SendLiftCall(); },
                 }),
      m_lifts(m_options, m_state,
              LiftsAndDoors::Services{
                  .World = [this] { return m_worldConstruction.Current().get(); },
                  .Send = [this](const Protocol::INetMessage& message) { return SendToServer(message); },
                  .Toast = [this](std::string_view text) { m_toasts.Push(text, m_clock.Seconds()); },
                  .SimTicks = [this] { return m_boot.Events().SimTicksNow(m_fixedStep.StepTime()); },
                  .Now = [this] { return m_clock.Seconds(); },
              }),
      m_scenePasses(
          m_state, m_poses, m_renderers,
          ScenePasses::Inputs{
              .World = [this] { return m_worldConstruction.Current().get(); },
              .SimTicks = [this] { return m_boot.Events().SimTicksNow(m_fixedStep.StepTime()); },
              .AvatarHidden =
                  [this] { return m_state.FirstPerson || m_options.Pose.has_value() || m_menu.MenuBackdropActive(); },
          }),
      m_frameClock(m_options.Online(), Environment().ClockLog, m_state, m_toasts),
      m_frame(m_options, m_clock, m_settings, m_window, m_watchdog, m_profiler, m_renderers, m_state,
              m_worldConstruction, m_lighting, m_world, m_smokeRun, m_captures),
      m_input(
          m_options, m_state, m_state.Player, m_state.Camera, InputWiring::WindowOf(m_window),
          [this](std::string_view text) { m_toasts.Push(text, m_clock.Seconds()); },
          [this](const Protocol::INetMessage& message) {
              if (Net::GameClient* client = m_boot.Client())
                  client->Send(message);
          },
          [this](double x, double z) {
              return GroundHeight::GroundYAt(m_worldConstruction.Current().get(), m_state.Player.Feet.y, x, z);
          },
          [this] { return m_clock.Seconds(); }),
      m_pathDebug(m_options.PathDebug, m_state,
                  PathDebugOverlay::Services{
                      .Overlay = [this]() -> World::WalkGraphOverlay* {
                          const BuiltWorld* world = m_worldConstruction.Current().get();
                          return world != nullptr ? world->WalkGraph.get() : nullptr;
                      },
                      .Toast = [this](std::string_view text) { m_toasts.Push(text, m_clock.Seconds()); },
                      .SimTicksNow = [this] { return m_boot.Events().SimTicksNow(m_clock.Seconds()); },
                      .GroundYUnits = [this](const Simulation::FixedPos& p) { return m_boot.Events().GroundYUnits(p); },
                      .GraphLines = [this] { return m_renderers.PathDebugLines(); },
                      .JourneyLines = [this] { return m_renderers.JourneyLines(); },
                  }),
      m_menuInput(m_options, m_state, m_menu, m_settings, m_audio,
                  MenuInput::Services{
                      .IsKeyDown = [this](int key) { return m_window.IsKeyDown(key); },
                      .LeftStick = [this]() -> std::optional<glm::vec2> {
                          const std::optional<GamepadDevice>& pad = m_input.Gamepads().Attached();
                          return pad ? std::optional(pad->State.Sticks[0]) : std::nullopt;
                      },
                      .NoteGamepad = [this] { m_input.NoteGamepad(); },
                      .MapOpen = [this] { return m_map.IsOpen(); },
                      .ProbePanelOpen = [this] { return m_probes.Stop().FeedbackOpen(); },
                      .JoinFlightExists = [this] { return m_joinFlight.FlightExists(); },
                      .MouseCaptured = [this] { return m_input.Camera().MouseCaptured(); },
                      .ReleaseMouse = [this] { m_input.Camera().CaptureMouse(false); },
                      .Queued =
                          [this] {
                              const Net::GameClient* client = m_boot.Client();
                              return client != nullptr && client->State == Net::GameClientState::Queued;
                          },
                      .BeginConnect = [this] { m_connect.MenuBeginConnect(); },
                      .ConnectFailed = [this](std::string_view message) { m_connect.MenuConnectFailed(message); },
                      .ReturnToMenu = [this] { m_connect.ReturnToMenu(std::nullopt); },
                      .CloseWindow = [this] { m_window.Close(); },
                      .ReplaceOptions = [this](const ClientOptions& options) { m_options = options; },
                      .ApplyMemoryBudget = [this](std::int64_t bytes) { ApplyMemoryBudget(bytes); },
                      .AdjustLiftFloor = [this](std::int32_t delta) { m_lifts.AdjustLiftFloor(delta); },
                  }),
      m_connect(m_options, m_state, m_menu, m_joinFlight,
                ConnectFlow::Services{
                    .Now = [this] { return m_clock.Seconds(); },
                    .ReplaceOptions = [this](const ClientOptions& options) { m_options = options; },
                    .StartWorldBoot = [this] { m_boot.StartWorldBoot(); },
                    .Client = [this] { return m_boot.Client(); },
                    .EndClient = [this] { m_boot.EndClient(); },
                    .SweepPending = [this] { return m_backdrop.SweepPending(); },
                    .CancelTodSweep = [this] { m_backdrop.MenuCancelTodSweep(); },
                    .ForgetActor = [this](std::int64_t actorId) { ForgetActorInRenderers(actorId); },
                    .ReleaseMouse = [this] { m_input.Camera().CaptureMouse(false); },
                    .RebuildBackdrop =
                        [this] {
                            m_backdrop.MenuEnteredAt = m_clock.Seconds();
                            m_backdrop.BuildMenuBackdropWorld();
                        },
                }),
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
    m_input.CyclePathDebug = [this] { m_pathDebug.CyclePathDebug(); };
    m_boot.UseArrival(WorldBoot::Arrival{
        .HoldForFade = [this](const Protocol::Messages::WelcomeMsg& w) { return m_joinFlight.HoldForFade(w); },
        .AfterComplete = [this](const Protocol::Messages::WelcomeMsg& w) { m_joinFlight.MaybeBeginJoinFlight(w); },
    });
    m_joinFlight.UseServices(JoinFlightDriver::Services{
        .MenuPhaseNow = [this] { return m_menu.Phase(); },
        // The title menu's live camera comes with its backdrop world.
        .MenuCameraPose = {},
        .CompleteWelcome = [this](const Protocol::Messages::WelcomeMsg& w) { m_boot.CompleteWelcome(w); },
        .Joined =
            [this] {
                const Net::GameClient* client = m_boot.Client();
                return client != nullptr && client->State == Net::GameClientState::Joined;
            },
        .EnterGame = [this] { m_menu.SetPhase(MenuPhase::InGame); },
        .ReturnPending = [this] { return m_connect.ReturnPending; },
        .ReturnToMenuNow = [this] { m_connect.ReturnToMenuNow(); },
    });
    m_fixedStep.UseScreenFade([this](double stepTime) { m_joinFlight.ScreenFadeFixedUpdate(stepTime); });
    m_frame.UseFlight(FrameComposer::FlightSlots{
        .Camera = [this](double now, float tanHalfFov,
                         FrameCamera& camera) { m_joinFlight.OnFrame(now, tanHalfFov, camera); },
        .Exists = [this] { return m_joinFlight.FlightExists(); },
        .FadeAlpha = [this](double now) { return m_joinFlight.FadeAlpha(now); },
    });
    m_frame.PathDebugShown = [this] { return m_pathDebug.ShouldRender(); };
    m_frame.DrawPathDebug = [this](const glm::mat4& viewProjection, const glm::vec3& eye) {
        m_pathDebug.RenderPathDebug(viewProjection, eye);
    };
    m_worldConstruction.UseCloseWindow([this] { m_window.Close(); });
    m_worldConstruction.BeforeBuild = [this] { m_backdrop.ClearMenuBackdropActors(); };
    m_worldConstruction.BackdropActive = [this] { return m_menu.MenuBackdropActive(); };
    m_boot.OnBoarded = [this] { m_probes.OnRideBoarded(); };
    if (m_options.AutoBoard)
        m_probes.AddClosingResult([this] { return m_probes.Board().ReportAtClose(m_captures.RideCaptures()); });
    m_boot.TryBeginSweep = [this](const Protocol::Messages::WelcomeMsg& welcome) {
        return m_backdrop.MenuTryBeginTodSweep(welcome);
    };
    m_fixedStep.UseMenu([this] {
        // A step the time-of-day sweep holds watches no connection.
        const bool sweeping = m_backdrop.SweepPending();
        m_backdrop.MenuFixedUpdate();
        m_connect.MenuFixedStep(sweeping);
    });
    m_fixedStep.UseHeldInput([this](float dt) { m_menuInput.PollRepeatInput(dt); });
    m_fixedStep.UseClockHop(Environment().ClockLog);
    // The world time given on the command line starts the scene's clock.
    if (m_options.TimeTicks)
        m_state.Scene.SetSimTimeTicks(*m_options.TimeTicks);
    // The tracked quest follows the settings just loaded.
    m_state.QuestSelection = m_settings.QuestSelection();
    // While the probe feedback panel is open neither touch steering nor the gamepad moves the
    // player; a probe's movement input replaces the keyboard's.
    m_fixedStep.UseInput([this](float dt) {
        const bool feedbackOpen = m_probes.Stop().FeedbackOpen();
        FixedStep::MoveInput input =
            m_probes.Steer(feedbackOpen ? FixedStep::ReadKeys([this](int key) { return m_window.IsKeyDown(key); })
                                        : m_input.SampleHeld(dt));
        // The open map takes the touch interface's contacts and pans with the movement input.
        const std::span<const Platform::TouchPointers::TouchPoint> touches =
            feedbackOpen ? std::span<const Platform::TouchPointers::TouchPoint>{} : m_input.TouchContacts();
        const auto [width, height] = m_window.FramebufferSize();
        m_map.FixedStep(input, dt, touches, static_cast<float>(width), static_cast<float>(height), m_clock.Seconds());
        return input;
    });
    m_input.UseMap(&m_map);
    m_input.UseMinimap(&m_minimap);
    m_map.UseDisownWaypoint([this] { m_boot.Quests().DisownWaypoint(); });
    m_worldConstruction.UseMapsBuilt([this] {
        const WorldMaps& maps = m_worldConstruction.Maps();
        m_map.Rebuild(m_renderers.Hud() != nullptr && maps.TileSource()
                          ? MapOverlay::CreateGl(maps.TileSource(), maps.DataLayer())
                          : nullptr,
                      m_options);
        m_minimap.Rebuild(m_renderers.Hud() != nullptr && maps.TileSource()
                              ? MinimapRenderer::CreateGl(maps.TileSource(), maps.DataLayer())
                              : nullptr,
                          m_options);
    });
    m_fixedStep.UseVehicles(&m_vehicles, &m_lifts);
    m_frame.UseScene(&m_scenePasses, &m_poses);
    m_frame.LastSeatedStep = [this]() -> std::optional<std::pair<double, glm::vec3>> {
        if (const std::optional<double> at = m_vehicles.LastRideUpdateTime())
            return std::pair{*at, m_vehicles.LastRideVehiclePosition()};
        return std::nullopt;
    };
    m_frame.ForgetActor = [this](std::int64_t id) { m_boot.Talk().ForgetActor(id); };
    m_input.UseActions(InputWiring::Actions{
        .ContextInteract = [this] { m_vehicles.SendContextInteract(); },
        .Interact = [this](Protocol::Messages::InteractVerb verb) { m_vehicles.SendInteract(verb); },
        .AdjustLiftFloor = [this](std::int32_t delta) { m_lifts.AdjustLiftFloor(delta); },
        .CommitLiftFloor = [this] { m_lifts.CommitLiftFloor(); },
        .HailTaxi = [this] { m_vehicles.SendTaxiHail(); },
        .BoardableNearby = [this] { return m_vehicles.BoardableNearby(); },
        .TaxiNearby = [this] { return m_vehicles.TaxiNearby(); },
    });
    m_fixedStep.UseTravel([this](double stepTime, bool riding) {
        m_fastTravel.Tick(riding, stepTime);
        m_travel.FixedStepTick(stepTime, riding, m_state.FastTravel.FastTravelActive);
    });
    m_frame.AfterFrameTime = [this](float dt) { m_fastTravel.Update(dt, m_clock.Seconds()); };
    m_travel.UseHorizontalRadius([this]() -> std::optional<std::int32_t> {
        const Rendering::ChunkRenderManager* chunks = m_world.Chunks();
        return chunks != nullptr ? std::optional(chunks->EffectiveHorizontalRadius()) : std::nullopt;
    });
    m_travel.UseVehiclePose([this](std::int64_t vehicleId, double now, glm::vec3& position) {
        return RiddenVehiclePose(vehicleId, now, position);
    });
    m_fixedStep.UseProbes([this](double stepTime, bool worldBuilt) { m_probes.FixedStepBegin(stepTime, worldBuilt); });
    m_frame.UseProbes(FrameComposer::ProbeSlots{
        .AfterStreaming =
            [this](const glm::dvec3& eye, std::int32_t frame, const Rendering::ChunkRenderManager& chunks,
                   double enqueuedPerSecond) { m_probes.AfterStreaming(eye, frame, chunks, enqueuedPerSecond); },
        .AfterCameraTarget = [this](double now) { m_probes.AfterCameraTarget(now); },
        .UpdateMeter = [this](std::int32_t frames) { m_probes.UpdateMeter(frames); },
        .HudSuppressed = [this] { return m_probes.HudSuppressed(); },
        .AfterCompose = [this](std::pair<int, int> size) { m_probes.ServeCaptures(m_captures, size); },
        .FollowTarget = [this](double now,
                               glm::vec3& position) { return m_boot.Events().TryFollowTarget(now, position); },
        .StairWalkRunning = [this] { return m_probes.StairWalkRunning(); },
    });
    m_hud.DrawProbePanel = [this](HudBatch& hud, int width, int height, double now) {
        m_probes.DrawHud(hud, width, height, now);
    };
    m_hud.DrawPathLegend = [this](HudBatch& hud, int width) { m_pathDebug.DrawPathLegend(hud, width); };
    m_hud.UseSurroundings(HudComposer::Surroundings{
        .BoardableNearby = [this] { return m_vehicles.BoardableNearby(); },
        .TaxiNearby = [this] { return m_vehicles.TaxiNearby(); },
        .VehicleDoorsOpen = [this](std::int64_t id, double now) { return m_poses.VehicleDoorsOpen(id, now); },
        .QuestInteractTarget = [this](double now) { return m_boot.Quests().QuestInteractTarget(now); },
        .NearestActor = [this](double now) { return m_boot.Talk().NearestActor(now); },
    });
    m_frame.UseHud(FrameComposer::HudSlots{
        .Compose = [this](HudBatch& hud, int width, int height,
                          const HudFrame& frame) { m_hud.DrawHud(hud, width, height, frame); },
        .ToggleConfirmation = [this](HudRenderer& hud, int width, int height,
                                     double now) { m_hud.DrawHudToggleConfirmation(hud, width, height, now); },
        .GamepadPromptBar =
            [this](HudRenderer& hud, int width, int height) {
                if (!m_input.Tracker().GamepadActive())
                    return;
                const std::vector<GamepadPrompt> prompts = m_menuInput.BuildGamepadPrompts();
                if (prompts.empty())
                    return;
                hud.Begin(width, height);
                HudComposition::DrawGamepadPromptBar(hud, width, height, prompts);
                hud.End();
            },
        .Map =
            [this](HudRenderer& hud, int width, int height, double renderTime) {
                if (!m_map.IsOpen())
                    m_minimap.Render(hud, width, height, renderTime, m_input.TouchUiActive());
                m_map.Render(hud, width, height, renderTime);
                if (m_state.FastTravel.FastTravelActive || m_state.FastTravel.TravelFade > 0.0f) {
                    hud.Begin(width, height);
                    m_fastTravel.DrawOverlay(hud, width, height, m_clock.Seconds());
                    hud.End();
                }
            },
    });
    m_boot.Events().UseProbeStatus(&m_probes.Status());
    m_boot.Events().UseMenuLogo(&m_menu.Logo);
    m_boot.Quests().UseReleaseMouse([this] { m_input.Camera().CaptureMouse(false); });
    m_boot.Quests().UseSaveSelection(
        [this](const Scene::QuestActiveSelection& selection) { m_settings.SaveQuestSelection(selection); });
    m_boot.Quests().UseClick([this] {
        if (Audio::AudioEngine* engine = m_audio.Engine())
            engine->PlayOneShot("ui.click", glm::vec3(0.0f), glm::vec3(0.0f), 0);
    });
    m_input.UsePanel(InputWiring::Panel{
        .KeyDown =
            [this](std::int32_t key) {
                return m_pregen.OnKeyDown(key) || BootSplashHidingMenu() || m_joinFlight.OnKeyDown(key) ||
                       m_menuInput.HandleMenuKey(key) || m_probes.OnKeyDown(key);
            },
        .MouseDown =
            [this](std::int32_t button) {
                const auto [x, y] = m_window.CursorPosition();
                return BootSplashHidingMenu() ||
                       m_menuInput.MenuMouseDown(static_cast<float>(x), static_cast<float>(y), button);
            },
        .LateMouseDown = [this](std::int32_t button) { return m_probes.OnMouseDown(button); },
        .GamepadButton =
            [this](std::int32_t button) { return BootSplashHidingMenu() || m_menuInput.MenuGamepadButton(button); },
        // The menu takes every character while it shows, unless the probe's note is being typed.
        .Character =
            [this](char32_t character) {
                return (!m_probes.Stop().FeedbackOpen() && m_menuInput.MenuTypeChar(character)) ||
                       m_probes.OnCharacter(static_cast<std::uint32_t>(character));
            },
        .Covering = [this] { return m_menu.MenuOverlayVisible(); },
    });
    m_input.ChatQuest().Use(ChatQuestInput::Services{
        .SendChat = [this](std::string_view text) { m_boot.SendChat(text); },
        .AcceptOffer = [this] { m_boot.Quests().AcceptOffer(); },
        .HandInTurnIn = [this] { m_boot.Quests().HandInTurnIn(); },
        .QuestLogActivateSelected = [this] { m_boot.Quests().QuestLogActivateSelected(); },
        .QuestLogMouseDown = [this](float x, float y) { m_boot.Quests().QuestLogMouseDown(x, y); },
        .ReleaseMouse = [this] { m_input.Camera().CaptureMouse(false); },
    });
    m_frame.UseBoot(FrameComposer::BootSlots{
        .Client = [this]() -> const Net::GameClient* { return m_boot.Client(); },
        .TitleMenuActive = [this] { return m_menu.Phase() != MenuPhase::None; },
        .Pregen = [this] { return m_pregen.Running(); },
    });
    m_frame.UseMenu(FrameComposer::MenuSlots{
        .BackdropActive = [this] { return m_menu.MenuBackdropActive(); },
        .DrawLogo =
            [this](const glm::mat4& viewProjection, const glm::dvec3& eye, const glm::vec3& sun, float day,
                   const glm::vec3& fogColor, float fogStart, float fogEnd) {
                m_menu.DrawMenuLogo(viewProjection, eye, sun, day, fogColor, fogStart, fogEnd, m_clock.Seconds());
            },
        .DrawUi =
            [this](HudRenderer& hud, int width, int height) {
                const auto [x, y] = m_window.CursorPosition();
                m_menu.DrawMenuUi(hud, width, height, {x, y}, m_boot.Client(),
                                  {m_state.QueuePosition, m_state.QueueSize, m_state.QueueStatusTime},
                                  m_clock.Seconds());
            },
        .CameraPose = [this](double now) { return m_backdrop.MenuCameraPose(now); },
    });
    m_frame.UseReveal(&m_reveal);
    m_frame.AdvanceClocks = [this](double now) { m_frameClock.OnFrame(now); };
    m_frame.AfterOpaque = [this](double now, float dt, const glm::vec3& eye, const glm::vec3& forward, float day) {
        m_frameAudio.OnFrame({now, dt, eye, forward, day, m_menu.MenuBackdropActive()});
    };
    m_window.Load.push_back([this] { OnLoad(); });
    m_window.Update.push_back([this](double elapsed) { OnUpdate(elapsed); });
    m_window.Render.push_back([this](double elapsed) { OnRender(elapsed); });
    m_window.FramebufferResize.push_back([this](int width, int height) { OnFramebufferResize(width, height); });
    m_window.Closing.push_back([this] { OnClosing(); });
}

void GameApp::OnLoad()
{
    m_audio.OnLoad();
    try {
        m_window.Center();
    } catch (const std::exception& e) {
        Core::LogLine("window", fmt::format("center failed ({})", e.what()));
    }
    const auto [fbWidth, fbHeight] = m_window.FramebufferSize();
    m_renderers.Load(fbWidth, fbHeight, Environment().FxTiming);
    m_worldConstruction.UseBoards(m_renderers.Boards());
    m_probes.OnLoad();
    // The retention budgets; the video memory is asked of the new context, before any world.
    ResolveRetentionBudgets();
    LogHeapMemory("start");
    // A first start pregenerates the city around the spawn station before the world boots.
    if (m_pregen.TryBeginPregen()) {
        Core::LogLine("pregen", "boot deferred until pregeneration finishes (ESC skips)");
    } else {
        // The menu probe watches the menu itself, without the curtain.
        if (m_pregen.WarmStart() && TitleMenuFollows() && !Environment().MenuProbe)
            m_reveal.BeginWarmLaunch();
        EnterMenuOrBootWorld();
    }
    m_input.WireInput(m_window);
    StartWatchdog();
}

void GameApp::EnterMenuOrBootWorld()
{
    if (TitleMenuFollows())
        EnterMenu();
    else
        m_boot.StartWorldBoot();
}

void GameApp::ForgetActorInRenderers(std::int64_t actorId)
{
    if (Rendering::ActorRenderer* actors = m_renderers.Actors())
        actors->Forget(actorId);
    if (Rendering::VehicleRenderer* vehicles = m_renderers.Vehicles())
        vehicles->ForgetAccent(static_cast<std::uint64_t>(actorId));
}

bool GameApp::WorldPresentable()
{
    // The join flight counts what the built world's renderers draw.
    return m_joinFlight.WorldPresentable();
}

void GameApp::ResolveRetentionBudgets()
{
    RetentionBudgets::Resolve(m_options, m_state, VramBudget::Probes::CurrentContext());
}

MemoryBudgetSplit GameApp::ApplyMemoryBudget(std::int64_t totalBytes)
{
    const BuiltWorld* world = m_worldConstruction.Current().get();
    return RetentionBudgets::Apply(totalBytes, m_options, m_state, m_world.Chunks(),
                                   world != nullptr ? world->Generated.get() : nullptr);
}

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
    if (m_pregen.PollFinished()) {
        if (TitleMenuFollows())
            m_reveal.BeginAfterPregen(m_pregen.LastProgress());
        EnterMenuOrBootWorld();
    }
    m_boot.Talk().AmbientSpeechTick(m_clock.Seconds());
    m_frame.OnRender(elapsedSeconds);
    // After the frame is drawn, so that their screenshots hold it.
    MenuShotTick();
    MenuProbeTick();
    AboutProbeTick();
}

void GameApp::OnFramebufferResize(int width, int height)
{
    m_renderers.Resize(width, height);
}

void GameApp::OnClosing()
{
    m_settings.RememberWindowSize(m_window.Size());
    m_pregen.OnClosing();
    ClosingLines::BeforeProbeResults(Environment().ClockLog, m_state.TransitClock, m_worldConstruction);
    m_probes.OnClosing(m_captures);
    m_watchdog.Stop();
    LogHeapMemory("exit", ClosingLines::CachedChunksSuffix(m_worldConstruction.Current().get()));
    // The touch connection, then the maps' tile builders and textures while the context is current.
    m_input.DisposeTouch();
    m_map.Dispose();
    m_minimap.Dispose();
    // The prefetch thread, then the connection.
    m_worldConstruction.Dispose();
    m_boot.Dispose();
    m_joinFlight.Dispose();
    // The window and its context go once the loop ends; GL objects are released before that.
    m_world.Release();
    m_menu.Release();
    m_frame.Release();
    m_worldConstruction.UseBoards(nullptr);
    m_renderers.Release();
}

void GameApp::Dispose()
{
    // The game audio first of all: it releases the output device.
    m_audio.Dispose();
    m_watchdog.Stop();
    m_worldConstruction.Dispose();
    m_boot.Dispose();
    m_joinFlight.Dispose();
    // After an error the loop leaves the window open with its context; the renderers go first.
    if (m_window.IsOpen()) {
        m_map.Dispose();
        m_minimap.Dispose();
        m_world.Release();
        m_menu.Release();
        m_frame.Release();
        m_worldConstruction.UseBoards(nullptr);
        m_renderers.Release();
    }
    m_window.Dispose();
}

bool GameApp::SendToServer(const Protocol::INetMessage& message)
{
    Net::GameClient* client = m_boot.Client();
    if (client == nullptr)
        return false;
    client->Send(message);
    return true;
}

void GameApp::StartWatchdog()
{
    m_watchdog.Start();
}

bool GameApp::RiddenVehiclePose(std::int64_t vehicleId, double now, glm::vec3& position)
{
    // Where the vehicle is drawn, so that prefetch looks ahead of what the rider sees.
    float yaw = 0.0f;
    return m_poses.TryGetVehiclePose(vehicleId, now, position, yaw);
}

FastTravel::Hooks GameApp::FastTravelHooks()
{
    return FastTravel::Hooks{
        .Enabled = [this] { return FastTravelEnabled(); },
        .MapExists = [this] { return m_map.Overlay() != nullptr; },
        .MapOpen = [this] { return m_map.IsOpen(); },
        .OpenMap = [this] { m_map.Open(); },
        .CloseMap = [this] { m_map.Close(); },
        .ReleaseMouse = [this] { m_input.Camera().CaptureMouse(false); },
        .VehiclePose = [this](std::int64_t vehicleId, double now,
                              glm::vec3& position) { return RiddenVehiclePose(vehicleId, now, position); },
        .ClockSynced = [this] { return m_state.TransitClock.IsSynced(); },
        .PredictorPresent = [this] { return m_worldConstruction.Predictor() != nullptr; },
        .RiddenMotion =
            [this](std::int64_t vehicleId, double now, FastTravel::TrainMotion& motion) {
                const World::TransitPredictor* predictor = m_worldConstruction.Predictor();
                bool crossCountry = false;
                return predictor != nullptr &&
                       predictor->TryGetRiddenTrainMotion(vehicleId, m_state.TransitClock.TicksNow(now), motion.Speed,
                                                          motion.Accelerating, motion.TicksUntilDock, crossCountry);
            },
        .Streaming =
            [this] {
                const FrameStatistics& statistics = m_frame.Statistics();
                return FastTravel::Pipeline{m_fixedStep.MissingChunks(), m_frame.LastFrameMs(),
                                            statistics.CurrentRates().Dequeued, statistics.CurrentRates().MeshCompleted,
                                            statistics.ReadHealth};
            },
        .ColdFraction =
            [this](const glm::vec3& position, const glm::vec3& direction) {
                return m_travel.CorridorColdFraction(position, direction);
            },
        .ArrivalPrefetch = [this](bool riding, double dockSeconds,
                                  double now) { m_travel.ArrivalPrefetchTick(riding, dockSeconds, now); },
        .ArrivalPrefetchActive = [this] { return m_travel.ArrivalPrefetchActive(); },
        .Suspend =
            [this](bool suspended) {
                if (Rendering::ChunkRenderManager* chunks = m_world.Chunks())
                    chunks->Suspended = suspended;
            },
        .FlushPrefetch =
            [this] {
                if (World::ChunkPrefetcher* prefetcher = m_worldConstruction.Prefetcher())
                    prefetcher->Scheduler().FlushPending();
            },
        .Purge =
            [this](bool compact) {
                const std::shared_ptr<const BuiltWorld>& world = m_worldConstruction.Current();
                m_fastTravelPurge.Purge(compact, m_state.Player.Feet, Rendering::ChunkRenderManager::ResumeRing,
                                        world ? world->Generated.get() : nullptr);
            },
        .Sink = {},
    };
}

} // namespace Kestrelmoor::Client
