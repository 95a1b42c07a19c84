/*
 * Turns server messages into changes of the world, the scene and the player, and picks the actor
 * that the follow camera tracks. Subscribe routes each message to its handler, and the handlers
 * work on the shared AppState. NPC motion feeds a predictor, and actor snapshots set the transit
 * clock first and then pass to the scene only the actors that no newer predicted path covers. A
 * teleport left pending in the state is settled by the next snapshots that carry the player's own
 * position. Positions on the wire for actors are in 1/256 voxel, so ground heights are worked out
 * in the same unit.
 */
#include "client/app/WorldEvents.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/TalkRequests.hpp"
#include "client/app/ToastQueue.hpp"
#include "client/app/frame/WorldView.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/config/AppEnvironment.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/map/WorldClockMath.hpp"
#include "client/menu/MenuLogo.hpp"
#include "client/probes/ProbeStatus.hpp"
#include "client/text/HudText.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "client/world/TransitPredictor.hpp"
#include "client/world/VerifiedWorld.hpp"
#include "core/Log.hpp"
#include "net/GameClient.hpp"
#include "simulation/TimeSweepPlan.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"

namespace Kestrelmoor::Client {

using namespace Protocol::Messages;

namespace {

// Kinds 2 to 8, both ends included, are the ones whose snapshots are checked against the transit
// predictor.
bool IsVehicleKind(std::uint8_t kind)
{
    return kind >= 2 && kind <= 8;
}

} // namespace

// Everything but the injected clock, the probe panel and the logo is held by reference, so those
// objects must outlive this one.
WorldEvents::WorldEvents(const ClientOptions& options, const AppClock& clock, const AppEnvironment& environment,
                         AppState& state, ToastQueue& toasts, WorldConstruction& construction, TalkRequests& talk)
    : m_options(options),
      m_clock(clock),
      m_environment(environment),
      m_state(state),
      m_toasts(toasts),
      m_construction(construction),
      m_talk(talk)
{}

// Each callback captures this object's address, so it must stay alive and in place for as long as
// the client can deliver messages.
void WorldEvents::Subscribe(Net::GameClient& client)
{
    client.add_OnChunkCorrection([this](const ChunkCorrectionMsg& m) { OnChunkCorrection(m); });
    client.add_OnNpcMotion([this](const NpcMotionMsg& m) { ApplyNpcMotion(m); });
    client.add_OnActorSnapshot([this](const ActorSnapshotMsg& m) { ApplyRemoteSnapshot(m); });
    client.add_OnTimeChange([this](const TimeChangeMsg& m) { OnTimeChange(m); });
    client.add_OnLogoVisibility([this](const LogoVisibilityMsg& m) { OnLogoVisibility(m); });
    client.add_OnForceTeleport([this](const ForceTeleportMsg& m) { OnForceTeleport(m); });
    client.add_OnGodGrant([this](const GodGrantMsg& m) { OnGodGrant(m); });
    client.add_OnNpcDetails([this](const NpcDetailsMsg& m) { OnFollowDetails(m); });
}

void WorldEvents::OnFollowDetails(const NpcDetailsMsg& message)
{
    // The test for 0 matters because the target is also 0 before one is chosen; without it, a
    // reply for actor 0 would be taken as the target's.
    if (message.ActorId != 0 && message.ActorId == m_followTargetId && !message.Line3.empty())
        m_followDetailsText = HudText::UpperAscii(message.Line3);
}

void WorldEvents::OnChunkCorrection(const ChunkCorrectionMsg& message)
{
    const std::shared_ptr<const BuiltWorld>& world = m_construction.Current();
    if (!world || !world->Verified)
        return;
    // The correction goes into the verified world before any renderer is looked up, so it holds
    // even when there is no view to redraw. No coordinate back means nothing to re-mesh.
    const std::optional<Core::Worlds::ChunkCoord> coord = world->Verified->ApplyCorrection(message);
    if (!coord)
        return;
    WorldView* view = m_construction.View();
    Rendering::ChunkRenderManager* chunks = view ? view->Chunks() : nullptr;
    if (chunks == nullptr)
        return;
    for (const Core::Worlds::ChunkCoord& c : RemeshOrder(*coord))
        chunks->Invalidate(c);
}

std::array<Core::Worlds::ChunkCoord, 7> WorldEvents::RemeshOrder(const Core::Worlds::ChunkCoord& chunk)
{
    // The chunk and its six face neighbours, whose faces against it change too.
    static constexpr std::array<std::array<std::int32_t, 3>, 7> Offsets{
        {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
    std::array<Core::Worlds::ChunkCoord, 7> order;
    for (std::size_t i = 0; i < Offsets.size(); ++i)
        order[i] = Core::Worlds::ChunkCoord(chunk.X + Offsets[i][0], chunk.Y + Offsets[i][1], chunk.Z + Offsets[i][2]);
    return order;
}

double WorldEvents::Now() const
{
    return m_now ? m_now() : m_clock.Seconds();
}

// Whole tick used to stamp and look up NPC poses: the transit clock's once it is synced, else the
// scene's.
std::int64_t WorldEvents::ReferenceTick(double now)
{
    if (m_state.TransitClock.IsSynced()) {
        const double ticks = m_state.TransitClock.TicksNow(now);
        // Only NaN differs from itself. Converting NaN or an out-of-range double to an integer is
        // undefined, so NaN becomes 0 and the ends are clamped at 9.2e18, just inside the 64-bit
        // limit of about 9.223e18.
        if (!(ticks == ticks))
            return 0;
        if (ticks >= 9.2e18)
            return std::numeric_limits<std::int64_t>::max();
        if (ticks <= -9.2e18)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(ticks);
    }
    return m_state.Scene.SimTimeTicks();
}

void WorldEvents::ApplyNpcMotion(const NpcMotionMsg& message)
{
    const double now = Now();
    const std::int64_t tick = ReferenceTick(now);
    // The predictor takes the whole message first, because the loop below reads each NPC's pose
    // back from it at the same tick.
    m_state.NpcPredictor.Apply(message, tick);
    for (const NpcMotionEntry& entry : message.Npcs) {
        if (entry.NpcId == m_state.OwnActorId)
            continue;
        // The actor is created even when the predictor then has no pose for it; in that case it
        // just gets no snapshot here.
        Scene::ActorVisual& actor = m_state.Scene.GetOrAddActor(entry.NpcId, 0);
        World::NpcMotionPredictor::Pose pose;
        if (!m_state.NpcPredictor.TryGetPose(entry.NpcId, tick, pose))
            continue;
        // A path that follows the ground carries no usable height of its own, so the height comes
        // from the column under the pose.
        const std::int64_t y = pose.FollowsGround ? GroundYUnits(pose.Position) : pose.Position.Y;
        actor.PushSnapshot(now, tick, pose.Position.X, y, pose.Position.Z, 0, pose.Anim);
    }
}

// Runs at most once: the start time is never cleared, so after the window has passed every later
// call returns false. With a 5 second stall and a first snapshot past the threshold at 15.2,
// snapshots are dropped until 20.2.
bool WorldEvents::StallDrops(double now)
{
    // Written as a negated comparison so that NaN turns the stall off, as zero and negative
    // lengths do.
    const double seconds = m_environment.ClockStallSeconds;
    if (!(seconds > 0.0) || !m_state.WorldBuilt)
        return false;
    if (m_stallStart < 0.0) {
        if (!(now > StallAfterSeconds))
            return false;
        m_stallStart = now;
    }
    if (now - m_stallStart >= seconds)
        return false;
    if (!m_stallLogged) {
        m_stallLogged = true;
        if (m_environment.ClockLog)
            Core::LogLine("clocklog",
                          fmt::format("INJECT stall: dropping beacons for {:.1f}s from t={:.3f}", seconds, now));
    }
    return true;
}

void WorldEvents::ApplyRemoteSnapshot(const ActorSnapshotMsg& snapshot)
{
    // Counted before the stall test, so dropped snapshots are included in the count.
    ++m_snapshotCount;
    const double now = Now();
    // Leaving here keeps the beacon from the transit clock as well as the actors from the scene.
    if (StallDrops(now))
        return;
    const std::int64_t tick = m_state.TransitClock.OnBeacon(snapshot.Tick, now);
    World::TransitPredictor* predictor = m_construction.Predictor();
    // A member vector is reused so that its capacity carries over from one snapshot to the next;
    // it must be cleared before filling.
    std::vector<ActorState>& kept = m_keptScratch;
    kept.clear();
    for (const ActorState& actor : snapshot.Actors) {
        // The player's own entry never reaches the scene; it serves only to judge a pending
        // teleport. An X of 2560 is voxel 10.0.
        if (actor.ActorId == m_state.OwnActorId) {
            if (m_state.PendingTeleport)
                CheckTeleportVerdict(static_cast<double>(actor.X) / 256.0, static_cast<double>(actor.Y) / 256.0,
                                     static_cast<double>(actor.Z) / 256.0, now);
            continue;
        }
        if (actor.Kind == 0) {
            if (const World::NpcMotionPredictor::Entry* path = m_state.NpcPredictor.Find(actor.ActorId)) {
                // A path issued at or after the snapshot stays authoritative; an older one gives way.
                if (path->IssueTick >= tick)
                    continue;
                m_state.NpcPredictor.Remove(actor.ActorId);
            }
        }
        if (predictor != nullptr && IsVehicleKind(actor.Kind))
            predictor->CheckSnapshot(actor, tick, now);
        kept.push_back(actor);
    }
    m_state.Scene.ApplySnapshot(now, tick, kept);
}

void WorldEvents::CheckTeleportVerdict(double x, double y, double z, double now)
{
    if (!m_state.PendingTeleport)
        return;
    // A copy, because both verdicts below reset the optional and the failed one still reads the
    // target afterwards.
    const Physics::TeleportMonitor monitor = *m_state.PendingTeleport;
    switch (monitor.Evaluate(static_cast<float>(x), static_cast<float>(z), now)) {
    case Physics::TeleportMonitor::Arrived:
        m_state.PendingTeleport.reset();
        m_toasts.Push("teleport accepted", now);
        break;
    case Physics::TeleportMonitor::Failed: {
        m_state.PendingTeleport.reset();
        m_toasts.Push("TOO FAR FOR ONLINE TELEPORT (server)", now);
        // The refused destination is kept as a waypoint, and the player goes back to where the
        // server has them.
        m_state.Waypoint.Set(monitor.TargetX, monitor.TargetZ);
        m_state.Player.TeleportTo(glm::vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
        break;
    }
    // No verdict yet: the teleport stays pending for a later snapshot.
    default: return;
    }
}

void WorldEvents::OnTimeChange(const TimeChangeMsg& message)
{
    // An empty plan means the values were rejected, and the clock is left as it was.
    const auto plan = Simulation::TimeSweepPlan::FromWire(message.FromTick, message.ToTick, message.DurationMs);
    if (!plan) {
        Core::LogLine("time", fmt::format("ignored implausible TimeChangeMsg ({} -> {} over {} ms)", message.FromTick,
                                          message.ToTick, message.DurationMs));
        return;
    }
    const double now = Now();
    // An unsynced clock gets no sweep, though the message is still logged below.
    if (m_state.TransitClock.IsSynced())
        m_state.TransitClock.StartSweep(*plan, now);
    Core::LogLine("time", fmt::format("server time sweep: {} -> tick {} over {:.1f}s",
                                      WorldClockMath::FormatHhMm(m_state.Scene.ClockTimeTicks()), message.ToTick,
                                      plan->DurationSeconds()));
}

void WorldEvents::OnLogoVisibility(const LogoVisibilityMsg& message)
{
    const char* const state = message.Visible ? "ON" : "OFF";
    if (m_logo == nullptr || !m_logo->Placed) {
        // Said once: a server may repeat the switch to every joining player.
        if (!m_logoIgnoredLogged) {
            m_logoIgnoredLogged = true;
            Core::LogLine("logo", fmt::format("admin world logo {} ignored - no title menu yet", state));
        }
        return;
    }
    m_logo->ForcedVisible = message.Visible;
    Core::LogLine("logo", fmt::format("admin forced world logo {}", state));
}

void WorldEvents::OnForceTeleport(const ForceTeleportMsg& message)
{
    m_state.Player.TeleportTo(
        glm::vec3(static_cast<float>(message.X), static_cast<float>(message.Y), static_cast<float>(message.Z)));
    // The forced move replaces any teleport still waiting, so a later snapshot cannot judge the
    // old target and move the player again.
    m_state.PendingTeleport.reset();
    m_state.CameraTargetReset = true;
    m_toasts.Push(fmt::format("teleported to ({},{})", message.X, message.Z), Now());
}

void WorldEvents::OnGodGrant(const GodGrantMsg& message)
{
    m_godGranted = message.Granted;
    // A grant is only recorded and does not start flight. A revocation acts, and shows its toast,
    // only when the player is flying.
    if (message.Granted || m_state.Player.FlyMode == 0)
        return;
    m_state.Player.FlyMode = 0;
    m_state.Player.NoClip = false;
    m_toasts.Push("god mode revoked by server", Now());
}

std::int64_t WorldEvents::FloorDivLong(std::int64_t a, std::int64_t b)
{
    // A zero divisor has no quotient; 0 keeps every caller's arithmetic defined.
    if (b == 0)
        return 0;
    if (b > 0) {
        // Toward zero, then one down for a negative dividend with a remainder: never forms a - b.
        const std::int64_t q = a / b;
        // C++ division truncates, so -1 / 256 gives 0 with a remainder and is lowered to -1, while
        // -256 / 256 is exact and stays -1.
        return (a % b != 0 && a < 0) ? q - 1 : q;
    }
    if (a < 0)
        return (a - b + 1) / b;
    return a / b;
}

std::int64_t WorldEvents::GroundYUnits(const BuiltWorld* world, const Simulation::FixedPos& position)
{
    if (world == nullptr || !world->Generated || world->Generated->Outdoor() == nullptr)
        return position.Y;
    // Floor division keeps negative positions in the right column: X = -1 lies in column -1, where
    // plain division would give column 0.
    const auto column =
        world->Generated->Outdoor()->SampleColumn(FloorDivLong(position.X, 256), FloorDivLong(position.Z, 256));
    // Ground is the top solid voxel, so standing height is one above it: ground 63 gives 64 * 256
    // = 16384.
    return (static_cast<std::int64_t>(column.Ground) + 1) * 256;
}

std::int64_t WorldEvents::GroundYUnits(const Simulation::FixedPos& position) const
{
    return GroundYUnits(m_construction.Current().get(), position);
}

// Unlike ReferenceTick, this keeps the fraction of a tick and uses the transit clock only when the
// client is online.
double WorldEvents::SimTicksNow(double now)
{
    if (m_options.Online() && m_state.TransitClock.IsSynced())
        return m_state.TransitClock.TicksNow(now);
    return static_cast<double>(m_state.Scene.SimTimeTicks());
}

std::string WorldEvents::FollowPhase(bool walkingLeg, std::uint8_t anim)
{
    // The order of the tests matters: a walking leg wins over any code, and 11 and 9 must come
    // before the range below 32 that contains them.
    if (walkingLeg)
        return "WALKING A JOURNEY LEG";
    if (anim == 11)
        return "RIDING TRANSIT";
    if (anim == 9)
        return "WAITING AT A STOP (WAIT ZONE)";
    if (anim < 32)
        return "AT DESTINATION / PARKED";
    return "PAUSED (POSE)";
}

// On false the position is left untouched. A chosen target is kept even while it cannot be
// located, so following resumes if it reappears.
bool WorldEvents::TryFollowTarget(double time, glm::vec3& position)
{
    if (m_followTargetId == 0) {
        std::int64_t chosen = static_cast<std::int64_t>(m_options.FollowActorId.value_or(0));
        if (chosen == 0) {
            double best = std::numeric_limits<double>::infinity();
            // Without a configured actor, the nearest one of kind 0 other than the player is
            // taken. Squared distances are enough to compare, and on a tie the first one met
            // stays.
            for (const auto& [id, actor] : m_state.Scene.Actors()) {
                if (actor.Kind() != 0 || id == m_state.OwnActorId)
                    continue;
                const glm::vec3 d = actor.SampleAt(time - InterpolationDelay).Position - m_state.Player.Feet;
                const double distance = static_cast<double>(glm::dot(d, d));
                if (distance < best) {
                    best = distance;
                    chosen = id;
                }
            }
        }
        // Nobody to follow yet; the target stays 0, so the next call searches again.
        if (chosen == 0)
            return false;
        m_followTargetId = chosen;
        // Unsigned, so that an id with the top bit set prints as plain hex digits without a minus
        // sign.
        const auto bits = static_cast<std::uint64_t>(chosen);
        if (m_probeStatus != nullptr)
            m_probeStatus->SetStep(2, fmt::format("FOLLOWING NPC 0x{:012X} \u2014 WATCH THE JOURNEY", bits));
        m_toasts.Push(fmt::format("following NPC 0x{:X}", bits), time);
    }
    const std::int64_t id = m_followTargetId;
    const double ticks = SimTicksNow(time);
    World::NpcMotionPredictor::Pose pose;
    bool walkingLeg = false;
    std::uint8_t anim = 0;
    // The predicted pose is preferred. The scene's delayed sample is the fallback, and it leaves
    // the walking flag false, so the phase then rests on the animation code alone.
    if (m_state.NpcPredictor.TryGetPose(id, Scene::TransitClock::ToTick(ticks), pose)) {
        const std::int64_t y = pose.FollowsGround ? GroundYUnits(pose.Position) : pose.Position.Y;
        position = glm::vec3(static_cast<float>(static_cast<double>(pose.Position.X) / 256.0),
                             static_cast<float>(static_cast<double>(y) / 256.0),
                             static_cast<float>(static_cast<double>(pose.Position.Z) / 256.0));
        walkingLeg = pose.Moving;
        anim = pose.Anim;
    } else if (const Scene::ActorVisual* actor = m_state.Scene.Find(id)) {
        const Scene::ActorVisual::Sample sample = actor->SampleAt(time - InterpolationDelay);
        position = sample.Position;
        anim = sample.Anim;
    } else {
        return false;
    }
    if (m_probeStatus != nullptr)
        m_probeStatus->SetDetail("PHASE: " + FollowPhase(walkingLeg, anim) + "  |  " + m_followDetailsText);
    // The next allowed time starts at 0, so the first eligible call asks at once; a request at 12
    // s blocks others until 17 s. The reply arrives through OnFollowDetails.
    if (m_options.Online() && m_state.WorldBuilt && time >= m_nextFollowDetailsRequest) {
        m_nextFollowDetailsRequest = time + FollowDetailsInterval;
        m_talk.SendTalkRequest(id, 1);
    }
    return true;
}

} // namespace Kestrelmoor::Client
