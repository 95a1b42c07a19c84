/*
 * Decides which screenshots a frame owes, then saves and logs them. PlanFrame holds the decisions:
 * it compares the frame with the options, the pending requests and the series timers, and returns
 * a list of shots without touching the framebuffer. Take carries that plan out and reports whether
 * the window should close. PregenShotDue, SaveShot and SaveStopShot serve captures outside this
 * plan.
 */
#include "client/app/frame/FrameCaptures.hpp"

#include <array>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "client/config/ClientOptions.hpp"
#include "client/rendering/Screenshot.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

FrameCaptures::FrameCaptures(const ClientOptions& options) : m_options(options) {}

bool FrameCaptures::FinalScreenshotDue(std::int32_t frameCounter) const
{
    // With SmokeFrames at 300 the shot falls on frame counter 299.
    return m_options.Smoke && m_options.ScreenshotPath && frameCounter == m_options.SmokeFrames - 1;
}

// The suffix replaces the extension: "out/run.bmp" with "-t00.bmp" gives "out/run-t00.bmp", and a
// bare "run.bmp" gives "./run-t00.bmp".
std::filesystem::path FrameCaptures::CapturePath(const std::string& screenshotPath, const std::string& suffix)
{
    const std::filesystem::path shot(screenshotPath);
    std::filesystem::path dir = shot.parent_path();
    if (dir.empty())
        dir = ".";
    return dir / (shot.stem().string() + suffix);
}

std::filesystem::path FrameCaptures::NumberedShot(const std::string& screenshotPath, const std::string& tag)
{
    return CapturePath(screenshotPath, "-" + tag + ".bmp");
}

std::string FrameCaptures::RequestedScreenshotName(const std::tm& localTime)
{
    std::array<char, 32> stamp{};
    // The stamp takes 15 characters for a four-digit year, well within the 32, and has no
    // character that a file name would refuse.
    std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &localTime);
    return "kestrelmoor-" + std::string(stamp.data()) + ".bmp";
}

// Planning uses up what it plans: requests are cleared and numbers and timers advance here, so a
// save that fails later leaves a gap in the numbering and is not tried again. One frame can owe
// several shots, saved in the order added.
FrameCaptures::Plan FrameCaptures::PlanFrame(const FrameInputs& frame, Requests& requests)
{
    Plan plan;
    const std::optional<std::string>& shot = m_options.ScreenshotPath;
    const auto numbered = [&shot](const std::string& prefix, std::int32_t number) {
        // Two digits at least: 7 becomes "07", while 100 stays "100".
        return CapturePath(*shot, fmt::format("{}{:02}.bmp", prefix, number));
    };
    const auto add = [&plan](std::filesystem::path path, std::string tag, const std::string& what) {
        // The line is built before the path is moved into the shot, which would leave it empty.
        std::string line = what + path.string();
        plan.Shots.push_back({std::move(path), std::move(tag), std::move(line), false});
    };

    // At most one tick capture a frame; the last one ends the run.
    const std::vector<std::int64_t>& ticks = m_options.CaptureAtTicks;
    // At or past the tick, since a frame can step over it. With ticks 100 and 110 and a jump to
    // 120, this frame takes the first and the next frame the second. The list is walked in its
    // given order, so a smaller tick after a larger one comes late.
    if (shot && m_tickCaptureIndex < ticks.size() && frame.SimTicks && *frame.SimTicks >= ticks[m_tickCaptureIndex]) {
        add(numbered("-t", static_cast<std::int32_t>(m_tickCaptureIndex)), "client",
            fmt::format("tick capture saved at sim tick {}: ", *frame.SimTicks));
        ++m_tickCaptureIndex;
        plan.CloseWindow = m_tickCaptureIndex >= ticks.size();
    }
    // Without a screenshot path this request, like the hop below, stays pending; the mid-flight
    // one is dropped.
    if (requests.Approach && shot) {
        requests.Approach = false;
        add(numbered("-a", m_approachNumber++), "client", "approach capture saved: ");
    }
    if (requests.Hop && shot) {
        requests.Hop = false;
        add(numbered("-hop", m_hopNumber++), "hop", "capture saved: ");
    }
    // The interval runs from the shot actually taken, so a late frame does not cause a burst. This
    // series has no limit, unlike stairs and rides.
    if (m_options.AutoLift && frame.RidingLift && shot && frame.Now >= m_nextLiftTime) {
        m_nextLiftTime = frame.Now + SeriesInterval;
        add(numbered("-l", m_liftNumber++), "client", "lift capture saved: ");
    }
    if (m_options.AutoStairs && frame.StairWalkRunning && shot && frame.Now >= m_nextStairsTime) {
        m_nextStairsTime = frame.Now + SeriesInterval;
        add(numbered("-s", m_stairsNumber++), "client", "stairs capture saved: ");
        // The number has already advanced, so the shot that reaches the limit is the last: no
        // later Now gets to the largest double.
        if (m_stairsNumber >= StairsCaptureLimit)
            m_nextStairsTime = std::numeric_limits<double>::max();
    }
    // Boarding and taxi runs share one timer and one numbering.
    if ((m_options.AutoBoard || m_options.AutoTaxi) && frame.RidingVehicle && shot && frame.Now >= m_nextRideTime) {
        m_nextRideTime = frame.Now + SeriesInterval;
        add(numbered("-", m_rideNumber++), "client", "ride capture saved: ");
        if (m_rideNumber >= RideCaptureLimit)
            m_nextRideTime = std::numeric_limits<double>::max();
    }
    if (requests.MidFlight) {
        requests.MidFlight = false;
        if (shot)
            add(NumberedShot(*shot, "woosh"), "woosh", "mid-flight capture saved: ");
    }
    // A request on the final frame merges with the final shot into one capture.
    if (FinalScreenshotDue(frame.FrameCounter) || requests.Screenshot) {
        requests.Screenshot = false;
        std::filesystem::path path;
        if (shot) {
            path = *shot;
        } else {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            // A bare file name, so it lands in the working directory.
            path = RequestedScreenshotName(local);
        }
        add(std::move(path), "client", "screenshot saved: ");
        // Marks the shot just added, which is also the last in the plan; when Take rethrows its
        // error, no other capture of the frame is skipped.
        plan.Shots.back().Final = FinalScreenshotDue(frame.FrameCounter);
    }
    return plan;
}

std::optional<std::filesystem::path> FrameCaptures::PregenShotDue(std::int64_t done, std::int64_t total)
{
    // Due from two fifths of the total, rounded down: 40 of 100, or 2 of 7, as 14 / 5 is 2. A
    // total below 1 means there is no progress to judge.
    if (!m_options.ScreenshotPath || m_pregenShotTaken || total < 1 || done < (2 * total) / 5)
        return std::nullopt;
    // Set when the path is handed out, so the shot is offered once even if saving it fails.
    m_pregenShotTaken = true;
    return NumberedShot(*m_options.ScreenshotPath, "pregen");
}

bool FrameCaptures::Take(const FrameInputs& frame, std::pair<int, int> framebufferSize)
{
    const Plan plan = PlanFrame(frame, m_requests);
    const auto [width, height] = framebufferSize;
    for (const Shot& shot : plan.Shots) {
        try {
            Rendering::Screenshot::SaveBmp(width, height, shot.Path);
        } catch (const std::system_error& e) {
            // A capture that cannot be written is reported and the series goes on; a smoke run's
            // final screenshot is its result, so losing it ends the run with the error.
            if (shot.Final)
                throw;
            Core::LogErrorLine(shot.Tag, "capture failed: " + shot.Path.string() + " (" + e.what() + ")");
            continue;
        }
        Core::LogLine(shot.Tag, shot.Line);
    }
    return plan.CloseWindow;
}

// Never raises a std::system_error, so a failed write does not stop the caller; success is not
// logged here.
void FrameCaptures::SaveShot(std::pair<int, int> framebufferSize, const std::filesystem::path& path)
{
    try {
        Rendering::Screenshot::SaveBmp(framebufferSize.first, framebufferSize.second, path);
    } catch (const std::system_error& e) {
        Core::LogErrorLine("client", "capture failed: " + path.string() + " (" + e.what() + ")");
    }
}

void FrameCaptures::SaveStopShot(std::pair<int, int> framebufferSize, const std::filesystem::path& path)
{
    try {
        Rendering::Screenshot::SaveBmp(framebufferSize.first, framebufferSize.second, path);
    } catch (const std::system_error& e) {
        Core::LogErrorLine("probe", "WARNING - failed to save stop screenshot: " + std::string(e.what()));
        // Leaves before the line below, which would report a file that was not written.
        return;
    }
    Core::LogErrorLine("probe", "UI-free stop screenshot saved: " + path.string());
}

} // namespace Kestrelmoor::Client
