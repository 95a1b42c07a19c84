#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Kestrelmoor::Client {

struct ClientOptions;

// The screenshots taken at the very end of a frame, after every pass and overlay, so that they
// show the finished picture. With --screenshot P the scripted series are numbered beside P: the
// shots at chosen simulation ticks, the probes' approach and hop shots, the lift, stairs and ride
// series (one every 2 s of application time), the join flight's mid-flight shot; then the final
// screenshot of a smoke run (frame N - 1, the run closes on frame N) or the one the player asks
// for (F10). Main thread, GL context current for `Take`.
class FrameCaptures {
public:
    // Series that are throttled run at most one capture this often (application seconds).
    static constexpr double SeriesInterval = 2.0;
    // The stairs and ride series stop after this many captures.
    static constexpr std::int32_t StairsCaptureLimit = 40;
    static constexpr std::int32_t RideCaptureLimit = 24;

    // What the frame asks of the captures. The requests are taken (cleared) as the series serve
    // them.
    struct Requests {
        bool Approach = false;
        bool Hop = false;
        bool MidFlight = false;
        bool Screenshot = false;
    };
    struct FrameInputs {
        std::int32_t FrameCounter = 0;
        double Now = 0.0;
        // The simulation tick, only while the transit clock is synced.
        std::optional<std::int64_t> SimTicks;
        bool RidingLift = false;
        bool StairWalkRunning = false;
        bool RidingVehicle = false;
    };
    // One file to save and the line that reports it.
    struct Shot {
        std::filesystem::path Path;
        std::string Tag;  // the log tag ("client", "hop", "woosh")
        std::string Line; // the log text after the tag
        // The final screenshot: a failure to write it ends the run.
        bool Final = false;
    };
    struct Plan {
        std::vector<Shot> Shots;
        // The last tick capture was taken: the run is over.
        bool CloseWindow = false;
    };

    explicit FrameCaptures(const ClientOptions& options);

    // Whether the frame with this counter ends with the final screenshot.
    bool FinalScreenshotDue(std::int32_t frameCounter) const;

    // The frame's captures in their order, advancing the series' numbers and times and taking
    // the requests it serves. Writes nothing.
    Plan PlanFrame(const FrameInputs& frame, Requests& requests);

    // Plans the frame with the requests made since the last frame, saves each file from the
    // framebuffer of the given size and logs it. Returns whether the window is to close.
    bool Take(const FrameInputs& frame, std::pair<int, int> framebufferSize);

    // Numbered captures at the end of the next frame beside the --screenshot path: the boarding
    // probe's approach, the hop probe's and the join flight's half-way shot; and a screenshot (F10,
    // a probe's shot). Each stays asked for until a frame serves it.
    void RequestApproach() { m_requests.Approach = true; }
    void RequestHop() { m_requests.Hop = true; }
    void RequestMidFlight() { m_requests.MidFlight = true; }
    void RequestScreenshot() { m_requests.Screenshot = true; }
    const Requests& Pending() const { return m_requests; }

    // The pregeneration shot, once, with --screenshot, when two fifths of a known total are done
    // (taking it).
    std::optional<std::filesystem::path> PregenShotDue(std::int64_t done, std::int64_t total);

    // Saves a one-off numbered shot (the pregeneration and boot-reveal shots) without a line.
    void SaveShot(std::pair<int, int> framebufferSize, const std::filesystem::path& path);

    // The UI-free screenshot of a probe stop (its frame drew no 2-D overlay), logged on standard
    // error. A file that cannot be written is reported there too; the stop goes on.
    void SaveStopShot(std::pair<int, int> framebufferSize, const std::filesystem::path& path);

    // The lift and stairs captures saved so far (for the probes' result lines at close).
    std::int32_t LiftCaptures() const { return m_liftNumber; }
    std::int32_t StairsCaptures() const { return m_stairsNumber; }
    // The ride captures saved so far (for the auto-board probe's result line at close).
    std::int32_t RideCaptures() const { return m_rideNumber; }

    // A capture beside `screenshotPath`: its directory ("." without one) and stem + suffix.
    static std::filesystem::path CapturePath(const std::string& screenshotPath, const std::string& suffix);
    // `GameApp.NumberedShot`: the capture tagged `tag` ("pregen", "woosh", the boot reveal's).
    static std::filesystem::path NumberedShot(const std::string& screenshotPath, const std::string& tag);
    // "kestrelmoor-yyyyMMdd-HHmmss.bmp" of a local time.
    static std::string RequestedScreenshotName(const std::tm& localTime);

private:
    const ClientOptions& m_options;
    Requests m_requests;
    std::size_t m_tickCaptureIndex = 0;
    std::int32_t m_approachNumber = 0;
    std::int32_t m_hopNumber = 0;
    std::int32_t m_liftNumber = 0;
    std::int32_t m_stairsNumber = 0;
    std::int32_t m_rideNumber = 0;
    double m_nextLiftTime = 0.0;
    double m_nextStairsTime = 0.0;
    double m_nextRideTime = 0.0;
    bool m_pregenShotTaken = false;
};

} // namespace Kestrelmoor::Client
