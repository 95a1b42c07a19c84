#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "client/probes/FrontEndProbes.hpp"

namespace Kestrelmoor::Client {

struct AppEnvironment;
struct AppState;
class AppAudio;
class AppClock;
class AppMenu;
class ConnectFlow;
class JoinFlightDriver;
class MenuBackdropShell;
class MenuInput;
class WorldConstruction;
class WorldView;

// The shell's side of the menu shot, menu-flow and about probes (switched on by
// KESTRELMOOR_MENU_SHOT, KESTRELMOOR_MENU_PROBE and KESTRELMOOR_ABOUT_PROBE, read once with the
// environment): the front end as they see it, and their ticks after each rendered frame. Main
// thread.
class FrontEndProbeShell final : public Probes::FrontEndView {
public:
    // The parts of the shell the probes read and drive.
    struct Parts {
        const AppClock& Clock;
        AppState& State;
        AppMenu& Menu;
        MenuInput& MenuControls;
        ConnectFlow& Connect;
        JoinFlightDriver& Flight;
        MenuBackdropShell& Backdrop;
        const WorldConstruction& Construction;
        WorldView& World;
        AppAudio& Audio;
        int& ExitCode;
        std::function<void()> CloseWindow;
    };

    FrontEndProbeShell(const AppEnvironment& environment, Parts parts);

    // After the frame is drawn, with its framebuffer size (for the screenshots).
    void MenuShotTick(std::pair<int, int> framebufferSize);
    void MenuProbeTick(std::pair<int, int> framebufferSize);
    void AboutProbeTick(std::pair<int, int> framebufferSize);

    const Probes::MenuShotProbe& MenuShot() const { return m_menuShot; }
    const Probes::MenuFlowProbe& MenuFlow() const { return m_menuFlow; }
    const Probes::AboutProbe& About() const { return m_about; }

    // FrontEndView.
    double Now() const override;
    std::int32_t MenuState() const override;
    void SetMenuState(std::int32_t state) override;
    bool BackdropReady() const override;
    std::int32_t Hulls() const override;
    bool HasChunkRenderer() const override;
    std::int32_t Meshed() const override;
    std::int32_t PredictedVehicles() const override;
    std::int64_t WorldClockTicks() const override;
    std::int32_t FadeState() const override;
    std::int32_t FadePurpose() const override;
    bool JoinFlightRuns() const override;
    bool JoinFlightBegun() const override;
    bool SweepRunning() const override;
    MenuModel& Menu() override;
    void Activate() override;
    void BeginConnect() override;
    std::optional<std::string> ConnectTarget() const override;
    bool AudioIsOpenAl() const override;
    std::int32_t CreditLineCount() const override;
    bool SaveScreenshot(const std::filesystem::path& path) override;
    void SetExitCode(int code) override { m_parts.ExitCode = code; }
    void CloseWindow() override;

private:
    Parts m_parts;
    std::pair<int, int> m_framebufferSize{0, 0};
    Probes::MenuShotProbe m_menuShot;
    Probes::MenuFlowProbe m_menuFlow;
    Probes::AboutProbe m_about;
};

} // namespace Kestrelmoor::Client
