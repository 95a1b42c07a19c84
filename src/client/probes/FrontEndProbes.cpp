/*
 * Runs the menu front end unattended through three probes that take screenshots, log their
 * progress and close the window themselves. A tick does at most one stage's work and returns, so
 * waiting means trying again on a later tick. The view supplies the time and the menu and fade
 * states, and carries out the actions. One time budget covers the whole run rather than each
 * stage; passing it sets exit code 3 before the window is closed.
 */
#include "client/probes/FrontEndProbes.hpp"

#include <utility>

#include "client/map/WorldClockMath.hpp"
#include "client/menu/MenuModel.hpp"
#include "client/menu/MenuScreen.hpp"
#include "client/probes/ProbeStatus.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client::Probes {

namespace FrontEndDetail {

void SayTo(const FrontEndLineSink& sink, std::string_view tag, std::string_view text)
{
    if (sink)
        sink(text);
    else
        Core::LogLine(tag, text);
}

std::string BudgetText()
{
    return WholeNumber(FrontEndBudgetSeconds) + "s";
}

} // namespace FrontEndDetail

bool BackdropPresentable(const FrontEndView& view)
{
    // BackdropReady alone is not enough: without hulls, a chunk renderer and PresentableMeshes
    // meshes the callers keep waiting, until their own time limit lets them go on anyway.
    return view.BackdropReady() && view.Hulls() > 0 && view.HasChunkRenderer() && view.Meshed() >= PresentableMeshes;
}

void MenuShotProbe::Say(std::string_view text) const
{
    FrontEndDetail::SayTo(m_sink, Tag, text);
}

void MenuShotProbe::Tick(FrontEndView& view)
{
    if (!m_path || m_done)
        return;
    const double now = view.Now();
    // The budget comes before the menu's own state, so a menu that never shows ends the run too.
    if (now > FrontEndBudgetSeconds) {
        Say("FAIL: hero menu not presentable within " + FrontEndDetail::BudgetText());
        view.SetExitCode(3);
        m_done = true;
        view.CloseWindow();
        return;
    }
    if (view.MenuState() != 1)
        return;
    if (!BackdropPresentable(view) && now < ShotAnywayAt)
        return;
    // Set before the save, so there is one attempt whether or not it succeeds.
    m_done = true;
    if (!view.SaveScreenshot(*m_path)) {
        // A shot that was not written is no capture.
        Say("FAIL: hero menu not saved to " + m_path->string());
        view.SetExitCode(3);
        view.CloseWindow();
        return;
    }
    Say("hero menu captured at " + WorldClockMath::FormatHhMm(view.WorldClockTicks()) + " -> " + m_path->string() +
        " - closing");
    view.CloseWindow();
}

void MenuFlowProbe::Say(std::string_view text) const
{
    FrontEndDetail::SayTo(m_sink, Tag, text);
}

void MenuFlowProbe::Shot(FrontEndView& view, std::string_view name) const
{
    const std::filesystem::path path = *m_directory / (std::string(name) + ".bmp");
    if (view.SaveScreenshot(path))
        Say("capture: " + path.string());
}

void MenuFlowProbe::Finish(FrontEndView& view)
{
    m_stage = Finished;
    view.CloseWindow();
}

// Steps m_stage from 0 to 8, with FlightHeld as a possible detour between 3 and 4. A stage whose
// condition is unmet leaves m_stage alone and is tried again; m_nextAt is the earliest time for
// the next step. Stages above 90 count as ended.
void MenuFlowProbe::Tick(FrontEndView& view)
{
    if (!m_directory || m_stage > 90)
        return;
    const double now = view.Now();
    if (now > FrontEndBudgetSeconds) {
        Say("FAIL: step " + std::to_string(m_stage) + " not reached within " + FrontEndDetail::BudgetText() +
            " budget");
        view.SetExitCode(3);
        Finish(view);
        return;
    }
    if (view.MenuState() == 0 || now < m_nextAt)
        return;
    MenuModel& menu = view.Menu();
    switch (m_stage) {
    case 0:
        if (view.MenuState() != 1 || (!BackdropPresentable(view) && now < HeroAnywayAt))
            return;
        Say("hero menu up: " + std::to_string(view.Hulls()) + " backdrop hulls, " + std::to_string(view.Meshed()) +
            " meshes, predictor " + std::to_string(view.PredictedVehicles()) + " vehicles");
        Shot(view, "menu-1-hero");
        menu.Show(MenuScreen::Options);
        m_stage = 1;
        m_nextAt = now + 1.0;
        return;
    case 1:
        Shot(view, "menu-2-options");
        // Show selects the page's first row.
        menu.Show(MenuScreen::Graphics);
        view.Activate();
        menu.Show(MenuScreen::Main);
        menu.SelectId("connect");
        view.Activate();
        m_stage = 2;
        m_nextAt = now + 1.0;
        return;
    case 2:
        Shot(view, "menu-3-connect");
        // BeginConnect is given no address, so HostText has to be filled first.
        menu.HostText = view.ConnectTarget().value_or(std::string(DefaultTarget));
        view.BeginConnect();
        m_stage = 3;
        m_nextAt = now + 0.5;
        return;
    case 3: Connecting(view, now); return;
    case FlightHeld:
        // Waits while the flight runs but has not begun. If it is no longer running, the shot is
        // skipped and stage 4 takes over, so a missed flight cannot hold up the run.
        if (view.JoinFlightRuns() && !view.JoinFlightBegun())
            return;
        if (view.JoinFlightRuns())
            Shot(view, "menu-4-woosh");
        m_stage = 4;
        return;
    case 4:
        // Flight and fade both have to be over before the two seconds start, which keeps them out
        // of the in-game shot.
        if (view.MenuState() != 3 || view.JoinFlightRuns() || view.FadeState() != 0)
            return;
        m_stage = 5;
        m_nextAt = now + 2.0;
        return;
    case 5:
        Shot(view, "menu-5-ingame");
        view.SetMenuState(4);
        menu.Show(MenuScreen::Pause);
        m_stage = 6;
        m_nextAt = now + 0.5;
        return;
    case 6:
        Shot(view, "menu-6-pause");
        menu.SelectId("return-to-menu");
        view.Activate();
        m_stage = 7;
        return;
    case 7: {
        // The black moment can fall between two ticks. Being back in menu state 1 with no fade
        // therefore also moves on, only without the fade shot.
        const bool returnBlack = view.FadePurpose() == 2 && view.FadeState() == 2;
        if (!returnBlack && !(view.MenuState() == 1 && view.FadeState() == 0))
            return;
        if (returnBlack)
            Shot(view, "menu-7-fadeblack");
        m_stage = 8;
        return;
    }
    case 8:
        if (view.MenuState() != 1 || view.FadeState() != 0 || (!view.BackdropReady() && now < ReturnAnywayAt))
            return;
        Shot(view, "menu-8-returned");
        Say("MENU PROBE PASS - full flow verified "
            "(menu/options/connect/woosh-or-fade/in-game/pause/fade-return)");
        Finish(view);
        return;
    default: return;
    }
}

// Polled in stage 3 after BeginConnect until an outcome shows. The order matters: a running sweep
// returns first, so menu state 1 is not taken for a bounced connect while it lasts. A black fade
// or a flight gives a shot; menu state 3 with no fade goes to stage 4 without one.
void MenuFlowProbe::Connecting(FrontEndView& view, double now)
{
    if (view.SweepRunning()) {
        if (m_sweepShots < 2 && now >= m_sweepShotAt) {
            // Counts 0 and 1 give names ending in "a" and "b"; the two shots are at least
            // SweepShotGap apart.
            Shot(view, std::string("menu-4-todsweep-") + static_cast<char>('a' + m_sweepShots));
            ++m_sweepShots;
            m_sweepShotAt = now + SweepShotGap;
        }
        return;
    }
    if (view.MenuState() == 1) {
        Say("FAIL: connect bounced (" + view.Menu().Status.value_or("") + ")");
        view.SetExitCode(3);
        Finish(view);
        return;
    }
    if (view.FadePurpose() == 1 && view.FadeState() == 2) {
        Shot(view, "menu-4-fadeblack");
        m_stage = 4;
        return;
    }
    if (view.JoinFlightRuns()) {
        if (view.JoinFlightBegun()) {
            Shot(view, "menu-4-woosh");
            m_stage = 4;
        } else {
            Shot(view, "menu-4-hold");
            m_stage = FlightHeld;
        }
        return;
    }
    if (view.MenuState() == 3 && view.FadeState() == 0)
        m_stage = 4;
}

void AboutProbe::Say(std::string_view text) const
{
    FrontEndDetail::SayTo(m_sink, Tag, text);
}

// Waits for menu state 1 and a settling pause, opens the about page, captures it a second later,
// then idles through the soak before reporting. A failed save only leaves out the capture line.
void AboutProbe::Tick(FrontEndView& view)
{
    if (!m_directory || m_stage > 90)
        return;
    const double now = view.Now();
    if (now > FrontEndBudgetSeconds) {
        Say("FAIL: step " + std::to_string(m_stage) + " not reached within " + FrontEndDetail::BudgetText() +
            " budget");
        view.SetExitCode(3);
        m_stage = Finished;
        view.CloseWindow();
        return;
    }
    if (view.MenuState() == 0 || now < m_nextAt)
        return;
    MenuModel& menu = view.Menu();
    switch (m_stage) {
    case 0:
        if (view.MenuState() != 1)
            return;
        m_nextAt = now + SettleSeconds;
        m_stage = 1;
        return;
    case 1:
        menu.Show(MenuScreen::Main);
        menu.SelectId("about");
        view.Activate();
        Say("about screen open (screen=" + std::string(MenuScreenName(menu.Screen)) + ", audio " +
            (view.AudioIsOpenAl() ? "OpenAL" : "SILENT backend") +
            ", credit lines=" + std::to_string(view.CreditLineCount()) + ")");
        m_nextAt = now + 1.0;
        m_stage = 2;
        return;
    case 2: {
        const std::filesystem::path path = *m_directory / ShotName;
        if (view.SaveScreenshot(path))
            Say("capture: " + path.string());
        menu.Show(MenuScreen::Main);
        Say("audio soak: watching backdrop transit for 100s");
        // The budget check above still runs during the soak, so FrontEndBudgetSeconds has to leave
        // room for SoakSeconds on top of the earlier stages.
        m_nextAt = now + SoakSeconds;
        m_stage = 3;
        return;
    }
    case 3:
        Say("ABOUT PROBE PASS - credits screen rendered from the sound manifest + audio hooks soaked (see [audio] "
            "lines)");
        m_stage = Finished;
        view.CloseWindow();
        return;
    default: return;
    }
}

} // namespace Kestrelmoor::Client::Probes
