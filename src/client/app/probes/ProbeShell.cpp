/*
 * Runs the scripted probes inside the client: it picks the run's panel text from the options,
 * ticks the enabled probes and feeds the input they ask for to the player. The ride and movement
 * probes see the client through this object and a small body, whose methods read world, scene and
 * player at the moment of the call. They leave movement, keys and a close time in shared fields,
 * which Steer merges with the held input and FixedStepBegin checks. OnLoad begins the panel, and
 * OnClosing turns the reports into the exit code.
 */
#include "client/app/probes/ProbeShell.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/frame/FrameCaptures.hpp"
#include "client/app/frame/ScenePasses.hpp"
#include "client/app/InputWiring.hpp"
#include "client/app/vehicles/LiftsAndDoors.hpp"
#include "client/app/ServerLink.hpp"
#include "client/app/ShellServices.hpp"
#include "client/app/vehicles/VehicleInterplay.hpp"
#include "client/app/vehicles/VehiclePoses.hpp"
#include "client/app/WorldAccess.hpp"
#include "client/config/AppEnvironment.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/input/KeyBindings.hpp"
#include "client/probes/ProbeSteering.hpp"
#include "client/rendering/ChunkRenderManager.hpp"
#include "client/scene/ActorVisual.hpp"
#include "client/scene/LiftWorld.hpp"
#include "client/text/HudText.hpp"
#include "client/ui/HudBatch.hpp"
#include "client/world/IChunkSource.hpp"
#include "core/Log.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

namespace Kestrelmoor::Client {

// Chooses the panel text, step count, time budget and first step for the run. The first option
// that matches wins, so the order of the tests matters: a run with both AutoFly and Smoke gets the
// fly title, and Smoke on its own comes last. Only the auto-board run uses deadline. An empty
// result means that no panel run is begun.
std::optional<ProbeShell::BeginArgs> ProbeShell::BeginFor(const ClientOptions& o, double deadline)
{
    const std::int32_t n = o.SmokeFrames;
    if (o.FollowActorId)
        return BeginArgs{"FOLLOW NPC \xE2\x80\x94 WATCH THEM LIVE THEIR DAY",
                         "PASS WHEN: JOURNEYS COMPLETE \xE2\x80\x94 NO STALLS, NO LOOPS, WAITS ONLY AT STOPS/CROSSINGS",
                         2, 3600.0, "CONNECTING / FINDING THE NPC"};
    if (o.AutoBoard)
        return BeginArgs{"PROBE: WALK-ON RIDE (RAIL/METRO) + RIDE CAPTURES",
                         "PASS WHEN: WALKED ON + RODE + ALIGHTED WITHIN " + Probes::WholeNumber(deadline) + "S", 7,
                         deadline, "CONNECTING / BUILDING WORLD"};
    if (o.AutoLift)
        return BeginArgs{"PROBE: LIFT RIDE IN A TALL TOWER",
                         "PASS WHEN: WALKED IN + RODE TO TOP + WALKED OUT WITHIN 300S", 6, 300.0,
                         "CONNECTING / BUILDING WORLD"};
    if (o.AutoRoof)
        return BeginArgs{"PROBE: CONTACT PARENTING (HULL BLOCK + ROOF RIDE)",
                         "PASS WHEN: BLOCKED BY HULL, LANDED ON ROOF, CARRIED 20 VOX, STEPPED OFF WITHIN 300S", 6,
                         300.0, "CONNECTING / AWAITING A BUS"};
    if (o.AutoStairs)
        return BeginArgs{"PROBE: CORE STAIR " + HudText::UpperAscii(o.AutoStairsMode) + " (STAIRS V3 DESCENT ENVELOPE)",
                         "PASS WHEN: WALKED EVERY FLIGHT WITH 0 HEAD CONTACTS WITHIN 300S", 5, 300.0, "BUILDING WORLD"};
    if (o.AutoSwim)
        return BeginArgs{"PROBE: SWIMMING (BUOYANT SINK + SURFACE FLOAT + CLIMB-OUT)",
                         "PASS WHEN: SANK SLOW, FLOATED AT THE WATERLINE, MANTLED OUT WITHIN 150S", 5, 150.0,
                         "CONNECTING / FINDING DEEP WATER WITH A LOW BANK"};
    if (o.AutoTaxi)
        return BeginArgs{"PROBE: HAIL TAXI TO MAP PING + RIDE CAPTURES",
                         "PASS WHEN: HAILED + WALKED IN + RODE + DROPPED WITHIN 300S", 6, 300.0,
                         "CONNECTING / BUILDING WORLD"};
    if (o.AutoFly) {
        // With Smoke the fly run is judged by its frame count, and the budget is n / 30 seconds in
        // whole numbers, so 600 frames give 20. Without Smoke it is a flat 1200 seconds.
        if (o.Smoke)
            return BeginArgs{"PROBE: AUTO-FLY STREAMING SOAK", fmt::format("PASS WHEN: {} FRAMES RENDERED", n), 1,
                             static_cast<double>(n / 30), "FLYING FORWARD AT FLY+FAST"};
        return BeginArgs{"PROBE: AUTO-FLY STREAMING SOAK",
                         "RUNS UNTIL THE HARNESS STOPS IT (~16 MIN) - WATCHING MEMORY PLATEAU", 1, 1200.0,
                         "FLYING FORWARD AT FLY+FAST"};
    }
    if (o.HopProbe)
        return BeginArgs{"PROBE: SCHEDULER DUMP-AND-REFILL HOP",
                         "PASS WHEN: SETTLED, THEN QUEUE FLUSHED ON TELEPORT + NEW COLUMN MESHES PROMPTLY", 3, 480.0,
                         "SETTLING AT SPAWN (QUEUE MUST DRAIN TO 0)"};
    // The same division as for the fly run, but never below 30 seconds: 600 frames would give 20
    // and so get 30, while 1800 frames get 60.
    if (o.Smoke)
        return BeginArgs{"PROBE: SMOKE RENDER RUN", fmt::format("PASS WHEN: {} FRAMES RENDERED", n), 1,
                         static_cast<double>(std::max(30, n / 30)), "RENDERING FRAMES"};
    return std::nullopt;
}

ProbeShell::ProbeShell(const ClientOptions& options, const AppClock& clock, const AppEnvironment& environment,
                       AppState& state, int& exitCode, ShellServices& shell, ServerLink& link, WorldAccess& world,
                       Drive drive)
    : m_options(options),
      m_clock(clock),
      m_state(state),
      m_exitCode(exitCode),
      m_shell(shell),
      m_link(link),
      m_world(world),
      m_drive(drive),
      m_stop(*this, m_status, [] { return AppEnvironment::ProbeStopTest(); }),
      m_autoBoardDeadline(environment.AutoBoardDeadlineSeconds),
      m_board(environment.AutoBoardDeadlineSeconds, options.BoardAtEnd)
{
    // The optional doubles as the switch: without CamProbe it stays empty and AfterCameraTarget
    // returns at once.
    if (environment.CamProbe)
        m_cameraStatistics.emplace();
}

void ProbeShell::OnLoad()
{
    const std::optional<BeginArgs> run = BeginFor(m_options, m_autoBoardDeadline);
    // SpinProbe alone has no entry in BeginFor, so such a run leaves here with the status not
    // begun, though the probe still ticks from AfterStreaming.
    if (!run)
        return;
    m_status.Begin(run->Title, run->PassWhen, run->Steps, m_clock.Seconds(), run->Budget);
    m_status.SetStep(1, run->FirstStep);
    // The panel belongs to an active run, so it can be opened only after Begin.
    if (m_options.OpenProbePanel && m_status.Active())
        m_status.PressAbortButton();
}

void ProbeShell::FixedStepBegin(double stepTime, bool worldBuilt)
{
    // The status gets its time before the world check, so it keeps up with the clock while the
    // world is still being built.
    m_status.SetNow(stepTime);
    if (!worldBuilt)
        return;
    m_stop.MaybeScriptedProbeStop(stepTime);
    // Each new touch contact is looked at once, before any touch steering.
    Platform::TouchPointers* pointers = m_drive.Input != nullptr ? m_drive.Input->Touch() : nullptr;
    if (pointers != nullptr && m_status.Active()) {
        const auto [width, height] = m_shell.FramebufferSize();
        std::vector<Platform::TouchPointers::TouchPoint> contacts;
        for (const auto& point : pointers->Active())
            contacts.push_back(point);
        // insert reports true only for an id not yet in m_seenTouches, so a finger held over sixty
        // steps reaches OnTouch once. The contacts were copied out first, so these calls do not
        // run over the live list.
        for (const Platform::TouchPointers::TouchPoint& touch : contacts)
            if (m_seenTouches.insert(touch.Id).second)
                m_stop.OnTouch(width, height, touch.X, touch.Y);
    }
    // The jump comes before the probes, so a probe that ticks in this step already sees the new
    // position.
    GotoOnce(stepTime);
    // The probes tick here, in the order auto-board, auto-lift, auto-stairs, swim, auto-taxi,
    // auto-roof, each clearing its movement input first. A probe that asked for the close gets it.
    if (BoardProbeRuns())
        AutoBoardTick();
    if (m_options.AutoLift && m_options.Online() && !m_options.Pose)
        AutoLiftTick();
    // Stairs and swimming have no online condition, unlike the board, lift, taxi and roof runs, so
    // they also tick offline.
    if (m_options.AutoStairs)
        AutoStairsTick();
    if (m_options.AutoSwim)
        TickSwimProbe();
    // The vehicle probes need the server's vehicles, so they run online only, and not with a pose
    // (which pins the player).
    const bool onlineRun = m_options.Online() && !m_options.Pose;
    if (m_options.AutoTaxi && onlineRun)
        TickVehicleProbe(m_taxi);
    if (m_options.AutoRoof && onlineRun)
        TickVehicleProbe(m_roof);
    // A probe ends the run by writing a close time through its Drive. The window is asked to close
    // on the first step later than that time, and the steps until then still run in full.
    if (stepTime > ProbeCloseAt)
        CloseWindow();
}

void ProbeShell::GotoOnce(double stepTime)
{
    // Nothing happens until the server link has joined, so the jump is tried again on each step
    // until then. Once m_gotoAt holds a time it is not repeated.
    if (!m_options.Goto || !m_options.Online() || m_gotoAt || !Joined())
        return;
    m_gotoAt = stepTime;
    const auto& [x, y, z] = *m_options.Goto;
    const glm::vec3 point(x, y, z);
    // The server gets the request first; then the local player is set flying and moved to the same
    // point without waiting for an answer.
    Probes::ProbeSteering::SendTeleportRequest(*this, point);
    SwitchFlying(m_state.Player, true);
    TeleportPlayer(point);
    Core::LogLine("client", "--goto teleport to (" + Probes::WholeNumber(x) + "," + Probes::WholeNumber(y) + "," +
                                Probes::WholeNumber(z) + ") sent");
}

bool ProbeShell::BoardProbeRuns() const
{
    return m_options.AutoBoard && m_options.Online() && !m_options.Pose;
}

void ProbeShell::OnRideBoarded()
{
    // Repeats the conditions under which FixedStepBegin ticks the board probe, so a boarding is
    // confirmed only to a probe that is running.
    if (BoardProbeRuns() && m_state.WorldBuilt)
        m_board.ConfirmBoarded();
}

void ProbeShell::AutoBoardTick()
{
    // The Drive starts from the values the previous step left, and the probe's changes are copied
    // back below, so a field it does not touch stays as it was. The two request flags start false,
    // so a capture is asked for only in a tick that sets one. The lift, stairs, swim and vehicle
    // ticks work the same way.
    Probes::BoardProbe::Drive drive{ProbeMoveInput, ProbeDescendHeld, ProbeCloseAt, false, false};
    m_board.Tick(*this, m_status, m_boardBody, drive);
    ProbeMoveInput = drive.MoveInput;
    ProbeDescendHeld = drive.DescendHeld;
    ProbeCloseAt = drive.CloseAt;
    if (drive.ShotRequested)
        RequestProbeShot();
    if (drive.ApproachCaptureRequested && m_drive.Captures != nullptr)
        m_drive.Captures->RequestApproach();
}

const WorldGen::Seams::IRailNetwork* ProbeShell::BoardBody::Rail() const
{
    // The network is stored in m_rail before its plain pointer is returned, so the object stays
    // alive after this call. The pointer holds until the next Rail call replaces the stored one;
    // Bus and Metro do the same with their own members.
    m_rail = m_shell.m_world.RailNetwork();
    return m_rail.get();
}

const WorldGen::Seams::ITransitNetwork* ProbeShell::BoardBody::Bus() const
{
    m_bus = m_shell.m_world.BusNetwork();
    return m_bus.get();
}

const WorldGen::Seams::ITransitNetwork* ProbeShell::BoardBody::Metro() const
{
    m_metro = m_shell.m_world.MetroNetwork();
    return m_metro.get();
}

bool ProbeShell::BoardBody::WorldReady() const
{
    return m_shell.m_world.Structures() != nullptr;
}

bool ProbeShell::BoardBody::ClockSynced() const
{
    return m_shell.m_state.TransitClock.IsSynced();
}

double ProbeShell::BoardBody::TicksAt(double now) const
{
    return m_shell.m_state.TransitClock.TicksNow(now);
}

double ProbeShell::BoardBody::SimTicksNow() const
{
    return m_shell.m_world.SimTicksAtStep();
}

std::vector<World::TransitPredictor::RailUnit> ProbeShell::BoardBody::RailUnits() const
{
    std::vector<World::TransitPredictor::RailUnit> units;
    // Without a predictor the list comes back empty, the same as when there is no rail unit to
    // collect.
    if (const World::TransitPredictor* predictor = m_shell.m_world.Predictor())
        predictor->CollectRailUnits(units);
    return units;
}

std::int64_t ProbeShell::BoardBody::TimeScale() const
{
    return m_shell.m_state.Scene.TimeScale();
}

std::optional<std::string> ProbeShell::BoardBody::StationVariable() const
{
    return AppEnvironment::AutoBoardStation();
}

float ProbeShell::BoardBody::GroundYAt(float x, float z) const
{
    return m_shell.m_world.GroundYAt(x, z);
}

void ProbeShell::BoardBody::Toast(std::string_view text)
{
    m_shell.m_shell.Toast(text);
}

bool ProbeShell::BoardBody::Flying() const
{
    return m_shell.m_state.Player.FlyMode != 0;
}

void ProbeShell::BoardBody::SetFlying()
{
    // This body can only switch flying on; the other bodies take the wanted state as an argument.
    SwitchFlying(m_shell.m_state.Player, true);
}

void ProbeShell::BoardBody::SetNoClip(bool on)
{
    m_shell.m_state.Player.NoClip = on;
}

bool ProbeShell::BoardBody::Grounded() const
{
    return m_shell.m_state.Player.Grounded;
}

void ProbeShell::BoardBody::Orbit(float yaw, float pitch)
{
    m_shell.m_state.Camera.Orbit(yaw, pitch);
}

std::optional<std::int64_t> ProbeShell::BoardBody::NearestVehicle() const
{
    // The parts in m_drive are plain pointers that may be null, so they are tested before use
    // throughout. Without the vehicle part there is simply no nearest vehicle.
    return m_shell.m_drive.Vehicles != nullptr ? m_shell.m_drive.Vehicles->NearestVehicle() : std::nullopt;
}

std::optional<std::int64_t> ProbeShell::BoardBody::NearestBoardableVehicle() const
{
    return m_shell.m_drive.Vehicles != nullptr ? m_shell.m_drive.Vehicles->NearestBoardableVehicle() : std::nullopt;
}

std::uint8_t ProbeShell::BoardBody::VehicleKind(std::int64_t id) const
{
    const Scene::ActorVisual* actor = m_shell.m_state.Scene.Find(id);
    // Kind 0 also stands for an id the scene does not hold.
    return actor != nullptr ? actor->Kind() : 0;
}

bool ProbeShell::BoardBody::TryGetVehiclePose(std::int64_t id, double time, glm::vec3& position, float& yaw) const
{
    return m_shell.m_drive.Poses != nullptr && m_shell.m_drive.Poses->TryGetVehiclePose(id, time, position, yaw);
}

bool ProbeShell::BoardBody::VehicleDoorsOpen(std::int64_t id, double time, std::int32_t& side) const
{
    // The side is set before the lookup, so the caller gets 0 and not an old value when there are
    // no poses to ask.
    side = 0;
    return m_shell.m_drive.Poses != nullptr && m_shell.m_drive.Poses->VehicleDoorsOpen(id, time, side);
}

bool ProbeShell::BoardBody::BoardingPromptShown() const
{
    return m_shell.m_drive.Vehicles != nullptr && m_shell.m_drive.Vehicles->BoardableNearby();
}

void ProbeShell::BoardBody::SendBoardVerb()
{
    if (m_shell.m_drive.Vehicles != nullptr)
        m_shell.m_drive.Vehicles->SendInteract(Protocol::Messages::InteractVerb::Board);
}

void ProbeShell::BoardBody::SendContextInteract()
{
    if (m_shell.m_drive.Vehicles != nullptr)
        m_shell.m_drive.Vehicles->SendContextInteract();
}

glm::vec3 ProbeShell::BoardBody::RiderLocal() const
{
    const AppState::Vec3& offset = m_shell.m_state.RideOffset;
    return {offset[0], offset[1], offset[2]};
}

void ProbeShell::BoardBody::SetRiderLocal(const glm::vec3& local)
{
    m_shell.m_state.RideOffset = {local.x, local.y, local.z};
}

void ProbeShell::AutoLiftTick()
{
    Probes::LiftProbe::Drive drive{ProbeMoveInput, ProbeCloseAt, false};
    m_lift.Tick(*this, m_status, m_liftBody, drive);
    ProbeMoveInput = drive.MoveInput;
    ProbeCloseAt = drive.CloseAt;
    if (drive.ShotRequested)
        RequestProbeShot();
}

void ProbeShell::AutoStairsTick()
{
    Probes::StairsProbe::Drive drive{ProbeMoveInput, ProbeCloseAt, false};
    m_stairs.Tick(*this, m_status, m_stairsBody, drive);
    ProbeMoveInput = drive.MoveInput;
    ProbeCloseAt = drive.CloseAt;
    if (drive.ShotRequested)
        RequestProbeShot();
}

bool ProbeShell::StairWalkRunning() const
{
    return m_options.AutoStairs && m_stairs.Walking();
}

Probes::StairsProbe::RouteFinder ProbeShell::StairsBody::Routes() const
{
    std::shared_ptr<const WorldGen::Structures::StructurePopulator> structures = m_shell.m_world.Structures();
    if (!structures)
        return {};
    // The finder holds its own shared pointer to the structures, so it stays usable even if the
    // world lets go of them. With no structures the returned function is empty, and the caller
    // must test it before calling.
    return [structures](float x, float z, std::string& reason) {
        return Probes::StairsProbe::FindStairsRoute(*structures, x, z, reason);
    };
}

Probes::StairsProbe::SolidQuery ProbeShell::StairsBody::World() const
{
    std::shared_ptr<World::IChunkSource> world = m_shell.m_world.SolidWorld();
    if (!world)
        return {};
    // Shares ownership of the chunk source for as long as the query is kept, in the same way as
    // the route finder.
    return [world](std::int64_t x, std::int64_t y, std::int64_t z) { return world->IsSolidAt(x, y, z); };
}

bool ProbeShell::StairsBody::Flying() const
{
    return m_shell.m_state.Player.FlyMode != 0;
}

void ProbeShell::StairsBody::SetFlying(bool on)
{
    SwitchFlying(m_shell.m_state.Player, on);
}

bool ProbeShell::StairsBody::SidewaysBlocked() const
{
    return m_shell.m_state.Player.WallContact;
}

bool ProbeShell::StairsBody::ClockSynced() const
{
    return m_shell.m_state.TransitClock.IsSynced();
}

bool ProbeShell::LiftBody::LiftsReady() const
{
    return m_shell.m_world.Structures() != nullptr && m_shell.m_world.Lifts() != nullptr;
}

std::vector<Probes::LiftProbe::Lift> ProbeShell::LiftBody::LiftsNear(std::int64_t x, std::int64_t z,
                                                                     std::int64_t radius) const
{
    std::shared_ptr<const WorldGen::Structures::StructurePopulator> structures = m_shell.m_world.Structures();
    if (!structures)
        return {};
    return WorldGen::Structures::LiftRegistry::LiftsNear(*structures, x, z, radius);
}

Simulation::LiftSample ProbeShell::LiftBody::SampleOf(const Probes::LiftProbe::Lift& lift) const
{
    const Scene::LiftWorld* lifts = m_shell.m_world.Lifts();
    if (lifts == nullptr)
        return {};
    // The lift is sampled at SimTicksAtStep, the same time that the board body reports from
    // SimTicksNow.
    return lifts->SampleOf(lift, m_shell.m_world.SimTicksAtStep());
}

bool ProbeShell::LiftBody::Flying() const
{
    return m_shell.m_state.Player.FlyMode != 0;
}

void ProbeShell::LiftBody::SetFlying(bool on)
{
    SwitchFlying(m_shell.m_state.Player, on);
}

bool ProbeShell::LiftBody::ClockSynced() const
{
    return m_shell.m_state.TransitClock.IsSynced();
}

void ProbeShell::LiftBody::SetPanelFloor(std::int32_t floor)
{
    // Only records the chosen floor; committing it is a separate call to CommitLiftFloor.
    m_shell.m_state.SelectedLiftFloor = floor;
}

void ProbeShell::LiftBody::CommitLiftFloor()
{
    if (m_shell.m_drive.Lifts != nullptr)
        m_shell.m_drive.Lifts->CommitLiftFloor();
}

glm::vec2 ProbeShell::LiftBody::RiderLocal() const
{
    const AppState::Vec3& offset = m_shell.m_state.LiftOffset;
    // The pair is x and z of the offset, so its y component carries z. An offset of (1, 5, 2)
    // reads as (1, 2), and writing (3, 4) with SetRiderLocal gives (3, 5, 4), with the height left
    // alone.
    return {offset[0], offset[2]};
}

void ProbeShell::LiftBody::SetRiderLocal(glm::vec2 local)
{
    m_shell.m_state.LiftOffset[0] = local.x;
    m_shell.m_state.LiftOffset[2] = local.y;
}

void ProbeShell::TickSwimProbe()
{
    // Swimming drives the jump key where the board and vehicle probes drive the descend key.
    Probes::SwimProbe::Drive drive{ProbeMoveInput, ProbeJumpHeld, ProbeCloseAt, false};
    m_swim.Tick(*this, m_status, m_swimBody, drive);
    ProbeMoveInput = drive.MoveInput;
    ProbeJumpHeld = drive.JumpHeld;
    ProbeCloseAt = drive.CloseAt;
    if (drive.ShotRequested)
        RequestProbeShot();
}

// Serves both the taxi and the roof probe, which share the vehicle body and the Drive type. The
// template is defined in this source file, so a use from another one would need an explicit
// instantiation here.
template <class Probe>
void ProbeShell::TickVehicleProbe(Probe& probe)
{
    Probes::VehicleProbeDrive drive{ProbeMoveInput, ProbeDescendHeld, ProbeCloseAt, false};
    probe.Tick(*this, m_status, m_vehicleBody, drive);
    ProbeMoveInput = drive.MoveInput;
    ProbeDescendHeld = drive.DescendHeld;
    ProbeCloseAt = drive.CloseAt;
    if (drive.ShotRequested)
        RequestProbeShot();
}

std::vector<Probes::VehicleProbeBody::Sighting> ProbeShell::VehicleBody::ActorsOfKind(std::uint8_t kind,
                                                                                      double now) const
{
    std::vector<Sighting> found;
    for (const auto& [id, actor] : m_shell.m_state.Scene.Actors())
        if (actor.Kind() == kind)
            found.push_back({id, now - actor.LastTime(), actor.SampleAt(now - SampleDelay).Position});
    return found;
}

bool ProbeShell::VehicleBody::TryGetVehiclePose(std::int64_t id, double time, glm::vec3& position, float& yaw) const
{
    return m_shell.m_drive.Poses != nullptr && m_shell.m_drive.Poses->TryGetVehiclePose(id, time, position, yaw);
}

float ProbeShell::VehicleBody::CarSpeed(std::int64_t id) const
{
    // Without the Scene part the speed is 0, which the caller cannot tell from a car that stands
    // still.
    return m_shell.m_drive.Scene != nullptr ? m_shell.m_drive.Scene->CarMotion().SpeedOf(id) : 0.0f;
}

std::int64_t ProbeShell::VehicleBody::RoofRideVehicleId() const
{
    const std::int64_t contact = m_shell.m_state.ContactVehicleId;
    // A touched vehicle counts as a roof ride only when the contact is not on its interior floor:
    // contact 42 gives 42 on the roof and 0 inside. The null test must come before the question to
    // Vehicles, and without that part the answer is 0 as well.
    return contact != 0 && m_shell.m_drive.Vehicles != nullptr && !m_shell.m_drive.Vehicles->ContactOnInteriorFloor()
               ? contact
               : 0;
}

glm::vec3 ProbeShell::VehicleBody::RiderLocal() const
{
    const AppState::Vec3& offset = m_shell.m_state.RideOffset;
    return {offset[0], offset[1], offset[2]};
}

bool ProbeShell::VehicleBody::Grounded() const
{
    return m_shell.m_state.Player.Grounded;
}

bool ProbeShell::VehicleBody::Flying() const
{
    return m_shell.m_state.Player.FlyMode != 0;
}

void ProbeShell::VehicleBody::SetFlying(bool on)
{
    SwitchFlying(m_shell.m_state.Player, on);
}

void ProbeShell::VehicleBody::SendTaxiHail()
{
    if (m_shell.m_drive.Vehicles != nullptr)
        m_shell.m_drive.Vehicles->SendTaxiHail();
}

Probes::SwimProbe::Body::Reading ProbeShell::SwimBody::Read() const
{
    const Physics::PlayerController& player = m_shell.m_state.Player;
    // The braces fill Reading by position, so the order must follow its fields. The last four are
    // state flags, and a swap among them would still compile.
    return {player.Feet,     player.EyePosition(), player.Velocity.y,  player.Swimming,
            player.Grounded, player.Climbing(),    player.FlyMode != 0};
}

void ProbeShell::SwitchFlying(Physics::PlayerController& player, bool on)
{
    // Switching on leaves a nonzero FlyMode alone, so mode 2 stays 2 and only 0 becomes 1.
    // Switching off also clears NoClip, so that it does not outlast the flight.
    if (on) {
        if (player.FlyMode == 0)
            player.FlyMode = 1;
        return;
    }
    player.FlyMode = 0;
    player.NoClip = false;
}

void ProbeShell::SwimBody::SetFlying(bool on)
{
    SwitchFlying(m_shell.m_state.Player, on);
}

Probes::SwimProbe::ColumnSampler ProbeShell::SwimBody::Columns() const
{
    std::shared_ptr<const WorldGen::Outdoor::OutdoorWorld> outdoor = m_shell.m_world.Outdoor();
    if (!outdoor)
        return {};
    // The sampler keeps the outdoor world alive through its shared pointer. Without an outdoor
    // world the result is an empty function, which must not be called.
    return [outdoor](std::int64_t x, std::int64_t z) { return outdoor->SampleColumn(x, z); };
}

bool ProbeShell::SwimBody::ClockSynced() const
{
    return m_shell.m_state.TransitClock.IsSynced();
}

FixedStep::MoveInput ProbeShell::Steer(FixedStep::MoveInput held) const
{
    // The probe's movement replaces the held pair as a whole, and only when one axis is nonzero:
    // probe (0.5, 0) over held (0, 1) gives (0.5, 0), while probe (0, 0) leaves (0, 1). Descend
    // and jump are merged instead, so either source can press them and neither can release the
    // other's.
    if (ProbeMoveInput[0] != 0.0f || ProbeMoveInput[1] != 0.0f)
        held.Movement = ProbeMoveInput;
    held.Descend = held.Descend || ProbeDescendHeld;
    held.Jump = held.Jump || ProbeJumpHeld;
    return held;
}

void ProbeShell::AfterStreaming(const glm::dvec3& eye, std::int32_t frameCounter,
                                const Rendering::ChunkRenderManager& chunks, double enqueuedPerSecond)
{
    if (!m_options.SpinProbe && !m_options.HopProbe)
        return;
    // This wrapper offers the renderer's counters to the probes and lives only for this call, so a
    // probe must not keep a reference to it.
    const ChunkStreaming streaming(chunks);
    const glm::vec3 eyeAt(eye);
    if (m_options.SpinProbe)
        m_spin.Tick(frameCounter, eyeAt, m_state.Camera, streaming);
    if (m_options.HopProbe) {
        m_hop.Tick(*this, m_status, streaming, {frameCounter, eyeAt, enqueuedPerSecond});
        // Asked after the tick, so a capture wanted by this tick is requested in the same call.
        if (m_hop.TakeCaptureRequest() && m_drive.Captures != nullptr)
            m_drive.Captures->RequestHop();
    }
}

void ProbeShell::AfterCameraTarget(double now)
{
    if (!m_cameraStatistics)
        return;
    const Rendering::OrbitCamera& camera = m_state.Camera;
    m_cameraStatistics->Sample(now, camera.Target, m_state.Player.BodyCenter(), camera.BoomLength, camera.Distance);
}

std::int32_t ProbeShell::ChunkStreaming::Pending() const
{
    return m_chunks.PendingCount();
}

std::int32_t ProbeShell::ChunkStreaming::Staged() const
{
    return m_chunks.StagedCount();
}

std::int64_t ProbeShell::ChunkStreaming::IntegrationDropped() const
{
    return m_chunks.IntegrationDroppedTotal();
}

std::int32_t ProbeShell::ChunkStreaming::Visible() const
{
    return m_chunks.VisibleCount();
}

std::int32_t ProbeShell::ChunkStreaming::QueueDepth() const
{
    return m_chunks.SchedulerQueueDepth();
}

std::int64_t ProbeShell::ChunkStreaming::Flushed() const
{
    return m_chunks.SchedulerFlushedTotal();
}

bool ProbeShell::ChunkStreaming::IsProcessed(const Core::Worlds::ChunkCoord& coord) const
{
    return m_chunks.IsProcessed(coord);
}

void ProbeShell::UpdateMeter(std::int32_t framesRendered)
{
    if (!m_status.Active())
        return;
    // Smoke is tested first, so a fly run with Smoke counts frames, in step with its text from
    // BeginFor. The minutes are whole ones of the application clock: 150 seconds show as 2 of 20,
    // and 20 minutes match the 1200 second budget.
    if (m_options.Smoke)
        m_status.SetMeter("FRAMES", framesRendered, m_options.SmokeFrames);
    else if (m_options.AutoFly)
        m_status.SetMeter("MINUTES", std::floor(m_clock.Seconds() / 60.0), 20.0);
}

void ProbeShell::DrawHud(HudBatch& hud, int width, int height, double now)
{
    if (!m_status.Active())
        return;
    m_status.Draw(hud, width, now);
    if (m_status.FeedbackState != Probes::ProbeStatus::FeedbackClosed)
        m_stop.DrawFeedbackPanel(hud, width, height);
}

void ProbeShell::ServeCaptures(FrameCaptures& captures, std::pair<int, int> framebufferSize)
{
    if (const std::optional<std::filesystem::path> shot = TakeStopShot()) {
        // The shot is saved before the window is asked to close, so the picture does not depend on
        // a later frame.
        captures.SaveStopShot(framebufferSize, *shot);
        CloseWindow();
    }
}

bool ProbeShell::OnKeyDown(int key)
{
    // Either control key counts, and both are read as they are now, since the key event brings
    // only the one key.
    const bool control =
        m_shell.IsKeyDown(KeyBindings::KeyLeftControl) || m_shell.IsKeyDown(KeyBindings::KeyRightControl);
    return m_stop.OnKey(key, control);
}

bool ProbeShell::OnMouseDown(int button)
{
    if (button != InputWiring::LeftButton)
        return false;
    const auto [x, y] = m_shell.CursorPosition();
    const auto [width, height] = m_shell.FramebufferSize();
    return m_stop.OnMouseDown(width, height, x, y);
}

bool ProbeShell::OnCharacter(std::uint32_t character)
{
    return m_stop.OnCharacter(static_cast<char32_t>(character));
}

void ProbeShell::AddBoardResult(const FrameCaptures& captures)
{
    // The report is only registered here and runs in OnClosing, so captures, held by reference,
    // must live until then. Without this call an auto-board run has no board result at closing.
    if (m_options.AutoBoard)
        AddClosingResult([this, &captures] { return m_board.ReportAtClose(captures.RideCaptures()); });
}

void ProbeShell::OnClosing(const FrameCaptures& captures)
{
    // In the order auto-board, auto-lift, auto-stairs.
    std::vector<bool> results;
    // The reports are collected before any is judged, so a failed one does not keep the later ones
    // from running.
    for (const ClosingResult& result : m_closingResults)
        results.push_back(result());
    if (m_options.AutoLift)
        results.push_back(m_lift.ReportAtClose(captures.LiftCaptures()));
    if (m_options.AutoStairs)
        results.push_back(m_stairs.ReportAtClose(captures.StairsCaptures()));
    // std::all_of is true for an empty range, so the empty test is needed to keep a run without
    // results from passing.
    const bool passed = !results.empty() && std::all_of(results.begin(), results.end(), [](bool ok) { return ok; });
    const bool reportsAtClose = m_options.AutoBoard || m_options.AutoLift || m_options.AutoStairs;
    // Code 3 is set only over 0, so an earlier code stays: results of true and false turn 0 into 3
    // but leave 1 as 1. Runs without one of the three options keep their exit code here.
    if (reportsAtClose && !passed && m_exitCode == 0)
        m_exitCode = 3;
}

void ProbeShell::RequestProbeShot()
{
    if (m_drive.Captures != nullptr)
        m_drive.Captures->RequestScreenshot();
}

bool ProbeShell::ProbeShotRequested() const
{
    return m_drive.Captures != nullptr && m_drive.Captures->Pending().Screenshot;
}

bool ProbeShell::LoadingFreeze() const
{
    return m_drive.Step != nullptr && m_drive.Step->LoadingFrozen();
}

double ProbeShell::Now() const
{
    return m_clock.Seconds();
}

glm::vec3 ProbeShell::PlayerFeet() const
{
    return m_state.Player.Feet;
}

float ProbeShell::CameraYaw() const
{
    return m_state.Camera.Yaw;
}

void ProbeShell::TeleportPlayer(const glm::vec3& feet)
{
    m_state.Player.TeleportTo(feet);
    // The flag asks for a camera target reset to go with the jump, so moving the player through
    // this method and not by TeleportTo alone keeps the two together.
    m_state.CameraTargetReset = true;
}

std::int64_t ProbeShell::WorldClockTicks() const
{
    return m_state.Scene.ClockTimeTicks();
}

std::int64_t ProbeShell::SimTimeTicks() const
{
    return m_state.Scene.SimTimeTicks();
}

std::uint64_t ProbeShell::RidingVehicleId() const
{
    // Only the type of the id changes, so 0 stays 0 in the unsigned form; the lift id is handled
    // alike.
    return static_cast<std::uint64_t>(m_state.RiddenVehicleId);
}

std::uint64_t ProbeShell::RidingLiftId() const
{
    return static_cast<std::uint64_t>(m_state.RiddenLiftId);
}

std::string ProbeShell::FastTravelPhase() const
{
    // The name is copied into a string of its own, so a later change of phase does not alter a
    // result already returned.
    return std::string(FastTravelPhaseName(m_state.FastTravel.TravelPhase));
}

bool ProbeShell::Send(const Protocol::INetMessage& message)
{
    return m_link.Send(message);
}

bool ProbeShell::Joined() const
{
    return m_link.Joined();
}

void ProbeShell::CloseWindow()
{
    m_shell.CloseWindow();
}

} // namespace Kestrelmoor::Client
