/*
 * Follows the audio wrapper from before loading to a repeated disposal, with a recording backend
 * in place of a real output. The engine comes from a factory passed in by the test, which shows
 * when it is built and how often.
 */
#include "client/app/AppAudio.hpp"

#include <gtest/gtest.h>

#include "fixtures/RecordingAudioBackend.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

using TestFixtures::RecordingAudioBackend;
using TestFixtures::StateDirectory;

// A scripted run still takes the saved volumes.
TEST(AppAudioTest, LoadCreatesTheEngineAndAppliesTheSavedVolumesDisposeReleasesTheOutput)
{
    StateDirectory dir;
    StateDirectory::Write(dir.Root() / "settings.json",
                          R"({"VolumeMaster": 0.3, "VolumeSfx": 0.6, "VolumeAmbient": 0.2, "VolumeUi": 0.9})");
    const AppSettings settings(true);
    RecordingAudioBackend* out = nullptr;
    int made = 0;
    // The engine takes ownership of the backend, so a raw pointer is kept to read what reached it.
    // The counter shows that loading calls the factory exactly once.
    AppAudio audio(settings, [&] {
        ++made;
        auto backend = std::make_unique<RecordingAudioBackend>();
        out = backend.get();
        return std::make_unique<Audio::AudioEngine>(
            std::move(backend), Audio::SoundManifest::FromEvents(Audio::SoundManifest::BuiltInEvents(), {}));
    });
    audio.ApplyAudioVolumes(); // no engine yet: nothing happens
    EXPECT_EQ(audio.Engine(), nullptr);

    audio.OnLoad();
    ASSERT_NE(audio.Engine(), nullptr);
    ASSERT_NE(audio.Game(), nullptr);
    // The game's sounds must play through the very engine the factory made, not through a second
    // one.
    EXPECT_EQ(&audio.Game()->Engine(), audio.Engine());
    EXPECT_EQ(made, 1);
    // The master volume is observed as the backend's listener gain, the other three as levels on
    // the engine.
    EXPECT_FLOAT_EQ(out->ListenerGain, 0.3f);
    EXPECT_FLOAT_EQ(audio.Engine()->Sfx(), 0.6f);
    EXPECT_FLOAT_EQ(audio.Engine()->Ambient(), 0.2f);
    EXPECT_FLOAT_EQ(audio.Engine()->Ui(), 0.9f);

    audio.Dispose();
    EXPECT_EQ(out->Disposals, 1);
    EXPECT_EQ(audio.Engine(), nullptr);
    EXPECT_EQ(audio.Game(), nullptr);
    // A second disposal, with the engine already gone, must be harmless.
    audio.Dispose();
}

} // namespace
} // namespace Kestrelmoor::Client
