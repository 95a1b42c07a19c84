/*
 * Decides in fixed steps whether the world is falling behind the ride, and turns that answer into
 * a fade and map sequence in rendered frames. Tick measures the ride, adds prediction and
 * streaming figures and stores the gate's answer; Update advances the phases from that answer and
 * switches suspension when the engaged state changes. The two meet in AppState's FastTravelState
 * and in the gate flag, so Update acts on the latest Tick. Drawing only reads that state.
 */
#include "client/app/FastTravel.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "client/app/AppState.hpp"
#include "client/app/FastTravelState.hpp"
#include "client/app/ShellServices.hpp"
#include "client/ui/HudBatch.hpp"

namespace Kestrelmoor::Client {

namespace {

constexpr std::string_view TravelTruth(bool value)
{
    return value ? "True" : "False";
}

} // namespace

FastTravel::FastTravel(AppState& state, FastTravelHost& host, ShellServices& shell)
    : m_state(state),
      m_host(host),
      m_shell(shell)
{}

// The gate's answer alone is not enough: a dismissal holds fast travel off while the gate stays
// on, so a map the user closed does not reopen at once. Enabled and MapExists are asked again here
// because Tick returns early without them and leaves the last gate answer standing.
bool FastTravel::Wanted() const
{
    return m_host.Enabled() && m_gateOn && !m_state.FastTravel.FastTravelDismissed && m_host.MapExists();
}

void FastTravel::Tick(bool riding, double now)
{
    // Without a map there is nothing to travel on, so the gate is not fed at all.
    if (!m_host.Enabled() || !m_host.MapExists() || !m_state.WorldBuilt)
        return;
    FastTravelState& travel = m_state.FastTravel;
    const std::int64_t vehicle = m_state.RiddenVehicleId;

    // The ride's measured horizontal speed, from the vehicle's pose one step ago.
    glm::vec3 position{0.0f};
    if (riding && m_host.VehiclePose(vehicle, now, position)) {
        // The first pose of a ride only stores a sample; a speed needs two.
        if (travel.RideSampleValid) {
            const float dx = position.x - travel.RideSamplePosition.x;
            const float dz = position.z - travel.RideSamplePosition.z;
            const float squared = dx * dx + dz * dz;
            // Height is left out, so a climb does not count as speed. Moving 3 and 4 voxels on the
            // two axes in 1/60 s gives 5 voxels, or 300 voxels a second. The floor of 0.001 s
            // prevents a division by zero when two steps carry the same time.
            travel.RideSpeed = static_cast<float>(std::sqrt(squared) / std::max(0.001, now - travel.RideSampleTime));
            // Moves of 0.01 voxel or less keep the previous direction, so a standing vehicle still
            // has a corridor ahead of it.
            if (squared > 0.0001f)
                m_direction = glm::vec3(dx, 0.0f, dz);
        }
        travel.RideSampleValid = true;
        travel.RideSamplePosition = position;
        travel.RideSampleTime = now;
    } else {
        // Leaving the vehicle or losing its pose drops the sample, so that the next one is not
        // measured across the gap.
        travel.RideSampleValid = false;
        travel.RideSpeed = 0.0f;
        m_direction = glm::vec3(0.0f);
    }

    // The gate prefers the predictor's view of the ride (which knows the next stop) to the measured one.
    GateInput input;
    input.Riding = riding;
    input.Speed = travel.RideSpeed;
    if (travel.RideSampleValid) {
        const bool synced = m_host.ClockSynced();
        const bool predictor = m_host.PredictorPresent();
        TrainMotion motion;
        // The motion goes into a local first, so a failed query leaves the measured speed and the
        // unknown dock time of -1 in the input.
        if (riding && synced && predictor && m_host.RiddenMotion(vehicle, now, motion)) {
            input.Speed = motion.Speed;
            input.Accelerating = motion.Accelerating;
            // 480 ticks become 2 seconds; a negative count means no known dock and stays -1.
            input.DockSeconds =
                motion.TicksUntilDock >= 0 ? static_cast<double>(motion.TicksUntilDock) / TransitTicksPerSecond : -1.0;
        } else {
            // Compares with the speed of the step before: from 100, a speed of 109 counts as
            // accelerating and 108 does not.
            input.Accelerating = travel.RideSpeed > travel.PrevRideSpeed + MeasuredAccelerationMargin;
            if (riding && now >= travel.NextTravelLogAt) {
                m_host.Log(
                    fmt::format("ridden-motion probe unavailable (synced {}, predictor {}) - predictive entry/exit "
                                "cannot fire on this ride",
                                TravelTruth(synced), TravelTruth(predictor)));
                travel.NextTravelLogAt = now + ProbeLogIntervalSeconds;
            }
        }
    }
    input.Streaming = m_host.Streaming();
    const Pipeline& streaming = input.Streaming;

    // This line and the probe line share one timer. The probe branch leaves the dock time at -1,
    // so a step writes at most one of them.
    if (input.DockSeconds >= 0.0 && input.DockSeconds <= ApproachLogWindowSeconds && now >= travel.NextTravelLogAt) {
        travel.NextTravelLogAt = now + ApproachLogIntervalSeconds;
        m_host.Log(
            fmt::format("approach: dock in {:.1f}s speed {:.0f} vox/s phase {} black {:.2f} suspended {} gateMissing "
                        "{} deq/s {:.0f} done/s {:.0f} frame {:.1f}ms",
                        input.DockSeconds, input.Speed, FastTravelPhaseName(travel.TravelPhase), travel.TravelFade,
                        TravelTruth(travel.FastTravelActive), streaming.MissingChunks, streaming.DequeueRate,
                        streaming.CompletionRate, streaming.FrameMs));
    }

    travel.CorridorCold = travel.RideSampleValid ? m_host.ColdFraction(travel.RideSamplePosition, m_direction) : 0.0;
    input.CorridorCold = travel.CorridorCold;
    // Saved only after the acceleration test above, which needs the older value.
    travel.PrevRideSpeed = travel.RideSpeed;

    // Runs on foot too, with riding false and a dock time of -1, so the prefetcher hears that a
    // ride has ended.
    m_host.ArrivalPrefetch(riding, input.DockSeconds, now);

    // A gate set through UseGate replaces the real one entirely, which then is not updated. The
    // real gate is given the constant step length, not the measured time between calls.
    const bool on =
        m_gate ? m_gate(input)
               : m_realGate.Update(GateStepSeconds, riding, input.Speed, streaming.MissingChunks, streaming.FrameMs,
                                   streaming.DequeueRate, streaming.CompletionRate, streaming.ReadLatencyMs,
                                   input.Accelerating, input.CorridorCold, input.DockSeconds);
    // A dismissal lasts until the gate lets go.
    if (!on)
        travel.FastTravelDismissed = false;
    // Only a change is logged, with the figures that led to it.
    if (on != m_gateOn) {
        std::string line = fmt::format("gate {} - {} speed {:.0f} vox/s, accel {}, corridor cold {:.2f}, ",
                                       on ? "ENTER" : "EXIT", riding ? "riding" : "on foot", input.Speed,
                                       TravelTruth(input.Accelerating), input.CorridorCold);
        if (input.DockSeconds >= 0.0)
            line += fmt::format("dock in {:.1f}s, ", input.DockSeconds);
        line += fmt::format("gate backlog {}, frame {:.1f} ms, deq/s {:.0f} done/s {:.0f} ioRead {:.0f} ms",
                            streaming.MissingChunks, streaming.FrameMs, streaming.DequeueRate, streaming.CompletionRate,
                            streaming.ReadLatencyMs);
        m_host.Log(line);
        m_gateOn = on;
    }
}

// Runs one phase per call, so a transition takes effect in the next frame. The step is the share
// of a full fade this frame covers. Whether the map is open is asked afresh at each use, since
// opening and closing it happen in here.
void FastTravel::StepPhase(float step, double now)
{
    FastTravelState& travel = m_state.FastTravel;
    const bool wanted = Wanted();
    const auto mapOpen = [this] { return m_host.MapOpen(); };
    switch (travel.TravelPhase) {
    case FastTravelPhase::Off:
        // Clears the black left over from closing the map or from an abandoned fade.
        travel.TravelFade = std::max(0.0f, travel.TravelFade - step);
        if (wanted)
            travel.TravelPhase = FastTravelPhase::FadeToMap;
        break;
    case FastTravelPhase::FadeToMap:
        // Nothing was opened yet, so the next phase goes straight on to Off, where the partial
        // black clears.
        if (!wanted) {
            travel.TravelPhase = FastTravelPhase::FadeToWorld;
        } else if (mapOpen()) {
            // The user's own map: no black, and it stays open when fast travel ends.
            travel.TravelPhase = FastTravelPhase::MapShown;
        } else {
            travel.TravelFade = std::min(1.0f, travel.TravelFade + step);
            // The map opens only under full black, which hides the switch. The flag records that
            // fast travel opened it and so has to close it.
            if (travel.TravelFade >= 1.0f) {
                m_host.OpenMap();
                travel.FastTravelOpenedMap = true;
                m_shell.ReleaseMouse();
                travel.TravelPhase = FastTravelPhase::MapShown;
            }
        }
        break;
    case FastTravelPhase::MapShown:
        travel.TravelFade = std::max(0.0f, travel.TravelFade - step);
        // The chunks arrival prefetch gathers for the next stop must not be dropped under it.
        if (!m_host.ArrivalPrefetchActive()) {
            // The first purge of an engagement also compacts; later ones come at least 5 seconds
            // apart and do not.
            if (!travel.FastTravelPurged) {
                m_host.Purge(true);
                travel.FastTravelPurged = true;
                travel.LastPurgeAt = now;
            } else if (now - travel.LastPurgeAt >= RepurgeIntervalSeconds) {
                m_host.Purge(false);
                travel.LastPurgeAt = now;
            }
        }
        // Tested before the gate's answer: a map that is closed here was closed by someone else,
        // which counts as a dismissal even if the gate lets go in the same frame.
        if (!mapOpen()) {
            travel.FastTravelDismissed = true;
            travel.FastTravelOpenedMap = false;
            travel.TravelPhase = FastTravelPhase::Off;
        } else if (!wanted) {
            travel.TravelPhase = FastTravelPhase::FadeToWorld;
        }
        break;
    case FastTravelPhase::FadeToWorld:
        // The gate came back while the screen was darkening, so the map is kept and the black
        // clears again.
        if (wanted && travel.FastTravelOpenedMap && mapOpen()) {
            travel.TravelPhase = FastTravelPhase::MapShown;
        } else if (travel.FastTravelOpenedMap && mapOpen()) {
            // Darkens over the map and closes it at full black; Off then fades the world in.
            travel.TravelFade = std::min(1.0f, travel.TravelFade + step);
            if (travel.TravelFade >= 1.0f) {
                m_host.CloseMap();
                travel.FastTravelOpenedMap = false;
                travel.TravelPhase = FastTravelPhase::Off;
            }
        } else {
            // Reached when fast travel has no open map of its own, so a map the user opened stays
            // open.
            travel.FastTravelOpenedMap = false;
            travel.TravelPhase = FastTravelPhase::Off;
        }
        break;
    }
}

void FastTravel::Update(float frameSeconds, double now)
{
    FastTravelState& travel = m_state.FastTravel;
    // Turns frame time into a share of the fade: 0.06 s of 0.6 s gives 0.1, so ten such frames
    // make a full fade.
    StepPhase(static_cast<float>(frameSeconds / FadeSeconds), now);

    // Suspension starts with the fade to the map and ends when the fade to the world begins, so
    // terrain work resumes while the screen is still darkening.
    const bool active =
        travel.TravelPhase == FastTravelPhase::FadeToMap || travel.TravelPhase == FastTravelPhase::MapShown;
    // The calls below belong to a change of state and must not repeat every frame.
    if (active == travel.FastTravelActive)
        return;
    travel.FastTravelActive = active;
    m_host.Suspend(active);
    if (active) {
        // Nothing generated in the background may compete with the map.
        m_host.FlushPrefetch();
        m_host.Log("engaged - 3D terrain gen/meshing suspended, map fallback showing");
    } else {
        // Lets the next engagement begin with a compacting purge again.
        travel.FastTravelPurged = false;
        m_host.Log("released - 3D terrain gen/meshing resumed");
    }
}

void FastTravel::DrawOverlay(HudBatch& hud, int width, int height, double now) const
{
    DrawOverlay(hud, width, height, m_state.FastTravel, m_host.MapOpen(), now);
}

// Works from its arguments alone, so it can be drawn for any given state without a FastTravel
// object.
void FastTravel::DrawOverlay(HudBatch& hud, int width, int height, const FastTravelState& state, bool mapOpen,
                             double now)
{
    const float centre = static_cast<float>(width) * 0.5f;
    if (state.FastTravelActive && mapOpen) {
        hud.Quad(centre - 198.0f, 60.0f, 396.0f, 44.0f, {0.0f, 0.0f, 0.0f, 0.72f});
        // The title's opacity swings between 0.5 and 1, about once every 2.5 seconds.
        const float pulse = 0.75f + 0.25f * static_cast<float>(std::sin(2.5 * now));
        hud.Text(centre - 180.0f, 70.0f, "FAST TRAVELLING", 4.0f, {1.0f, 0.85f, 0.3f, pulse});
        hud.Text(centre - 423.0f, 104.0f,
                 "TERRAIN STREAMING PAUSED - THE RIDE CONTINUES ON THE MAP. E ALIGHTS AT A STOP, M RETURNS TO 3D", 1.5f,
                 {1.0f, 1.0f, 1.0f, 0.75f});
    }
    // Drawn last, so the black covers the banner as well.
    if (state.TravelFade > 0.0f)
        hud.Quad(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height),
                 {0.0f, 0.0f, 0.0f, state.TravelFade});
}

} // namespace Kestrelmoor::Client
