// The audio engine's main-thread cost: one second of 60 frames with 48 voices (24 moving motor
// requests, 21 one-shots, 3 ambient beds) over a back end that plays streamed blocks at their
// rate, synthesis included. Goal: at most 2 % of one core, 20 ms per second. The beds' first
// use synthesizes each loop once, a one-off hitch measured on its own.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "client/audio/AudioEngine.hpp"
#include "fixtures/RecordingAudioBackend.hpp"

namespace {

using namespace Kestrelmoor::Client::Audio;
using Kestrelmoor::TestFixtures::RecordingAudioBackend;

constexpr int FramesPerSecond = 60;
constexpr float FrameSeconds = 1.0f / FramesPerSecond;
constexpr std::array<const char*, 3> Beds{"ambient.city", "ambient.nature", "ambient.night"};
constexpr std::array<const char*, 4> OneShots{"footstep", "door.hiss.open", "brake.squeal", "ui.click"};

SoundManifest EngineManifest()
{
    return SoundManifest::FromEvents(SoundManifest::BuiltInEvents(), {});
}

// 24 buses and cars circling the listener at 20 to 112 voxels, all within their events' range.
std::vector<AudioEngine::MotorRequest> Motors(float t)
{
    std::vector<AudioEngine::MotorRequest> requests(24);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        AudioEngine::MotorRequest& r = requests[i];
        const bool bus = i % 2 == 0;
        const float radius = 20.0f + static_cast<float>(i) * 4.0f;
        const float angle = t * 0.3f + static_cast<float>(i);
        r.Key = 1000 + i;
        r.Profile = bus ? MotorProfile::Bus() : MotorProfile::Car();
        r.EventId = bus ? "motor.bus" : "motor.car";
        r.SpeedVoxPerSec = 10.0f + 30.0f * (0.5f + 0.5f * std::sin(t + static_cast<float>(i)));
        r.Position = {radius * std::cos(angle), 0.0f, radius * std::sin(angle)};
        r.Velocity = {-radius * 0.3f * std::sin(angle), 0.0f, radius * 0.3f * std::cos(angle)};
        r.DistanceVoxels = radius;
        r.Ridden = i == 0;
    }
    return requests;
}

void BM_EngineSecondOf48Voices(benchmark::State& state)
{
    auto owned = std::make_unique<RecordingAudioBackend>();
    RecordingAudioBackend& out = *owned;
    AudioEngine engine(std::move(owned), EngineManifest());
    // Warm: every synthesized take made once (a one-off, measured below), the beds up to level.
    for (std::uint64_t seed = 0; seed < 8; ++seed)
        for (const char* id : OneShots)
            engine.PlayOneShot(id, {}, {}, seed);
    for (int slot = 0; slot < RecordingAudioBackend::VoiceCount; ++slot)
        if (out.At(slot).InUse)
            out.Finish(slot);
    engine.Update(0.0f);
    for (const char* bed : Beds)
        engine.SetAmbient(bed, 0.6f);

    float t = 0.0f;
    std::uint64_t seed = 0;
    std::size_t voices = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < FramesPerSecond; ++frame) {
            t += FrameSeconds;
            const auto requests = Motors(t);
            engine.UpdateMotorVoices(requests);
            // 21 one-shots in flight; three of them end each frame and give their slots back at the
            // update, to be replaced next frame.
            for (int i = 0; engine.OneShotVoiceCount() < 21 && i < 21; ++i, ++seed)
                engine.PlayOneShot(OneShots[seed % OneShots.size()], {5.0f, 0.0f, 3.0f}, {}, seed);
            int finished = 0;
            for (const AudioEngine::OneShotVoice& v : engine.OneShots())
                if (finished < 3 && out.IsPlaying(v.Source)) {
                    out.Finish(v.Source);
                    ++finished;
                }
            for (std::size_t b = 0; b < Beds.size(); ++b)
                engine.SetAmbient(Beds[b], 0.4f + 0.2f * std::sin(t + static_cast<float>(b)));
            voices = static_cast<std::size_t>(engine.MotorVoiceCount() + engine.OneShotVoiceCount() +
                                              engine.AmbientVoiceCount());
            engine.Update(FrameSeconds);
            out.Drain(FrameSeconds);
        }
        benchmark::ClobberMemory();
    }
    // Each iteration is one second of sound: its time in milliseconds is tenths of a percent of a core.
    state.counters["voices"] = static_cast<double>(voices);
}
BENCHMARK(BM_EngineSecondOf48Voices)->Unit(benchmark::kMillisecond);

// The first SetAmbient of a bed on a fresh engine: the bed's loop is synthesized then.
void BM_BedFirstUse(benchmark::State& state)
{
    const char* bed = Beds[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(bed);
    for (auto _ : state) {
        state.PauseTiming();
        AudioEngine engine(std::make_unique<RecordingAudioBackend>(), EngineManifest());
        state.ResumeTiming();
        engine.SetAmbient(bed, 1.0f);
        benchmark::DoNotOptimize(engine.AmbientVoiceCount());
    }
}
BENCHMARK(BM_BedFirstUse)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
