// The cost of synthesized sound: one second of a motor voice as the engine streams it (1024-sample
// blocks at 22,050 Hz) and one second's worth of each ambient bed. The motor budget is 1 % of one
// core for 24 voices in real time: one voice-second must take under 10 ms / 24, about 417 us.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "client/audio/MotorProfile.hpp"
#include "client/audio/MotorSynth.hpp"
#include "client/audio/ProceduralSounds.hpp"

namespace {

using namespace Kestrelmoor::Client::Audio;

// 22 blocks: the first whole number of blocks that covers a second.
constexpr int BlocksPerSecond = (22050 + MotorSynth::BlockSamples - 1) / MotorSynth::BlockSamples;

const MotorProfile& ProfileAt(std::int64_t index)
{
    const MotorProfile* profiles[] = {&MotorProfile::Train(), &MotorProfile::Express(), &MotorProfile::Subway(),
                                      &MotorProfile::Bus(), &MotorProfile::Car()};
    return *profiles[index];
}

void BM_MotorVoiceOneSecond(benchmark::State& state)
{
    const MotorProfile& profile = ProfileAt(state.range(0));
    MotorSynth synth(profile, 0x5EED);
    std::vector<std::int16_t> block(MotorSynth::BlockSamples);
    float speed = 0.0f;
    for (auto _ : state) {
        for (int b = 0; b < BlocksPerSecond; ++b) {
            // A vehicle speeding up and slowing down, so the slews and the filter keep moving.
            speed = speed >= profile.CruiseSpeed ? 0.0f : speed + profile.CruiseSpeed / 40.0f;
            synth.Speed = speed;
            synth.Render(block);
        }
        benchmark::DoNotOptimize(block.data());
    }
    state.SetLabel(profile.Name);
    // The share of one core that 24 such voices take in real time (goal: below 0.01).
    state.counters["core_share_24_voices"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 24.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MotorVoiceOneSecond)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_AmbientBed(benchmark::State& state)
{
    static const char* const ids[] = {"ambient.city", "ambient.nature", "ambient.night"};
    const std::string id = ids[state.range(0)];
    std::size_t samples = 0;
    for (auto _ : state) {
        const auto bed = ProceduralSounds::Synthesize(id);
        samples = bed.size();
        benchmark::DoNotOptimize(bed.data());
    }
    state.SetLabel(id);
    // Seconds of computing per second of bed: the bed's time divided by its length.
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter(static_cast<double>(samples) / 22050.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AmbientBed)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace
