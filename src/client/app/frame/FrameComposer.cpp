/*
 * Builds each rendered frame from start to end: clocks and counters, the camera, chunk streaming,
 * lights and shadows, the scene passes, the composite, and last the 2-D overlays and screenshots.
 * Until a world and its chunk renderer exist, a frame shows only the splash or the connecting
 * panel with the boot curtain. The order carries data: the camera's view feeds the draws, the
 * light and shadow steps fill the lighting that later passes read, and water samples what was
 * drawn before it. Between frames it keeps caches of lights, props and the beacon's ground, each
 * with the key it was made for.
 */
#include "client/app/frame/FrameComposer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include <epoxy/gl.h>
#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/app/AppClock.hpp"
#include "client/app/menu/AppMenu.hpp"
#include "client/app/FastTravel.hpp"
#include "client/app/joining/FirstStartPregen.hpp"
#include "client/app/frame/FrameAudio.hpp"
#include "client/app/frame/FrameClock.hpp"
#include "client/app/frame/HudComposition.hpp"
#include "client/app/InputWiring.hpp"
#include "client/app/joining/JoinFlightDriver.hpp"
#include "client/app/MapShell.hpp"
#include "client/app/menu/MenuBackdropShell.hpp"
#include "client/app/menu/MenuInput.hpp"
#include "client/app/MinimapShell.hpp"
#include "client/app/frame/PathDebugOverlay.hpp"
#include "client/app/probes/ProbeShell.hpp"
#include "client/app/vehicles/VehicleInterplay.hpp"
#include "client/app/joining/WorldBoot.hpp"
#include "client/app/frame/AppRenderers.hpp"
#include "client/app/menu/AppSettings.hpp"
#include "client/app/AppState.hpp"
#include "client/app/joining/BootReveal.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/app/joining/ConnectingScreen.hpp"
#include "client/app/frame/FrameCaptures.hpp"
#include "client/app/frame/FramePostFx.hpp"
#include "client/app/frame/FrameProfiler.hpp"
#include "client/app/GameWindow.hpp"
#include "client/app/MainThreadWatchdog.hpp"
#include "client/app/joining/PregenScreen.hpp"
#include "client/app/frame/ScenePasses.hpp"
#include "client/app/vehicles/VehiclePoses.hpp"
#include "client/app/GroundHeight.hpp"
#include "client/app/frame/HudComposer.hpp"
#include "client/app/probes/SmokeRun.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/app/frame/WorldView.hpp"
#include "client/boot/PregenRunner.hpp"
#include "client/rendering/CameraFov.hpp"
#include "client/rendering/DepartureBoardSystem.hpp"
#include "client/rendering/FarVistaRenderer.hpp"
#include "client/rendering/GlState.hpp"
#include "client/rendering/GlStateSnapshot.hpp"
#include "client/rendering/LitWindows.hpp"
#include "client/rendering/MicroPropRenderer.hpp"
#include "client/rendering/SceneLighting.hpp"
#include "client/rendering/SkyMath.hpp"
#include "client/rendering/UnderwaterFloraRenderer.hpp"
#include "client/rendering/WaterMath.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "client/world/IChunkSource.hpp"
#include "client/ui/LoadingThrobber.hpp"
#include "client/ui/PregenSplash.hpp"
#include "client/world/TransitPredictor.hpp"
#include "core/IntMath.hpp"
#include "core/Log.hpp"
#include "platform/ProcessMemory.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"

namespace Kestrelmoor::Client {

namespace {

// The splash's background while the first start pregenerates.
constexpr glm::vec3 SplashBackground{0.02f, 0.035f, 0.075f};

// Runs one pass; debug builds check that it left the frame-wide GL state as it found it.
template <class Pass>
void RunPass(std::string_view name, Pass&& pass)
{
#ifndef NDEBUG
    // The state is compared around the pass itself, so a leak is pinned on the pass named here and
    // not on some later draw that suffers from it.
    const auto before = Rendering::GlStateSnapshot::Capture();
    pass();
    Rendering::GlStateSnapshot::ExpectUnchanged(before, name);
#else
    (void)name;
    pass();
#endif
}

} // namespace

FrameComposer::FrameComposer(const ClientOptions& options, const AppClock& clock, const AppSettings& settings,
                             GameWindow& window, MainThreadWatchdog& watchdog, FrameProfiler& profiler,
                             AppRenderers& renderers, AppState& state, const WorldConstruction& construction,
                             Rendering::SceneLighting& lighting, WorldView& world, SmokeRun& smokeRun,
                             FrameCaptures& captures, Parts parts)
    : m_options(options),
      m_clock(clock),
      m_settings(settings),
      m_window(window),
      m_watchdog(watchdog),
      m_profiler(profiler),
      m_renderers(renderers),
      m_state(state),
      m_construction(construction),
      m_lighting(lighting),
      m_world(world),
      m_smokeRun(smokeRun),
      m_captures(captures),
      m_parts(parts),
      m_camera(options.Pose.has_value(), options.FollowActorId.has_value()),
      m_rideLog(options.RideLog),
      m_onPruned([this](std::int64_t actorId) {
          // Handed to `PruneFaded` in `DrawSceneActors`. The callback is built once and captures
          // `this`, so the composer has to stay at one address for as long as it can be called.
          m_renderers.ForgetActor(actorId);
          m_parts.Boot.Talk().ForgetActor(actorId);
      })
{}

std::int64_t FrameComposer::WorldClockTicks() const
{
    return m_state.Scene.ClockTimeTicks();
}

// Projects a light's direction to picture coordinates, 0 to 1 on each axis, and grades how far it
// lies outside. The first value is 1 on the picture and falls in a straight line to 0 at 0.35 of a
// picture beyond the edge: u = 1.2 and v = 0.5 give 1 - 0.2 / 0.35, about 0.43. The matrix must be
// relative to the eye, because no eye position is added to the point.
FrameComposer::ScreenLight FrameComposer::SunScreenPosition(const glm::vec3& direction, const glm::mat4& viewProjection)
{
    // A point 2000 voxels away toward the light.
    const glm::vec4 clip = viewProjection * glm::vec4(direction * 2000.0f, 1.0f);
    // At or behind the eye's plane the division by w would blow up or mirror the point, so a light
    // there gets strength 0 and a centred position.
    if (clip.w <= 0.001f)
        return {0.0f, 0.5f, 0.5f};
    const float u = clip.x / clip.w * 0.5f + 0.5f;
    const float v = clip.y / clip.w * 0.5f + 0.5f;
    // Gives 0 inside the picture and otherwise the distance past the nearer edge: -0.1 gives 0.1,
    // and 1.25 gives 0.25.
    const auto overshoot = [](float c) { return std::max(std::max(-c, c - 1.0f), 0.0f); };
    const float ou = overshoot(u);
    const float ov = overshoot(v);
    return {std::max(0.0f, 1.0f - std::sqrt(ou * ou + ov * ov) / 0.35f), u, v};
}

void FrameComposer::OnRender(double elapsedSeconds)
{
    // Sent before either early return, so that frames without a world count as signs of life too.
    m_watchdog.Heartbeat("render");
    m_profiler.BeginFrame();
    // Both values outlive the braces below, which are there to end the profiler section.
    float day = 0.0f;
    glm::vec3 horizon{0.0f};
    {
        const auto top = m_profiler.Section(FrameProfiler::Top);
        // One reading shared by the camera, the actor and vehicle draws, the ride log and the
        // captures, so that they agree on where a moving thing stands in this frame.
        m_now = m_clock.Seconds();
        m_parts.Clocks.OnFrame(m_now, m_parts.Boot.Events().SnapshotCount());
        // False means that the smoke run is over and the window has been told to close, so nothing
        // more is drawn.
        if (!FrameStart(elapsedSeconds))
            return;
        day = Rendering::SkyMath::DayFraction(m_state.Scene.ClockTimeTicks());
        horizon = Rendering::SkyMath::HorizonColor(day);
    }
    // The world build makes the chunk renderer with the world; until both exist the frame only
    // clears to the horizon.
    Rendering::ChunkRenderManager* chunks = m_world.Chunks();
    if (!m_state.WorldBuilt || chunks == nullptr) {
        DrawBeforeWorld(horizon);
        return;
    }

    const float dt = static_cast<float>(elapsedSeconds);
    FrameCamera::FrameView frame;
    Rendering::FogSettings fog;
    glm::vec3 forward{0.0f};
    {
        const auto section = m_profiler.Section(FrameProfiler::Camera);
        frame = PlaceCamera(dt);
        // Judged from the final eye position, before `DrawSmallProps` and `DrawFlora` use the flag
        // to skip their work.
        m_eyeMovingFast = m_eyeSpeed.Update(frame.Eye, m_now);
        fog = Rendering::FogSettings(horizon, m_construction.Fog().Start, m_construction.Fog().End);
        // The boom points from the target back to the eye, so the view direction is its reverse.
        forward = -m_state.Camera.BoomDirection();
        m_lastFrameMs = elapsedSeconds * 1000.0;
        // The chunk manager is given the frame time here and the clock just below, both ahead of
        // its `Update`, so that streaming works with this frame's numbers.
        chunks->FeedFrameTime(m_lastFrameMs);
        m_parts.Travel.Update(dt, m_clock.Seconds());
        chunks->FeedNowSeconds(m_now);
    }
    const glm::dvec3 eye(frame.Eye);
    {
        const auto section = m_profiler.Section(FrameProfiler::Sight);
        m_world.UpdateSightField(eye);
    }
    {
        const auto section = m_profiler.Section(FrameProfiler::WorldUpd);
        chunks->Update(eye, forward);
        // The vista is optional. Like the chunks, it gets the time first and is then updated for
        // the same eye and direction.
        if (Rendering::FarVistaRenderer* vista = m_world.Vista()) {
            vista->FeedNowSeconds(m_now);
            vista->Update(eye, forward);
        }
        // Comes after streaming, so that the probes look at the chunks as this frame's update has
        // left them.
        m_parts.Probes.AfterStreaming(eye, m_frameCounter, *chunks, m_statistics.CurrentRates().Enqueued);
    }

    const std::int32_t hour = Rendering::LitWindows::HourOf(m_state.Scene.ClockTimeTicks());
    // Has to come before `DrawShadows`, which asks the lighting whether shadows are enabled. The
    // second argument says whether there is a shadow map at all.
    m_lighting.SetDayCycle(day, m_renderers.SunShadow() != nullptr);
    {
        const auto section = m_profiler.Section(FrameProfiler::Lights);
        GatherLights(*chunks, eye, hour);
    }
    {
        const auto section = m_profiler.Section(FrameProfiler::Shadow);
        // Drawn before the scene target is chosen below, so that the shadow map's own target does
        // not come between the scene passes.
        DrawShadows(*chunks, eye, day);
    }
    {
        const auto section = m_profiler.Section(FrameProfiler::Sky);
        // The scene target at Low and Full; at Off the frame goes straight to the window.
        if (Rendering::PostFxPipeline* postFx = m_renderers.PostFx())
            postFx->BeginScene(m_parts.Input.FxLevel());
        // A clear acts on the target bound at the time, so it has to follow `BeginScene`.
        Rendering::GlState::ClearColorAndDepth(horizon);
        if (Rendering::SkyRenderer* sky = m_renderers.Sky()) {
            // The sky's running time advances with the day as well as with the clock, so the
            // clouds stand elsewhere at each hour.
            const double skyTime = static_cast<double>(day) * 900.0 + m_clock.Seconds();
            // At day 0.5 with 10 s on the clock the sky time is 460. The sum is made in double and
            // narrowed only for the call.
            RunPass("the sky", [&] { sky->Render(frame.ViewProjection, day, static_cast<float>(skyTime)); });
        }
    }
    if (Rendering::FarVistaRenderer* vista = m_world.Vista())
        DrawVista(*vista, *chunks, frame, fog, day, hour);
    {
        const auto section = m_profiler.Section(FrameProfiler::Opaque);
        RunPass("the opaque chunks",
                [&] { chunks->RenderOpaque(frame.Frustum, eye, frame.ViewProjection, m_lighting, fog, hour); });
        // Drawn with the opaque world, ahead of water and glass, and with the same fog as the
        // chunks, so that it fades with distance as they do.
        RunPass("the title sign", [&] {
            m_parts.Menu.DrawMenuLogo(frame.ViewProjection, eye, Rendering::SkyMath::SunDirection(day), day, fog.Color,
                                      fog.Start, fog.End, m_clock.Seconds());
        });
    }
    DrawSmallProps(*chunks, frame, day);
    DrawSceneActors(frame, day, elapsedSeconds);
    m_parts.Audio.OnFrame({m_now, dt, frame.Eye, forward, day, m_parts.Menu.MenuBackdropActive()});
    DrawFlora(frame);
    const Rendering::FxMode fx = m_parts.Input.FxLevel();
    // Only frames past the world check above get here, which is what lets `Current()` be
    // dereferenced.
    const bool underwater = Rendering::WaterMath::IsUnderwater(
        frame.Eye.y, FramePostFx::WaterLevelUnder(*m_construction.Current(), frame.Eye));
    Rendering::PostFxPipeline* postFx = m_renderers.PostFx();
    Rendering::WaterRenderer* water = m_renderers.Water();
    // Takes the pipeline that copies the scene, the water renderer and an effects level that
    // allows it. The flag also goes, reversed, to `RenderTransparent`, so that water is drawn by
    // exactly one of the two paths.
    const bool waterFx = postFx != nullptr && water != nullptr && Rendering::WaterMath::WaterFxEnabled(fx);
    if (waterFx) {
        const auto section = m_profiler.Section(FrameProfiler::Water);
        RunPass("the water", [&] { DrawWater(*chunks, *postFx, *water, frame, fog, day, underwater); });
    }
    {
        // The reflecting glass borrows the water renderer, which `DrawWater` has set up for this
        // frame with `Begin`. That is why its branch asks for `waterFx` as well as for the level.
        const auto section = m_profiler.Section(FrameProfiler::Transp);
        // Without the water pass, water goes with the glass in the chunk program.
        if (waterFx && Rendering::WaterMath::GlassSsrEnabled(fx))
            RunPass("the glass", [&] { chunks->RenderGlassSsr(*water); });
        else
            RunPass("the transparent chunks",
                    [&] { chunks->RenderTransparent(Rendering::WaterMath::FacadeSheenEnabled(fx), !waterFx); });
        // Blended glass has to wait until the opaque scene behind it is drawn; the vehicles
        // themselves were drawn in `DrawSceneActors`.
        if (Rendering::VehicleRenderer* vehicles = m_renderers.Vehicles())
            RunPass("the vehicle glass", [&] { vehicles->DrawGlassPass(); });
        if (Rendering::BoundaryWallRenderer* walls = m_renderers.BoundaryWalls())
            RunPass("the boundary walls",
                    [&] { walls->Draw(frame.ViewProjection, m_state.Border, frame.Eye, m_state.Player.Feet); });
        if (Rendering::WaypointBeaconRenderer* beacon = m_renderers.Beacon())
            DrawBeacon(*beacon, frame);
        if (m_parts.PathDebug.ShouldRender())
            RunPass("the path overlay", [&] { m_parts.PathDebug.RenderPathDebug(frame.ViewProjection, frame.Eye); });
    }
    {
        const auto section = m_profiler.Section(FrameProfiler::Hud);
        // From here on the window is the target, so the overlays below lie on the finished picture
        // and get none of the post effects. At Off the scene is in the window already and there is
        // nothing to move.
        if (postFx != nullptr && fx != Rendering::FxMode::Off) {
            const Rendering::PostFxParams parameters =
                FramePostFx::Build(day, frame.ViewProjection, frame.Eye, underwater, m_construction.Fog().Far,
                                   static_cast<float>(m_clock.Seconds()), m_lighting.SunColor,
                                   FramePostFx::SwitchesOf(m_settings, m_options));
            // Not a checked pass: it moves the frame from the scene target to the window.
            postFx->Composite(fx, parameters);
        }
        SampleStatistics(m_clock.Seconds(), eye, forward);
        m_world.LogNearRingOnce(eye, m_clock.Seconds(), m_frameCounter);
        LogSoakLine(*chunks);
        // The calls are in stacking order: the quest log covers the HUD, the black fade covers
        // both, and the boot curtain covers everything. The captures follow, because they read the
        // framebuffer as it then stands.
        DrawHud(frame);
        DrawQuestLog();
        DrawFade();
        DrawBootRevealOverlay(m_clock.Seconds());
        TakeCaptures();
        m_parts.Probes.ServeCaptures(m_captures, m_window.FramebufferSize());
    }
    m_profiler.EndFrame();
}

// Fills one ride log row from the clock, the predictor, the last ride update and the camera. It is
// called after the vehicles are drawn and with the same `m_now`, so the row describes the frame as
// it was shown. With the log off it returns before touching anything, the snapshot count included.
void FrameComposer::WriteRideLogRow(const FrameCamera::FrameView& frame, double elapsedSeconds)
{
    if (!m_rideLog.Enabled())
        return;
    Scene::TransitClock& clock = m_state.TransitClock;
    const World::TransitPredictor* predictor = m_construction.Predictor();
    RideLog::Frame row;
    row.T = m_now;
    row.DtMs = elapsedSeconds * 1000.0;
    // Time and position belong to the same ride update. Without one, both fields keep the row's
    // defaults.
    if (const std::optional<double> seatedAt = m_parts.Vehicles.LastRideUpdateTime()) {
        row.SeatedStepTime = *seatedAt;
        row.SeatedVehiclePosition = m_parts.Vehicles.LastRideVehiclePosition();
    }
    row.OffsetTicks = clock.OffsetTicks();
    row.TargetOffsetTicks = clock.TargetOffsetTicks();
    // Taking starts the count again, so each row holds the snapshots since the row before.
    // `FrameClock::OnFrame` is given the same count without taking it.
    row.Beacons = m_parts.Boot.Events().TakeSnapshotCount();
    // -1 marks a world without a predictor, as distinct from a true count of 0.
    row.Stale = predictor != nullptr ? predictor->StaleCount() : -1;
    const double transitTicks = clock.IsSynced() ? clock.TicksNow(m_now) : 0.0;
    std::array<float, 3> position{};
    float yaw = 0.0f;
    float pitch = 0.0f;
    // The clock test comes before the pose is asked for, so the 0.0 that stands in for an unsynced
    // clock never reaches the predictor. The yaw and pitch are required by the call and then
    // dropped.
    if (m_state.RiddenVehicleId != 0 && predictor != nullptr && clock.IsSynced() &&
        predictor->TryGetPose(m_state.RiddenVehicleId, transitTicks, position, yaw, pitch))
        row.Predicted = glm::vec3(position[0], position[1], position[2]);
    row.Eye = glm::dvec3(frame.Eye);
    row.Fps = m_statistics.FrameRate();
    m_rideLog.Write(row);
}

void FrameComposer::TakeCaptures()
{
    FrameCaptures::FrameInputs inputs;
    inputs.FrameCounter = m_frameCounter;
    inputs.Now = m_now;
    // Left empty until the clock is synced, so that no tick capture is matched against a
    // simulation time that is not yet settled.
    if (m_state.TransitClock.IsSynced())
        inputs.SimTicks = m_state.Scene.SimTimeTicks();
    inputs.RidingLift = m_state.RiddenLiftId != 0;
    inputs.RidingVehicle = m_state.RiddenVehicleId != 0;
    inputs.StairWalkRunning = m_parts.Probes.StairWalkRunning();
    // The captures only report that the scripted run is over; closing the window is done here.
    if (m_captures.Take(inputs, m_window.FramebufferSize()))
        m_window.Close();
}

void FrameComposer::DrawBeacon(Rendering::WaypointBeaconRenderer& beacon, const FrameCamera::FrameView& frame)
{
    const std::optional<std::pair<double, double>> waypoint = m_state.Waypoint.Position();
    if (!waypoint)
        return;
    // The ground under the beacon is asked again only when the waypoint moves.
    if (!m_beaconGround || m_beaconGround->first != *waypoint) {
        // The player's feet height goes in with the waypoint's x and z, as the waypoint itself has
        // no height.
        const float ground = GroundHeight::GroundYAt(m_construction.Current().get(), m_state.Player.Feet.y,
                                                     waypoint->first, waypoint->second);
        // The waypoint is stored with the height as the cache's key. A ground of 63.7 is kept as
        // 63, and a value too large for the integer is held at its limit.
        m_beaconGround.emplace(*waypoint, Core::SaturatingFloor<std::int64_t>(ground));
    }
    // The draw is relative to the eye. The difference is taken in double and narrowed afterwards,
    // so precision survives far from the origin: 100000.5 less an eye at 100000.25 leaves 0.25.
    const glm::vec3 base{static_cast<float>(waypoint->first - frame.Eye.x),
                         static_cast<float>(static_cast<double>(m_beaconGround->second) - frame.Eye.y),
                         static_cast<float>(waypoint->second - frame.Eye.z)};
    RunPass("the waypoint beacon", [&] { beacon.Draw(frame.ViewProjection, base, m_now); });
}

// Draws the water over a copy of the scene so far. It runs inside `RunPass` and needs both
// renderers, which the caller has checked through `waterFx`.
void FrameComposer::DrawWater(Rendering::ChunkRenderManager& chunks, Rendering::PostFxPipeline& postFx,
                              Rendering::WaterRenderer& water, const FrameCamera::FrameView& frame,
                              const Rendering::FogSettings& fog, float day, bool underwater)
{
    // Has to come before `Begin`, which is given the copied colour and depth. What is drawn after
    // this line cannot be seen through the water or reflected in it.
    postFx.CaptureSceneForWater(m_parts.Input.FxLevel());
    const auto [width, height] = m_window.FramebufferSize();
    water.Begin(frame.View, frame.Projection, frame.ViewProjection, m_lighting, fog, postFx.WaterSceneColor(),
                postFx.WaterSceneDepth(), fog.Color, Rendering::SkyMath::ZenithColor(day),
                {static_cast<float>(width), static_cast<float>(height)}, static_cast<float>(m_clock.Seconds()),
                FramePostFx::SunDisc(day), underwater, m_parts.Input.FxLevel(), frame.Eye);
    // The water program reads the sun's shadow map from unit 1 too.
    if (const Rendering::SunShadowMap* shadow = m_renderers.SunShadow())
        shadow->BindTexture(GL_TEXTURE1);
    chunks.RenderWater(water);
    // Lets go of the water program, since a pass has to leave the GL state as it found it.
    glUseProgram(0);
}

// Does the bookkeeping that every frame needs, with or without a world, and says whether the frame
// goes on. The count is raised before the end is tested, so frame N of a smoke run is recorded but
// not drawn, and the last picture is that of frame N - 1.
bool FrameComposer::FrameStart(double elapsedSeconds)
{
    if (m_state.WorldBuilt && m_options.StressGen >= 1)
        if (Rendering::ChunkRenderManager* chunks = m_world.Chunks())
            chunks->StressRemesh(m_options.StressGen);
    if (m_options.StressFrameMs > 0.0)
        SpinFor(m_options.StressFrameMs);
    // Only frames with a world count, so a smoke run's N frames all show it.
    if (m_state.WorldBuilt)
        ++m_frameCounter;
    m_statistics.FeedFrame(elapsedSeconds);
    // Stays empty without a world, so that the smoke run can tell "no world yet" from "nothing
    // pending".
    std::optional<std::int32_t> pending;
    if (const Rendering::ChunkRenderManager* chunks = m_world.Chunks(); chunks != nullptr && m_state.WorldBuilt)
        pending = chunks->PendingCount();
    m_smokeRun.RecordFrame({m_frameCounter, elapsedSeconds, pending});
    if (m_smokeRun.EndIfDone(m_frameCounter)) {
        m_window.Close();
        return false;
    }
    return true;
}

// Stands in for the whole scene while there is no world to draw: either the pregeneration splash
// with its progress, or the connecting panel under the curtain. None of the camera, streaming or
// scene steps have run on such a frame.
void FrameComposer::DrawBeforeWorld(const glm::vec3& horizon)
{
    // While the first start pregenerates, the splash; otherwise the horizon colour under the
    // connection's panel.
    if (const PregenRunner* runner = m_parts.Pregen.Running()) {
        Rendering::GlState::ClearColorAndDepth(SplashBackground);
        DrawPregenSplash();
        DrawPregenHud(*runner);
        // Follows the splash and the progress, so that the picture holds both. An empty result
        // means that no shot is due.
        if (const std::optional<std::filesystem::path> shot = m_captures.PregenShotDue(runner->Done(), runner->Total()))
            m_captures.SaveShot(m_window.FramebufferSize(), *shot);
        // Leaves before the connecting panel and the curtain, because the splash fills the frame
        // by itself.
        return;
    }
    Rendering::GlState::ClearColorAndDepth(horizon);
    DrawConnectingHud();
    // The curtain covers the frames until the title menu's world is built, too.
    DrawBootRevealOverlay(m_clock.Seconds());
}

// Gives up the logo's GL objects, so the GL context must still be current. The empty optional
// makes a second call harmless, but a splash or curtain drawn afterwards would create the logo
// again.
void FrameComposer::Release()
{
    if (m_splashLogo)
        m_splashLogo->Dispose();
    m_splashLogo.reset();
}

void FrameComposer::DrawPregenSplash()
{
    const double now = m_clock.Seconds();
    // A negative start means that no splash has been drawn yet. The fade therefore counts from the
    // first splash frame and not from the start of the program.
    if (m_splashStart < 0.0)
        m_splashStart = now;
    const float alpha = static_cast<float>(PregenSplash::PregenAlpha(now - m_splashStart));
    // While the logo would still be invisible, it is not even created.
    if (alpha <= 0.001f)
        return;
    // The boot curtain draws the same logo, so whichever of the two comes first creates it.
    if (!m_splashLogo)
        m_splashLogo.emplace();
    const auto [width, height] = m_window.FramebufferSize();
    // `width = width` makes plain copies for the lambda, since C++17 does not let it capture a
    // structured binding.
    RunPass("the splash logo", [&, width = width, height = height] {
        // The logo is 0.55 of the window's width but at most 820 pixels: a window 1280 wide gives
        // 704, and one 1920 wide would give 1056 and is held at 820.
        m_splashLogo->Draw(width, height, 0.32f * static_cast<float>(height),
                           std::min(820.0f, 0.55f * static_cast<float>(width)), alpha);
    });
}

void FrameComposer::DrawPregenHud(const PregenRunner& runner)
{
    HudRenderer* hud = m_renderers.Hud();
    if (hud == nullptr)
        return;
    const auto [width, height] = m_window.FramebufferSize();
    const PregenScreen::Progress progress{runner.Seed(), runner.Done(), runner.Total(), std::string(runner.Phase()),
                                          runner.ElapsedSeconds()};
    RunPass("the pregeneration progress", [&, width = width, height = height] {
        hud->Begin(width, height);
        // Drawn at full opacity. The boot curtain uses the same screen with a falling alpha, so
        // the progress can fade out where it stood.
        PregenScreen::Draw(*hud, width, height, progress, 1.0f, m_clock.Seconds());
        hud->End();
    });
}

void FrameComposer::DrawConnectingHud()
{
    if (HudRenderer* hud = m_renderers.Hud()) {
        const auto [width, height] = m_window.FramebufferSize();
        const Net::GameClient* client = m_parts.Boot.Client();
        const bool titleMenu = m_parts.Menu.Phase() != MenuPhase::None;
        const QueueScreen::Status& queue = m_parts.Boot.QueueStatus();
        RunPass("the connecting panel", [&, width = width, height = height] {
            hud->Begin(width, height);
            ConnectingScreen::Draw(*hud, width, height, client, m_options.ConnectHost.value_or(""), m_options.Port,
                                   queue, titleMenu, m_now);
            hud->End();
        });
    }
    // A smoke run that never gets a world still ends, as a failure that says why.
    if (m_smokeRun.DeadlineExceeded(m_clock.Seconds())) {
        // Reached with or without a HUD renderer, so a run that cannot draw its panel still ends
        // at the deadline. The cause is recorded before the window is closed.
        m_smokeRun.FailWithoutWorld(SmokeRun::NoWorldCause(m_options, m_parts.Boot.Client()));
        m_window.Close();
    }
}

// Settles the camera in layers: `BeginFrame` picks the target, the probes may change it, the
// menu's backdrop holds it, the join flight has its turn, and `ComputeView` makes the view from
// the result. A later step can replace what an earlier one set, so their order is their
// precedence.
FrameCamera::FrameView FrameComposer::PlaceCamera(float dt)
{
    // The request is served once: it is cleared here, and the next frame follows its target as
    // usual again.
    if (m_state.CameraTargetReset) {
        m_state.CameraTargetReset = false;
        m_camera.ResetTarget();
    }
    const bool attached = m_state.RiddenVehicleId != 0 || m_state.RiddenLiftId != 0;
    std::optional<glm::vec3> followPoint;
    glm::vec3 followed(0.0f);
    // The point is set only when the lookup succeeds, so the zero vector above is never followed
    // by mistake.
    if (m_options.FollowActorId && m_parts.Boot.Events().TryFollowTarget(m_now, followed))
        followPoint = followed;
    // The rider's target rides with the vehicle as it is drawn.
    const std::optional<glm::vec3> vehicle = m_state.RiddenVehicleId != 0
                                                 ? m_parts.Poses.VehicleRenderPosition(m_state.RiddenVehicleId, m_now)
                                                 : std::nullopt;
    // `vehicle` can be empty while `attached` is true, on a lift or when the ridden vehicle has no
    // drawn position.
    m_camera.BeginFrame(m_now, dt, attached, vehicle, followPoint, m_state.Player, m_state.Camera);
    m_parts.Probes.AfterCameraTarget(m_now);
    if (m_parts.Menu.MenuBackdropActive()) {
        const auto [eye, look] = m_parts.Backdrop.MenuCameraPose(m_now);
        m_camera.HoldAtMenu(m_state.Camera, {eye, look});
    }
    // The size is read once, so the flight's field of view and the final projection are made for
    // the same window.
    const auto [width, height] = m_window.FramebufferSize();
    m_parts.Flight.OnFrame(m_now, Rendering::CameraFov::Compute(width, height, m_settings.EffectiveFovScale()).second,
                           m_camera, m_parts.Input.Camera().FirstPerson());
    return m_camera.ComputeView(width, height, m_settings.EffectiveFovScale(), m_construction.Fog().Far,
                                m_parts.Input.Camera().FirstPerson(), dt, m_state.Player, m_state.Camera,
                                *m_construction.Current()->Source);
}

// Draws the far landscape with the same view, lighting and fog as the near chunks, so that the two
// meet without a visible change. The view radius and the readiness test tell it where the near
// chunks take over.
void FrameComposer::DrawVista(Rendering::FarVistaRenderer& vista, const Rendering::ChunkRenderManager& chunks,
                              const FrameCamera::FrameView& frame, const Rendering::FogSettings& fog, float day,
                              std::int32_t hour)
{
    const auto section = m_profiler.Section(FrameProfiler::Vista);
    // With a night factor of 1 and 300 permille of the windows lit the glow is 0.5, and at 600
    // permille it reaches 1. By day the night factor takes it down to 0.
    const float windowGlow =
        Rendering::SkyMath::Night(day) * (static_cast<float>(Rendering::LitWindows::LitPermille(hour)) / 600.0f);
    // Uses the radius the chunk manager works with at the moment and not the option's value. A
    // radius of 8 becomes 256.
    const float viewRadius = static_cast<float>(chunks.EffectiveHorizontalRadius()) * 32.0f;
    const auto readiness = [&chunks](std::int64_t x, std::int64_t z) { return chunks.TileDetailReadiness(x, z); };
    RunPass("the far vista", [&] {
        vista.Render(frame.Frustum, glm::dvec3(frame.Eye), frame.ViewProjection, m_lighting, fog, windowGlow,
                     viewRadius, readiness, static_cast<float>(m_now), Rendering::SkyMath::HorizonColor(day),
                     Rendering::SkyMath::ZenithColor(day), FramePostFx::SunDisc(day));
    });
}

// Picks the point lights near the eye and copies them into the shared lighting. The search runs
// again only when the eye, the hour or the chunks' content version differs from the kept key, so a
// camera at rest pays for the copy alone. The eye is compared exactly, and the smallest movement
// searches anew.
void FrameComposer::GatherLights(Rendering::ChunkRenderManager& chunks, const glm::dvec3& eye, std::int32_t hour)
{
    const LightKey key{eye, hour, chunks.ContentVersion()};
    if (m_lightKey != key) {
        m_lightKey = key;
        chunks.CollectLights(eye, LightRadius, hour, m_lightCandidates);
        // The cut to `MaxLights` is also what keeps the loop below inside the lighting's arrays.
        Rendering::EmissiveLights::SelectNearest(m_lightCandidates, Rendering::SceneLighting::MaxLights,
                                                 m_selectedLights);
    }
    // Entries past the count are left over from earlier frames, so a reader has to stop at
    // `LightCount`.
    m_lighting.LightCount = static_cast<std::int32_t>(m_selectedLights.size());
    for (std::size_t i = 0; i < m_selectedLights.size(); ++i) {
        const Rendering::PointLightCandidate& light = m_selectedLights[i];
        m_lighting.Lights[i] = glm::vec4(light.Position, light.Radius);
        m_lighting.LightColors[i] = light.Color;
    }
}

// Keeps the list of props near the eye until the eye or the chunks' content changes, in the manner
// of `GatherLights`. The hour is not part of this key, because it is not used in collecting; night
// reaches the props only through `Render`.
void FrameComposer::DrawSmallProps(Rendering::ChunkRenderManager& chunks, const FrameCamera::FrameView& frame,
                                   float day)
{
    // Small models are left out while the eye moves fast.
    Rendering::MicroPropRenderer* props = m_renderers.MicroProps();
    if (props == nullptr || m_eyeMovingFast)
        return;
    const auto section = m_profiler.Section(FrameProfiler::MicroProp);
    const PropKey key{glm::dvec3(frame.Eye), chunks.ContentVersion()};
    if (m_propKey != key) {
        m_propKey = key;
        chunks.CollectMicroProps(key.Eye, Rendering::MicroPropRenderer::Cutoff, m_props);
        // The renderer gets a list only when it has changed, and on the other frames it draws the
        // one it was given last.
        props->BeginFrame(m_props);
    }
    RunPass("the small props",
            [&] { props->Render(frame.ViewProjection, m_lighting, Rendering::SkyMath::Night(day)); });
}

// Draws what moves or opens: people, vehicles, lifts, doors and departure boards. The pruning
// comes after people and vehicles, so an actor's colours are not dropped before the frame's last
// use of them.
void FrameComposer::DrawSceneActors(const FrameCamera::FrameView& frame, float day, double elapsedSeconds)
{
    {
        const auto section = m_profiler.Section(FrameProfiler::Actors);
        RunPass("the people", [&] { m_parts.Scene.DrawPeople(frame.ViewProjection, m_lighting, frame.Eye, m_now); });
    }
    // This section lasts to the end of the method, so the pruning, the ride log, the lifts and
    // doors and the boards are all counted as vehicle time.
    const auto section = m_profiler.Section(FrameProfiler::Vehicles);
    RunPass("the vehicles", [&] {
        m_parts.Scene.DrawVehicles(frame.ViewProjection, m_lighting, Rendering::SkyMath::Night(day), frame.Eye, m_now);
    });
    if (const std::optional<std::string> line = m_parts.Scene.CarMotion().MaybeLogLine(m_now))
        Core::LogVerbatimLine(*line);
    // Actors whose fade-out has ended leave the scene, and their figures' and vehicles' colours
    // go too.
    m_state.Scene.PruneFaded(m_now, m_onPruned);
    WriteRideLogRow(frame, elapsedSeconds);
    RunPass("the lifts and doors", [&] {
        m_parts.Scene.RenderLifts(frame.Eye);
        m_parts.Scene.RenderBuildingDoors(frame.Eye);
        glUseProgram(0);
    });
    DrawDepartureBoards(frame);
}

// Updates and draws the boards in one call, using the predictor for the departures. `Predictor()`
// goes in as a pointer and may be null, as the ride log's test for it shows.
void FrameComposer::DrawDepartureBoards(const FrameCamera::FrameView& frame)
{
    Rendering::DepartureBoardSystem* boards = m_renderers.Boards();
    const std::shared_ptr<const BuiltWorld>& built = m_construction.Current();
    // The development pattern world has no transit networks, so no boards.
    if (boards == nullptr || built == nullptr || !built->Generated)
        return;
    Scene::TransitClock& clock = m_state.TransitClock;
    // -1 stands for a clock that is not synced. Otherwise the fraction of a tick is dropped, so
    // 1234.9 is passed as 1234.
    const std::int64_t transitTicks = clock.IsSynced() ? static_cast<std::int64_t>(clock.TicksNow(m_now)) : -1;
    World::IChunkSource* source = built->Source.get();
    Rendering::DepartureBoardSystem::SolidTest solid;
    // Without a source the test stays an empty function. With one it holds a raw pointer into the
    // current world, so it must not be kept beyond this draw.
    if (source != nullptr)
        solid = [source](std::int64_t x, std::int64_t y, std::int64_t z) { return source->IsSolidAtIfReady(x, y, z); };
    RunPass("the departure boards", [&] {
        boards->UpdateAndDraw(*built->Generated, m_construction.Predictor(), frame.ViewProjection, frame.Eye, m_now,
                              transitTicks, solid);
    });
}

// Draws the plants under water, for which the world must be a generated one with an outdoor part.
// They are skipped while the eye moves fast, like the small props.
void FrameComposer::DrawFlora(const FrameCamera::FrameView& frame)
{
    Rendering::UnderwaterFloraRenderer* flora = m_renderers.Flora();
    const auto& built = m_construction.Current();
    if (flora == nullptr || m_eyeMovingFast || built == nullptr || !built->Generated || !built->Generated->Outdoor())
        return;
    const glm::dvec3 eye(frame.Eye);
    // Called on each frame that draws flora, with no key to skip it as there is for the small
    // props.
    flora->BeginFrame(*built->Generated->Outdoor(), eye);
    RunPass("the underwater flora",
            [&] { flora->Render(frame.ViewProjection, eye, m_lighting, static_cast<float>(m_clock.Seconds())); });
}

// Renders the scene's depth from the sun and hands the matrix to the lighting. With a shadow map
// but shadows disabled, the depth and the matrix stay as they were and only the texture is bound.
void FrameComposer::DrawShadows(Rendering::ChunkRenderManager& chunks, const glm::dvec3& eye, float dayFraction)
{
    Rendering::SunShadowMap* shadow = m_renderers.SunShadow();
    if (shadow == nullptr)
        return;
    if (m_lighting.ShadowsEnabled) {
        const auto [width, height] = m_window.FramebufferSize();
        RunPass("the shadow pass", [&, width = width, height = height] {
            // The sun itself, never the moon, even when the lighting follows the moon.
            shadow->Begin(Rendering::SkyMath::SunDirection(dayFraction), eye);
            chunks.RenderShadowDepth(shadow->LightViewProj(), eye, ShadowRadius);
            // People and vehicles are placed with the same `m_now` as in the visible passes, so
            // that a shadow stays under the figure that casts it.
            m_parts.Scene.RenderActorShadows(shadow->LightViewProj(), glm::vec3(eye), m_now);
            m_parts.Scene.RenderVehicleShadows(shadow->LightViewProj(), glm::vec3(eye), m_now);
            shadow->End(width, height);
        });
        // Read after `Begin` has set the map up for this sun and eye. The lit programs need the
        // matrix that belongs to the depth just drawn.
        m_lighting.ShadowMatrix = shadow->ShadowMatrix();
    }
    // The lit programs read the shadow map from unit 1 whether or not it was redrawn.
    shadow->BindTexture(GL_TEXTURE1);
}

// Draws the 2-D layers from the HUD up to the prompt bar. Three conditions nest: a probe can
// suppress everything, the option or the player's toggle hides HUD, maps and menu together, and a
// menu backdrop or join flight leaves out the HUD and the maps but not the menu.
void FrameComposer::DrawHud(const FrameCamera::FrameView& frame)
{
    // Comes before the returns, so that the meter moves on even when no HUD is drawn.
    m_parts.Probes.UpdateMeter(m_frameCounter);
    HudRenderer* hud = m_renderers.Hud();
    const bool suppressed = m_parts.Probes.HudSuppressed();
    if (hud == nullptr || suppressed)
        return;
    const auto [width, height] = m_window.FramebufferSize();
    if (!m_options.NoHud && m_parts.Input.HudVisible()) {
        // Over the title menu's backdrop only the menu is drawn, and a join flight flies without it.
        const bool flying = m_parts.Flight.FlightExists();
        if (!m_parts.Menu.MenuBackdropActive() && !flying) {
            // Gathered once per frame, so that the HUD's parts work from the same time, eye and
            // rates.
            const HudFrame facts{m_now, frame.ViewProjection, frame.Eye, m_statistics.FrameRate(),
                                 m_statistics.CurrentRates()};
            RunPass("the HUD", [&, width = width, height = height] {
                hud->Begin(width, height);
                m_parts.Hud.DrawHud(*hud, width, height, facts);
                hud->End();
            });
            // The map draws actors a tenth of a second in the past, as the other overlays sample them.
            RunPass("the map", [&, width = width, height = height] { DrawMaps(*hud, width, height, m_now - 0.1); });
        }
        RunPass("the menu", [&, width = width, height = height] { DrawMenuUi(*hud, width, height); });
    }
    // Outside the visibility test, because the confirmation has to show just after the HUD was
    // switched off, too. The prompt bar below follows the same rule.
    RunPass("the HUD toggle",
            [&, width = width, height = height] { m_parts.Hud.DrawHudToggleConfirmation(*hud, width, height, m_now); });
    RunPass("the prompt bar", [&, width = width, height = height] { DrawGamepadPromptBar(*hud, width, height); });
}

void FrameComposer::DrawQuestLog()
{
    HudRenderer* hud = m_renderers.Hud();
    const bool suppressed = m_parts.Probes.HudSuppressed();
    if (hud == nullptr || suppressed)
        return;
    if (!m_state.QuestLog.IsOpen) {
        // Forgets the rows of the last drawing, so a click cannot hit a log that is gone.
        m_parts.Boot.Quests().LogView().Draw(*hud, 0, 0, m_state.QuestLog);
        return;
    }
    // Rebuilt on every frame while the log is open, so the rows follow the quests and the
    // selection without anyone having to report a change.
    m_state.QuestLog.Rebuild(m_state.Quests, m_state.QuestSelection);
    const auto [width, height] = m_window.FramebufferSize();
    RunPass("the quest log", [&, width = width, height = height] {
        hud->Begin(width, height);
        m_parts.Boot.Quests().LogView().Draw(*hud, width, height, m_state.QuestLog);
        hud->End();
    });
}

// Lays a black sheet over the whole window with the join flight's alpha. It is a method of its own
// and not part of `DrawHud`, so hiding or suppressing the HUD does not take the fade away.
void FrameComposer::DrawFade()
{
    HudRenderer* hud = m_renderers.Hud();
    const float alpha = m_parts.Flight.FadeAlpha(m_now);
    // Written as a negated comparison, so that an alpha that is not a number draws nothing, like
    // zero.
    if (hud == nullptr || !(alpha > 0.0f))
        return;
    const auto [width, height] = m_window.FramebufferSize();
    RunPass("the screen fade", [&, width = width, height = height] {
        hud->Begin(width, height);
        hud->Quad(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), {0.0f, 0.0f, 0.0f, alpha});
        hud->End();
    });
}

// Draws the curtain over whatever the frame holds: the backing sheet, the pregeneration progress,
// the logo and the throbber, each with its own alpha from the reveal's look. It serves frames with
// and without a world, so the curtain can stay up across the change. Once the phase is `None`, all
// that is left is the menu shot.
void FrameComposer::DrawBootRevealOverlay(double now)
{
    const std::pair<int, int> size = m_window.FramebufferSize();
    // Without a screenshot path a due shot is simply dropped.
    const auto save = [&](const std::string& tag) {
        if (m_options.ScreenshotPath)
            m_captures.SaveShot(size, FrameCaptures::NumberedShot(*m_options.ScreenshotPath, tag));
    };
    if (m_parts.Reveal.CurrentPhase() == BootReveal::Phase::None) {
        if (m_parts.Reveal.AfterRevealDue(now).MenuShot)
            save("menu");
        return;
    }
    // Asked before the HUD renderer is tested, so the reveal hears of the frame even if nothing
    // can be drawn. An empty look ends the overlay for this frame.
    const std::optional<BootReveal::Look> look = m_parts.Reveal.Frame(now);
    HudRenderer* hud = m_renderers.Hud();
    if (!look || hud == nullptr)
        return;
    // Plain copies, not a structured binding: the lambdas below capture them.
    const int width = size.first;
    const int height = size.second;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    RunPass("the boot curtain", [&] {
        hud->Begin(width, height);
        // The sheet has the splash's background colour, so the curtain follows the pregeneration
        // splash without a jump. As its alpha falls from 1, the frame below shows through.
        hud->Quad(0.0f, 0.0f, w, h, glm::vec4(SplashBackground, look->Overlay));
        // An alpha this low is less than one step of an 8-bit colour channel (1/255 is about
        // 0.0039), so drawing it would change nothing.
        if (look->ProgressAlpha > 0.003f) {
            PregenScreen::Draw(*hud, width, height, m_parts.Reveal.LastPregen(), look->ProgressAlpha, now);
        }
        hud->End();
    });
    if (!m_splashLogo)
        m_splashLogo.emplace();
    // The same width rule as in `DrawPregenSplash`. The two have to stay alike, or the logo would
    // change size when the curtain takes over from the splash.
    const float logoWidth = std::min(820.0f, 0.55f * w);
    const float logoY = look->LogoHeight * h;
    RunPass("the splash logo", [&] { m_splashLogo->Draw(width, height, logoY, logoWidth, look->LogoAlpha); });
    if (look->ThrobberAlpha > 0.01f)
        RunPass("the curtain's throbber", [&] {
            hud->Begin(width, height);
            // `logoY` is the logo's middle, so the throbber sits 46 pixels below its lower edge: a
            // logo 200 high at 230 puts it at 230 + 100 + 46 = 376.
            LoadingThrobber::Draw(*hud, 0.5f * w, logoY + m_splashLogo->HeightForWidth(logoWidth) / 2.0f + 46.0f, now,
                                  look->ThrobberAlpha, 22.0f);
            hud->End();
        });
    // Saved last, so that the picture includes the curtain, the logo and the throbber.
    if (look->Capture)
        save(*look->Capture);
}

// Called on every frame, but it goes past the sampling only when a sample is due. A due sample
// refreshes the read health, lets the housekeeping run and, in a smoke run, writes the scheduler's
// line.
void FrameComposer::SampleStatistics(double t, const glm::dvec3& eye, const glm::vec3& forward)
{
    Rendering::ChunkRenderManager* chunks = m_world.Chunks();
    if (chunks == nullptr)
        return;
    // The totals are handed in each time, and a value comes back only when the sample was taken.
    // It is the time the housekeeping gets as elapsed.
    const std::optional<double> elapsed = m_statistics.SampleIfDue(t, FrameStatistics::TotalsOf(*chunks));
    if (!elapsed)
        return;
    const BuiltWorld& world = *m_construction.Current();
    m_statistics.ReadHealth = FrameStatistics::ReadHealthOf(world);
    // `world.Generated` is empty for a world that is not generated, so this pointer can be null.
    m_housekeeping.Housekeep(t, *elapsed, m_state.Player.Feet, m_state.FastTravel.FastTravelActive,
                             {m_options.ViewDistance, m_construction.Budgets().InteriorsBudgetBytes()},
                             world.Generated.get(), chunks);
    if (!m_smokeRun.Active())
        return;
    const World::SightFieldBuilder* sight = m_world.SightFieldBuilder();
    // Holds the field for the rest of the method, since only a bare pointer to it is passed on.
    // Without a builder it is null, and the term is then made without a field.
    const World::SightFieldPtr field = sight != nullptr ? sight->Current() : nullptr;
    // Takes its radii from the chunk manager, with separate reaches up and down, so the term is
    // judged over the box in use and not over the configured view distance.
    const FrameStatistics::ViewBox box{Rendering::ChunkRenderManager::EyeChunk(eye),
                                       chunks->EffectiveHorizontalRadius(), chunks->VerticalRadiusUp(),
                                       chunks->EffectiveVerticalRadiusDown(), forward};
    const std::string visibleSet = FrameStatistics::VisibleSetTerm(
        field.get(), box, [chunks](const Core::Worlds::ChunkCoord& chunk) { return chunks->IsProcessed(chunk); });
    Core::LogLine("sched", m_statistics.SchedulerLine(*chunks, visibleSet));
}

void FrameComposer::LogSoakLine(const Rendering::ChunkRenderManager& chunks)
{
    // A long smoke run reports where it stands every thousand frames.
    if (!m_smokeRun.Active() || m_frameCounter < 1 || m_frameCounter % SoakInterval != 0 ||
        m_frameCounter == m_lastSoakFrame)
        return;
    // Remembers the frame that was reported, so that the same counter value cannot write a second
    // line.
    m_lastSoakFrame = m_frameCounter;
    const auto mib = [](std::int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); };
    const glm::vec3& feet = m_state.Player.Feet;
    // The resident figure is a pair, bytes held and budget, both in units of 1024 * 1024 bytes:
    // 1572864 bytes count as 1.5 before rounding.
    std::string line = fmt::format(
        "frame {} pos {:.0f} {:.0f} {:.0f} gc {:.0f} MB ws {:.0f} MB chunks {} meshed {} kept {} resident "
        "{:.0f}/{:.0f}MB budgetEvict {}",
        m_frameCounter, feet.x, feet.y, feet.z, mib(Platform::ProcessMemory::HeapBytesInUse()),
        mib(Platform::ProcessMemory::WorkingSetBytes()), chunks.LoadedCount(), chunks.MeshedCount(), chunks.KeptCount(),
        mib(chunks.ResidentBytes()), mib(chunks.VramBudgetBytes), chunks.BudgetEvictedTotal());
    // These terms are added only for a generated world, and the vista's below only when there is
    // one, so a reader of the line must not rely on a fixed number of fields.
    if (const World::GeneratedChunkSource* generated = m_construction.Current()->Generated.get())
        line += fmt::format(" cached {} cpu {:.0f}/{:.0f}MB", generated->CachedChunkCount(),
                            mib(generated->CpuEstimatedBytes()), mib(generated->CpuBudgetBytes()));
    if (const Rendering::FarVistaRenderer* vista = m_world.Vista())
        line += fmt::format(" fartiles {}", vista->ResidentCount());
    Core::LogLine("soak", line);
}

void FrameComposer::SpinFor(double milliseconds) const
{
    // A slow frame on purpose: spin on the clock, no sleeping.
    const double start = m_clock.Seconds();
    // The loop ends at the first reading at or past the target, so the wait is never shorter than
    // asked. Zero or less ends it at once.
    while ((m_clock.Seconds() - start) * 1000.0 < milliseconds) {
    }
}

// The cursor is read at the moment of drawing, so that the menu is laid out against where the
// pointer is now. The client can be null here, as it is for the connecting panel.
void FrameComposer::DrawMenuUi(HudRenderer& hud, int width, int height)
{
    const auto [x, y] = m_window.CursorPosition();
    m_parts.Menu.DrawMenuUi(hud, width, height, {x, y}, m_parts.Boot.Client(), m_parts.Boot.QueueStatus(),
                            m_clock.Seconds());
}

// Draws the minimap or the open map, then the fast travel overlay on top of either. `renderTime`
// lies slightly in the past and is meant for the maps' actors; the overlay runs on the application
// clock.
void FrameComposer::DrawMaps(HudRenderer& hud, int width, int height, double renderTime)
{
    if (!m_parts.Map.IsOpen())
        m_parts.Minimap.Render(hud, width, height, renderTime, m_parts.Input.TouchUiActive());
    // Called whether the map is open or not, while the minimap gives way to an open map.
    m_parts.Map.Render(hud, width, height, renderTime);
    // The fade is tested beside the flag, so the overlay stays until it has faded out after the
    // travel itself has ended.
    if (m_state.FastTravel.FastTravelActive || m_state.FastTravel.TravelFade > 0.0f) {
        hud.Begin(width, height);
        m_parts.Travel.DrawOverlay(hud, width, height, m_clock.Seconds());
        hud.End();
    }
}

// Shows the button hints while a gamepad is the active input. The prompts are built from the
// current controls and the HUD's visibility on each frame, and an empty list draws no bar.
void FrameComposer::DrawGamepadPromptBar(HudRenderer& hud, int width, int height)
{
    if (!m_parts.Input.Tracker().GamepadActive())
        return;
    const std::vector<GamepadPrompt> prompts = m_parts.MenuControls.BuildGamepadPrompts(m_parts.Input.HudVisible());
    if (prompts.empty())
        return;
    hud.Begin(width, height);
    HudComposition::DrawGamepadPromptBar(hud, width, height, prompts);
    hud.End();
}

} // namespace Kestrelmoor::Client
