/*
 * Runs a scripted swim as a state machine that Tick advances without blocking. Phase 0 waits for
 * the world and picks a site from sampled columns, 1 hovers above it, 2 judges the sink, 3 the
 * float and 4 the climb-out; 5 is the end after a pass. A missed check states a failing verdict,
 * after which Tick only honours the close time. From phase 2 on the feet also feed a movement
 * budget, which decides the exit code of a pass.
 */
#include "client/probes/SwimProbe.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/config/ClientOptions.hpp"
#include "client/probes/ProbeHost.hpp"
#include "client/probes/ProbeStatus.hpp"
#include "client/probes/ProbeSteering.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client::Probes {

namespace SwimProbeDetail {

using WorldGen::Outdoor::ColumnSample;

// A column with water standing above its ground.
bool Wet(const ColumnSample& column)
{
    // A column without water carries the NoWater marker in WaterY, so that is tested on its own;
    // water at or below the ground counts as dry too.
    return column.WaterY != ColumnSample::NoWater && column.WaterY > column.Ground;
}

// Water voxels above the ground: water at 60 over ground at 52 gives 8, just past DeepColumn. Call
// it only after Wet, since WaterY may otherwise hold the marker.
std::int64_t Depth(const ColumnSample& column)
{
    return static_cast<std::int64_t>(column.WaterY) - column.Ground;
}

// Tried in this order, and the first that yields a site wins. Diagonals step on both axes, so 48
// steps reach about 68 voxels.
constexpr std::array<std::array<std::int64_t, 2>, 8> Directions{
    {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};
// The bank search walks 2, 4, ..., 48 voxels out from the deep column.
constexpr std::int64_t BankStep = 2;
constexpr std::int64_t BankReach = 48;
// Deep enough to drop into, and deep enough half-way to the bank.
constexpr std::int64_t DeepColumn = 7;
constexpr std::int64_t DeepMiddle = 5;
// The bank's top may stand at most this far above the top water voxel (chest height above the
// surface).
constexpr std::int64_t BankAboveWater = 5;

// The site beside deep column (x, z) along one direction, if that direction has one.
SwimProbe::Site TryDirection(const SwimProbe::ColumnSampler& columns, std::int64_t x, std::int64_t z,
                             std::int32_t waterLevel, std::int64_t dx, std::int64_t dz)
{
    for (std::int64_t u = BankStep; u <= BankReach; u += BankStep) {
        const std::int64_t bx = x + u * dx;
        const std::int64_t bz = z + u * dz;
        const ColumnSample bank = columns(bx, bz);
        if (Wet(bank))
            continue;
        // The first dry column alone decides: if it is too high, the direction is given up. With
        // water level 60, ground 64 gives height 65 and passes, ground 65 gives 66 and does not.
        const std::int64_t bankHeight = static_cast<std::int64_t>(bank.Ground) + 1;
        if (waterLevel + BankAboveWater < bankHeight)
            return {};
        // Half-way may be a column the walk skipped (u = 6 gives 3, but only even offsets were
        // sampled), so its water is tested here too.
        const std::int64_t mx = x + (u / 2) * dx;
        const std::int64_t mz = z + (u / 2) * dz;
        const ColumnSample middle = columns(mx, mz);
        if (!Wet(middle) || Depth(middle) <= DeepMiddle)
            return {};
        SwimProbe::Site site;
        site.Found = true;
        site.WaterLevel = waterLevel;
        // The entry is the half-way column, not the deep one, and 0.5 centres it. The shore below
        // reuses the first dry column's height without sampling the ground further on.
        site.Entry = {static_cast<float>(mx) + 0.5f, static_cast<float>(waterLevel) + 1.0f,
                      static_cast<float>(mz) + 0.5f};
        site.Shore = {static_cast<float>(bx + 2 * dx) + 0.5f, static_cast<float>(bankHeight),
                      static_cast<float>(bz + 2 * dz) + 0.5f};
        return site;
    }
    return {};
}

std::string Feet(const glm::vec3& p)
{
    return "(" + Decimals(p.x, 1) + "," + Decimals(p.y, 1) + "," + Decimals(p.z, 1) + ")";
}

std::string Whole(const glm::vec3& p)
{
    return "(" + WholeNumber(p.x) + "," + WholeNumber(p.y) + "," + WholeNumber(p.z) + ")";
}

} // namespace SwimProbeDetail

SwimProbe::Search SwimProbe::FindSwimSite(const ColumnSampler& columns, float feetX, float feetZ)
{
    using namespace SwimProbeDetail;
    Search search;
    search.Reason =
        fmt::format("no deep water with a low (\u2264 chest above waterline) bank within {} voxels", SearchRadius);
    for (std::int32_t r = 0; r <= SearchRadius; r += RingStep) {
        // At least 8 samples up to r = 96, then growing with r to 200 at 2400, which keeps
        // neighbours on a ring about 75 voxels apart. The first site found ends the search, so
        // nearer rings win.
        const std::int32_t samples = r == 0 ? 1 : std::max(r / 12, 8);
        for (std::int32_t j = 0; j < samples; ++j) {
            const double angle = 2.0 * std::numbers::pi * j / samples;
            const auto x = static_cast<std::int64_t>(std::trunc(feetX + r * std::cos(angle)));
            const auto z = static_cast<std::int64_t>(std::trunc(feetZ + r * std::sin(angle)));
            const ColumnSample column = columns(x, z);
            if (!Wet(column) || Depth(column) <= DeepColumn)
                continue;
            for (const auto& [dx, dz] : Directions) {
                const Site site = TryDirection(columns, x, z, column.WaterY, dx, dz);
                if (site.Found) {
                    search.Found = site;
                    return search;
                }
            }
        }
    }
    return search;
}

void SwimProbe::TrackSwimBudget(const glm::vec3& feet)
{
    const std::int64_t k = m_stepCount++;
    m_trail[static_cast<std::size_t>(k % 4)] = feet;
    // Four positions span three steps, so nothing is measured before the fourth. Slot (k - 3) % 4
    // is the oldest: at k = 4 slot 0 has just been overwritten and slot 1 is compared.
    if (k >= 3)
        m_maxStep = std::max(m_maxStep, glm::distance(feet, m_trail[static_cast<std::size_t>((k - 3) % 4)]));
}

// The phase stays as it is; Tick stops because the verdict has been stated. The exit code is 3.
void SwimProbe::Fail(ProbeHost& host, const std::string& what)
{
    if (m_verdict.State(host, Tag, ProbeVerdict::Kind::Fail, what, 3, ProbeVerdict::Stream::Err))
        host.CloseWindow();
}

void SwimProbe::SetPhase(std::int32_t phase, double now)
{
    m_phase = phase;
    m_phaseAt = now;
}

void SwimProbe::Tick(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive)
{
    using namespace SwimProbeDetail;
    const double now = host.Now();
    // Cleared on each tick, so a phase that wants movement or jump must set it every time;
    // otherwise the last input would stay held after a phase change or a verdict.
    drive.MoveInput = {0.0f, 0.0f};
    drive.JumpHeld = false;
    if (now > drive.CloseAt)
        host.CloseWindow();
    // After the verdict the probe only waits for the window to close.
    if (m_verdict.Stated())
        return;
    if (m_phase < 5 && now > Budget) {
        Fail(host, fmt::format("incomplete within {} s (phase={})", WholeNumber(Budget), m_phase));
        return;
    }
    const bool online = host.Options().Online();
    const bool screenshot = host.Options().ScreenshotPath.has_value();

    if (m_phase == 0) {
        const ColumnSampler columns = body.Columns();
        // An empty sampler means the world parts are not there yet, so the probe tries again on
        // the next tick. Past this gate the search runs once, as it ends in a site or a verdict.
        if (!columns || (online && (!host.Joined() || !body.ClockSynced())))
            return;
        const glm::vec3 feet = body.Read().Feet;
        const Search search = FindSwimSite(columns, feet.x, feet.z);
        if (!search.Found.Found) {
            if (m_verdict.State(host, Tag, ProbeVerdict::Kind::PreconditionFail, search.Reason, 5,
                                ProbeVerdict::Stream::Err))
                host.CloseWindow();
            return;
        }
        m_site = search.Found;
        Core::LogLine(Tag, fmt::format("site: entry ({},{}) water Y {}, shore {}", WholeNumber(m_site.Entry.x),
                                       WholeNumber(m_site.Entry.z), m_site.WaterLevel, Whole(m_site.Shore)));
        // The surface lies at WaterLevel + 1, so + 13 is 12 above it. Flying goes on before the
        // move so that the player hovers there while chunks stream in.
        const glm::vec3 drop{m_site.Entry.x, static_cast<float>(m_site.WaterLevel) + 13.0f, m_site.Entry.z};
        status.SetStep(2, "PLACING ABOVE THE WATER - STREAMING CHUNKS");
        if (!body.Read().Flying)
            body.SetFlying(true);
        if (online && host.Joined())
            ProbeSteering::SendTeleportRequest(host, drop);
        host.TeleportPlayer(drop);
        m_phase = 1;
        m_droppedAt = now;
    }
    if (!m_site.Found)
        return;
    const float surface = static_cast<float>(m_site.WaterLevel) + 1.0f;

    if (m_phase == 1) {
        if (body.LoadingFreeze() && now - m_droppedAt < Budget) {
            status.SetDetail("STREAMING DESTINATION CHUNKS...");
        } else if (now - m_droppedAt >= 2.0) {
            body.SetFlying(false);
            SetPhase(2, now);
            status.SetStep(3, "DROPPED IN - VERIFYING BUOYANT SLOW SINK (NO INPUT)");
        }
        return;
    }

    // Phases 0 and 1 have returned by now, so the teleport is not counted as a step, while the
    // fall into the water is.
    const Body::Reading player = body.Read();
    TrackSwimBudget(player.Feet);

    switch (m_phase) {
    case 2:
        if (player.Swimming) {
            status.SetDetail("SINKING: FEET " + Decimals(player.Feet.y, 1) + " VELY " + Decimals(player.VelocityY, 1) +
                             " (SURFACE " + WholeNumber(surface) + ")");
            if (now - m_phaseAt >= 5.0) {
                const float v = player.VelocityY;
                // The 5 s run from the end of flight and so include the fall. By then the velocity
                // must lie from -5 to -0.5: -3 passes, -8 and 0 fail.
                if (v < -5.0f || v > -0.5f) {
                    Fail(host, "sink velocity " + Decimals(v, 2) + " vox/s, expected a gentle buoyant sink near -" +
                                   WholeNumber(BuoyantSinkTarget));
                    return;
                }
                Core::LogLine(Tag, "sink OK - settled at " + Decimals(v, 2) + " vox/s (buoyant target -" +
                                       WholeNumber(BuoyantSinkTarget) + ")");
                SetPhase(3, now);
                status.SetStep(4, "HOLDING SPACE - EXPECT RISE TO A SURFACE FLOAT (NO LAUNCH)");
            }
        } else if (now - m_phaseAt >= 10.0) {
            Fail(host, "never entered swim mode after the drop (feet Y " + Decimals(player.Feet.y, 1) + ", surface " +
                           Decimals(surface, 1) + ")");
        }
        return;
    case 3: {
        drive.JumpHeld = true;
        const float floatLine = surface - FloatDepth;
        status.SetDetail("RISING: FEET " + Decimals(player.Feet.y, 1) + " -> FLOAT LINE " + Decimals(floatLine, 1));
        if (now - m_phaseAt < 6.0)
            return;
        if (std::abs(player.Feet.y - floatLine) <= 0.6f && player.Eye.y > surface) {
            Core::LogLine(Tag, "float OK - feet " + Decimals(player.Feet.y, 2) + " on the " + Decimals(floatLine, 2) +
                                   " float line, eye above the surface, no launch");
            if (screenshot)
                drive.ShotRequested = true;
            SetPhase(4, now);
            status.SetStep(5, "SWIMMING AT THE BANK - EXPECT AUTO CLIMB-OUT");
            return;
        }
        Fail(host, "not floating at the waterline: feet " + Decimals(player.Feet.y, 2) + " (float line " +
                       Decimals(floatLine, 2) + "), eye " + Decimals(player.Eye.y, 2) + " vs surface " +
                       Decimals(surface, 2));
        return;
    }
    case 4: {
        drive.MoveInput = ProbeSteering::InputToward(player.Feet, m_site.Shore, host.CameraYaw());
        const char* mode = player.Climbing ? "CLIMBING" : player.Swimming ? "SWIMMING" : "WALKING";
        status.SetDetail("TO SHORE (" + WholeNumber(m_site.Shore.x) + "," + WholeNumber(m_site.Shore.z) + "): FEET " +
                         Feet(player.Feet) + " " + mode);
        // Being grounded is not enough, since a player can also stand below the surface; the feet
        // height shows that the bank was climbed.
        if (player.Grounded && !player.Swimming && player.Feet.y >= surface - 0.1f) {
            const bool withinBudget = m_maxStep <= ServerStepBudget;
            const std::string what = "sank slow, floated at the waterline, climbed out at " + Feet(player.Feet) +
                                     "; max 50 ms step " + Decimals(m_maxStep, 2) + " vox vs server budget 1.60 - " +
                                     (withinBudget ? "NO RUBBER-BAND" : "OVER BUDGET");
            // An over-budget run is still stated as Pass, but with exit code 3 instead of 0.
            m_verdict.State(host, Tag, ProbeVerdict::Kind::Pass, what, withinBudget ? 0 : 3, ProbeVerdict::Stream::Out);
            status.SetStep(5, "CLIMBED OUT - PASS");
            if (screenshot)
                drive.ShotRequested = true;
            m_phase = 5;
            drive.CloseAt = now + 3.0;
            return;
        }
        if (now - m_phaseAt > 25.0)
            Fail(host, "NOT PROGRESSING: no climb-out within 25 s, feet " + Feet(player.Feet) + " shore " +
                           Whole(m_site.Shore));
        return;
    }
    default: return;
    }
}

} // namespace Kestrelmoor::Client::Probes
