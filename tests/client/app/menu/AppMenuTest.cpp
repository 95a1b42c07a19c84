/*
 * Checks how the menu turns the phase, the launch options, the saved settings, the audio output
 * and the environment into flags, pages and row texts. SetPhase drives the flags and can also move
 * the model to another page; MenuRows gives the rows of the page the model shows. Settings come
 * from a state directory of the test's own, so each test sets that up before it builds
 * AppSettings, and the audio and the menu follow.
 */
#include "client/app/menu/AppMenu.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/AppAudio.hpp"
#include "client/app/menu/AppSettings.hpp"
#include "client/audio/NullAudioBackend.hpp"
#include "client/config/AppEnvironment.hpp"
#include "client/config/ClientOptions.hpp"
#include "fixtures/RecordingAudioBackend.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

using TestFixtures::RecordingAudioBackend;
using TestFixtures::StateDirectory;

ClientOptions MenuOptionsOf(std::vector<std::string> args)
{
    return ClientOptions::Parse(args);
}

// No engine is built here; the returned factory makes a new one each time it is called. The
// backend type decides whether the audio page reports a silent output.
template <typename Backend>
AppAudio::EngineFactory MenuEngineOn()
{
    return [] {
        return std::make_unique<Audio::AudioEngine>(
            std::make_unique<Backend>(), Audio::SoundManifest::FromEvents(Audio::SoundManifest::BuiltInEvents(), {}));
    };
}

TEST(AppMenuTest, FlagsFollowThePhaseAndTheOptions)
{
    StateDirectory dir;
    const AppSettings settings(false);
    AppAudio audio(settings);
    const AppEnvironment environment;
    struct OptionsCase {
        std::vector<std::string> Args;
        bool MainMenu;
    };
    // Naming a server still opens the main menu, while a world seed or a smoke run goes without
    // it.
    const OptionsCase optionCases[] = {
        {{}, true},
        {{"--connect", "play.example.org"}, true},
        {{"--world-seed", "42"}, false},
        {{"--smoke", "30"}, false},
    };
    for (const OptionsCase& c : optionCases) {
        const ClientOptions options = MenuOptionsOf(c.Args);
        const AppMenu menu(options, settings, audio, environment);
        EXPECT_EQ(menu.UseMainMenu(), c.MainMenu) << options.ToString();
    }

    const ClientOptions options;
    AppMenu menu(options, settings, audio, environment);
    struct PhaseCase {
        MenuPhase Phase;
        bool Backdrop;
        bool Overlay;
    };
    const PhaseCase phaseCases[] = {
        {MenuPhase::None, false, false},   {MenuPhase::Title, true, true},   {MenuPhase::Connecting, true, true},
        {MenuPhase::InGame, false, false}, {MenuPhase::Paused, false, true},
    };
    // One menu walks through the phases, so its flags must follow the latest phase and keep
    // nothing of an earlier one.
    for (const PhaseCase& c : phaseCases) {
        menu.SetPhase(c.Phase);
        EXPECT_EQ(menu.MenuBackdropActive(), c.Backdrop) << static_cast<int>(c.Phase);
        EXPECT_EQ(menu.MenuOverlayVisible(), c.Overlay) << static_cast<int>(c.Phase);
    }
}

TEST(AppMenuTest, EnteringTheTitleMenuShowsTheMainPageAndTheGameShowsNone)
{
    StateDirectory dir;
    const AppSettings settings(false);
    AppAudio audio(settings);
    const AppEnvironment environment;
    const ClientOptions options;
    AppMenu menu(options, settings, audio, environment);
    EXPECT_EQ(menu.Phase(), MenuPhase::None);
    EXPECT_EQ(menu.Model().HostText, "localhost");

    menu.Model().Screen = MenuScreen::About;
    // Moved off the first row, so the 0 below proves that entering Title resets the selection.
    menu.Model().Selected = 3;
    menu.SetPhase(MenuPhase::Title);
    EXPECT_EQ(menu.Model().Screen, MenuScreen::Main);
    EXPECT_EQ(menu.Model().Selected, 0);
    // Coming back from connecting keeps the page the player was on.
    menu.Model().Show(MenuScreen::Connect);
    menu.SetPhase(MenuPhase::Connecting);
    menu.SetPhase(MenuPhase::Title);
    // Title opens Main from Connecting as well, although Connect was shown last.
    EXPECT_EQ(menu.Model().Screen, MenuScreen::Main);

    menu.Model().Show(MenuScreen::Connect);
    // Left on so that entering the game has an open edit to end.
    menu.Model().EditingHost = true;
    menu.SetPhase(MenuPhase::InGame);
    EXPECT_EQ(menu.Model().Screen, MenuScreen::None);
    EXPECT_FALSE(menu.Model().EditingHost);
}

TEST(AppMenuTest, RowsTellTheSilentOutputTheEnvironmentAndARestartApart)
{
    StateDirectory dir;
    // Written before AppSettings is built, which is what lets the saved 26 reach the options
    // below.
    StateDirectory::Write(dir.Root() / "settings.json", R"({"ViewDistance": 26, "FastTravel": true})");
    const AppSettings settings(false);
    const ClientOptions options = settings.ApplyTo(ClientOptions{});
    ASSERT_EQ(options.ViewDistance, 26);

    AppAudio silent(settings, MenuEngineOn<Audio::NullAudioBackend>());
    AppAudio audible(settings, MenuEngineOn<RecordingAudioBackend>());
    AppEnvironment forbidden;
    forbidden.FastTravelAllowed = false;
    const AppEnvironment allowed;

    // Shows the page first because the rows belong to the current page; the direct MenuRows calls
    // further down read whichever page was shown last. at() throws for a missing row instead of
    // reading past the end.
    const auto hintOf = [](AppMenu& menu, MenuScreen page, std::size_t row) {
        menu.Model().Show(page);
        return menu.MenuRows().at(row).Hint;
    };
    {
        AppMenu menu(options, settings, silent, allowed);
        // Before load there is no engine and so no claim about the output.
        EXPECT_EQ(hintOf(menu, MenuScreen::Audio, 0), std::nullopt);
        silent.OnLoad();
        EXPECT_EQ(hintOf(menu, MenuScreen::Audio, 0), "NO AUDIO DEVICE - RUNNING SILENT");
        EXPECT_EQ(menu.MenuRows().at(1).Hint, std::nullopt);
        EXPECT_EQ(hintOf(menu, MenuScreen::Options, 2), std::nullopt);
        EXPECT_EQ(menu.MenuRows().at(2).Value, "ON");
        EXPECT_EQ(hintOf(menu, MenuScreen::Graphics, 0), std::nullopt);
    }
    {
        audible.OnLoad();
        AppMenu menu(options, settings, audible, forbidden);
        EXPECT_EQ(hintOf(menu, MenuScreen::Audio, 0), std::nullopt);
        EXPECT_EQ(hintOf(menu, MenuScreen::Options, 2), "KESTRELMOOR_FASTTRAVEL=0 OVERRIDES");
        // FastTravel is saved as true, so OFF can only come from the environment.
        EXPECT_EQ(menu.MenuRows().at(2).Value, "OFF (ENV)");
        // The command line's view distance wins over the saved one for this run.
        const ClientOptions fromCommandLine = settings.ApplyTo(MenuOptionsOf({"--view-distance", "12"}));
        // This run uses 12 while 26 is saved, and that difference brings the hint. With 26 on both
        // sides, as in the first block, there is none.
        AppMenu restart(fromCommandLine, settings, audible, forbidden);
        EXPECT_EQ(hintOf(restart, MenuScreen::Graphics, 0), "APPLIES AT RESTART");
    }
    {
        AppMenu menu(options, settings, audible, allowed);
        menu.Identity = ClientIdentity{Core::Uuid{}, std::string("Quiet Heron")};
        menu.Model().Show(MenuScreen::Main);
        // The row shows the name in capitals, while the identity keeps its own spelling.
        EXPECT_EQ(menu.MenuRows().at(3).Value, "QUIET HERON");
    }
}

} // namespace
} // namespace Kestrelmoor::Client
