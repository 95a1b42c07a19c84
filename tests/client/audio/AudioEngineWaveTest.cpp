// The engine on the OpenAL back end, recorded by OpenAL Soft's wave writer into KESTRELMOOR_WAV.
// AudioEngineWaveTest: a click, a pause, the city bed, its fade-out and what follows. It writes
// the time windows of each part beside the recording ("<wav>.marks"); engine-wave-check.sh then
// asks sox whether each window sounds or is silent. GameAudioWaveTest: the game audio driving a
// bus past the listener, read back and analysed here.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "client/audio/AudioEngine.hpp"
#include "client/audio/GameAudio.hpp"
#include "client/audio/OpenAlBackend.hpp"
#include "client/scene/GameScene.hpp"
#include "fixtures/RecordedWav.hpp"
#include "fixtures/WaitUntil.hpp"

using namespace Kestrelmoor::Client::Audio;

namespace {

namespace TestFixtures = Kestrelmoor::TestFixtures;

// 48 kHz stereo 32-bit float, as with-display.sh configures the writer.
constexpr double RecordedBytesPerSecond = 48000.0 * 2.0 * 4.0;

double RecordedSeconds(const std::filesystem::path& wav)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(wav, ec);
    return ec ? 0.0 : static_cast<double>(size) / RecordedBytesPerSecond;
}

// Polls the condition; the guard only stops a hang.
testing::AssertionResult WaitForRecording(const std::function<bool()>& condition)
{
    return TestFixtures::WaitUntil(condition, "the wave writer's recording");
}

// The strongest frequency between 40 and 400 Hz over the recording's window [from, to) seconds:
// the window is averaged down to 6 kHz, shaped by a Hann window and scanned every 0.25 Hz.
double StrongestLowHz(const Kestrelmoor::TestFixtures::RecordedWav& r, double from, double to)
{
    constexpr int Decimation = 8;
    std::vector<double> x;
    for (std::size_t i = r.FrameAt(from); i + Decimation <= r.FrameAt(to); i += Decimation) {
        double sum = 0.0;
        for (int k = 0; k < Decimation; ++k)
            sum += r.Mono[i + static_cast<std::size_t>(k)];
        x.push_back(sum / Decimation);
    }
    const double rate = static_cast<double>(r.Rate) / Decimation;
    const double n = static_cast<double>(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] *= 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n);
    double bestHz = 0.0;
    double bestPower = -1.0;
    for (double hz = 40.0; hz <= 400.0; hz += 0.25) {
        const double step = 2.0 * std::numbers::pi * hz / rate;
        double re = 0.0;
        double im = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            re += x[i] * std::cos(step * static_cast<double>(i));
            im -= x[i] * std::sin(step * static_cast<double>(i));
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            bestHz = hz;
        }
    }
    return bestHz;
}

float PeakOf(const Kestrelmoor::TestFixtures::RecordedWav& r, double from, double to)
{
    float peak = 0.0f;
    for (std::size_t i = r.FrameAt(from); i < r.FrameAt(to); ++i)
        peak = std::max(peak, r.Peak[i]);
    return peak;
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

// A bus drives past the listener at 100 vox/s, 12 voxels to the side, fed to the scene as 20
// snapshots a second; the ambient volume is 0, so only the drone sounds. The drone is higher
// while it comes than while it goes, and the recording falls silent soon after the bus leaves the
// scene.
TEST(GameAudioWaveTest, ABusDrivingPastDropsInPitchAndFallsSilentSoonAfterItLeaves)
{
    const char* wavEnv = std::getenv("KESTRELMOOR_WAV");
    ASSERT_NE(wavEnv, nullptr) << "run through scripts/with-display.sh with KESTRELMOOR_WAV set";
    const std::filesystem::path wav = std::filesystem::absolute(wavEnv);
    std::filesystem::remove(wav);

    auto backend = OpenAlBackend::TryCreate();
    ASSERT_NE(dynamic_cast<OpenAlBackend*>(backend.get()), nullptr) << "the wave writer did not open";
    GameAudio audio(std::make_unique<AudioEngine>(std::move(backend),
                                                  SoundManifest::FromEvents(SoundManifest::BuiltInEvents(), {})));
    audio.Engine().SetVolumes(1.0f, 1.0f, 0.0f, 1.0f);
    Kestrelmoor::Client::Scene::GameScene scene;
    constexpr std::int64_t BusId = 0xB05;
    constexpr double Speed = 100.0;
    const glm::vec3 listener{0.0f, 2.0f, 12.0f};

    // The bus starts 350 voxels before the listener, so its smoothed speed has settled before it
    // comes within the bus event's 160 voxels.
    const double start = RecordedSeconds(wav);
    const auto busX = [&](double t) { return -350.0 + Speed * (t - start); };
    double last = start;
    double nextSnapshot = start;
    double passAt = -1.0;
    double leftAt = -1.0;
    ASSERT_TRUE(WaitForRecording([&] {
        // The file grows a mixing period at a time: a frame runs only when its clock has moved on,
        // as a rendered frame's would.
        const double now = RecordedSeconds(wav);
        if (now <= last)
            return false;
        if (leftAt < 0.0 && now >= nextSnapshot) {
            const auto x = static_cast<std::int64_t>(std::llround(busX(now) * 256.0));
            scene.GetOrAddActor(BusId, 3).PushSnapshot(now, 0, x, 0, 0, 16000, 0);
            nextSnapshot += 0.05;
        }
        // The driver hears the bus where the scene shows it, 0.1 s behind its snapshots.
        const double shownX = busX(now - 0.1);
        if (passAt < 0.0 && shownX >= 0.0)
            passAt = now;
        if (leftAt < 0.0 && shownX >= 100.0) {
            scene.BeginDespawn(BusId, now, 0);
            scene.PruneFaded(now + 1.0);
            leftAt = now;
        }
        GameAudio::FrameContext context;
        context.Time = now;
        context.Dt = static_cast<float>(now - last);
        context.ListenerPosition = listener;
        context.DayFraction = 0.5f;
        context.Scene = &scene;
        audio.FrameUpdate(context);
        last = now;
        return leftAt > 0.0 && now >= leftAt + 1.6;
    }));
    ASSERT_TRUE(scene.Actors().empty());
    EXPECT_EQ(audio.Engine().MotorVoiceCount(), 0);
    audio.Dispose();

    const Kestrelmoor::TestFixtures::RecordedWav r = Kestrelmoor::TestFixtures::RecordedWav::Read(wav);
    ASSERT_EQ(r.Rate, 48000);
    ASSERT_GE(r.Mono.size(), r.FrameAt(leftAt + 1.5));
    // What was mixed reaches the file up to a few periods late: the second after the pass starts a
    // quarter second on.
    const double coming = StrongestLowHz(r, passAt - 1.0, passAt);
    const double going = StrongestLowHz(r, passAt + 0.25, passAt + 1.25);
    std::cout << "drone before the pass " << coming << " Hz, after " << going << " Hz\n";
    EXPECT_GT(PeakOf(r, passAt - 1.0, passAt), 0.005f) << "the drone is not heard";
    // At 100 vox/s, with the back end's Doppler factor of 0.25 and sound at 1373 vox/s, the drone
    // comes about 1.8 % high and goes about 1.8 % low.
    EXPECT_GT(coming, going * 1.02);
    EXPECT_GT(PeakOf(r, leftAt - 0.5, leftAt), 0.005f) << "the drone is not heard as the bus leaves";
    EXPECT_LT(PeakOf(r, leftAt + 0.5, leftAt + 1.5), 1e-4f) << "sound after the bus left";
}
