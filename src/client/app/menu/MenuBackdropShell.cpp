/*
 * Runs the live world behind the title menu. EnterMenu sets the hour, identity and host text, then
 * builds an offline world from a remembered server's seed, or a fallback one, and places camera
 * and sign. A detached thread plans trains and buses meanwhile; the fixed update picks up its
 * result and may move the camera to a station. When a server's welcome arrives during connecting,
 * a time-of-day sweep can hold the join back until the backdrop's clock has run to its target.
 * Shared state such as the anchor, vantage and applied flag is reset by each build.
 */
#include "client/app/menu/MenuBackdropShell.hpp"

#include <array>
#include <cmath>
#include <exception>
#include <mutex>
#include <numbers>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "client/app/AppClock.hpp"
#include "client/app/menu/AppMenu.hpp"
#include "client/app/AppState.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/app/ShellServices.hpp"
#include "client/app/WorldAccess.hpp"
#include "client/app/frame/ActorForgetting.hpp"
#include "client/app/joining/JoinFlightLaunch.hpp"
#include "client/app/joining/WorldBoot.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/map/WorldClockMath.hpp"
#include "client/menu/MenuVantage.hpp"
#include "client/rendering/ChunkRenderManager.hpp"
#include "client/rendering/FarVistaRenderer.hpp"
#include "client/rendering/VoxelLogo.hpp"
#include "client/state/ClientIdentityStore.hpp"
#include "client/state/ClientStateDir.hpp"
#include "client/state/PregenMarker.hpp"
#include "client/state/ServerSeedMemory.hpp"
#include "client/world/ChunkPrefetcher.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "client/world/TransitPredictor.hpp"
#include "core/IntMath.hpp"
#include "core/Log.hpp"
#include "protocol/Messages/TransitScheduleMsg.hpp"

namespace Kestrelmoor::Client {

namespace {

// The chunk renderer as the view gate sees it.
class ChunkGateRenderer final : public IMenuGateRenderer {
public:
    // A thin adapter made on the stack for a single call; it holds a reference, so it must not
    // outlive the chunk renderer.
    explicit ChunkGateRenderer(Rendering::ChunkRenderManager& chunks) : m_chunks(chunks) {}
    std::int32_t HorizontalRadius() const override { return m_chunks.EffectiveHorizontalRadius(); }
    std::int32_t UpLimit() const override { return m_chunks.VerticalRadiusUp(); }
    std::int32_t DownLimit() const override { return m_chunks.EffectiveVerticalRadiusDown(); }
    bool IsMeshed(const Coord& coord) const override { return m_chunks.IsProcessed(coord); }
    BiasFn Bias() const override { return m_chunks.CurrentPriorityPenalty(); }
    void SetBias(BiasFn bias) override { m_chunks.PriorityPenalty(std::move(bias)); }

private:
    Rendering::ChunkRenderManager& m_chunks;
};

// The process's one source of chance, for what is not part of any world (the backdrop's hour).
std::int64_t RollTimeOfDay()
{
    // The generator is shared by the whole process and is not thread-safe by itself, so the lock
    // covers the draw. The distribution includes both ends, hence the minus one: TicksPerDay
    // itself would already be the next day's first tick.
    static std::mutex lock;
    static std::mt19937_64 source{std::random_device{}()};
    const std::scoped_lock guard(lock);
    return std::uniform_int_distribution<std::int64_t>(0, WorldClockMath::TicksPerDay - 1)(source);
}

// Rounds toward zero by taking the floor of the magnitude and restoring the sign: -2.7 becomes -2,
// where a plain floor would give -3.
std::int64_t TruncatedToInt64(double value)
{
    return value < 0.0 ? -Core::SaturatingFloor<std::int64_t>(-value) : Core::SaturatingFloor<std::int64_t>(value);
}

} // namespace

// The background plan: the thread holds the networks and fills the result once.
struct MenuBackdropShell::PlanTask {
    // Guards the three fields below, which the plan thread writes and the fixed step reads.
    std::mutex Lock;
    // Set last, after Result or Failure has been stored, so a reader that sees it true also finds
    // the outcome.
    bool Done = false;
    std::optional<MenuTransitPlan> Result;
    std::string Failure;
};

MenuBackdropShell::MenuBackdropShell(const ClientOptions& options, const AppClock& clock, AppState& state,
                                     AppMenu& menu, WorldConstruction& construction, ShellServices& shell,
                                     WorldAccess& world, WorldBoot& boot, ActorForgetting& renderers)
    : m_options(options),
      m_clock(clock),
      m_state(state),
      m_menu(menu),
      m_construction(construction),
      m_shell(shell),
      m_world(world),
      m_boot(boot),
      m_renderers(renderers)
{}

// Does not wait for a plan thread still running; that thread works on its own shares and copies
// and touches no member of this object.
MenuBackdropShell::~MenuBackdropShell() = default;

void MenuBackdropShell::EnterMenu(bool probeTimeKept)
{
    // A time given in the options, or one the caller wants kept, wins over the roll. This has to
    // come before the world is built, because the build anchors the transit clock to the scene's
    // time.
    if (!probeTimeKept && !m_options.TimeTicks) {
        const std::int64_t tick = RollTimeOfDay();
        m_state.Scene.SetSimTimeTicks(tick);
        Core::LogLine("menu",
                      fmt::format("backdrop time of day rolled: tick {} ({})", tick, WorldClockMath::FormatHhMm(tick)));
    }
    m_menu.Identity = ClientIdentityStore::LoadOrCreate(ClientStateDir::Root() / "identity.json");
    std::vector<ServerRecord> records = ServerSeedMemory::Load(ClientStateDir::Root() / "servers.json");
    // The host text is settled before the build, which looks up the server record by it. The
    // command line's host comes first, then the most recent server; with neither, the text stays
    // as it was.
    if (m_options.ConnectHost)
        m_menu.Model().HostText = fmt::format("{}:{}", *m_options.ConnectHost, m_options.Port);
    else if (const std::optional<ServerRecord> recent = ServerSeedMemory::MostRecent(records);
             recent && recent->HostPort)
        m_menu.Model().HostText = *recent->HostPort;
    // The backdrop is an offline world.
    if (m_options.ConnectHost) {
        // The host is cleared on a copy after it has gone into the host text, so the menu still
        // offers it although the options no longer ask for a connection.
        ClientOptions offline = m_options;
        offline.ConnectHost.reset();
        m_shell.ReplaceOptions(offline);
    }
    m_menu.SetPhase(MenuPhase::Title);
    // SetPhase shows the main page just on a change into the title phase; this covers a call made
    // while the phase already is Title.
    m_menu.Model().Show(MenuScreen::Main);
    // Taken before the build, since the camera's drift and the re-anchoring window are both
    // measured from this moment.
    MenuEnteredAt = m_clock.Seconds();
    BuildMenuBackdropWorld(std::move(records));
    Core::LogLine("menu", fmt::format("hero menu up - backdrop seed {} ({})", MenuBackdropSeed,
                                      MenuStationOverlook ? "station overlook" : "spawn overlook - no pregen marker"));
}

void MenuBackdropShell::BuildMenuBackdropWorld(std::optional<std::vector<ServerRecord>> records)
{
    // RebuildBackdrop passes no records, so they are read again here and a server remembered since
    // the menu opened can be found.
    if (!records)
        records = ServerSeedMemory::Load(ClientStateDir::Root() / "servers.json");
    std::optional<ServerRecord> record;
    if (const MenuModel::HostPort hostPort = MenuModel::TryParseHostPort(m_menu.Model().HostText); hostPort.Ok) {
        std::string key = fmt::format("{}:{}", hostPort.Host, hostPort.Port);
        // The lookup key is lower-cased, so letter case typed in the host field does not matter.
        // The unsigned char parameter keeps std::tolower defined for bytes above 127.
        std::ranges::transform(key, key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        record = ServerSeedMemory::ForServer(*records, key);
    }
    // Reached when the host text does not parse or names a server without a record.
    if (!record)
        record = ServerSeedMemory::MostRecent(*records);
    const std::uint64_t seed = record ? record->Seed : FallbackSeed;
    const float x = record ? static_cast<float>(record->SpawnX) : FallbackX;
    const float z = record ? static_cast<float>(record->SpawnZ) : FallbackZ;
    MenuBackdropSeed = seed;
    // The same 64 bits read as signed: a seed of 2^63 or more shows up here as a negative number.
    m_state.WorldSeed = static_cast<std::int64_t>(seed);
    // Readiness gathered for the previous world says nothing about the new one.
    m_gate.Reset();

    std::shared_ptr<World::GeneratedChunkSource> source = m_boot.GeneratedSource(seed);
    // Without a source no world is built and no plan is started, but the anchor, camera and sign
    // are still placed.
    if (source)
        m_construction.BuildWorld(source, {x, SpawnHeight, z}, nullptr);

    // Asks the current world for its ground height, so it is to be called after BuildWorld.
    const auto ground = [this](float gx, float gz) { return m_world.GroundYAt(gx, gz); };
    const std::optional<PregenMarker> marker = PregenMarker::TryRead(seed);
    // The marker's anchor is used just when the marker covers the spawn column; otherwise the view
    // falls back to a point 8 above the ground at the spawn, so ground at 64 gives an anchor
    // height of 72.
    if (marker && marker->Covers(static_cast<std::int64_t>(x), static_cast<std::int64_t>(z), 0)) {
        MenuAnchor = glm::vec3(static_cast<float>(marker->AnchorX), static_cast<float>(marker->AnchorY),
                               static_cast<float>(marker->AnchorZ));
        MenuStationOverlook = true;
    } else {
        MenuAnchor = glm::vec3(x, ground(x, z) + 8.0f, z);
        MenuStationOverlook = false;
    }
    // The spawn column at the anchor's height. Without a marker this is the anchor itself. It is
    // kept in a member because the transit plan places the vantage again with the same focus.
    MenuFocus = glm::vec3(x, MenuAnchor.y, z);
    PlaceMenuVantage(MenuFocus, std::nullopt);

    // The camera flies through everything while the menu holds it.
    m_state.Player.FlyMode = 1;
    m_state.Player.NoClip = true;
    // Comes after PlaceMenuVantage, which computes the vantage used here.
    m_state.Player.TeleportTo(MenuVantage);

    m_state.TransitClock.Anchor(m_state.Scene.SimTimeTicks(), m_clock.Seconds());
    MenuTransitApplied = false;
    // Dropping the old task cuts off a plan still running for the previous world: its thread
    // finishes into an object that nobody reads any more.
    m_task.reset();
    if (source)
        StartPlanTask(source);
}

void MenuBackdropShell::StartPlanTask(const std::shared_ptr<World::GeneratedChunkSource>& source)
{
    const auto rail = source->Parts().RailNetwork;
    const auto buses = source->Parts().BusNetwork;
    // The planner dereferences both networks, so a world lacking either one keeps a static
    // backdrop.
    if (!rail || !buses)
        return;
    auto task = std::make_shared<PlanTask>();
    m_task = task;
    // Position and seed are copied before the thread starts, because the members may change while
    // it runs. The casts cut the fraction off toward zero.
    const auto x = static_cast<std::int64_t>(MenuAnchor.x);
    const auto z = static_cast<std::int64_t>(MenuAnchor.z);
    const std::uint64_t seed = MenuBackdropSeed;
    // Never waited for: the fixed step takes the result once it is there.
    std::thread([task, rail, buses, x, z, seed] {
        // An exception leaving a thread's function ends the process, so both handlers turn it into
        // a text that the fixed step logs.
        try {
            MenuTransitPlan plan = MenuBackdrop::Plan(*rail, *buses, x, z, seed);
            // Locked after the planning is finished, so the fixed step never waits for the long
            // part.
            const std::scoped_lock guard(task->Lock);
            task->Result = std::move(plan);
        } catch (const std::exception& e) {
            const std::scoped_lock guard(task->Lock);
            task->Failure = e.what();
        } catch (...) {
            const std::scoped_lock guard(task->Lock);
            task->Failure = "unknown error";
        }
        const std::scoped_lock guard(task->Lock);
        task->Done = true;
    }).detach();
}

void MenuBackdropShell::PlaceMenuVantage(const glm::vec3& focus, const std::optional<glm::vec3>& axis)
{
    static constexpr std::string_view LogoText = "KESTRELMOOR";
    using Vantage = ::Kestrelmoor::Client::MenuVantage;
    // Called first without an axis and again with the rail axis once a plan has found a station.
    // The sign's width goes in because the placement also decides where the sign stands.
    const Vantage::Placement placement =
        Vantage::Place(MenuAnchor, focus, axis, Rendering::VoxelLogo::WidthOf(LogoText));
    MenuVantage = placement.Vantage;
    MenuLookTarget = placement.LookTarget;
    // The renderer is made once and reused by later placements; just the sign's position changes.
    if (!m_menu.VoxelLogo)
        m_menu.VoxelLogo.emplace(LogoText);
    MenuLogo& logo = m_menu.Logo;
    logo.Right = placement.LogoRight;
    logo.Origin = glm::dvec3(placement.LogoOrigin);
    logo.Visible = true;
    logo.Placed = true;
    // A fade begun by an earlier join must not carry over to the newly placed sign.
    logo.FadeStartedAt.reset();
}

std::pair<glm::vec3, glm::vec3> MenuBackdropShell::MenuCameraPose(double now) const
{
    // The member MenuVantage hides the class of the same name, hence the full qualification. The
    // times are subtracted as doubles before narrowing, so a long-running clock does not cost the
    // drift its precision.
    return ::Kestrelmoor::Client::MenuVantage::CameraPose(MenuAnchor, MenuVantage,
                                                          static_cast<float>(now - MenuEnteredAt));
}

bool MenuBackdropShell::ViewReady()
{
    Rendering::ChunkRenderManager* chunks = m_world.Chunks();
    // Stays empty without a chunk renderer, and the gate is then given a null pointer.
    std::optional<ChunkGateRenderer> renderer;
    if (chunks != nullptr)
        renderer.emplace(*chunks);
    MenuViewGate::Poll poll;
    poll.Now = m_clock.Seconds();
    poll.Vantage = MenuVantage;
    poll.LookTarget = MenuLookTarget;
    poll.Anchor = MenuAnchor;
    poll.GroundYAt = [this](float x, float z) { return m_world.GroundYAt(x, z); };
    const Rendering::FarVistaRenderer* vista = m_world.Vista();
    // A world without a vista reports no pending tiles.
    poll.PendingTiles =
        vista != nullptr ? vista->PendingWithin(MenuVantage.x, MenuVantage.z, MenuViewGate::VistaTileRadius) : 0;
    const Rendering::FarVistaRenderer* shown = m_world.Vista();
    // Enough of the world is drawn to be shown: what the join flight waits for.
    poll.Presentable = JoinFlightLaunch::Presentable(chunks != nullptr ? chunks->MeshedCount() : 0,
                                                     shown != nullptr ? shown->VisibleCount() : 0);
    // Passed as a function, so the queues are read when the gate asks for them and not on each
    // poll.
    poll.Stats = [this] { return PipelineStats(); };
    return m_gate.ViewReady(renderer ? &*renderer : nullptr, poll);
}

// Fields of a missing prefetcher or chunk renderer keep the initial values of the struct.
MenuViewGate::PipelineStats MenuBackdropShell::PipelineStats() const
{
    MenuViewGate::PipelineStats stats;
    if (World::ChunkPrefetcher* prefetcher = m_world.Prefetcher())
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
}

std::vector<Core::Worlds::ChunkCoord> MenuBackdropShell::SnapshotUnready() const
{
    Rendering::ChunkRenderManager* chunks = m_world.Chunks();
    // An empty list can therefore also mean that there is no renderer yet, not that the view is
    // complete.
    if (chunks == nullptr)
        return {};
    const ChunkGateRenderer renderer(*chunks);
    return m_gate.SnapshotUnready(&renderer);
}

std::int32_t MenuBackdropShell::FarTilesReady() const
{
    const Rendering::FarVistaRenderer* vista = m_world.Vista();
    return vista != nullptr ? vista->ResidentCount() : 0;
}

bool MenuBackdropShell::HasMesh(const Core::Worlds::ChunkCoord& coord) const
{
    const Rendering::ChunkRenderManager* chunks = m_world.Chunks();
    // The same test the gate makes through ChunkGateRenderer, so both agree on which chunks count
    // as done.
    return chunks != nullptr && chunks->IsProcessed(coord);
}

void MenuBackdropShell::RestoreGateBias()
{
    Rendering::ChunkRenderManager* chunks = m_world.Chunks();
    std::optional<ChunkGateRenderer> renderer;
    if (chunks != nullptr)
        renderer.emplace(*chunks);
    m_gate.RestoreBias(renderer ? &*renderer : nullptr);
}

void MenuBackdropShell::MenuFixedUpdate()
{
    const MenuPhase phase = m_menu.Phase();
    const double now = m_clock.Seconds();
    if (phase == MenuPhase::Title || phase == MenuPhase::Connecting) {
        // A sweep takes the whole tick: it sets the scene time and anchors the transit clock
        // itself, so the beacon below would compete with it. One leftover half of the pair is
        // enough to enter, and the sweep tick then clears it.
        if (m_pendingSweep || m_pendingSweepWelcome) {
            MenuTodSweepFixedTick();
            return;
        }
        // The beacon carries the low 32 bits of the tick: 2^32 + 5 is sent as 5, and a low half of
        // 2^31 or more becomes negative.
        m_state.TransitClock.OnBeacon(static_cast<std::int32_t>(static_cast<std::uint32_t>(
                                          static_cast<std::uint64_t>(m_state.Scene.SimTimeTicks()) & 0xFFFFFFFFu)),
                                      now);
        // Pins the player to the vantage in the title phase; while connecting this step leaves the
        // position alone.
        if (phase == MenuPhase::Title)
            m_state.Player.TeleportTo(MenuVantage);
        if (m_task) {
            std::optional<MenuTransitPlan> result;
            std::string failure;
            bool done = false;
            {
                // The outcome is copied out under the lock and acted on after its release, so
                // placing actors does not hold up the plan thread.
                const std::scoped_lock guard(m_task->Lock);
                done = m_task->Done;
                result = m_task->Result;
                failure = m_task->Failure;
            }
            // The flag allows one application for each build.
            if (done && result && !MenuTransitApplied)
                ApplyMenuTransitPlan(*result);
            else if (done && !result) {
                Core::LogLine(
                    "menu",
                    fmt::format("backdrop transit plan failed: {} - static backdrop (world still live)", failure));
                // Letting the task go keeps the failure from being logged again on the next tick.
                m_task.reset();
            }
        }
        // Watching the connection of a join from the menu belongs to the connect flow.
        return;
    }
    if (phase == MenuPhase::InGame || phase == MenuPhase::Paused) {
        MenuLogo& logo = m_menu.Logo;
        // A sign that is already fading is left to its fade; one without a fade is hidden at once.
        if (logo.Visible && !logo.FadeStartedAt)
            logo.Visible = false;
    }
}

void MenuBackdropShell::PlaceUnits(const MenuTransitPlan& plan, World::TransitPredictor& predictor,
                                   Scene::GameScene& scene, double now, double t, std::vector<std::int64_t>& actorIds)
{
    Protocol::Messages::TransitScheduleMsg schedule;
    schedule.Reset = true;
    for (const MenuTransitUnit& unit : plan.Units)
        schedule.Entries.push_back(unit.Entry);
    // The predictor needs the schedule before it can give poses, so all entries go in ahead of the
    // loop below.
    predictor.Apply(schedule, now);
    constexpr double TwoPi = 2.0 * std::numbers::pi;
    for (const MenuTransitUnit& unit : plan.Units) {
        const bool train = unit.Entry.Kind == MenuBackdrop::TrainKind;
        for (std::int32_t car = 0; car < unit.Cars; ++car) {
            // Each train car is an actor of its own with an id derived from vehicle and car
            // number; other vehicles use the vehicle id directly.
            const std::int64_t id =
                train ? World::TransitPredictor::CarActorId(unit.Entry.VehicleId, car) : unit.Entry.VehicleId;
            std::array<float, 3> position{};
            float yaw = 0.0f;
            float pitch = 0.0f;
            // A car without a pose gets no actor, and its id stays off the list that the cleanup
            // walks.
            if (!predictor.TryGetPose(id, t, position, yaw, pitch))
                continue;
            // Wraps the yaw into 0 up to 2π, since a negative value must not reach the unsigned
            // cast. A yaw of -π/2 becomes about 4.712 and is stored as 4712; the largest result,
            // about 6283, fits 16 bits.
            const double turned = std::fmod(std::fmod(static_cast<double>(yaw), TwoPi) + TwoPi, TwoPi);
            // Positions are passed in 256ths of a unit: 10.5 becomes 2688.
            scene.GetOrAddActor(id, unit.Entry.Kind)
                .PushSnapshot(now, TruncatedToInt64(t), TruncatedToInt64(position[0] * 256.0),
                              TruncatedToInt64(position[1] * 256.0), TruncatedToInt64(position[2] * 256.0),
                              static_cast<std::uint16_t>(turned * 1000.0), MenuBackdrop::CarVariant(unit, car));
            actorIds.push_back(id);
        }
    }
}

void MenuBackdropShell::ApplyMenuTransitPlan(const MenuTransitPlan& plan)
{
    // Set before the checks, so a plan that arrives without a predictor is not tried again on
    // later ticks.
    MenuTransitApplied = true;
    World::TransitPredictor* predictor = m_construction.Predictor();
    const MenuPhase phase = m_menu.Phase();
    if (predictor == nullptr || (phase != MenuPhase::Title && phase != MenuPhase::Connecting))
        return;
    const double now = m_clock.Seconds();
    // A spawn view moves to the station whenever the plan arrives. A view that already shows a
    // station moves just within the first ReanchorSeconds, so a late plan does not make the
    // settled camera jump.
    if (plan.StationFound && !(MenuStationOverlook && now - MenuEnteredAt >= ReanchorSeconds)) {
        MenuStationOverlook = true;
        MenuAnchor = glm::vec3(static_cast<float>(plan.PlatformX), static_cast<float>(plan.PlatformY),
                               static_cast<float>(plan.PlatformZ));
        // The axis is flattened to the horizontal plane. The placement has to run before the
        // teleport, which reads the new vantage.
        PlaceMenuVantage(MenuFocus, glm::vec3(static_cast<float>(plan.AxisX), 0.0f, static_cast<float>(plan.AxisZ)));
        m_state.Player.TeleportTo(MenuVantage);
        Core::LogLine("menu", fmt::format("hero shot anchored side-on to the rail axis ({:.2f},{:.2f}) at ({},{},{})",
                                          plan.AxisX, plan.AxisZ, plan.PlatformX, plan.PlatformY, plan.PlatformZ));
    }
    const double t = m_state.TransitClock.TicksNow(now);
    PlaceUnits(plan, *predictor, m_state.Scene, now, t, MenuBackdropActorIds);
    Core::LogLine("menu",
                  fmt::format("backdrop transit live: {} trains + {} buses ({} hulls) predicted from seed {}",
                              plan.TrainCount(), plan.BusCount(), MenuBackdropActorIds.size(), MenuBackdropSeed));
}

void MenuBackdropShell::ClearMenuBackdropActors()
{
    for (const std::int64_t id : MenuBackdropActorIds) {
        // Both the scene and the per-actor render state are cleared for the id, so nothing of the
        // backdrop's vehicles stays behind when the ids go.
        m_state.Scene.RemoveActor(id);
        m_renderers.ForgetActor(id);
    }
    MenuBackdropActorIds.clear();
    // Marked as applied, not as open, so a plan finishing late cannot put the vehicles back; the
    // next world build opens it again.
    MenuTransitApplied = true;
}

bool MenuBackdropShell::MenuTryBeginTodSweep(const Protocol::Messages::WelcomeMsg& welcome)
{
    if (m_menu.Phase() != MenuPhase::Connecting)
        return false;
    const std::optional<TodSweep> sweep =
        TodSweep::Plan(m_state.Scene.SimTimeTicks(), static_cast<std::int32_t>(m_state.Scene.TimeScale()),
                       welcome.ServerTick, welcome.TimeScale);
    // False tells the caller that no sweep has taken the welcome over; true means it is held here
    // until the sweep ends or is cancelled.
    if (!sweep)
        return false;
    m_pendingSweep = sweep;
    // Kept as a copy, because the join continues from it several ticks later.
    m_pendingSweepWelcome = welcome;
    // Two separate times: the first drives the sweep, the second remembers when the welcome came
    // in.
    m_sweepStartedAt = m_sweepWelcomeAt = m_clock.Seconds();
    Core::LogLine("menu", sweep->BeginText(m_state.Scene.ClockTimeTicks()));
    return true;
}

void MenuBackdropShell::MenuTodSweepFixedTick()
{
    if (!m_pendingSweep || !m_pendingSweepWelcome) {
        m_pendingSweep.reset();
        m_pendingSweepWelcome.reset();
        return;
    }
    const double now = m_clock.Seconds();
    const double elapsed = now - m_sweepStartedAt;
    m_state.Scene.SetSimTimeTicks(m_pendingSweep->TicksAt(elapsed));
    // The transit clock is anchored again on each tick, so vehicles follow the swept time.
    m_state.TransitClock.Anchor(m_state.Scene.SimTimeTicks(), now);
    // Tested after the time has been set, so the last tick also moves the clock before the join
    // goes on.
    if (elapsed < m_pendingSweep->DurationSeconds)
        return;
    // Copied out before the reset destroys it. The pending state is cleared ahead of the calls
    // below, so the next fixed tick does not run the landing again.
    const Protocol::Messages::WelcomeMsg welcome = *m_pendingSweepWelcome;
    m_pendingSweep.reset();
    m_pendingSweepWelcome.reset();
    Core::LogLine("menu", fmt::format("ToD sweep landed at {} - anchoring the server clock and continuing the join",
                                      WorldClockMath::FormatHhMm(m_state.Scene.ClockTimeTicks())));
    // Gets the time of the welcome's arrival, not of the landing: after a sweep of 2 seconds the
    // server's tick is already that much older. The clock is applied before the join continues.
    m_boot.ApplyWelcomeClock(welcome, m_sweepWelcomeAt);
    m_boot.ContinueWelcome(welcome);
}

void MenuBackdropShell::RebuildBackdrop()
{
    // Starts the camera's drift and the re-anchoring window over. The time of day is not rolled
    // again.
    MenuEnteredAt = m_clock.Seconds();
    BuildMenuBackdropWorld();
}

void MenuBackdropShell::MenuCancelTodSweep()
{
    if (m_pendingSweepWelcome)
        Core::LogLine("menu", "ToD sweep cancelled with the connect");
    // Dropping the held welcome is what stops the join from continuing; the scene's time stays
    // where the sweep had brought it.
    m_pendingSweep.reset();
    m_pendingSweepWelcome.reset();
}

} // namespace Kestrelmoor::Client
