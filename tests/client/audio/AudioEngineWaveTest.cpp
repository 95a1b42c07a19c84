// The engine on the OpenAL back end, recorded by OpenAL Soft's wave writer into KESTRELMOOR_WAV:
// a click, a pause, the city bed, its fade-out and what follows. It writes the time windows of
// each part beside the recording ("<wav>.marks"); engine-wave-check.sh then asks sox whether each
// window sounds or is silent.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "client/audio/AudioEngine.hpp"
#include "client/audio/OpenAlBackend.hpp"

using namespace Kestrelmoor::Client::Audio;

namespace {

// 48 kHz stereo 32-bit float, as with-display.sh configures the writer.
constexpr double RecordedBytesPerSecond = 48000.0 * 2.0 * 4.0;

double RecordedSeconds(const std::filesystem::path& wav)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(wav, ec);
    return ec ? 0.0 : static_cast<double>(size) / RecordedBytesPerSecond;
}

// Polls the condition; the deadline only guards against a hang.
bool WaitForRecording(const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace

TEST(AudioEngineWaveTest, AClickAndTheCityBedSoundAndSilenceFollowsTheFade)
{
    const char* wavEnv = std::getenv("KESTRELMOOR_WAV");
    ASSERT_NE(wavEnv, nullptr) << "run through engine-wave-check.sh";
    const std::filesystem::path wav = std::filesystem::absolute(wavEnv);
    std::filesystem::remove(wav);

    auto backend = OpenAlBackend::TryCreate();
    ASSERT_NE(dynamic_cast<OpenAlBackend*>(backend.get()), nullptr) << "the wave writer did not open";
    AudioEngine engine(std::move(backend), SoundManifest::FromEvents(SoundManifest::BuiltInEvents(), {}));
    engine.Backend().SetListener({0, 0, 0}, {0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    engine.SetVolumes(1.0f, 1.0f, 1.0f, 1.0f);
    // Frames follow the recording's clock: each update advances by what was recorded since the last.
    double last = RecordedSeconds(wav);
    const auto frame = [&] {
        const double now = RecordedSeconds(wav);
        engine.Update(static_cast<float>(now - last));
        last = now;
    };
    const auto runFor = [&](double seconds) {
        const double until = RecordedSeconds(wav) + seconds;
        return WaitForRecording([&] {
            frame();
            return RecordedSeconds(wav) >= until;
        });
    };
    ASSERT_TRUE(runFor(0.3));

    const double clickAt = RecordedSeconds(wav);
    ASSERT_TRUE(engine.PlayOneShot("ui.click", {40.0f, 0.0f, 0.0f}, {}, 1));
    ASSERT_TRUE(WaitForRecording([&] {
        frame();
        return engine.OneShotVoiceCount() == 0;
    }));
    const double clickDone = RecordedSeconds(wav);
    ASSERT_TRUE(runFor(0.6));

    const double bedAt = RecordedSeconds(wav);
    engine.SetAmbient("ambient.city", 1.0f);
    ASSERT_EQ(engine.AmbientVoiceCount(), 1);
    ASSERT_TRUE(runFor(2.0));
    const double fadeAt = RecordedSeconds(wav);
    engine.SetAmbient("ambient.city", 0.0f);
    ASSERT_TRUE(WaitForRecording([&] {
        frame();
        return engine.AmbientVoiceCount() == 0;
    }));
    const double releasedAt = RecordedSeconds(wav);
    // The fade takes about 2 × 0.5 s × log2(0.87 / 0.004) = 3.9 s of recording.
    EXPECT_GT(releasedAt - fadeAt, 3.0);
    EXPECT_LT(releasedAt - fadeAt, 5.0);
    ASSERT_TRUE(runFor(1.2));
    engine.Dispose();

    // Mixing runs ahead of the file by up to a few periods: windows leave a quarter second of slack.
    std::ofstream marks(wav.string() + ".marks");
    marks << fmt::format("sound {:.3f} {:.3f}\n", clickAt, clickDone + 0.25);
    marks << fmt::format("silence {:.3f} {:.3f}\n", clickDone + 0.25, bedAt);
    marks << fmt::format("sound {:.3f} {:.3f}\n", bedAt + 0.3, fadeAt);
    marks << fmt::format("fade {:.3f} {:.3f}\n", fadeAt + 2.0, fadeAt + 2.5);
    marks << fmt::format("silence {:.3f} {:.3f}\n", releasedAt + 0.25, releasedAt + 1.2);
    ASSERT_TRUE(marks.good());
}
