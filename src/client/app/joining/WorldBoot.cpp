#include "client/app/joining/WorldBoot.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/app/AppClock.hpp"
#include "client/app/ToastQueue.hpp"
#include "client/app/joining/JoinFlightDriver.hpp"
#include "client/app/joining/JoinIdentity.hpp"
#include "client/app/joining/JoinedServers.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/app/menu/MenuBackdropShell.hpp"
#include "client/app/probes/ProbeShell.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/config/ViewScaling.hpp"
#include "client/scene/LiftWorld.hpp"
#include "client/state/ClientStateDir.hpp"
#include "client/state/UtcDateTime.hpp"
#include "client/world/DevPatternWorld.hpp"
#include "client/world/TransitPredictor.hpp"
#include "client/world/VerifiedWorld.hpp"
#include "core/IntMath.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

using namespace Protocol::Messages;

namespace {

constexpr std::int32_t SweepInterval = 256;

AppState::Vec3 FromFixed(std::int64_t x, std::int64_t y, std::int64_t z)
{
    return {static_cast<float>(x) / 256.0f, static_cast<float>(y) / 256.0f, static_cast<float>(z) / 256.0f};
}

} // namespace

WorldBoot::WorldBoot(const ClientOptions& options, const AppClock& clock, const AppEnvironment& environment,
                     AppState& state, ToastQueue& toasts, WorldConstruction& construction)
    : m_options(options),
      m_clock(clock),
      m_environment(environment),
      m_state(state),
      m_toasts(toasts),
      m_construction(construction),
      m_events(options, clock, environment, state, toasts, construction, m_talk),
      m_talk(options, clock, state, *this),
      m_quests(clock, state, toasts, [this](const Protocol::INetMessage& message) { return Send(message); })
{
    // The world time given on the command line starts the scene's clock.
    if (options.TimeTicks)
        state.Scene.SetSimTimeTicks(*options.TimeTicks);
    // A world build clears the waypoint the quest may have set.
    m_construction.UseWaypointCleared([this] { m_quests.DisownWaypoint(); });
}

WorldBoot::~WorldBoot()
{
    m_construction.UseWaypointCleared({});
    Dispose();
}

AppState::Vec3 WorldBoot::OfflineSpawn(const ClientOptions& options)
{
    AppState::Vec3 spawn{OfflineSpawnX, OfflineSpawnY, OfflineSpawnZ};
    if (options.Pose)
        spawn = {(*options.Pose)[0], (*options.Pose)[1], (*options.Pose)[2]};
    if (options.AutoFly)
        spawn[1] = AutoFlySpawnY;
    return spawn;
}

void WorldBoot::Use(MenuBackdropShell& backdrop, JoinFlightDriver& flight, ProbeShell& probes)
{
    m_backdrop = &backdrop;
    m_flight = &flight;
    m_probes = &probes;
}

void WorldBoot::StartWorldBoot()
{
    if (m_options.Online())
        BootOnline();
    else
        BootOffline();
}

std::shared_ptr<World::GeneratedChunkSource> WorldBoot::GeneratedSource(std::uint64_t seed)
{
    const std::int32_t radius = ViewScaling::PeakRadius(m_options.ViewDistance) + 8;
    // The retention budgets as resolved at load (a CPU budget of 0 takes the machine's default).
    const std::int64_t cpu = m_construction.Budgets().CpuRetentionBytes();
    const auto cache = m_environment.GenCacheOptions(World::GeneratedChunkSource::DiskCapBytes,
                                                     m_construction.Budgets().GenResidentBudgetBytes());
    // Without a generator of its own (tests plug one in) the source composes the standard world.
    if (!m_generatorFor) {
        auto source = std::make_shared<World::GeneratedChunkSource>(seed, radius, SweepInterval, cpu, cache);
        // World generation reads no environment of its own: the traced route comes from here.
        source->Parts().RailNetwork->SetProfileTrace(m_environment.ProfileDebug);
        return source;
    }
    return std::make_shared<World::GeneratedChunkSource>(seed, radius, SweepInterval, cpu, cache, m_generatorFor(seed));
}

void WorldBoot::BootOffline()
{
    if (m_options.WorldSeed) {
        m_state.WorldSeed = static_cast<std::int64_t>(*m_options.WorldSeed);
        if (auto source = GeneratedSource(*m_options.WorldSeed))
            m_construction.BuildWorld(std::move(source), OfflineSpawn(m_options), nullptr);
        return;
    }
    m_construction.BuildWorld(std::make_shared<World::DevPatternWorld>(World::DevPatternWorld::DefaultSeed),
                              {OfflineSpawnX, OfflineSpawnY, OfflineSpawnZ}, nullptr);
}

void WorldBoot::BootOnline()
{
    m_identity = JoinIdentity::Resolve(m_options, ClientStateDir::Root() / "identity.json");
    // Every boot talks through a client of its own; the previous one (if any) is ended first.
    if (m_client)
        m_client->Dispose();
    m_client = std::make_unique<Net::GameClient>(m_identity.PlayerName, m_identity.PlayerUuid, m_netOptions);
    Subscribe(*m_client);
    m_client->Connect(*m_options.ConnectHost, m_options.Port);
}

// The handlers of the server events, in the order of subscription: the world-event handlers,
// then those that only file data into the application state.
void WorldBoot::Subscribe(Net::GameClient& client)
{
    m_events.Subscribe(client);
    m_talk.Subscribe(client);
    m_quests.Subscribe(client);
    client.add_OnQueueStatus([this](const QueueStatusMsg& m) { m_queue = {m.Position, m.Size, m_clock.Seconds()}; });
    client.add_OnWelcome([this](const WelcomeMsg& m) { OnWelcome(m); });
    client.add_OnActorDespawn([this](const ActorDespawnMsg& m) {
        // The ridden vehicle keeps showing until the player alights.
        const double now = m_clock.Seconds();
        for (const std::int64_t id : m.ActorIds) {
            m_state.Scene.BeginDespawn(id, now, m_state.RiddenVehicleId);
            m_state.NpcPredictor.Remove(id);
        }
    });
    client.add_OnWorldEvent([this](const WorldEventMsg& m) {
        m_toasts.Push(m.Text.empty() ? fmt::format("event {}", m.Kind) : m.Text, m_clock.Seconds());
    });
    client.add_OnInventorySync([this](const InventorySyncMsg& m) { m_state.Quests.ApplyInventory(m); });
    client.add_OnCurrency([this](const CurrencyMsg& m) { m_state.Quests.ApplyCurrency(m); });
    client.add_OnLandmarkPois([this](const LandmarkPoisMsg& m) { m_landmarks = m.Entries; });
    client.add_OnRideState([this](const RideStateMsg& m) {
        m_state.RiddenVehicleId = m.VehicleId;
        m_state.ContactVehicleId = 0;
        if (m.VehicleId != 0) {
            m_state.RideOffset = FromFixed(m.X, m.Y, m.Z);
            Core::LogLine("ride", fmt::format("BOARDED vehicle 0x{:016X}", static_cast<std::uint64_t>(m.VehicleId)));
            if (m_probes != nullptr)
                m_probes->OnRideBoarded();
            return;
        }
        if (m.X != 0 || m.Y != 0 || m.Z != 0) {
            const auto point = FromFixed(m.X, m.Y, m.Z);
            const glm::vec3 alighting(point[0], point[1], point[2]);
            if (glm::distance(alighting, m_state.Player.Feet) > 3.0f)
                m_state.Player.TeleportTo(alighting);
        }
        m_state.Scene.ResolveHeldRideDespawns(m_clock.Seconds());
        m_toasts.Push("alighted", m_clock.Seconds());
        Core::LogLine("ride", "alighted");
    });
    client.add_OnTransitSchedule(
        [this](const TransitScheduleMsg& m) { m_construction.TakeSchedule(m, m_clock.Seconds()); });
    client.add_OnLiftState([this](const LiftStateMsg& m) { m_construction.TakeLiftState(m); });
    client.add_OnLiftRide([this](const LiftRideMsg& m) {
        m_state.RiddenLiftId = m.LiftId;
        if (m.LiftId != 0) {
            m_state.LiftOffset = FromFixed(m.X, m.Y, m.Z);
            // The panel starts at the floor the car stands at (the lowest while it travels).
            const std::shared_ptr<const BuiltWorld>& world = m_construction.Current();
            if (const auto* lift = world && world->Lifts ? world->Lifts->Find(m.LiftId) : nullptr) {
                const auto sample = world->Lifts->SampleOf(*lift, m_events.SimTicksNow(m_clock.Seconds()));
                m_state.SelectedLiftFloor = std::clamp(sample.Floor, 0, std::max(0, lift->Floors - 1));
            }
            m_toasts.Push("in lift - up/down pick a floor, enter to go, walk out when doors open", m_clock.Seconds());
            Core::LogLine("lift", fmt::format("ENTERED lift 0x{:016X}", static_cast<std::uint64_t>(m.LiftId)));
            return;
        }
        if (m.X != 0 || m.Y != 0 || m.Z != 0) {
            const auto point = FromFixed(m.X, m.Y, m.Z);
            m_state.Player.TeleportTo(glm::vec3(point[0], point[1], point[2]));
        }
        m_toasts.Push("stepped out of the lift", m_clock.Seconds());
        Core::LogLine("lift", "stepped out");
    });
    client.add_OnDisconnected(
        [this](const std::string& reason) { m_toasts.Push("disconnected: " + reason, m_clock.Seconds()); });
}

void WorldBoot::OnWelcome(const WelcomeMsg& welcome)
{
    m_state.OwnActorId = welcome.ActorId;
    m_state.WorldSeed = welcome.Seed;
    RememberJoinedServer(welcome);
    if (m_backdrop != nullptr && m_backdrop->MenuTryBeginTodSweep(welcome))
        return;
    ApplyWelcomeClock(welcome, m_clock.Seconds());
    ContinueWelcome(welcome);
}

void WorldBoot::ApplyWelcomeClock(const WelcomeMsg& welcome, double receivedAt)
{
    const double now = m_clock.Seconds();
    // The time since the message came, in whole ticks (toward zero, saturating); the sum wraps
    // like every tick sum, so no server tick can overflow it.
    const double waited = (now - receivedAt) * Scene::TransitClock::TicksPerSecond;
    const std::int64_t ticks =
        waited < 0.0 ? -Core::SaturatingFloor<std::int64_t>(-waited) : Core::SaturatingFloor<std::int64_t>(waited);
    const std::int64_t anchored = Core::WrappingAdd(welcome.ServerTick, ticks);
    m_state.Scene.SetSimTimeTicks(anchored);
    m_state.TransitClock.Anchor(anchored, now);
}

void WorldBoot::RememberJoinedServer(const WelcomeMsg& welcome)
{
    JoinedServers::Remember(ClientStateDir::Root() / "servers.json",
                            JoinedServers::ServerKey(m_options.ConnectHost.value_or(""), m_options.Port), welcome.Seed,
                            welcome.SpawnX, welcome.SpawnY, welcome.SpawnZ, UtcDateTime::Now());
}

void WorldBoot::ContinueWelcome(const WelcomeMsg& welcome)
{
    // A far arrival completes under the fade, once the screen is black.
    if (m_flight != nullptr && m_flight->HoldForFade(welcome))
        return;
    CompleteWelcome(welcome);
}

void WorldBoot::CompleteWelcome(const WelcomeMsg& welcome)
{
    auto generated = GeneratedSource(static_cast<std::uint64_t>(welcome.Seed));
    if (!generated)
        return;
    const std::int32_t radius = ViewScaling::PeakRadius(m_options.ViewDistance) + 8;
    auto verified = std::make_shared<World::VerifiedWorld>(std::move(generated), radius);
    m_construction.BuildWorld(std::move(verified),
                              {static_cast<float>(welcome.SpawnX), static_cast<float>(welcome.SpawnY + 1),
                               static_cast<float>(welcome.SpawnZ)},
                              m_client && m_client->Welcome ? &*m_client->Welcome : &welcome);
    m_toasts.Push(fmt::format("welcome to kestrelmoor - seed {}", welcome.Seed), m_clock.Seconds());
    // The server's spawn heading turns the camera (the default elevation); 0 means none was given.
    if (welcome.SpawnYawMr != 0)
        m_state.Camera.SetLookAngles(static_cast<float>(welcome.SpawnYawMr) / 1000.0f, 0.45f);
    if (m_flight != nullptr)
        m_flight->MaybeBeginJoinFlight(welcome);
    // Read now, after every welcome, so a login set for the next join applies. It is a credential:
    // sent to the server and nowhere else (no log line, no chat echo, no toast).
    const auto login = AppEnvironment::AdminLogin(m_lookup);
    if (login && !login->empty())
        SendChat("/admin " + *login);
}

void WorldBoot::SendChat(std::string_view text)
{
    if (!m_client || text.empty())
        return;
    ChatMsg chat;
    chat.ActorId = 0;
    chat.Channel = 0;
    chat.Text = std::string(text);
    m_client->Send(chat);
}

bool WorldBoot::Send(const Protocol::INetMessage& message)
{
    if (m_client == nullptr)
        return false;
    m_client->Send(message);
    return true;
}

void WorldBoot::EndClient()
{
    if (!m_client)
        return;
    m_client->Dispose();
    m_client.reset();
}

void WorldBoot::Dispose()
{
    if (m_client)
        m_client->Dispose();
}

} // namespace Kestrelmoor::Client
