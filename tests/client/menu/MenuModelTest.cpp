/*
 * Drives the menu's page model through its public fields and methods, with no window or renderer.
 * Show switches the page and resets the selection; MoveSelection then works on the row ids that
 * Items gives for the current page, or scrolls the text on the about page. The parsing and budget
 * helpers are called without a model and checked with tables. Selected is an index into the page's
 * ids, so the order of those ids matters as much as their names.
 */
#include "client/menu/MenuModel.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

using Strings = std::vector<std::string>;

// Blanks around the text and around the port are trimmed, and a leading plus is accepted.
// Splitting at the last colon turns a:b:7000 into host a:b and port 7000. Text without a colon is
// a host on port 8777; a failed parse gives an empty host and that same port.
TEST(MenuModelTest, TryParseHostPortSplitsAtTheLastColonAndChecksThePort)
{
    struct Case {
        const char* Text;
        bool Ok;
        const char* Host;
        std::int32_t Port;
    };
    // Ports run from 1 to 65535, so the table has both ends and their neighbours 0 and 65536.
    // 99999999999 does not fit in 32 bits and must fail too, not wrap to some valid port.
    const Case cases[] = {
        {"  play.example.org:9000 \t", true, "play.example.org", 9000},
        {"play.example.org", true, "play.example.org", 8777},
        {" localhost ", true, "localhost", 8777},
        {"a:b:7000", true, "a:b", 7000},
        {"host: 7000 ", true, "host", 7000},
        {"host:+80", true, "host", 80},
        {"host:1", true, "host", 1},
        {"host:65535", true, "host", 65535},
        {":9000", false, "", 8777},
        {"host:", false, "", 8777},
        {":", false, "", 8777},
        {"host:0", false, "", 8777},
        {"host:65536", false, "", 8777},
        {"host:-5", false, "", 8777},
        {"host:80x", false, "", 8777},
        {"host:99999999999", false, "", 8777},
        {"", false, "", 8777},
        {"   ", false, "", 8777},
    };
    for (const Case& c : cases) {
        const MenuModel::HostPort parsed = MenuModel::TryParseHostPort(c.Text);
        EXPECT_EQ(parsed.Ok, c.Ok) << '"' << c.Text << '"';
        EXPECT_EQ(parsed.Host, c.Host) << '"' << c.Text << '"';
        EXPECT_EQ(parsed.Port, c.Port) << '"' << c.Text << '"';
    }
}

// The steps form a ring of eight: no value, 4, 6, 8, 12, 16, 24, 32. A value between steps counts
// as the step below it, with a small tolerance, so 5 goes up to 6, while 11.995 counts as 12 and
// goes up to 16. Below 4 counts as no value. From 6, at place 2, a step of -9 gives -7, which
// wraps to place 1, the 4.
TEST(MenuModelTest, StepMemoryBudgetWalksTheStepsAndWraps)
{
    struct Case {
        std::optional<double> Current;
        std::int32_t Delta;
        std::optional<double> Expected;
    };
    const Case cases[] = {
        {std::nullopt, +1, 4.0}, {std::nullopt, -1, 32.0},  {32.0, +1, std::nullopt}, {4.0, -1, std::nullopt},
        {5.0, +1, 6.0},          {12.004, -1, 8.0},         {11.995, +1, 16.0},       {3.0, +1, 4.0},
        {3.0, -1, 32.0},         {100.0, +1, std::nullopt}, {24.0, +2, std::nullopt}, {6.0, -9, 4.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuModel::StepMemoryBudget(c.Current, c.Delta), c.Expected)
            << c.Current.value_or(-1.0) << " by " << c.Delta;
}

// With six rows, 0 + 13 wraps to 1, and 1 - 14 = -13 wraps to 5. The C++ remainder of -13 by 6 is
// -1, so a negative result needs a correction to become a row index.
TEST(MenuModelTest, SelectionWrapsAtBothEndsAndEndsHostEditing)
{
    MenuModel model;
    model.Show(MenuScreen::Main);
    model.MoveSelection(-1);
    EXPECT_EQ(model.Selected, 5);
    EXPECT_EQ(model.SelectedId(), "quit");
    model.MoveSelection(+1);
    EXPECT_EQ(model.Selected, 0);
    model.MoveSelection(13);
    EXPECT_EQ(model.Selected, 1);
    model.MoveSelection(-14);
    EXPECT_EQ(model.Selected, 5);

    model.Show(MenuScreen::Connect);
    model.EditingHost = true;
    model.MoveSelection(+1);
    EXPECT_FALSE(model.EditingHost);
    EXPECT_EQ(model.SelectedId(), "connect-go");

    // No rows: nothing is selected and moving does not divide by zero.
    model.Screen = MenuScreen::None;
    model.MoveSelection(+1);
    // Selected was still 1 from the connect page, so the 0 shows that the move resets it.
    EXPECT_EQ(model.Selected, 0);
    EXPECT_EQ(model.SelectedId(), std::nullopt);
    EXPECT_TRUE(model.Items().empty());
}

TEST(MenuModelTest, AboutPageScrollsInsteadOfMovingTheSelection)
{
    MenuModel model;
    model.Show(MenuScreen::About);
    model.AboutScrollMax = 7;
    for (int i = 0; i < 10; ++i)
        model.MoveSelection(+1);
    EXPECT_EQ(model.AboutScroll, 7);
    EXPECT_EQ(model.Selected, 0);
    model.MoveSelection(-3);
    EXPECT_EQ(model.AboutScroll, 4);
    model.ScrollAbout(-20);
    EXPECT_EQ(model.AboutScroll, 0);
    // A negative maximum allows no scrolling at all.
    model.AboutScrollMax = -2;
    // The bounds would be 0 and -2 here, an order for which std::clamp has undefined behaviour.
    model.ScrollAbout(+1);
    EXPECT_EQ(model.AboutScroll, 0);
    // Showing the page again starts at its top.
    model.AboutScrollMax = 7;
    model.ScrollAbout(5);
    model.Show(MenuScreen::About);
    EXPECT_EQ(model.AboutScroll, 0);
}

// A page given to Show wins. Without one, the options page returns to the pause page if it was
// opened from there, and to the main page otherwise; the earlier return page is not kept.
TEST(MenuModelTest, ShowOptionsRemembersWhereBackReturnsTo)
{
    struct Case {
        MenuScreen From;
        MenuScreen EarlierReturn;
        std::optional<MenuScreen> Given;
        MenuScreen Expected;
    };
    const Case cases[] = {
        {MenuScreen::Pause, MenuScreen::Main, std::nullopt, MenuScreen::Pause},
        {MenuScreen::Main, MenuScreen::Pause, std::nullopt, MenuScreen::Main},
        // Back from the graphics page hands the earlier return page on.
        {MenuScreen::Graphics, MenuScreen::Pause, MenuScreen::Pause, MenuScreen::Pause},
        {MenuScreen::Audio, MenuScreen::Main, MenuScreen::Main, MenuScreen::Main},
        // Without a return page, a sub-page counts like the main page.
        {MenuScreen::Graphics, MenuScreen::Pause, std::nullopt, MenuScreen::Main},
    };
    for (const Case& c : cases) {
        MenuModel model;
        model.Screen = c.From;
        model.OptionsReturnTo = c.EarlierReturn;
        // Set to values that Show must clear, so the checks after it can't pass by default.
        model.Selected = 3;
        model.EditingHost = true;
        model.Show(MenuScreen::Options, c.Given);
        EXPECT_EQ(model.OptionsReturnTo, c.Expected) << static_cast<int>(c.From);
        EXPECT_EQ(model.Screen, MenuScreen::Options);
        EXPECT_EQ(model.Selected, 0);
        EXPECT_FALSE(model.EditingHost);
    }
    // Other pages leave the return page alone.
    MenuModel model;
    model.OptionsReturnTo = MenuScreen::Pause;
    model.Show(MenuScreen::Graphics);
    EXPECT_EQ(model.OptionsReturnTo, MenuScreen::Pause);
}

TEST(MenuModelTest, PagesListTheirRowIds)
{
    MenuModel model;
    model.RecentCount = 3;
    struct Case {
        MenuScreen Page;
        Strings Ids;
    };
    const Case cases[] = {
        {MenuScreen::Main, {"play", "connect", "options", "regen-name", "about", "quit"}},
        {MenuScreen::Options, {"graphics", "audio", "fast-travel", "back"}},
        {MenuScreen::Connect, {"host", "recent-0", "recent-1", "recent-2", "connect-go", "back"}},
        {MenuScreen::Pause, {"resume", "quests", "options", "return-to-menu"}},
        {MenuScreen::About, {"back"}},
        {MenuScreen::Audio, {"vol-master", "vol-sfx", "vol-ambient", "vol-ui", "back"}},
        {MenuScreen::Graphics,
         {"view-distance", "fov", "fxaa", "bloom", "god-rays", "sharpen", "color-grade", "ambient-occlusion",
          "memory-budget", "back"}},
    };
    for (const Case& c : cases) {
        model.Show(c.Page);
        EXPECT_EQ(model.Items(), c.Ids) << static_cast<int>(c.Page);
    }
    model.RecentCount = 0;
    EXPECT_EQ(model.ConnectItems(), (Strings{"host", "connect-go", "back"}));
}

TEST(MenuModelTest, SelectIdTakesTheFirstMatchOnly)
{
    MenuModel model;
    model.Show(MenuScreen::Pause);
    EXPECT_TRUE(model.SelectId("options"));
    EXPECT_EQ(model.Selected, 2);
    EXPECT_FALSE(model.SelectId("Options")); // ordinal
    EXPECT_FALSE(model.SelectId("quit"));
    EXPECT_EQ(model.Selected, 2);
    // A selection past the end reads as the last row.
    model.Selected = 40;
    EXPECT_EQ(model.SelectedId(), "return-to-menu");
}

TEST(MenuModelTest, HostFieldTakesHostCharactersLowerCasedUpToTheLimit)
{
    MenuModel model;
    model.HostText.clear();
    EXPECT_FALSE(model.TypeHostChar(U'a')); // not editing
    model.EditingHost = true;
    for (const char32_t c : std::u32string(U"Play-1.Example:90"))
        EXPECT_TRUE(model.TypeHostChar(c));
    EXPECT_EQ(model.HostText, "play-1.example:90");
    // Each of these is refused, including the accented letter outside ASCII. The cast is there
    // because C++20 deletes the output of char32_t to a narrow stream.
    for (const char32_t c : std::u32string(U" /_@\u00e9\n"))
        EXPECT_FALSE(model.TypeHostChar(c)) << static_cast<std::uint32_t>(c);
    model.BackspaceHost();
    EXPECT_EQ(model.HostText, "play-1.example:9");

    // One short of the limit of 48, so Y still fits, in lower case, and z is refused.
    model.HostText = std::string(47, 'x');
    EXPECT_TRUE(model.TypeHostChar(U'Y'));
    EXPECT_EQ(model.HostText.size(), 48u);
    EXPECT_EQ(model.HostText.back(), 'y');
    EXPECT_FALSE(model.TypeHostChar(U'z'));
    EXPECT_EQ(model.HostText.size(), 48u);

    model.EditingHost = false;
    model.BackspaceHost();
    EXPECT_EQ(model.HostText.size(), 48u);
    model.EditingHost = true;
    model.HostText.clear();
    // Empty text needs its own check, since pop_back on an empty string is undefined behaviour.
    model.BackspaceHost();
    EXPECT_TRUE(model.HostText.empty());
}

TEST(MenuModelTest, StartsOnNoPageWithTheDefaultHost)
{
    const MenuModel model;
    EXPECT_EQ(model.HostText, "localhost");
    EXPECT_EQ(model.Screen, MenuScreen::None);
    EXPECT_EQ(model.OptionsReturnTo, MenuScreen::Main);
    EXPECT_FALSE(model.Status);
}

} // namespace
} // namespace Kestrelmoor::Client
