/*
 * Compares the rows built for each menu page with rows written out in full: id, label, value and
 * hint. The fixture owns the model, settings, identity and server list; a test changes those
 * fields and calls Build again, so the rows have to follow the current state. Except for the None
 * page, the ids and their order match what the menu model lists, which lets a selection index
 * point at the right row.
 */
#include "client/menu/MenuRows.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/state/ClientIdentity.hpp"
#include "client/state/ClientSettings.hpp"
#include "client/state/ServerRecord.hpp"

namespace Kestrelmoor::Client {
namespace {

using Rows = std::vector<MenuRow>;
constexpr std::nullopt_t None = std::nullopt;

MenuRow R(const char* id, const char* label, std::optional<std::string> value = None,
          std::optional<std::string> hint = None)
{
    return MenuRow{id, label, std::move(value), std::move(hint)};
}

// The size is asserted first because the loop reads actual at the indexes of expected. A failed
// ASSERT returns from this helper only, so the calling test carries on with its later checks.
void ExpectRows(const Rows& actual, const Rows& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << what << " row " << i << ": " << actual[i].ToString();
}

// GoogleTest makes a new fixture object for each test, so changed fields do not carry over.
struct MenuRowsFixture : ::testing::Test {
    MenuModel Model;
    ClientSettings Settings = ClientSettings::Default();
    ClientIdentity Identity{Core::Uuid{}, std::string("Quiet Heron")};
    std::vector<ServerRecord> Servers;

    Rows Build(MenuScreen page, bool fastTravelOff = false, std::int32_t runningViewDistance = 20, bool silent = false,
               bool withIdentity = true)
    {
        // Set directly, since Show also resets state such as EditingHost, which a test may have
        // just set.
        Model.Screen = page;
        return MenuRows::Build(MenuRows::Context{.Model = Model,
                                                 .Settings = Settings,
                                                 .Identity = withIdentity ? &Identity : nullptr,
                                                 .RecentServers = Servers,
                                                 .FastTravelForcedOff = fastTravelOff,
                                                 .RunningViewDistance = runningViewDistance,
                                                 .SilentAudio = silent});
    }
};

TEST_F(MenuRowsFixture, MainPageShowsTheServerAndTheName)
{
    Model.HostText = "play.example.org:9000";
    const Rows main = {
        R("play", "PLAY", "PLAY.EXAMPLE.ORG:9000"),        R("connect", "CONNECT TO..."), R("options", "OPTIONS"),
        R("regen-name", "REGENERATE NAME", "QUIET HERON"), R("about", "ABOUT / CREDITS"), R("quit", "QUIT"),
    };
    ExpectRows(Build(MenuScreen::Main), main, "main");
    // The None page gets the main page's rows, although the model lists no ids for it and so has
    // no selection there.
    ExpectRows(Build(MenuScreen::None), main, "none");
    Rows anonymous = main;
    // Without an identity the row stays and loses just its value, so the rows after it keep their
    // indexes.
    anonymous[3].Value = None;
    ExpectRows(Build(MenuScreen::Main, false, 20, false, false), anonymous, "without identity");
    // A name from the file with a control character in it draws on one line.
    Identity.Name = "Bad\nName";
    EXPECT_EQ(Build(MenuScreen::Main)[3].Value, "BADNAME");
}

TEST_F(MenuRowsFixture, OptionsPageShowsFastTravelAndTheEnvironmentOverride)
{
    Settings.FastTravel = false;
    ExpectRows(Build(MenuScreen::Options),
               {R("graphics", "GRAPHICS", None, "RESOLUTION DETAIL, FOV, POST EFFECTS"),
                R("audio", "AUDIO", None, "MASTER, SFX, AMBIENT + UI VOLUMES"), R("fast-travel", "FAST TRAVEL", "OFF"),
                R("back", "BACK")},
               "options");
    // Turned on first, so the OFF (ENV) below can come from the override alone.
    Settings.FastTravel = true;
    EXPECT_EQ(Build(MenuScreen::Options)[2], R("fast-travel", "FAST TRAVEL", "ON"));
    EXPECT_EQ(Build(MenuScreen::Options, true)[2],
              R("fast-travel", "FAST TRAVEL", "OFF (ENV)", "KESTRELMOOR_FASTTRAVEL=0 OVERRIDES"));
}

TEST_F(MenuRowsFixture, ConnectPageListsTheRecentServersItHas)
{
    Model.HostText = "localhost";
    // The second seed is the largest 64-bit unsigned number, which would print as -1 if it were
    // taken as signed. The third server has no address, yet it keeps its row, with nothing after
    // the label's colon and space.
    Servers = {ServerRecord{"alpha.example:8777", 42, 0, 0, 0, {}},
               ServerRecord{"beta.example:9000", 18446744073709551615ull, 0, 0, 0, {}},
               ServerRecord{std::nullopt, 7, 0, 0, 0, {}}};
    Model.RecentCount = 3;
    ExpectRows(Build(MenuScreen::Connect),
               {R("host", "SERVER", "LOCALHOST"), R("recent-0", "RECENT: ALPHA.EXAMPLE:8777", None, "SEED 42"),
                R("recent-1", "RECENT: BETA.EXAMPLE:9000", None, "SEED 18446744073709551615"),
                R("recent-2", "RECENT: ", None, "SEED 7"), R("connect-go", "CONNECT"), R("back", "BACK")},
               "connect");
    // Only as many recent rows as both the count and the list allow.
    Model.RecentCount = 5;
    Servers.resize(1);
    // The smaller of 5 and 1 gives one recent row, plus host, connect-go and back: four.
    EXPECT_EQ(Build(MenuScreen::Connect).size(), 4u);
    Model.RecentCount = 0;
    EXPECT_EQ(Build(MenuScreen::Connect).size(), 3u);
    Model.EditingHost = true;
    // The underscore marks the end of the text being edited. The model refuses a typed underscore,
    // so the two can't be confused.
    EXPECT_EQ(Build(MenuScreen::Connect)[0], R("host", "SERVER", "LOCALHOST_", "TYPE HOST:PORT, ENTER CONNECTS"));
}

TEST_F(MenuRowsFixture, PauseAndAboutPages)
{
    ExpectRows(Build(MenuScreen::Pause),
               {R("resume", "RESUME"), R("quests", "QUESTS", None, "VIEW + CHOOSE YOUR ACTIVE QUEST"),
                R("options", "OPTIONS"), R("return-to-menu", "RETURN TO MENU", None, "DISCONNECTS FROM THE SERVER")},
               "pause");
    Model.AboutScrollMax = 0;
    ExpectRows(Build(MenuScreen::About), {R("back", "BACK")}, "about, all text visible");
    Model.AboutScrollMax = 7;
    ExpectRows(Build(MenuScreen::About), {R("back", "BACK", None, "UP/DOWN SCROLL THE CREDITS")}, "about, scrolling");
}

TEST_F(MenuRowsFixture, GraphicsPageShowsEverySetting)
{
    Settings.ViewDistance = 24;
    // 1.15 * 100 is slightly below 115 in a double, so the percentage has to be rounded; cutting
    // it off would show 114%. The budget is rounded too, from 11.6 to 12.
    Settings.FovScale = 1.15;
    Settings.Fxaa = false;
    Settings.GodRays = false;
    Settings.AmbientOcclusion = true;
    Settings.MemoryBudgetGiB = 11.6;
    // Bloom, sharpening and colour grading are not set here, so their ON comes from
    // ClientSettings::Default. Passing 24 as the running view distance keeps the restart hint off
    // the first row.
    ExpectRows(Build(MenuScreen::Graphics, false, 24),
               {R("view-distance", "VIEW DISTANCE", "< 24 >"),
                R("fov", "FIELD OF VIEW", "< 115% >", "CONSTRAINS THE SHORTER SCREEN EDGE - APPLIES LIVE"),
                R("fxaa", "FXAA ANTI-ALIASING", "OFF"), R("bloom", "BLOOM", "ON", "SOFT GLOW ON BRIGHT HIGHLIGHTS"),
                R("god-rays", "GOD RAYS", "OFF", "SUNLIGHT SHAFTS FROM THE SKY + WATER"),
                R("sharpen", "SHARPENING", "ON", "CRISPENS THE FINAL IMAGE"),
                R("color-grade", "COLOUR GRADING", "ON", "TIME-OF-DAY TINT + VIGNETTE (TONEMAP STAYS)"),
                R("ambient-occlusion", "AMBIENT OCCLUSION", "ON", "CONTACT SHADOWING IN CREVICES (SSAO)"),
                R("memory-budget", "MEMORY BUDGET", "< 12 GIB >", "CACHES RESIZE LIVE"), R("back", "BACK")},
               "graphics");
    // A view distance other than the running one applies at the next start.
    EXPECT_EQ(Build(MenuScreen::Graphics, false, 20)[0],
              R("view-distance", "VIEW DISTANCE", "< 24 >", "APPLIES AT RESTART"));
    Settings.MemoryBudgetGiB = None;
    Settings.FovScale = 0.6;
    const Rows rows = Build(MenuScreen::Graphics, false, 24);
    EXPECT_EQ(rows[1].Value, "< 60% >");
    EXPECT_EQ(rows[8], R("memory-budget", "MEMORY BUDGET", "< AUTO >", "AUTO SIZING FULLY APPLIES AT RESTART"));
}

TEST_F(MenuRowsFixture, AudioPageShowsVolumesAndTheSilentOutput)
{
    Settings.VolumeMaster = 0.8;
    Settings.VolumeSfx = 0.0;
    Settings.VolumeAmbient = 0.35;
    Settings.VolumeUi = 1.0;
    const Rows audible = {R("vol-master", "MASTER VOLUME", "< 80% >"), R("vol-sfx", "SFX VOLUME", "< 0% >"),
                          R("vol-ambient", "AMBIENT VOLUME", "< 35% >"), R("vol-ui", "UI VOLUME", "< 100% >"),
                          R("back", "BACK")};
    ExpectRows(Build(MenuScreen::Audio), audible, "audio");
    // Losing the audio device changes nothing but the first row's hint; the volumes still show
    // their settings.
    Rows silent = audible;
    silent[0].Hint = "NO AUDIO DEVICE - RUNNING SILENT";
    ExpectRows(Build(MenuScreen::Audio, false, 20, true), silent, "silent");
}

// Control characters are dropped, not replaced by a space, so the tab vanishes from TABHERE. Of
// the terminal sequence just the escape character goes, and the printable [0M stays.
TEST(MenuRowsTest, UpperIsInvariantAsciiWithoutControls)
{
    EXPECT_EQ(MenuRows::Upper("abc-xyz:09 Q"), "ABC-XYZ:09 Q");
    EXPECT_EQ(MenuRows::Upper("tab\there\x1b[0m"), "TABHERE[0M");
    EXPECT_EQ(MenuRows::Upper(""), "");
}

} // namespace
} // namespace Kestrelmoor::Client
