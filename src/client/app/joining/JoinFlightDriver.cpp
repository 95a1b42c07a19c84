/*
 * Brings the camera from the joining view to the player by a flight or under a black curtain, and
 * draws that curtain for the return to the menu too. The arrival is classified first, and its
 * stored result decides between HoldForFade and MaybeBeginJoinFlight. An armed flight holds its
 * start pose in OnFrame until the launch decision, then takes the heights a worker thread sampled,
 * rebuilds its end and plays. ScreenFadeFixedUpdate advances the fade and calls the handover once
 * the screen is black. Replaced or late worker tasks wait in a list until they can be joined, at
 * the latest in Dispose.
 */
#include "client/app/joining/JoinFlightDriver.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/GroundHeight.hpp"
#include "client/app/ToastQueue.hpp"
#include "client/app/frame/FrameCamera.hpp"
#include "client/app/frame/WorldView.hpp"
#include "client/app/joining/JoinFlightLaunch.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/boot/FlightCorridor.hpp"
#include "client/config/AppEnvironment.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/input/KeyBindings.hpp"
#include "client/rendering/ChunkRenderManager.hpp"
#include "client/rendering/FarVistaRenderer.hpp"
#include "client/world/ChunkPrefetcher.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "core/Log.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

namespace Kestrelmoor::Client {

namespace {

// Floored voxel to chunk coordinate, within the 32-bit chunk range (NaN as 0).
std::int32_t FlightChunkOf(float v)
{
    // Floors instead of truncating, so -1 falls in chunk -1 and 31.9 in chunk 0. The clamp must
    // precede the cast, as converting an out-of-range double to an integer is undefined.
    const double d = std::floor(static_cast<double>(v) / 32.0);
    if (!(d == d))
        return 0;
    return static_cast<std::int32_t>(std::clamp(d, -2147483648.0, 2147483647.0));
}

std::string FlightPoint(const glm::vec3& p)
{
    return fmt::format("{:.0f},{:.0f},{:.0f}", p.x, p.y, p.z);
}

} // namespace

JoinFlightDriver::JoinFlightDriver(const ClientOptions& options, const AppClock& clock,
                                   const AppEnvironment& environment, AppState& state,
                                   const WorldConstruction& construction, WorldView* view, ToastQueue& toasts)
    : m_options(options),
      m_clock(clock),
      m_environment(environment),
      m_state(state),
      m_construction(construction),
      m_view(view),
      m_toasts(toasts)
{}

JoinFlightDriver::~JoinFlightDriver()
{
    // Sampling threads must be joined before their tasks are destroyed, because destroying a
    // joinable std::thread ends the process.
    Dispose();
}

double JoinFlightDriver::Now() const
{
    return m_now ? m_now() : m_clock.Seconds();
}

MenuPhase JoinFlightDriver::Phase() const
{
    // Without a handover the phase is None, so a join then counts as not coming from the menu.
    return m_handover != nullptr ? m_handover->MenuPhaseNow() : MenuPhase::None;
}

JoinArrival::Kind JoinFlightDriver::ClassifyJoinArrival(const Protocol::Messages::WelcomeMsg& welcome)
{
    // Kept in a member because the launch needs the same boom again to rebuild the flight's end.
    m_boom = JoinArrival::ArrivalBoom(welcome.SpawnYawMr, m_state.Camera.BoomDirection(), m_state.Camera.Distance);
    JoinArrival::Context context;
    context.Boom = m_boom;
    context.MenuActive = Phase() != MenuPhase::None;
    // The title menu's backdrop seed and its saved camera come with the menu's backdrop; without
    // them a join from the menu starts at the station overlook.
    context.NearMaxVoxels = m_environment.WooshNearMax;
    m_arrival = JoinArrival::Classify(m_options, welcome, context);
    return m_arrival.Class;
}

bool JoinFlightDriver::HoldForFade(const Protocol::Messages::WelcomeMsg& welcome)
{
    // The classification is stored even when this returns false; MaybeBeginJoinFlight reads it
    // afterwards.
    if (ClassifyJoinArrival(welcome) != JoinArrival::FadeThroughBlack)
        return false;
    // The welcome is not acted on yet: ScreenFadeFixedUpdate hands it over when the fade reaches
    // black.
    m_heldWelcome = welcome;
    m_purpose = JoinFade;
    m_fade.BeginOut(Now(), FadeOutSeconds, FadeInSeconds, FadeHoldSeconds);
    Core::LogLine("woosh", "far spawn - fading through black (world builds and streams under the curtain)");
    return true;
}

void JoinFlightDriver::MaybeBeginJoinFlight(const Protocol::Messages::WelcomeMsg& /*welcome*/)
{
    if (m_arrival.Class != JoinArrival::GentleFlight)
        return;
    const JoinFlight::Pose start = m_arrival.Start;
    const JoinFlight::Pose end = m_arrival.End;
    const BuiltWorld* world = m_construction.Current().get();
    for (std::int32_t i = 0; i < HeightSamples; ++i) {
        // Dividing by HeightSamples - 1 puts the first sample on the start eye and the last
        // exactly on the end eye.
        const glm::vec3 p = start.Eye + (end.Eye - start.Eye) * (static_cast<float>(i) / (HeightSamples - 1));
        m_heights[static_cast<std::size_t>(i)] = GroundHeight::GroundYAt(world, p.y, p.x, p.z);
    }
    m_flight = JoinFlight::Between(start, end, m_heights);
    m_launched = false;
    m_midFlight = false;
    // The launch decision measures its waiting time from here.
    m_armedAt = Now();
    ReapCorridorTasks(false);
    // An earlier task may still be running and writing into itself through a raw pointer, so it is
    // set aside, not destroyed.
    if (m_corridor)
        m_abandoned.push_back(std::move(m_corridor));
    // StartCorridorTask reads the generated world's structures when no sampler is set, so one of
    // the two must exist. Otherwise the flight keeps the plain ground heights.
    if (m_sampler || (world != nullptr && world->Generated != nullptr && world->Generated->Parts().Structures))
        StartCorridorTask(start.Eye, end.Eye);
    PrefetchFlightDestination(end.Eye);
    Core::LogLine("woosh", fmt::format("gentle flight armed ({}) -> ({}), {:.0f} vox, {:.1f}s after ready (ESC skips)",
                                       FlightPoint(start.Eye), FlightPoint(end.Eye), glm::distance(start.Eye, end.Eye),
                                       m_flight->Duration()));
}

void JoinFlightDriver::StartCorridorTask(const glm::vec3& from, const glm::vec3& to)
{
    CorridorSampler sampler = m_sampler;
    if (!sampler) {
        // The task keeps the structures stage alive for as long as it reads it.
        std::shared_ptr<const WorldGen::Structures::StructurePopulator> structures =
            m_construction.Current()->Generated->Parts().Structures;
        sampler = [structures](const glm::vec3& a, const glm::vec3& b, const std::vector<float>& ground) {
            return FlightCorridor::SampleHeights(*structures, a, b, ground);
        };
    }
    auto task = std::make_unique<CorridorTask>();
    CorridorTask* raw = task.get();
    std::vector<float> ground(m_heights.begin(), m_heights.end());
    // The thread gets its own copies of the inputs and touches only the task, not the driver. The
    // task lives on the heap, so the raw pointer stays valid when its unique_ptr moves between the
    // members.
    task->Thread = std::thread([raw, sampler = std::move(sampler), from, to, ground = std::move(ground)] {
        // An exception leaving a thread's function would end the process, so each one is turned
        // into status 2 with a text.
        try {
            raw->Heights = sampler(from, to, ground);
            // Stored after the heights with release order, so a reader that sees 1 through an
            // acquire load also sees them complete. Status 0 stands for still running.
            raw->Status.store(1, std::memory_order_release);
        } catch (const std::exception& e) {
            raw->Error = e.what();
            raw->Status.store(2, std::memory_order_release);
        } catch (...) {
            raw->Error = "unknown error";
            raw->Status.store(2, std::memory_order_release);
        }
    });
    m_corridor = std::move(task);
}

void JoinFlightDriver::ReapCorridorTasks(bool wait)
{
    std::erase_if(m_abandoned, [wait](std::unique_ptr<CorridorTask>& task) {
        // Without waiting, unfinished tasks stay in the list. A finished one is joined at once,
        // since storing the status is the last thing its thread does.
        if (!wait && task->Status.load(std::memory_order_acquire) == 0)
            return false;
        if (task->Thread.joinable())
            task->Thread.join();
        return true;
    });
}

void JoinFlightDriver::PrefetchFlightDestination(const glm::vec3& point)
{
    // Cleared before the early return, so that without a prefetcher or a world's source the list
    // is empty and the old destination is not measured again.
    m_destination.clear();
    World::ChunkPrefetcher* prefetcher = m_construction.Prefetcher();
    const BuiltWorld* world = m_construction.Current().get();
    if (prefetcher == nullptr || world == nullptr || world->Source == nullptr)
        return;
    const Core::Worlds::ChunkCoord centre{FlightChunkOf(point.x), FlightChunkOf(point.y), FlightChunkOf(point.z)};
    // Covers a box centred on the end eye's chunk; a reach of 2 across and 1 up and down, for
    // instance, would be 5 x 5 x 3 = 75 chunks.
    for (std::int32_t dy = -PrefetchUpDown; dy <= PrefetchUpDown; ++dy)
        for (std::int32_t dz = -PrefetchAcross; dz <= PrefetchAcross; ++dz)
            for (std::int32_t dx = -PrefetchAcross; dx <= PrefetchAcross; ++dx) {
                const Core::Worlds::ChunkCoord coord = centre.Offset(dx, dy, dz);
                // Chunks that are already ready are listed too, because the ready fraction is
                // taken over the whole box.
                m_destination.push_back(coord);
                if (!world->Source->IsChunkReady(coord))
                    prefetcher->Scheduler().TryEnqueue(coord);
            }
}

float JoinFlightDriver::FlightDestinationReadyFraction() const
{
    // No list means nothing to wait for, so the fraction does not hold the launch back.
    if (m_destination.empty())
        return 1.0f;
    const BuiltWorld* world = m_construction.Current().get();
    if (world == nullptr || world->Source == nullptr)
        return 0.0f;
    std::size_t ready = 0;
    for (const Core::Worlds::ChunkCoord& coord : m_destination)
        if (world->Source->IsChunkReady(coord))
            ++ready;
    // With 60 of 75 chunks ready this is 0.8; the empty list has returned above, so the divisor is
    // not zero.
    return static_cast<float>(ready) / static_cast<float>(m_destination.size());
}

std::pair<std::int32_t, std::int32_t> JoinFlightDriver::PresentableCounts() const
{
    // A set m_counts replaces the renderers' numbers; otherwise a missing view or renderer counts
    // as 0.
    if (m_counts)
        return m_counts();
    if (m_view == nullptr)
        return {0, 0};
    const Rendering::ChunkRenderManager* chunks = m_view->Chunks();
    const Rendering::FarVistaRenderer* vista = m_view->Vista();
    return {chunks != nullptr ? chunks->MeshedCount() : 0, vista != nullptr ? vista->VisibleCount() : 0};
}

bool JoinFlightDriver::WorldPresentable() const
{
    const auto [meshed, vista] = PresentableCounts();
    return JoinFlightLaunch::Presentable(meshed, vista);
}

void JoinFlightDriver::ApplyFlightCorridorHeights()
{
    // Taken out of the member at once, so m_corridor is empty on every path and a task is used for
    // one launch at most.
    std::unique_ptr<CorridorTask> task = std::move(m_corridor);
    if (!task || !m_flight) {
        if (task)
            m_abandoned.push_back(std::move(task));
        return;
    }
    const std::int32_t status = task->Status.load(std::memory_order_acquire);
    // The launch does not wait for the sampler: a late task is set aside and the flight keeps the
    // ground heights it was armed with.
    if (status == 0) {
        FlightCorridor::LogSamplingLate();
        m_abandoned.push_back(std::move(task));
        return;
    }
    // The task is destroyed on every path from here on, so its thread has to be joined first.
    if (task->Thread.joinable())
        task->Thread.join();
    if (status == 2) {
        FlightCorridor::LogSamplingFailed(task->Error);
        return;
    }
    // The copy below writes as many values as the sampler returned, so a different count must not
    // reach it.
    if (task->Heights.size() != m_heights.size()) {
        FlightCorridor::LogSamplingFailed(
            fmt::format("{} heights for {} samples", task->Heights.size(), m_heights.size()));
        return;
    }
    // The heights go into the member as well as the flight, because rebuilding the end makes a new
    // flight from the member.
    std::copy(task->Heights.begin(), task->Heights.end(), m_heights.begin());
    m_flight = FlightCorridor::ApplyHeights(*m_flight, m_heights);
}

void JoinFlightDriver::RebuildJoinFlightEndFromControlPose(float tanHalfHorizontalFov)
{
    if (!m_flight)
        return;
    Rendering::OrbitCamera& camera = m_state.Camera;
    const float length = glm::length(m_boom);
    // Undoes ArrivalBoom: a boom of yaw 1.0 and pitch 0.45 gives those two angles back. A boom of
    // almost no length has no direction and is skipped, and the clamp keeps a rounding excess out
    // of asin.
    if (length > 0.001f)
        camera.SetLookAngles(std::atan2(m_boom.x, m_boom.z), std::asin(std::clamp(m_boom.y / length, -1.0f, 1.0f)));
    const glm::vec3 body = m_state.Player.BodyCenter();
    camera.Target = body;
    glm::vec3 eye = body + m_boom;
    // With a world, the eye is asked of the control camera itself, using the angles and target
    // just set, so the flight ends on that camera's own view.
    if (const BuiltWorld* world = m_construction.Current().get(); world != nullptr && world->Source != nullptr)
        eye = camera.Eye(*world->Source, tanHalfHorizontalFov, 0.0f);
    m_flight = JoinFlight::Between(m_flight->Start(), {eye, body}, m_heights);
}

void JoinFlightDriver::DropFlight()
{
    m_flight.reset();
    m_launched = false;
    // The sampler may still be running, so its task is kept for a later reap.
    if (m_corridor)
        m_abandoned.push_back(std::move(m_corridor));
}

void JoinFlightDriver::OnFrame(double now, float tanHalfFov, FrameCamera& camera)
{
    // The flight stays armed in these cases but does not move the camera.
    if (!m_flight || m_options.Pose || m_state.FirstPerson)
        return;
    ReapCorridorTasks(false);
    if (!m_launched) {
        const auto [meshed, vista] = PresentableCounts();
        const double ready = FlightDestinationReadyFraction();
        const double waited = now - m_armedAt;
        switch (JoinFlightLaunch::Decide(meshed, vista, ready, waited)) {
        case JoinFlightLaunch::Decision::Launch: {
            // The order matters: the sampled heights must be in place before the end is rebuilt
            // from them, and the flight's clock starts after both.
            ApplyFlightCorridorHeights();
            RebuildJoinFlightEndFromControlPose(tanHalfFov);
            m_launched = true;
            m_launchedAt = now;
            Core::LogLine("woosh",
                          JoinFlightLaunch::LaunchText(meshed, vista, ready, waited, m_flight->ArcLiftVoxels()));
            break;
        }
        case JoinFlightLaunch::Decision::GiveUp:
            Core::LogLine("woosh", JoinFlightLaunch::GiveUpText(meshed, vista));
            DropFlight();
            return;
        case JoinFlightLaunch::Decision::Wait: break;
        }
    }
    if (!m_launched) {
        // Waiting: the camera stays where the flight will leave from.
        const JoinFlight::Pose pose = m_flight->Start();
        camera.HoldAtMenu(m_state.Camera, {pose.Eye, pose.Target});
        return;
    }
    // The launch frame comes through here too, with t at 0.
    const double t = now - m_launchedAt;
    // No pose is held on this frame, which leaves the camera to the player's control.
    if (m_flight->Done(t)) {
        DropFlight();
        return;
    }
    const JoinFlight::Pose pose = m_flight->Sample(t);
    camera.Hold(m_state.Camera, {pose.Eye, pose.Target});
    // True on the first frame at or past the middle, from 3 s on in a 6 s flight; the flag keeps
    // it to one capture request per flight.
    if (!m_midFlight && t >= m_flight->Duration() * 0.5) {
        m_midFlight = true;
        m_state.MidFlightCaptureRequested = true;
    }
}

void JoinFlightDriver::ScreenFadeFixedUpdate(double now)
{
    if (!m_fade.Active())
        return;
    // Tells the fade whether the curtain may lift. A join needs its welcome handed over, the
    // connecting phase left and something to show; a return needs the handover to have stopped
    // waiting for black.
    bool ready = true;
    if (m_purpose == JoinFade)
        ready = !m_heldWelcome && Phase() != MenuPhase::Connecting && WorldPresentable();
    else if (m_purpose == ReturnToMenuFade)
        ready = !ReturnPending() && WorldPresentable();
    // Readiness is worked out before the event is handled, so the step that reaches black still
    // reports not ready while a welcome is held.
    const std::int32_t event = m_fade.Tick(now, ready);
    if (event == ScreenFade::ReachedBlack && m_purpose == ReturnToMenuFade && ReturnPending())
        m_handover->ReturnToMenuNow();
    if (event == ScreenFade::ReachedBlack && m_purpose == JoinFade && m_heldWelcome) {
        const Protocol::Messages::WelcomeMsg welcome = *m_heldWelcome;
        // Cleared before the handover is called, so the welcome is passed on once and is no longer
        // held during that call.
        m_heldWelcome.reset();
        if (m_handover != nullptr)
            m_handover->CompleteWelcome(welcome);
        // The phase is read again, as completing the welcome may have changed it. Connecting can
        // only come from a handover, so the pointer is set here.
        if (Phase() == MenuPhase::Connecting && m_handover->SessionJoined()) {
            m_handover->EnterGame();
            Core::LogLine("menu", "session active - handing over under the curtain");
        }
    }
    if (event == ScreenFade::FadeFinished)
        m_purpose = NoFade;
}

bool JoinFlightDriver::ReturnPending() const
{
    return m_handover != nullptr && m_handover->ReturnAwaitsBlack();
}

bool JoinFlightDriver::BeginReturnFade()
{
    // Takes the curtain over from a join fade that is still running.
    m_purpose = ReturnToMenuFade;
    // True tells the caller that the screen is black already. False means a fade-out has just
    // begun, and reaching black will call ReturnToMenuNow if the return is still pending.
    if (m_fade.CurrentState() == ScreenFade::HoldingBlack)
        return true;
    m_fade.BeginOut(Now(), ReturnFadeOutSeconds, ReturnFadeInSeconds, ReturnFadeHoldSeconds);
    return false;
}

void JoinFlightDriver::CancelJoinFade()
{
    // A return to the menu keeps its curtain; only a join's fade is dropped.
    if (m_purpose != JoinFade)
        return;
    m_fade.Reset();
    m_purpose = NoFade;
}

bool JoinFlightDriver::OnKeyDown(std::int32_t key)
{
    // Escape is taken only while a flight exists, armed or flying; otherwise the key is left for
    // others.
    if (key != KeyBindings::KeyEscape || !m_flight)
        return false;
    DropFlight();
    m_toasts.Push("camera flight skipped", Now());
    return true;
}

void JoinFlightDriver::WaitForCorridor()
{
    // Joins the thread but leaves the task in place, so the launch can still use its heights; the
    // later joinable checks prevent a second join.
    if (m_corridor && m_corridor->Thread.joinable())
        m_corridor->Thread.join();
}

void JoinFlightDriver::Dispose()
{
    // A second call finds nothing to join, so the destructor may follow an explicit Dispose. The
    // reap waits however long a running sampler takes.
    if (m_corridor)
        m_abandoned.push_back(std::move(m_corridor));
    ReapCorridorTasks(true);
}

} // namespace Kestrelmoor::Client
