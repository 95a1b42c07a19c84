/*
 * Checks how the stored client settings reach a run, with a settings.json in a StateDirectory as
 * the state that the objects share. A test writes the file or lets the settings object write it,
 * builds AppSettings with the scripted flag, and reads the result back through that object or a
 * fresh one, which shows what is on disk and not just in memory. The StateDirectory comes first in
 * each test, because the settings path lies inside it.
 */
#include "client/app/menu/AppSettings.hpp"

#include <gtest/gtest.h>

#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

using TestFixtures::StateDirectory;

constexpr const char* Saved = R"({"ViewDistance": 24, "Fxaa": false, "WindowW": 1024, "WindowH": 768})";

TEST(AppSettingsTest, ANormalRunFoldsTheSettingsInAndSavesAChangedWindowSize)
{
    StateDirectory dir;
    const auto path = dir.Root() / "settings.json";
    StateDirectory::Write(path, Saved);
    AppSettings settings(false);
    EXPECT_EQ(AppSettings::FilePath(), path);
    EXPECT_EQ(settings.Current().ViewDistance, 24);
    const ClientOptions options = settings.ApplyTo(ClientOptions{});
    EXPECT_EQ(options.ViewDistance, 24);
    EXPECT_FALSE(options.Fxaa);
    EXPECT_EQ(settings.SavedWindowSize(), (std::pair{1024, 768}));

    // The same size, or one with a side of 0 (a minimised window), writes nothing.
    for (const auto& size : {std::pair{1024, 768}, std::pair{0, 500}, std::pair{800, -1}}) {
        settings.RememberWindowSize(size);
        // The raw text is compared, so a save that kept the values but wrote them in another
        // layout would fail here as well.
        EXPECT_EQ(StateDirectory::Read(path), Saved);
    }
    settings.RememberWindowSize({1280, 720});
    EXPECT_EQ(settings.Current().WindowW, 1280);
    EXPECT_EQ(AppSettings(false).SavedWindowSize(), (std::pair{1280, 720}));
    // The view distance is read back from the file that the window size was saved to, so the save
    // must carry the other settings along.
    EXPECT_EQ(AppSettings(false).Current().ViewDistance, 24);
}

TEST(AppSettingsTest, AScriptedRunReadsButNeitherFoldsNorSaves)
{
    StateDirectory dir;
    const auto path = dir.Root() / "settings.json";
    StateDirectory::Write(path, Saved);
    AppSettings settings(true);
    EXPECT_EQ(settings.Current().ViewDistance, 24); // read all the same
    EXPECT_EQ(settings.ApplyTo(ClientOptions{}), ClientOptions{});
    // An empty optional: a scripted run gets no size, although the file holds 1024 x 768.
    EXPECT_FALSE(settings.SavedWindowSize());
    settings.RememberWindowSize({1280, 720});
    EXPECT_EQ(StateDirectory::Read(path), Saved);
}

TEST(AppSettingsTest, AScriptedRunForcesEffectsOnAndTakesTheOptionInTheTwoValueForm)
{
    StateDirectory dir;
    const AppSettings normal(false);
    const AppSettings scripted(true);
    struct Case {
        bool Setting;
        bool NormalOn;
        bool ScriptedOn;
    };
    // A normal run follows the setting, while a scripted run has the effect on even for a setting
    // of false.
    for (const Case& c : {Case{false, false, true}, Case{true, true, true}}) {
        EXPECT_EQ(normal.EffectOn(c.Setting), c.NormalOn) << c.Setting;
        EXPECT_EQ(scripted.EffectOn(c.Setting), c.ScriptedOn) << c.Setting;
    }
    // (interactive, scripted): the setting for the player, the option in a scripted run.
    EXPECT_TRUE(normal.EffectOn(true, false));
    EXPECT_FALSE(normal.EffectOn(false, true));
    EXPECT_FALSE(scripted.EffectOn(true, false));
    EXPECT_TRUE(scripted.EffectOn(false, true));
}

TEST(AppSettingsTest, ReplaceMakesCurrentAndSaves)
{
    StateDirectory dir;
    AppSettings settings(false);
    EXPECT_EQ(settings.Current(), ClientSettings::Default());
    // Loading with no file gives the defaults and leaves the directory uncreated, so Replace has
    // to create it before it can write.
    EXPECT_FALSE(std::filesystem::exists(dir.Root()));
    ClientSettings next = ClientSettings::Default();
    next.ActiveQuestId = 7;
    settings.Replace(next);
    EXPECT_EQ(settings.Current(), next);
    EXPECT_EQ(AppSettings(true).Current(), next);
}

TEST(AppSettingsTest, TheQuestSelectionIsTheStoredActiveQuest)
{
    StateDirectory dir;
    EXPECT_EQ(AppSettings(false).QuestSelection(), Scene::QuestActiveSelection{});
    for (const std::int32_t stored : {7, -1}) {
        ClientSettings next = ClientSettings::Default();
        next.ActiveQuestId = stored;
        // The writer is a temporary, so the value can reach the readers below only through the
        // file.
        AppSettings(false).Replace(next);
        // Scripted runs read the settings, so they track the same quest.
        for (const bool scripted : {false, true})
            EXPECT_EQ(AppSettings(scripted).QuestSelection(), Scene::QuestActiveSelection{stored}) << stored;
    }
}

TEST(AppSettingsTest, TheQuestLogsPickIsSavedAndReadBackAsTheTrackedQuest)
{
    StateDirectory dir;
    StateDirectory::Write(dir.Root() / "settings.json", Saved);
    AppSettings settings(false);
    for (const std::int32_t choice : {3, Scene::QuestActiveSelection::NoQuest}) {
        settings.SaveQuestSelection(Scene::QuestActiveSelection{choice});
        const AppSettings reread(false);
        EXPECT_EQ(reread.QuestSelection().Choice, choice);
        EXPECT_EQ(reread.Current().ViewDistance, 24); // the rest of the file stays
    }
}

} // namespace
} // namespace Kestrelmoor::Client
