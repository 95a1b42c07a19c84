#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "client/app/joining/BootReveal.hpp"
#include "client/app/joining/ConnectFlow.hpp"
#include "client/menu/MenuBackdrop.hpp"
#include "client/menu/MenuViewGate.hpp"
#include "client/menu/TodSweep.hpp"
#include "client/state/ServerRecord.hpp"
#include "protocol/Messages/WelcomeMsg.hpp"

namespace Kestrelmoor::Client {

namespace Rendering {
class ChunkRenderManager;
}
namespace World {
class GeneratedChunkSource;
class TransitPredictor;
} // namespace World
namespace Scene {
class GameScene;
}

struct AppState;
struct ClientOptions;
class AppClock;
class AppMenu;
class ActorForgetting;
class ShellServices;
class WorldAccess;
class WorldBoot;
class WorldConstruction;

// The title menu's backdrop (`GameApp.EnterMenu` and what the menu does with the world behind
// it): the backdrop world from the remembered server's seed, the vantage and its drift, the view
// gate the boot curtain polls, the invented transit applied once its background plan is done,
// the menu's share of each fixed step, and the time-of-day sweep of a join from the menu. Main
// thread; only the plan runs on a thread of its own, and it reads nothing but the world's
// networks, which it holds.
class MenuBackdropShell final : public BootReveal::Backdrop, public ConnectFlow::Backdrop {
public:
    // The seed and column of a backdrop without any remembered server.
    static constexpr std::uint64_t FallbackSeed = 1337;
    static constexpr float FallbackX = 8.0f;
    static constexpr float FallbackZ = 8.0f;
    static constexpr float SpawnHeight = 200.0f;
    // A station overlook of a pregeneration marker is moved onto the plan's station only this
    // long after the menu was entered.
    static constexpr double ReanchorSeconds = 8.0;

    // The shell replaces the options (the backdrop is an offline world); the current world gives
    // the ground, the chunk renderer, the far vista's pending tiles and the pipeline's counts. The
    // world boot makes a seed's generated source and continues a join once its sweep has landed;
    // the renderers forget the invented vehicles.
    MenuBackdropShell(const ClientOptions& options, const AppClock& clock, AppState& state, AppMenu& menu,
                      WorldConstruction& construction, ShellServices& shell, WorldAccess& world, WorldBoot& boot,
                      ActorForgetting& renderers);
    ~MenuBackdropShell();
    MenuBackdropShell(const MenuBackdropShell&) = delete;
    MenuBackdropShell& operator=(const MenuBackdropShell&) = delete;

    // `probeTimeKept`: KESTRELMOOR_MENU_PROBE is set (the time of day is kept then, as with
    // --time-ticks).
    void EnterMenu(bool probeTimeKept);
    // Without a list, "servers.json" is read.
    void BuildMenuBackdropWorld(std::optional<std::vector<ServerRecord>> records = std::nullopt);
    void PlaceMenuVantage(const glm::vec3& focus, const std::optional<glm::vec3>& axis);
    // The title camera now: (eye, look target).
    std::pair<glm::vec3, glm::vec3> MenuCameraPose(double now) const;

    // The view gate and the view's meshes and tiles, asked by the boot curtain.
    bool ViewReady() override;
    std::vector<Core::Worlds::ChunkCoord> SnapshotUnready() const override;
    std::int32_t FarTilesReady() const override;
    bool HasMesh(const Core::Worlds::ChunkCoord& coord) const override;
    // The streaming pipeline's counts the view gate logs.
    MenuViewGate::PipelineStats PipelineStats() const;
    void RestoreGateBias() override;

    // Once per fixed step, after the transit clock advanced.
    void MenuFixedUpdate();
    // Puts the plan's vehicles into the predictor and the scene (once per backdrop build).
    void ApplyMenuTransitPlan(const MenuTransitPlan& plan);
    // First of every world build: the invented vehicles leave the scene.
    void ClearMenuBackdropActors();

    // The time-of-day sweep of a join from the title menu.
    bool MenuTryBeginTodSweep(const Protocol::Messages::WelcomeMsg& welcome);
    void MenuTodSweepFixedTick();
    void MenuCancelTodSweep() override;
    bool SweepPending() const override { return m_pendingSweep.has_value(); }
    // The title menu again: entered now, its world built anew from "servers.json".
    void RebuildBackdrop() override;

    // The vehicles' part of applying a plan, open for tests: the schedule goes to the predictor at
    // `now` and each car with a pose at tick `t` gets an actor in the scene with one snapshot; the
    // ids added are appended to `actorIds`.
    static void PlaceUnits(const MenuTransitPlan& plan, World::TransitPredictor& predictor, Scene::GameScene& scene,
                           double now, double t, std::vector<std::int64_t>& actorIds);

    // The members the menu's design names.
    double MenuEnteredAt = 0.0;
    std::uint64_t MenuBackdropSeed = 0;
    bool MenuStationOverlook = false;
    glm::vec3 MenuAnchor{0.0f};
    glm::vec3 MenuFocus{0.0f};
    glm::vec3 MenuVantage{0.0f};
    glm::vec3 MenuLookTarget{0.0f};
    bool MenuTransitApplied = false;
    std::vector<std::int64_t> MenuBackdropActorIds;

private:
    struct PlanTask;
    void StartPlanTask(const std::shared_ptr<World::GeneratedChunkSource>& source);

    const ClientOptions& m_options;
    const AppClock& m_clock;
    AppState& m_state;
    AppMenu& m_menu;
    WorldConstruction& m_construction;
    ShellServices& m_shell;
    WorldAccess& m_world;
    WorldBoot& m_boot;
    ActorForgetting& m_renderers;
    MenuViewGate m_gate;
    std::shared_ptr<PlanTask> m_task;
    std::optional<TodSweep> m_pendingSweep;
    std::optional<Protocol::Messages::WelcomeMsg> m_pendingSweepWelcome;
    double m_sweepStartedAt = 0.0;
    double m_sweepWelcomeAt = 0.0;
};

} // namespace Kestrelmoor::Client
