/*
 * Checks how sound rows reach the game: from the built-in table, from the JSON copy embedded in
 * the program, or from an override file on disk. The built-in and embedded rows must agree one by
 * one, so a change to either needs the same change in the other. FromEvents then filters rows by
 * id and licence, and Load chooses between the override and the embedded copy. Console output is
 * captured and compared whole, so an extra log line fails a test as surely as a missing one.
 */
#include "client/audio/SoundManifest.hpp"

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/state/ClientJsonContext.hpp"
#include "fixtures/TempDirectory.hpp"
#include "platform/ProgramFolder.hpp"

using namespace Kestrelmoor::Client;
using namespace Kestrelmoor::Client::Audio;
using Kestrelmoor::TestFixtures::TempDirectory;

namespace {

// Binary mode keeps line ends as written, so byte offsets in parse errors do not depend on the
// platform. The temporary stream closes at the end of the statement, before a caller loads the
// file.
void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Fills the file, the variants and both distances, so that a test can tell which fields are
// cleared by a refused licence and which survive. Attribution stays unset until a test adds one.
SoundEvent Event(const char* id, float gain = 0.5f)
{
    SoundEvent e;
    e.Id = id;
    e.Category = "sfx";
    e.File = std::string("sounds/") + id + ".wav";
    e.Gain = gain;
    e.MinDistance = 3;
    e.MaxDistance = 70;
    e.Variants = std::vector<std::string>{"sounds/alt.wav"};
    return e;
}

SoundAttribution Licensed(const char* license)
{
    SoundAttribution a;
    a.Title = "Hiss";
    a.Author = "A. Recordist";
    a.License = license;
    a.SourceUrl = "https://example.org/hiss";
    return a;
}

} // namespace

TEST(SoundManifestTest, TheEmbeddedCopyHoldsTheBuiltInRowsInOrder)
{
    const auto json = SoundManifest::EmbeddedJson();
    ASSERT_TRUE(json);
    // The copy carries a comment member and line comments, which the reader skips.
    EXPECT_NE(json->find("\"comment\""), std::string::npos);
    EXPECT_NE(json->find("//"), std::string::npos);
    const auto file = ClientJsonContext::Deserialize<SoundManifest::ManifestFile>(*json);
    ASSERT_TRUE(file && file->Events);
    EXPECT_EQ(file->Version, 1);
    // Rows are compared by position, so reordering one of the two lists fails even when both hold
    // the same rows. The size check comes first because the loop indexes both lists with one
    // counter.
    const std::vector<SoundEvent> builtIn = SoundManifest::BuiltInEvents();
    ASSERT_EQ(builtIn.size(), 17u);
    ASSERT_EQ(file->Events->size(), builtIn.size());
    for (std::size_t i = 0; i < builtIn.size(); ++i)
        EXPECT_EQ((*file->Events)[i], builtIn[i]) << builtIn[i].ToString();

    // Spot checks against the table the rows come from.
    const SoundManifest manifest = SoundManifest::FromEvents(builtIn, {});
    EXPECT_EQ(manifest.Events.size(), 17u);
    EXPECT_EQ(manifest.Find("footstep")->Variants->size(), 3u);
    // motor.bus has a row but no sample file, so a missing File is a valid state that users of a
    // row must handle.
    EXPECT_FALSE(manifest.Find("motor.bus")->File);
    EXPECT_EQ(manifest.Find("ambient.nature")->File, "assets/audio/ambient-park.wav");
    EXPECT_EQ(manifest.Find("ride.board")->CategoryKind(), AudioCategory::Ui);
    // The text form prints an absent optional as nothing after the equals sign, writes booleans
    // capitalised, and ends with the category kind derived from the category text. Large distances
    // appear in full, as 1000000, not with an exponent.
    EXPECT_EQ(manifest.Find("door.hiss.open")->ToString(),
              "SoundEvent { Id = door.hiss.open, Category = sfx, File = assets/audio/door-hiss-open.wav, Gain = 0.85, "
              "Loop = False, PitchJitter = 0.05, MinDistance = 4, MaxDistance = 96, Attribution = , Variants = , "
              "CategoryKind = Sfx }");
    EXPECT_EQ(manifest.Find("ambient.city")->ToString(),
              "SoundEvent { Id = ambient.city, Category = ambient, File = assets/audio/ambient-city.wav, Gain = 0.5, "
              "Loop = True, PitchJitter = 0, MinDistance = 1, MaxDistance = 1000000, Attribution = , Variants = , "
              "CategoryKind = Ambient }");
}

TEST(SoundManifestTest, FromEventsDropsBlankIdsLetsTheLaterRowWinAndStripsRefusedSamples)
{
    // Two kinds of unusable id: one made of spaces and one that is absent. Both rows must be
    // dropped.
    SoundEvent blank = Event("   ");
    SoundEvent none = Event("x");
    none.Id.reset();
    SoundEvent refused = Event("door.hiss.open", 0.85f);
    refused.Attribution = Licensed("CC BY-NC 4.0");
    SoundEvent allowed = Event("brake.squeal");
    allowed.Attribution = Licensed("CC BY 4.0");
    SoundEvent unlicensed = Event("station.chime");
    unlicensed.Attribution = Licensed("");
    // Resetting makes the licence absent, which is a different state from a licence with text in
    // it.
    unlicensed.Attribution->License.reset();
    // Seven rows go in. The blank and the absent id fall out, and the two footsteps merge into
    // one, which leaves four.
    const std::vector<SoundEvent> rows{
        Event("footstep", 0.1f), blank, none, Event("footstep", 0.2f), refused, allowed, unlicensed};

    // The single expected line also proves that dropped ids, the repeated footstep and the absent
    // licence are passed over without a message.
    testing::internal::CaptureStdout();
    const SoundManifest manifest = SoundManifest::FromEvents(rows, "/base");
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(manifest.BaseDirectory, "/base");
    ASSERT_EQ(manifest.Events.size(), 4u);
    EXPECT_FLOAT_EQ(manifest.Find("footstep")->Gain, 0.2f);
    EXPECT_EQ(manifest.Find("   "), nullptr);
    EXPECT_EQ(out, "[audio] REFUSED 'door.hiss.open': license 'CC BY-NC 4.0' is NonCommercial/NoDerivatives - "
                   "sample ignored, synthesized fallback kept\n");
    // A refusal clears the file, the variants and the attribution but keeps the row, so the
    // fallback still plays with the gain and distances set for that event.
    const SoundEvent& stripped = *manifest.Find("door.hiss.open");
    EXPECT_FALSE(stripped.File);
    EXPECT_FALSE(stripped.Variants);
    EXPECT_FALSE(stripped.Attribution);
    EXPECT_FLOAT_EQ(stripped.Gain, 0.85f);
    EXPECT_FLOAT_EQ(stripped.MinDistance, 3);
    EXPECT_FLOAT_EQ(stripped.MaxDistance, 70);
    EXPECT_EQ(*manifest.Find("brake.squeal"), allowed);
    // A missing licence neither stops loading nor strips the sample.
    EXPECT_EQ(*manifest.Find("station.chime"), unlicensed);
    EXPECT_EQ(
        manifest.Find("station.chime")->Attribution->ToString(),
        "SoundAttribution { Title = Hiss, Author = A. Recordist, License = , SourceUrl = https://example.org/hiss, "
        "LicenseAllowed = True }");
}

TEST(SoundManifestTest, LicenceTexts)
{
    // Letter case does not matter, and the short marks count at the start of a word: ENCORE passes
    // although it contains NC, while BY-NCA is refused although another letter follows its NC. The
    // word commercial alone is no reason to refuse.
    const std::array<std::pair<const char*, bool>, 16> cases{{
        {"CC BY-NC 4.0", false},
        {"CC-BY-ND", false},
        {"NC", false},
        {"cc by nc-sa", false},
        {"CC BY-NC-ND 3.0", false},
        {"Attribution-NonCommercial 4.0", false},
        {"No Derivatives", false},
        {"nd", false},
        {"CC0", true},
        {"CC BY 4.0", true},
        {"commercial (plan-granted)", true},
        {"", true},
        {"CC BY-SA 4.0", true},
        {"Public domain", true},
        {"ENCORE", true},
        {"BY-NCA", false},
    }};
    for (const auto& [license, allowed] : cases)
        EXPECT_EQ(SoundAttribution::LicenseAllowed(license), allowed) << license;
}

TEST(SoundManifestTest, LoadTakesTheOverrideThenTheEmbeddedCopy)
{
    const TempDirectory dir;
    // Events is the number of rows after loading; 17 means that the embedded copy was used.
    struct Case {
        const char* Name;
        const char* Json; // none: no file at the path
        std::size_t Events;
        const char* Log;
        bool OwnFolder; // the override's folder is the base directory
    };
    // Only a file that cannot be read as a manifest leads to the embedded copy with a message. A
    // readable one without events is taken as it is and gives an empty manifest, and a missing
    // file falls back silently. The broken text is 26 bytes long, so its error at byte 26 is the
    // end of the input.
    const std::array<Case, 6> cases{{
        {"comments and trailing comma",
         "// one event\n{ \"version\": 1, /* block */ \"events\": [ { \"id\": \"ui.click\", \"category\": \"UI\", "
         "\"gain\": 0.25, }, ], }",
         1, "", true},
        {"syntax error", "{ \"events\": [ { \"id\": \"x\" ", 17,
         "[audio] manifest override unreadable (Missing a comma or '}' after an object member. at byte 26) - trying "
         "embedded\n",
         false},
        {"a value of the wrong type", "{ \"events\": [ { \"id\": \"x\", \"gain\": \"loud\" } ] }", 17,
         "[audio] manifest override unreadable ($.events[0].gain: expected a single-precision number) - trying "
         "embedded\n",
         false},
        {"no events", "{ \"version\": 2 }", 0, "", true},
        {"null root", "null", 0, "", true},
        {"no file", nullptr, 17, "", false},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::filesystem::path path = dir.Path() / "audio-manifest.json";
        // The cases share one path, so the file of the previous case must go first; otherwise the
        // case without a file would load the one before it. Removing a file that does not exist is
        // not an error.
        std::filesystem::remove(path);
        if (c.Json != nullptr)
            WriteText(path, c.Json);
        testing::internal::CaptureStdout();
        const SoundManifest manifest = SoundManifest::Load(path);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.Log);
        EXPECT_EQ(manifest.Events.size(), c.Events);
        // The base directory follows the source of the rows: the override's own folder when it is
        // accepted, the program folder when the embedded copy is used.
        EXPECT_EQ(manifest.BaseDirectory,
                  c.OwnFolder ? dir.Path().string() : Kestrelmoor::Platform::ProgramFolder().string());
    }

    // The last case left no file behind, so the first text is written again to look at its fields.
    WriteText(dir.Path() / "audio-manifest.json", cases[0].Json);
    const SoundManifest loaded = SoundManifest::Load(dir.Path() / "audio-manifest.json");
    const SoundEvent& click = *loaded.Find("ui.click");
    // The file says "UI" in capitals, so the category is matched without regard to case.
    EXPECT_EQ(click.CategoryKind(), AudioCategory::Ui);
    EXPECT_FLOAT_EQ(click.Gain, 0.25f);
    EXPECT_FALSE(click.File);
}

TEST(SoundManifestTest, TheDefaultPathIsBesideTheProgram)
{
    // The test's build folder has no "Audio" folder.
    EXPECT_EQ(SoundManifest::DefaultPath(), Kestrelmoor::Platform::ProgramFolder() / "audio-manifest.json");
}
