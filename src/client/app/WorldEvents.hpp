#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "core/Worlds/ChunkCoord.hpp"
#include "protocol/Messages/ActorSnapshotMsg.hpp"
#include "protocol/Messages/ChunkCorrectionMsg.hpp"
#include "protocol/Messages/ForceTeleportMsg.hpp"
#include "protocol/Messages/GodGrantMsg.hpp"
#include "protocol/Messages/LogoVisibilityMsg.hpp"
#include "protocol/Messages/NpcDetailsMsg.hpp"
#include "protocol/Messages/NpcMotionMsg.hpp"
#include "protocol/Messages/TimeChangeMsg.hpp"
#include "simulation/FixedPos.hpp"

namespace Kestrelmoor::Net {
class GameClient;
}

namespace Kestrelmoor::Client::Probes {
class ProbeStatus;
}

namespace Kestrelmoor::Client {

struct AppEnvironment;
struct AppState;
class MenuLogo;
struct BuiltWorld;
struct ClientOptions;
class AppClock;
class TalkRequests;
class ToastQueue;
class WorldConstruction;

// The handlers of the server messages that change the world around the player (chunk corrections,
// NPC motion, actor snapshots, time changes, the logo switch, forced teleports, the god grant) and
// the small services they share: the teleport verdict, ground heights in fixed point, the
// simulation tick and the follow camera's target. Main thread: the handlers run inside the
// network poll of a fixed step.
class WorldEvents {
public:
    // The injected beacon stall begins the first time a snapshot arrives after this many seconds.
    static constexpr double StallAfterSeconds = 15.0;
    // Remote actors are drawn this far in the past.
    static constexpr double InterpolationDelay = 0.1;
    // Details of the followed actor are asked for at most this often.
    static constexpr double FollowDetailsInterval = 5.0;

    // `talk` asks for the follow target's details.
    WorldEvents(const ClientOptions& options, const AppClock& clock, const AppEnvironment& environment, AppState& state,
                ToastQueue& toasts, WorldConstruction& construction, TalkRequests& talk);

    // Seam: the handlers' "now" in place of the application clock (tests drive time by it).
    void UseNow(std::function<double()> now) { m_now = std::move(now); }
    // The probe panel the follow camera reports on (none: nothing is shown).
    void UseProbeStatus(Probes::ProbeStatus* status) { m_probeStatus = status; }
    // The title menu's voxel sign, which the server's logo switch forces on or off. Until the menu
    // has placed it (a run without the title menu never does) the switch is ignored.
    void UseMenuLogo(MenuLogo* logo) { m_logo = logo; }

    // The chunks a correction of `chunk` re-meshes, in order: itself, then +X, -X, +Y, -Y, +Z, -Z.
    static std::array<Core::Worlds::ChunkCoord, 7> RemeshOrder(const Core::Worlds::ChunkCoord& chunk);

    // The eight handlers, on a new network client.
    void Subscribe(Net::GameClient& client);

    void OnChunkCorrection(const Protocol::Messages::ChunkCorrectionMsg& message);
    void ApplyNpcMotion(const Protocol::Messages::NpcMotionMsg& message);
    void ApplyRemoteSnapshot(const Protocol::Messages::ActorSnapshotMsg& snapshot);
    void OnTimeChange(const Protocol::Messages::TimeChangeMsg& message);
    void OnLogoVisibility(const Protocol::Messages::LogoVisibilityMsg& message);
    void OnForceTeleport(const Protocol::Messages::ForceTeleportMsg& message);
    void OnGodGrant(const Protocol::Messages::GodGrantMsg& message);
    // The server granted god mode (its last grant message; none before the first).
    bool GodGranted() const { return m_godGranted; }
    // The details of the followed actor: their summary line, upper-cased, for the follow panel (an
    // empty one keeps the last).
    void OnFollowDetails(const Protocol::Messages::NpcDetailsMsg& message);

    // Judges the pending online teleport (if any) against the server's position of the player
    // (voxels).
    void CheckTeleportVerdict(double x, double y, double z, double now);

    // The standing height at a fixed-point position (1/256 voxel): one above the ground of its
    // column in a generated world, else the position's own height.
    std::int64_t GroundYUnits(const Simulation::FixedPos& position) const;
    static std::int64_t GroundYUnits(const BuiltWorld* world, const Simulation::FixedPos& position);

    // Division rounded toward negative infinity for a positive divisor, without overflow down to
    // the 64-bit minimum; other divisors divide toward zero for a non-negative dividend.
    static std::int64_t FloorDivLong(std::int64_t a, std::int64_t b);

    // The simulation tick now: the transit clock online once it is synced, else the scene's ticks.
    double SimTicksNow(double now);

    // The follow camera's target at `time` (application seconds); false without one.
    bool TryFollowTarget(double time, glm::vec3& position);
    // The followed actor (0 until chosen, then for the run) and the summary line the server gave
    // for it.
    std::int64_t FollowTargetId() const { return m_followTargetId; }
    const std::string& FollowDetailsText() const { return m_followDetailsText; }

    // The phase words of the follow panel for a predicted walking leg or an animation code.
    static std::string FollowPhase(bool walkingLeg, std::uint8_t anim);

    // The start of the injected stall (seconds), −1 until it began.
    double StallStart() const { return m_stallStart; }

    // The actor snapshot messages received since the ride log's last row; the row takes them
    // (the count starts again).
    std::int32_t SnapshotCount() const { return m_snapshotCount; }
    std::int32_t TakeSnapshotCount() { return std::exchange(m_snapshotCount, 0); }

private:
    double Now() const;
    // Whether the injected stall drops this snapshot.
    bool StallDrops(double now);
    std::int64_t ReferenceTick(double now);

    const ClientOptions& m_options;
    const AppClock& m_clock;
    const AppEnvironment& m_environment;
    AppState& m_state;
    ToastQueue& m_toasts;
    WorldConstruction& m_construction;
    std::function<double()> m_now;
    TalkRequests& m_talk;
    Probes::ProbeStatus* m_probeStatus = nullptr;
    MenuLogo* m_logo = nullptr;
    bool m_logoIgnoredLogged = false;
    bool m_godGranted = false;
    std::vector<Protocol::Messages::ActorState> m_keptScratch;
    double m_stallStart = -1.0;
    bool m_stallLogged = false;
    // When the follow target's details may be asked for again.
    double m_nextFollowDetailsRequest = 0.0;
    std::int64_t m_followTargetId = 0;
    std::string m_followDetailsText;
    std::int32_t m_snapshotCount = 0;
};

} // namespace Kestrelmoor::Client
