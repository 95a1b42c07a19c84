#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/app/frame/FrameCamera.hpp"
#include "client/app/frame/FrameStatistics.hpp"
#include "client/app/memory/MemoryHousekeeping.hpp"
#include "client/app/vehicles/RideLog.hpp"
#include "client/rendering/EmissiveLights.hpp"
#include "client/rendering/FogSettings.hpp"
#include "client/rendering/MicroPropInstance.hpp"
#include "client/scene/MotionMeters.hpp"
#include "client/ui/SplashLogoRenderer.hpp"

namespace Kestrelmoor::Net {
class GameClient;
}

namespace Kestrelmoor::Client {

struct AppState;
struct HudFrame;
struct ClientOptions;
class AppClock;
class AppMenu;
class FastTravel;
class FirstStartPregen;
class FrameAudio;
class FrameClock;
class HudComposer;
class InputWiring;
class JoinFlightDriver;
class MapShell;
class MenuBackdropShell;
class MenuInput;
class MinimapShell;
class PathDebugOverlay;
class ProbeShell;
class VehicleInterplay;
class WorldBoot;
class AppRenderers;
class AppSettings;
class BootReveal;
class FrameCaptures;
class FrameProfiler;
class GameWindow;
class HudBatch;
class HudRenderer;
class MainThreadWatchdog;
class PregenRunner;
class ScenePasses;
class VehiclePoses;
class SmokeRun;
class WorldConstruction;
class WorldView;

namespace Rendering {
class ChunkRenderManager;
class FarVistaRenderer;
class PostFxPipeline;
class SceneLighting;
class WaterRenderer;
class WaypointBeaconRenderer;
} // namespace Rendering

// The window's render callback (`GameApp.OnRender`). Before a world exists a frame shows the
// first-start pregeneration's splash or, clearing to the horizon colour, the connection's panel. With a world it runs
// the profiler's sections in order:
//   "top"      the heartbeat, stress, the frame counter, the frame rate and the smoke run;
//   "camera"   the frame camera (target, eye, view, projection, frustum) and the chunk renderer's
//              frame time;
//   "worldUpd" chunk streaming around the eye;
//   "lights"   the point lights near the eye (gathered again only when the eye, the hour or the
//              resident chunks changed);
//   "shadow"   the sun's shadow map, while the sun casts shadows;
//   "sky"      the clear to the horizon colour and the sky;
//   "opaque"   the lit chunks and the menu's title sign;
//   "microProp" the small props near the eye (gathered again only when the eye or the resident
//              chunks changed); after the frame's sound, the underwater plants around the eye of a
//              generated world;
//   "water"    near water through the water program, refracting a copy of the scene (post
//              processing at Low and Full);
//   "transp"   glass (reflecting through the water program at Full) and, without a water pass,
//              water;
//   "hud"      the post-processing chain into the window, the once-a-second statistics and memory housekeeping, a smoke
//   run's soak line, the HUD (not over the title menu's backdrop), the menu, and
//              the captures, which come last so that they show the finished frame.
// Every pass must leave the GL state as it found it; debug builds check that after each one.
// Only frames rendered with a world built are counted (the smoke run ends after N of them).
// Main thread, GL context current.
class FrameComposer {
public:
    // Point lights are gathered within this distance of the eye, shadows cast within this one.
    static constexpr float LightRadius = 200.0f;
    static constexpr float ShadowRadius = 220.0f;
    // A smoke run writes its soak line every this many frames.
    static constexpr std::int32_t SoakInterval = 1000;

    // The parts a frame asks and draws beyond the world's renderers, each in its place of the
    // sections above: the render-side clocks (first thing in every frame), the frame's sound (after
    // the opaque pass), fast travel (in the camera section once the chunk renderer has the frame's
    // time, and its overlay over the map), the probes (after the camera's target is set and after
    // chunk streaming, the panel's meter, the frame that must show no 2-D overlay at all, and the
    // captures they ask for once the frame is composed), the join flight (its camera phases, the
    // HUD waiting for it, the screen fade), the title menu with its backdrop camera, sign and
    // panels, the HUD with the toggle's confirmation, the maps, the gamepad's prompt bar, the
    // path-debug overlay (last in the transparent pass), the ridden vehicle's last seated step
    // (the ride log), the boot curtain over the title menu, the scene's people, vehicles, lifts and
    // doors with the drawn vehicle poses, the connection and the pregeneration before a world, and
    // the world events (the follow camera's target, the chatter of pruned actors).
    struct Parts {
        FrameClock& Clocks;
        FrameAudio& Audio;
        FastTravel& Travel;
        ProbeShell& Probes;
        JoinFlightDriver& Flight;
        AppMenu& Menu;
        MenuBackdropShell& Backdrop;
        HudComposer& Hud;
        MapShell& Map;
        MinimapShell& Minimap;
        InputWiring& Input;
        MenuInput& MenuControls;
        PathDebugOverlay& PathDebug;
        const VehicleInterplay& Vehicles;
        BootReveal& Reveal;
        ScenePasses& Scene;
        const VehiclePoses& Poses;
        const FirstStartPregen& Pregen;
        WorldBoot& Boot;
    };

    FrameComposer(const ClientOptions& options, const AppClock& clock, const AppSettings& settings, GameWindow& window,
                  MainThreadWatchdog& watchdog, FrameProfiler& profiler, AppRenderers& renderers, AppState& state,
                  const WorldConstruction& construction, Rendering::SceneLighting& lighting, WorldView& world,
                  SmokeRun& smokeRun, FrameCaptures& captures, Parts parts);

    void OnRender(double elapsedSeconds);
    // Frees the splash logo's GL objects (context current).
    void Release();

    // Where a light in `direction` (from the eye) lies on screen, in texture coordinates, and how
    // strongly its shafts may show: 1 anywhere on screen, falling to 0 at 0.35 screen widths beyond
    // an edge, and 0 at (0.5, 0.5) behind the eye. `viewProjection` is the camera-relative one.
    struct ScreenLight {
        float Strength = 0.0f;
        float U = 0.5f;
        float V = 0.5f;
        friend bool operator==(const ScreenLight&, const ScreenLight&) = default;
    };
    static ScreenLight SunScreenPosition(const glm::vec3& direction, const glm::mat4& viewProjection);

    // Frames rendered while a world was built.
    std::int32_t FrameCounter() const { return m_frameCounter; }
    // The world clock: the scene's.
    std::int64_t WorldClockTicks() const;
    // The application time of this frame (seconds).
    double ApplicationTime() const { return m_now; }
    // The frame's camera state (the last view-projection and eye are kept for the HUD).
    const FrameCamera& Camera() const { return m_camera; }
    const FrameStatistics& Statistics() const { return m_statistics; }
    // The frame's elapsed time, in milliseconds.
    double LastFrameMs() const { return m_lastFrameMs; }

private:
    // Section "top": stress, the frame counter and the smoke run. False when the frame ends there.
    bool FrameStart(double elapsedSeconds);
    void DrawBeforeWorld(const glm::vec3& horizon);
    // `GameApp.DrawConnectingHud`: the connecting, refused or queue panel; closes the window once
    // a smoke run's deadline has passed without a world.
    void DrawConnectingHud();
    // `GameApp.DrawPregenSplash` and `GameApp.DrawPregenHud`: the logo fading in over the splash
    // background and the run's progress under it.
    void DrawPregenSplash();
    void DrawPregenHud(const PregenRunner& runner);
    FrameCamera::FrameView PlaceCamera(float dt);
    void GatherLights(Rendering::ChunkRenderManager& chunks, const glm::dvec3& eye, std::int32_t hour);
    // The far tiles after the sky, stepping aside where the chunk detail has faded in.
    void DrawVista(Rendering::FarVistaRenderer& vista, const Rendering::ChunkRenderManager& chunks,
                   const FrameCamera::FrameView& frame, const Rendering::FogSettings& fog, float day,
                   std::int32_t hour);
    void DrawShadows(Rendering::ChunkRenderManager& chunks, const glm::dvec3& eye, float dayFraction);
    void DrawSmallProps(Rendering::ChunkRenderManager& chunks, const FrameCamera::FrameView& frame, float day);
    // Sections "actors" and "vehicles": people, vehicles and parked cars, the faded actors' pruning,
    // the ride log's row, lift cars and building doors, and the departure boards.
    void DrawSceneActors(const FrameCamera::FrameView& frame, float day, double elapsedSeconds);
    // The departure boards of a generated world near the eye, after the lifts and doors.
    void DrawDepartureBoards(const FrameCamera::FrameView& frame);
    void DrawFlora(const FrameCamera::FrameView& frame);
    // The pulsing beacon over the map waypoint, standing on the ground there.
    void DrawBeacon(Rendering::WaypointBeaconRenderer& beacon, const FrameCamera::FrameView& frame);
    void DrawWater(Rendering::ChunkRenderManager& chunks, Rendering::PostFxPipeline& postFx,
                   Rendering::WaterRenderer& water, const FrameCamera::FrameView& frame,
                   const Rendering::FogSettings& fog, float day, bool underwater);
    // The ride log's row of this frame (--ride-log), with the ridden vehicle as predicted.
    void WriteRideLogRow(const FrameCamera::FrameView& frame, double elapsedSeconds);
    // The numbered series and the final screenshot, last in the frame; the last tick capture
    // closes the window.
    void TakeCaptures();
    // The 2-D overlays of the parts: the menu's panels under the cursor, the maps with fast
    // travel's overlay (at the render time), and the gamepad's prompt bar (nothing unless the
    // gamepad was the last input).
    void DrawMenuUi(HudRenderer& hud, int width, int height);
    void DrawMaps(HudRenderer& hud, int width, int height, double renderTime);
    void DrawGamepadPromptBar(HudRenderer& hud, int width, int height);
    void SampleStatistics(double t, const glm::dvec3& eye, const glm::vec3& forward);
    // The 2-D overlays over the finished 3-D frame (the HUD and the menu are skipped with --no-hud
    // and while the player hides the HUD; nothing is drawn on the stop screenshot's frame).
    void DrawHud(const FrameCamera::FrameView& frame);
    // The open quest log in a batch of its own, rebuilt from the quest state first; drawn with
    // --no-hud and a hidden HUD too, but not on the stop screenshot's frame.
    void DrawQuestLog();
    void DrawFade();
    // `GameApp.DrawBootRevealOverlay`: the curtain's background, the fading progress display, the
    // logo and the throbber, and its captures; once it is gone, the menu's capture and the
    // post-reveal report.
    void DrawBootRevealOverlay(double now);
    void LogSoakLine(const Rendering::ChunkRenderManager& chunks);
    void SpinFor(double milliseconds) const;

    const ClientOptions& m_options;
    const AppClock& m_clock;
    const AppSettings& m_settings;
    GameWindow& m_window;
    MainThreadWatchdog& m_watchdog;
    FrameProfiler& m_profiler;
    AppRenderers& m_renderers;
    AppState& m_state;
    const WorldConstruction& m_construction;
    Rendering::SceneLighting& m_lighting;
    WorldView& m_world;
    SmokeRun& m_smokeRun;
    FrameCaptures& m_captures;

    Parts m_parts;
    FrameCamera m_camera;
    RideLog m_rideLog;
    // The first pregeneration frame's clock time (-1 before it), and the splash logo, made on
    // first use.
    double m_splashStart = -1.0;
    std::optional<SplashLogoRenderer> m_splashLogo;
    FrameStatistics m_statistics;
    MemoryHousekeeping m_housekeeping;
    // Told each actor that PruneFaded removes; made once.
    std::function<void(std::int64_t)> m_onPruned;
    // The eye's speed with its fast latch, set by every frame; while it is on, the small-prop
    // passes stay off.
    Scene::LocalSpeedMeter m_eyeSpeed;
    bool m_eyeMovingFast = false;
    std::int32_t m_frameCounter = 0;
    std::int32_t m_lastSoakFrame = 0;
    double m_now = 0.0;
    double m_lastFrameMs = 0.0;
    // The waypoint the beacon last stood on, with the ground height there.
    std::optional<std::pair<std::pair<double, double>, std::int64_t>> m_beaconGround;

    // The last light gathering: the eye, hour and content version it was gathered for, and the
    // nearest 32 it kept.
    struct LightKey {
        glm::dvec3 Eye{0.0};
        std::int32_t Hour = 0;
        std::int64_t ContentVersion = 0;
        friend bool operator==(const LightKey&, const LightKey&) = default;
    };
    std::optional<LightKey> m_lightKey;
    std::vector<Rendering::PointLightCandidate> m_lightCandidates;
    std::vector<Rendering::PointLightCandidate> m_selectedLights;
    // The same for the small props: the eye and content version of the last gathering.
    struct PropKey {
        glm::dvec3 Eye{0.0};
        std::int64_t ContentVersion = 0;
        friend bool operator==(const PropKey&, const PropKey&) = default;
    };
    std::optional<PropKey> m_propKey;
    std::vector<Rendering::MicroPropFrameInstance> m_props;
};

} // namespace Kestrelmoor::Client
