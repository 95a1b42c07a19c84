// The game audio driver's main-thread cost per rendered frame: 30 vehicles (buses, cars, metro
// and train cars) and 20 walking people around a moving listener, greenery read from a resident
// chunk source, over a back end that plays streamed blocks at their rate. BM_GameAudioFrame is a
// whole FrameUpdate (the vehicles' snapshots counted against the driver), once with the motor
// synthesis (/1) and once with every stream reported full (/0: the driver's own work plus the
// engine's bookkeeping, an upper bound of the driver's part). BM_GameAudioEngineShare makes the
// engine calls of such a frame alone (30 motor requests, the three beds, the update, the
// footsteps). Goal: the driver's own part at most 50 µs a frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "client/audio/AmbientMix.hpp"
#include "client/audio/GameAudio.hpp"
#include "client/scene/GameScene.hpp"
#include "core/Voxels/Chunk32.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/FixedChunkSource.hpp"
#include "fixtures/RecordingAudioBackend.hpp"

namespace {

using namespace Kestrelmoor::Client;
using Kestrelmoor::TestFixtures::FixedChunkSource;
using Kestrelmoor::TestFixtures::RecordingAudioBackend;

constexpr float FrameDt = 1.0f / 60.0f;
constexpr int VehicleCount = 30;
constexpr int WalkerCount = 20;
constexpr std::array<std::uint8_t, 4> VehicleKinds{3, 7, 4, 2};

Audio::SoundManifest GameAudioManifest()
{
    return Audio::SoundManifest::FromEvents(Audio::SoundManifest::BuiltInEvents(), {});
}

glm::vec3 VehicleAt(int i, double t)
{
    const float radius = 20.0f + static_cast<float>(i) * 3.0f;
    const float angle = static_cast<float>(t) * 0.4f + static_cast<float>(i);
    return {radius * std::cos(angle), 10.0f, radius * std::sin(angle)};
}

// The vehicles circle the listener, sending 20 snapshots a second (pushed by the frame loop); the
// walkers keep their gait.
struct AudioBenchWorld {
    AudioBenchWorld()
    {
        for (int s = 0; s < 16; ++s)
            PushVehicles(0.05 * s);
        for (int i = 0; i < WalkerCount; ++i) {
            const float d = 3.0f + static_cast<float>(i) * 1.8f;
            Scene::ActorVisual& person = Scene.GetOrAddActor(500 + i, 0);
            person.PushSnapshot(0.0, 0, static_cast<std::int64_t>(d * 256), 10 * 256, 0, 0, 0);
            person.UpdateLocomotion({d, 10.0f, 0.0f}, 0.0, false);
            person.UpdateLocomotion({d, 10.0f, 0.4f}, 0.1, false);
        }
        auto leaves = std::make_shared<Kestrelmoor::Core::Voxels::Chunk32>();
        for (std::size_t v = 0; v < leaves->Voxels.size(); v += 7)
            leaves->Voxels[v] = Kestrelmoor::Core::Voxels::MaterialIds::TreeLeaves;
        Chunks.Fill = leaves;
    }

    void PushVehicles(double at)
    {
        for (int i = 0; i < VehicleCount; ++i) {
            const glm::vec3 p = VehicleAt(i, at);
            Scene.GetOrAddActor(100 + i, VehicleKinds[static_cast<std::size_t>(i) % VehicleKinds.size()])
                .PushSnapshot(at, 0, static_cast<std::int64_t>(p.x * 256), static_cast<std::int64_t>(p.y * 256),
                              static_cast<std::int64_t>(p.z * 256), 0, 0);
        }
    }

    Scene::GameScene Scene;
    FixedChunkSource Chunks{false};
};

// Plays the streams on by a frame and lets the one-shots end, so voices never run out.
void PlayOn(RecordingAudioBackend& out)
{
    out.Drain(FrameDt);
    for (int slot = 0; slot < RecordingAudioBackend::VoiceCount; ++slot) {
        const RecordingAudioBackend::Slot& s = out.At(slot);
        if (s.InUse && s.Playing && !s.Loop && s.BlocksQueued == 0)
            out.Finish(slot);
    }
}

// state.range(0): 1 with the motor synthesis, 0 with every stream reported full, so the frame is
// the driver's work and the engine's bookkeeping only.
void BM_GameAudioFrame(benchmark::State& state)
{
    AudioBenchWorld world;
    auto owned = std::make_unique<RecordingAudioBackend>();
    RecordingAudioBackend& out = *owned;
    if (state.range(0) == 0)
        out.ReportQueuedAtLeast = Audio::AudioEngine::StreamDepth;
    Audio::GameAudio audio(std::make_unique<Audio::AudioEngine>(std::move(owned), GameAudioManifest()));
    double t = 0.8;
    double nextSnapshot = 0.8;
    const auto frame = [&] {
        t += FrameDt;
        if (t >= nextSnapshot) {
            world.PushVehicles(t);
            nextSnapshot += 0.05;
        }
        Audio::GameAudio::FrameContext c;
        c.Time = t;
        c.Dt = FrameDt;
        c.ListenerPosition = {std::cos(static_cast<float>(t)), 16.0f, std::sin(static_cast<float>(t))};
        c.PlayerFeet = c.ListenerPosition - glm::vec3(0.0f, 6.0f, 0.0f);
        c.PlayerSpeed = 4.0f;
        c.PlayerWalking = true;
        c.DayFraction = 0.3f;
        c.Scene = &world.Scene;
        c.Chunks = &world.Chunks;
        audio.FrameUpdate(c);
        PlayOn(out);
    };
    // Warm: every take and bed made once, the beds up to level.
    for (int i = 0; i < 120; ++i)
        frame();
    for (auto _ : state)
        frame();
    state.counters["motors"] = audio.Engine().MotorVoiceCount();
    state.counters["oneshots"] = audio.Engine().OneShotVoiceCount();
    int blocks = 0;
    for (int slot = 0; slot < RecordingAudioBackend::VoiceCount; ++slot)
        blocks += out.At(slot).BlocksQueued;
    state.counters["blocks"] = blocks;
}
BENCHMARK(BM_GameAudioFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_GameAudioEngineShare(benchmark::State& state)
{
    auto owned = std::make_unique<RecordingAudioBackend>();
    RecordingAudioBackend& out = *owned;
    Audio::AudioEngine engine(std::move(owned), GameAudioManifest());
    std::vector<Audio::AudioEngine::MotorRequest> requests(VehicleCount);
    double t = 0.8;
    std::uint64_t frames = 0;
    const auto frame = [&] {
        t += FrameDt;
        const glm::vec3 listener{std::cos(static_cast<float>(t)), 16.0f, std::sin(static_cast<float>(t))};
        engine.Backend().SetListener(listener, {}, {0, 0, -1}, {0, 1, 0});
        for (int i = 0; i < VehicleCount; ++i) {
            const auto [profile, event] =
                Audio::GameAudio::ProfileFor(VehicleKinds[static_cast<std::size_t>(i) % VehicleKinds.size()], 0);
            Audio::AudioEngine::MotorRequest& r = requests[static_cast<std::size_t>(i)];
            const glm::vec3 p = VehicleAt(i, t - 0.1);
            r.Key = static_cast<std::uint64_t>(100 + i);
            r.Profile = profile;
            r.EventId.assign(event);
            r.SpeedVoxPerSec = glm::length(glm::vec2(p.x, p.z)) * 0.4f;
            r.Position = p;
            r.Velocity = glm::vec3(-p.z, 0.0f, p.x) * 0.4f;
            r.DistanceVoxels = glm::length(p - listener);
        }
        engine.UpdateMotorVoices(requests);
        // About the driver's rate of steps: the player's and eight walkers' at 4 vox/s.
        if (++frames % 5 == 0)
            engine.PlayOneShot("footstep", listener, {}, frames);
        engine.SetAmbient("ambient.city", Audio::AmbientMix::CityGain(0.3f, 0.5f));
        engine.SetAmbient("ambient.nature", Audio::AmbientMix::NatureGain(0.3f, 0.5f));
        engine.SetAmbient("ambient.night", Audio::AmbientMix::NightGain(0.3f, 0.5f));
        engine.Update(FrameDt);
        PlayOn(out);
    };
    for (int i = 0; i < 120; ++i)
        frame();
    for (auto _ : state)
        frame();
    state.counters["motors"] = engine.MotorVoiceCount();
    int blocks = 0;
    for (int slot = 0; slot < RecordingAudioBackend::VoiceCount; ++slot)
        blocks += out.At(slot).BlocksQueued;
    state.counters["blocks"] = blocks;
}
BENCHMARK(BM_GameAudioEngineShare)->Unit(benchmark::kMicrosecond);

} // namespace
