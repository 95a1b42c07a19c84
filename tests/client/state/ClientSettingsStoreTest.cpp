/*
 * Checks how the settings file is loaded, saved and merged with the command line. Load falls back
 * to the defaults for a file that is missing or unreadable and brings the values of a readable one
 * into range. Save writes a temporary file and moves it over the old one, first keeping aside an
 * unreadable file it would replace. ApplyToOptions lets stored settings fill in only what the
 * command line left at its defaults. The order of these steps is what protects the player's file,
 * so many tests compare bytes, directory contents and log lines.
 */
#include "client/state/ClientSettingsStore.hpp"

#include <algorithm>
#include <regex>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/menu/AppSettings.hpp"
#include "client/state/ClientJsonContext.hpp"
#include "client/state/StateFile.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

using TestFixtures::StateDirectory;

// Pairs the settings with what the load printed, because the fallback to defaults shows only in
// the log.
struct LoadResult {
    ClientSettings Settings;
    std::string Log;
};

// Captures the output of this one load. Captures do not nest, so a caller has to end its own
// before calling this.
LoadResult LoadFrom(const std::filesystem::path& path)
{
    testing::internal::CaptureStdout();
    ClientSettings settings = ClientSettingsStore::Load(path);
    return {settings, testing::internal::GetCapturedStdout()};
}

TEST(ClientSettingsStoreTest, MissingNullAndUnreadableFilesGiveTheDefaults)
{
    StateDirectory dir;
    const auto path = dir.Root() / "settings.json";
    auto result = LoadFrom(path);
    EXPECT_EQ(result.Settings, ClientSettings::Default());
    EXPECT_EQ(result.Log, "");
    // Has to come before the first Write, which creates the directory. It shows that Load creates
    // neither the file nor its folder.
    EXPECT_FALSE(std::filesystem::exists(dir.Root())); // nothing is written until the first change

    // A null document counts as no settings at all: defaults, and no log line, just like a missing
    // file.
    StateDirectory::Write(path, "null");
    result = LoadFrom(path);
    EXPECT_EQ(result.Settings, ClientSettings::Default());
    EXPECT_EQ(result.Log, "");

    // Well-formed JSON with one unknown member, 11 bytes over the limit once the text around the
    // padding is counted. Its size is thus the only reason to refuse it.
    const std::string huge = "{\"Pad\": \"" + std::string(StateFile::MaxBytes, 'x') + "\"}";
    const std::string unreadable[] = {
        "",
        "{\"ViewDistance\": \"24\"}",
        "{\"Fxaa\": 1}",
        "{\"ViewDistance\": 24",
        std::string("\0\x01\xFF\xFE garbage", 14),
        huge,
    };
    for (const std::string& text : unreadable) {
        StateDirectory::Write(path, text);
        result = LoadFrom(path);
        EXPECT_EQ(result.Settings, ClientSettings::Default()) << text.substr(0, 40);
        // The reason in the parentheses depends on the damage, so only the text before and after
        // it is compared.
        EXPECT_EQ(result.Log.rfind("[settings] unreadable " + path.string() + " (", 0), 0u) << result.Log;
        EXPECT_NE(result.Log.find(") - using defaults\n"), std::string::npos) << result.Log;
        EXPECT_EQ(StateDirectory::Read(path).size(), text.size()); // the bad file stays until a save
    }
}

TEST(ClientSettingsStoreTest, FileValuesAreSanitisedOnLoad)
{
    StateDirectory dir;
    const auto path = dir.Root() / "settings.json";
    // An empty object is a readable file, so it gives the record's own initial values, brought
    // into range, and not Default(): the view distance becomes 10 instead of 20 and Fxaa stays
    // off.
    ClientSettings empty = ClientSettings{};
    empty.ViewDistance = 10; // 0 lifted to the minimum
    const struct {
        const char* Text;
        ClientSettings Expected;
    } cases[] = {
        {"{}", empty},
        {R"({"ViewDistance": 50, "FovScale": 0.1, "VolumeSfx": -3, "MemoryBudgetGiB": 1.5})",
         [] {
             ClientSettings s;
             // Out-of-range values move to the nearest limit and the rest of the file is kept: 50
             // becomes 32, 0.1 becomes 0.6, -3 becomes 0 and 1.5 becomes 2.
             s.ViewDistance = 32;
             s.FovScale = 0.6;
             s.VolumeSfx = 0.0;
             s.MemoryBudgetGiB = 2.0;
             return s;
         }()},
        {R"({"ViewDistance": 20, "WindowW": 1920, "WindowH": null})",
         [] {
             // The window size counts only as a pair: with the height null, the stored width of
             // 1920 is dropped too.
             ClientSettings s;
             s.ViewDistance = 20;
             return s;
         }()},
        {R"({"ViewDistance": 20, "WindowW": 100, "WindowH": 100, "VolumeMaster": 7, "MemoryBudgetGiB": 99})",
         [] {
             ClientSettings s;
             s.ViewDistance = 20;
             // Each side of the window has its own minimum, 800 and 600. The volume stops at 1 and
             // the memory budget at 64.
             s.WindowW = 800;
             s.WindowH = 600;
             s.VolumeMaster = 1.0;
             s.MemoryBudgetGiB = 64.0;
             return s;
         }()},
    };
    for (const auto& c : cases) {
        StateDirectory::Write(path, c.Text);
        EXPECT_EQ(LoadFrom(path).Settings, c.Expected) << c.Text;
    }
}

TEST(ClientSettingsStoreTest, SaveAndLoadRoundTripAndDropUnknownMembers)
{
    StateDirectory dir;
    const auto path = dir.Root() / "nested" / "settings.json";
    // Seeds the file with an unknown member, to show that Save writes the record afresh and does
    // not merge it into the old text.
    StateDirectory::Write(path, R"({"ViewDistance": 12, "Mystery": {"a": 1}})");
    ClientSettings settings = ClientSettings::Default();
    // The values differ from the defaults and lie within the limits, so a member lost on the way,
    // or altered by the range checks in Load, would break the equality below. A negative quest id
    // is kept as it is.
    settings.ViewDistance = 17;
    settings.MemoryBudgetGiB = 6.5;
    settings.VolumeUi = 0.25;
    settings.ActiveQuestId = -4;
    settings.WindowW = 2560;
    settings.WindowH = 1440;
    settings.FovScale = 1.3;
    settings.Sharpen = false;
    settings.AmbientOcclusion = true;
    ClientSettingsStore::Save(path, settings);
    EXPECT_EQ(LoadFrom(path).Settings, settings);
    const std::string text = StateDirectory::Read(path);
    EXPECT_EQ(text.find("Mystery"), std::string::npos);
    // No byte-order mark is written, although one is accepted when reading.
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_FALSE(std::filesystem::exists(StateFile::TempPathFor(path)));
}

TEST(ClientSettingsStoreTest, AStaleTemporaryFileIsOverwrittenAndNeverRead)
{
    StateDirectory dir;
    const auto path = dir.Root() / "settings.json";
    // Valid JSON with a value of its own, 31, so a load that picked up the temporary file would
    // show it.
    StateDirectory::Write(StateFile::TempPathFor(path), R"({"ViewDistance": 31})");
    EXPECT_EQ(LoadFrom(path).Settings, ClientSettings::Default());
    ClientSettingsStore::Save(path, ClientSettings::Default());
    EXPECT_FALSE(std::filesystem::exists(StateFile::TempPathFor(path)));
    EXPECT_EQ(LoadFrom(path).Settings, ClientSettings::Default());
}

TEST(ClientSettingsStoreTest, AWriteInterruptedBeforeTheMoveLeavesTheOldFileIntact)
{
    StateDirectory dir;
    const auto path = dir.Root() / "settings.json";
    ClientSettings old = ClientSettings::Default();
    old.ViewDistance = 14;
    ClientSettingsStore::Save(path, old);
    const std::string oldText = StateDirectory::Read(path);

    ClientSettings next = old;
    next.ViewDistance = 30;
    // The process dies between writing the temporary file and moving it: the hook throws there.
    EXPECT_THROW(
        StateFile::WriteReplacing(path, ClientJsonContext::Serialize(next), [] { throw std::runtime_error("killed"); }),
        std::runtime_error);
    EXPECT_EQ(StateDirectory::Read(path), oldText);
    EXPECT_EQ(LoadFrom(path).Settings, old);
    // The interrupted write leaves a complete temporary file behind. Load ignores it, and the next
    // Save overwrites it and moves it into place.
    EXPECT_EQ(StateDirectory::Read(StateFile::TempPathFor(path)), ClientJsonContext::Serialize(next));

    ClientSettingsStore::Save(path, next);
    EXPECT_EQ(LoadFrom(path).Settings, next);
    EXPECT_FALSE(std::filesystem::exists(StateFile::TempPathFor(path)));
}

TEST(ClientSettingsStoreTest, ASaveThatCannotWriteIsLoggedAndLeavesTheOldFile)
{
    StateDirectory dir;
    const auto path = dir.Root() / "settings.json";
    ClientSettingsStore::Save(path, ClientSettings::Default());
    // A directory where the temporary file belongs makes the write fail, whoever runs the test.
    std::filesystem::create_directories(StateFile::TempPathFor(path));
    ClientSettings next = ClientSettings::Default();
    // Differs from the default of 20, so the final load can tell the old file from the new
    // settings.
    next.ViewDistance = 11;
    testing::internal::CaptureStdout();
    // Save reports the failure in the log and returns normally; an exception here would fail the
    // test.
    ClientSettingsStore::Save(path, next);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.rfind("[settings] save failed (", 0), 0u) << log;
    EXPECT_NE(log.find(") - settings not persisted this run\n"), std::string::npos) << log;
    EXPECT_EQ(LoadFrom(path).Settings, ClientSettings::Default());
}

// The files beside the settings that an unreadable one was kept as.
std::vector<std::filesystem::path> KeptSettings(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("settings.json.bad-", 0) == 0)
            kept.push_back(entry.path());
    // Directory order is unspecified. The names carry the UTC time, so sorting puts an earlier
    // copy first.
    std::sort(kept.begin(), kept.end());
    return kept;
}

TEST(ClientSettingsStoreTest, AnUnreadableFileIsKeptAsideBeforeTheFirstSaveReplacesIt)
{
    StateDirectory dir;
    const auto path = dir.Root() / "settings.json";
    // Every setting the player made, damaged by one field written as text.
    const std::string damaged = R"({"ViewDistance": 26, "Fxaa": false, "VolumeMaster": "0.3", "WindowW": 1920})";
    StateDirectory::Write(path, damaged);

    // The close of a normal run: the loaded defaults take the window size and are saved.
    testing::internal::CaptureStdout();
    // No path is passed in: the checks below hold only if AppSettings uses the file in this test
    // directory. It loads on construction, and remembering the window size saves.
    AppSettings settings(false);
    settings.RememberWindowSize({1280, 720});
    const std::string log = testing::internal::GetCapturedStdout();

    const std::vector<std::filesystem::path> kept = KeptSettings(dir.Root());
    ASSERT_EQ(kept.size(), 1u) << log;
    // "settings.json.bad-" + the UTC time, as the identity file's.
    EXPECT_TRUE(std::regex_match(kept[0].filename().string(), std::regex(R"(settings\.json\.bad-\d{8}T\d{6}Z)")))
        << kept[0];
    // The copy holds the damaged text byte for byte, so the three good values in it can still be
    // recovered by hand.
    EXPECT_EQ(StateDirectory::Read(kept[0]), damaged);
    // Reported when read, then where it was kept, before the new file was written.
    const auto unreadable = log.find("[settings] unreadable " + path.string() + " (");
    const auto aside = log.find("[settings] kept the unreadable settings file as " + kept[0].string() + "\n");
    EXPECT_EQ(unreadable, 0u) << log;
    // A missing line would give npos, the largest value, and the comparison below would still
    // hold, so presence is checked separately.
    EXPECT_NE(aside, std::string::npos) << log;
    EXPECT_LT(unreadable, aside) << log;
    // Nothing from the damaged file is carried over, not even its valid view distance of 26 or its
    // window width: only the defaults and the remembered size are saved.
    ClientSettings expected = ClientSettings::Default();
    expected.WindowW = 1280;
    expected.WindowH = 720;
    EXPECT_EQ(LoadFrom(path).Settings, expected);

    // The next save replaces the good file it wrote: nothing more is kept.
    expected.ViewDistance = 12;
    testing::internal::CaptureStdout();
    ClientSettingsStore::Save(path, expected);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(KeptSettings(dir.Root()).size(), 1u);
    EXPECT_EQ(LoadFrom(path).Settings, expected);

    // A second damaged file within the same second is kept too, beside the first.
    StateDirectory::Write(path, "{\"Fxaa\": 1}");
    testing::internal::CaptureStdout();
    // No load has seen this damaged text, so Save has to examine the file on disk itself and
    // cannot rely on an earlier Load having reported it.
    ClientSettingsStore::Save(path, expected);
    testing::internal::GetCapturedStdout();
    const std::vector<std::filesystem::path> both = KeptSettings(dir.Root());
    ASSERT_EQ(both.size(), 2u);
    // One comparison covers both the contents and the order: the older copy sorts first and has
    // not been overwritten by the second.
    EXPECT_EQ(StateDirectory::Read(both[0]) + StateDirectory::Read(both[1]), damaged + "{\"Fxaa\": 1}");
}

TEST(ClientSettingsStoreTest, AGoodFileIsReadAndReplacedWithoutACopy)
{
    StateDirectory dir;
    const auto path = dir.Root() / "settings.json";
    ClientSettings saved = ClientSettings::Default();
    saved.ViewDistance = 28;
    saved.VolumeSfx = 0.5;
    ClientSettingsStore::Save(path, saved);
    const std::string text = StateDirectory::Read(path);
    // Taken before the load, so that a rewrite with identical text could still show as a changed
    // time.
    const auto written = std::filesystem::last_write_time(path);

    // Loading it logs nothing and leaves it as it is.
    const LoadResult loaded = LoadFrom(path);
    EXPECT_EQ(loaded.Settings, saved);
    EXPECT_EQ(loaded.Log, "");
    EXPECT_EQ(StateDirectory::Read(path), text);
    EXPECT_EQ(std::filesystem::last_write_time(path), written);

    // A save replaces it in place, logging nothing and keeping no copy.
    saved.FovScale = 1.2;
    testing::internal::CaptureStdout();
    ClientSettingsStore::Save(path, saved);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(LoadFrom(path).Settings, saved);
    // Only an unreadable file earns a copy; otherwise each ordinary save would leave another file
    // behind.
    EXPECT_TRUE(KeptSettings(dir.Root()).empty());
}

TEST(ClientSettingsStoreTest, ApplyToOptionsChangesOnlyWhatTheCommandLineLeftAtDefaults)
{
    // Built in memory and never passed through Load, so a case can hold a value such as 40 that a
    // loaded file would not.
    const auto settingsWith = [](std::int32_t view, bool fxaa, std::optional<double> budget) {
        ClientSettings s = ClientSettings::Default();
        s.ViewDistance = view;
        s.Fxaa = fxaa;
        s.MemoryBudgetGiB = budget;
        return s;
    };
    const auto optionsWith = [](std::int32_t view, bool fxaa, std::optional<double> budget) {
        ClientOptions o;
        o.ViewDistance = view;
        o.Fxaa = fxaa;
        o.MemoryBudgetGiB = budget;
        return o;
    };
    // A view distance of 20, Fxaa on and no budget count as untouched on the command line. A
    // stored view then applies, clamped to 32, and stored Fxaa can only switch it off. A stored
    // budget that is taken over also limits the view: 4 GiB brings 20 down to 10, and with 64 GiB
    // the stored 24 ends as 20. A budget from the command line leaves the view alone.
    const struct {
        ClientOptions Options;
        ClientSettings Settings;
        std::int32_t View;
        bool Fxaa;
        std::optional<double> Budget;
    } cases[] = {
        {optionsWith(20, true, {}), settingsWith(24, true, {}), 24, true, {}},
        {optionsWith(24, true, {}), settingsWith(12, true, {}), 24, true, {}},
        {optionsWith(20, true, {}), settingsWith(20, false, {}), 20, false, {}},
        {optionsWith(20, false, {}), settingsWith(20, true, {}), 20, false, {}}, // never switched on
        {optionsWith(20, true, {}), settingsWith(40, true, {}), 32, true, {}},   // clamped
        {optionsWith(20, true, {}), settingsWith(20, true, 4.0), 10, true, 4.0}, // ceiling of 4 GiB
        {optionsWith(20, true, {}), settingsWith(24, true, 64.0), 20, true, 64.0},
        {optionsWith(14, true, {}), settingsWith(24, true, 16.0), 14, true, 16.0},
        {optionsWith(20, true, 4.0), settingsWith(20, true, 16.0), 20, true, 4.0}, // the command line wins, no ceiling
    };
    for (const auto& c : cases) {
        const ClientOptions applied = ClientSettingsStore::ApplyToOptions(c.Options, c.Settings);
        EXPECT_EQ(applied.ViewDistance, c.View) << c.Settings.ToString();
        EXPECT_EQ(applied.Fxaa, c.Fxaa) << c.Settings.ToString();
        EXPECT_EQ(applied.MemoryBudgetGiB, c.Budget) << c.Settings.ToString();
        // Puts the three merged members back to their input values; comparing the whole record
        // then catches a change to any other member that its equality covers.
        ClientOptions rest = applied;
        rest.ViewDistance = c.Options.ViewDistance;
        rest.Fxaa = c.Options.Fxaa;
        rest.MemoryBudgetGiB = c.Options.MemoryBudgetGiB;
        EXPECT_EQ(rest, c.Options); // nothing else changes
    }
}

TEST(ClientSettingsStoreTest, TextFormListsTheMembersInOrder)
{
    // Unset values print as nothing after the equals sign, where the JSON form writes null, and
    // booleans start with a capital letter.
    EXPECT_EQ(
        ClientSettings::Default().ToString(),
        "ClientSettings { ViewDistance = 20, Fxaa = True, MemoryBudgetGiB = , FastTravel = True, VolumeMaster = 0.8, "
        "VolumeSfx = 1, VolumeAmbient = 1, VolumeUi = 1, ActiveQuestId = , WindowW = , WindowH = , FovScale = 1, "
        "Bloom = True, GodRays = True, Sharpen = True, ColorGrade = True, AmbientOcclusion = False }");
}

} // namespace
} // namespace Kestrelmoor::Client
