#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrelmoor::Client {
class MenuModel;
}

namespace Kestrelmoor::Client::Probes {

// What the menu shot, menu-flow and about probes read and drive of the front end: the menu phase,
// the backdrop's readiness, the fade and the join flight, the menu and its actions, the screenshot
// of the frame just drawn and the window. The shell implements it over its parts. Main thread.
class FrontEndView {
public:
    virtual ~FrontEndView() = default;

    // Seconds since the application was created.
    virtual double Now() const = 0;
    // 0 no menu, 1 title menu over the backdrop, 2 connecting, 3 in game, 4 paused.
    virtual std::int32_t MenuState() const = 0;
    virtual void SetMenuState(std::int32_t state) = 0;
    // The title-menu backdrop world has finished building.
    virtual bool BackdropReady() const = 0;
    // Vehicle hulls the backdrop shows now.
    virtual std::int32_t Hulls() const = 0;
    virtual bool HasChunkRenderer() const = 0;
    // Meshed chunks of the chunk renderer, 0 without one.
    virtual std::int32_t Meshed() const = 0;
    // Vehicles the transit predictor tracks, 0 without one.
    virtual std::int32_t PredictedVehicles() const = 0;
    virtual std::int64_t WorldClockTicks() const = 0;
    // The screen fade: 0 idle, 1 fading out, 2 holding black, 3 fading in; its purpose 1 entering
    // the world, 2 returning to the menu.
    virtual std::int32_t FadeState() const = 0;
    virtual std::int32_t FadePurpose() const = 0;
    // A join flight exists; it has begun once the frame has started flying it.
    virtual bool JoinFlightRuns() const = 0;
    virtual bool JoinFlightBegun() const = 0;
    // The backdrop's time-of-day sweep of a join is running.
    virtual bool SweepRunning() const = 0;
    virtual MenuModel& Menu() = 0;
    // The menu's action on its selected row.
    virtual void Activate() = 0;
    // Connects to the server the menu's host text names.
    virtual void BeginConnect() = 0;
    // The server to connect to as the environment names it now; none when unset.
    virtual std::optional<std::string> ConnectTarget() const = 0;
    // The audio output is the OpenAL back end (else the silent one).
    virtual bool AudioIsOpenAl() const = 0;
    // Lines of the about page's credits.
    virtual std::int32_t CreditLineCount() const = 0;
    // Saves the frame just drawn as a BMP file, creating missing directories; false (after logging
    // why) when it could not.
    virtual bool SaveScreenshot(const std::filesystem::path& path) = 0;
    virtual void SetExitCode(int code) = 0;
    virtual void CloseWindow() = 0;
};

// Where a front-end probe's lines go (the text after the tag); standard output unless set.
using FrontEndLineSink = std::function<void(std::string_view text)>;

// The front-end probes fail when they have not finished this long after the application started.
inline constexpr double FrontEndBudgetSeconds = 420.0;
// The backdrop counts as presentable with this many meshed chunks.
inline constexpr std::int32_t PresentableMeshes = 150;
// Backdrop ready, hulls shown, a chunk renderer with enough meshes.
bool BackdropPresentable(const FrontEndView& view);

// The menu shot (KESTRELMOOR_MENU_SHOT = a BMP path): once the title menu shows over a presentable
// backdrop (or 180 s have passed) one screenshot of it, then the window closes; exit code 3 when
// the title menu has not shown within the budget. Ticked once per rendered frame after the frame
// is drawn.
class MenuShotProbe {
public:
    static constexpr std::string_view Tag = "menushot";
    // The shot is taken by then even when the backdrop is not presentable.
    static constexpr double ShotAnywayAt = 180.0;

    explicit MenuShotProbe(std::optional<std::filesystem::path> path) : m_path(std::move(path)) {}
    void UseLineSink(FrontEndLineSink sink) { m_sink = std::move(sink); }

    void Tick(FrontEndView& view);
    bool Done() const { return m_done; }

private:
    void Say(std::string_view text) const;

    std::optional<std::filesystem::path> m_path;
    bool m_done = false;
    FrontEndLineSink m_sink;
};

// The menu-flow probe (KESTRELMOOR_MENU_PROBE = a screenshot directory): walks the title menu, the
// options, the connect page, the way into the world (time-of-day sweep, fade or join flight), the
// game, the pause page and the return to the title menu, with a numbered screenshot at each.
// Exit code 3 on failure. Ticked once per rendered frame after the frame is drawn.
class MenuFlowProbe {
public:
    static constexpr std::string_view Tag = "menuprobe";
    static constexpr std::string_view DefaultTarget = "127.0.0.1:8783";
    static constexpr std::int32_t Finished = 99;
    // Stage 35: the join flight exists but has not begun.
    static constexpr std::int32_t FlightHeld = 35;
    // The hero shot waits for a presentable backdrop this long at most; the return until this.
    static constexpr double HeroAnywayAt = 180.0;
    static constexpr double ReturnAnywayAt = 390.0;
    static constexpr double SweepShotGap = 0.9;

    explicit MenuFlowProbe(std::optional<std::filesystem::path> directory) : m_directory(std::move(directory)) {}
    void UseLineSink(FrontEndLineSink sink) { m_sink = std::move(sink); }

    void Tick(FrontEndView& view);

    std::int32_t MenuProbeStage() const { return m_stage; }
    std::int32_t SweepShots() const { return m_sweepShots; }

private:
    void Shot(FrontEndView& view, std::string_view name) const;
    void Finish(FrontEndView& view);
    void Connecting(FrontEndView& view, double now);
    void Say(std::string_view text) const;

    std::optional<std::filesystem::path> m_directory;
    std::int32_t m_stage = 0;
    double m_nextAt = 0.0;
    std::int32_t m_sweepShots = 0;
    double m_sweepShotAt = 0.0;
    FrontEndLineSink m_sink;
};

// The about probe (KESTRELMOOR_ABOUT_PROBE = a screenshot directory): opens the about page, saves
// "about-credits.bmp", goes back to the main page and lets the backdrop's audio run for 100 s.
// Exit code 3 when it has not finished within the budget. Ticked once per rendered frame after the
// frame is drawn.
class AboutProbe {
public:
    static constexpr std::string_view Tag = "aboutprobe";
    static constexpr std::int32_t Finished = 99;
    static constexpr std::string_view ShotName = "about-credits.bmp";
    static constexpr double SettleSeconds = 3.0;
    static constexpr double SoakSeconds = 100.0;

    explicit AboutProbe(std::optional<std::filesystem::path> directory) : m_directory(std::move(directory)) {}
    void UseLineSink(FrontEndLineSink sink) { m_sink = std::move(sink); }

    void Tick(FrontEndView& view);

    std::int32_t AboutProbeStage() const { return m_stage; }

private:
    void Say(std::string_view text) const;

    std::optional<std::filesystem::path> m_directory;
    std::int32_t m_stage = 0;
    double m_nextAt = 0.0;
    FrontEndLineSink m_sink;
};

} // namespace Kestrelmoor::Client::Probes
