/*
 * Checks the audio engine through a recording back end that keeps the mix settings, PCM buffers
 * and queued blocks handed to it, so results are compared as numbers. A test makes a request, may
 * finish a slot or drain queued audio through Out, and then calls Update, which releases ended
 * one-shots, refills streams and moves ambient levels. One-shots, motor voices and ambient beds
 * take slots from that one back end. Variants and pitch come from the caller's seed, so the tests
 * repeat the formula to get the expected value.
 */
#include "client/audio/AudioEngine.hpp"

#include <array>
#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/audio/Dsp.hpp"
#include "client/audio/NullAudioBackend.hpp"
#include "client/audio/OneShotSynth.hpp"
#include "client/audio/ProceduralSounds.hpp"
#include "client/audio/VolumeSteps.hpp"
#include "fixtures/RecordingAudioBackend.hpp"
#include "fixtures/TempDirectory.hpp"
#include "fixtures/WavBytes.hpp"

using namespace Kestrelmoor::Client::Audio;
using Kestrelmoor::TestFixtures::RecordingAudioBackend;
using Kestrelmoor::TestFixtures::TempDirectory;
using Kestrelmoor::TestFixtures::WavBytes;
using Request = AudioEngine::MotorRequest;

namespace {

// An engine over the recording back end with the built-in rows (no sample file exists for them).
struct EngineRig {
    explicit EngineRig(SoundManifest manifest = SoundManifest::FromEvents(SoundManifest::BuiltInEvents(), {}))
    {
        auto owned = std::make_unique<RecordingAudioBackend>();
        // The raw pointer has to be taken before ownership moves into the engine. It stays valid
        // only as long as Engine lives.
        Out = owned.get();
        Engine = std::make_unique<AudioEngine>(std::move(owned), std::move(manifest));
    }
    RecordingAudioBackend* Out = nullptr;
    std::unique_ptr<AudioEngine> Engine;
};

// Builds a bus request on the x axis. The position and DistanceVoxels are set from the same number
// because the engine is given both, and VoicedKeys later reads the distance back from x.
Request Bus(std::uint64_t key, float distance, bool ridden = false)
{
    Request r;
    r.Key = key;
    r.Profile = MotorProfile::Bus();
    r.EventId = "motor.bus";
    r.SpeedVoxPerSec = 40.0f;
    r.Position = {distance, 0.0f, 0.0f};
    r.Velocity = {-10.0f, 0.0f, 0.0f};
    r.DistanceVoxels = distance;
    r.Ridden = ridden;
    return r;
}

// Compares the engine's own count with the slots in use first, so a voice that was dropped without
// freeing its slot shows up. The result holds distances, which equal the keys only where a test
// gives a bus the same number for both.
std::set<std::uint64_t> VoicedKeys(RecordingAudioBackend& out, const AudioEngine& engine, int expected)
{
    EXPECT_EQ(engine.MotorVoiceCount(), expected);
    EXPECT_EQ(out.SlotsInUse(), expected);
    std::set<std::uint64_t> keys;
    // The cast cuts off fractions, so a bus at 159.84 is reported as 159, and a ridden one at the
    // listener as 0.
    for (const RecordingAudioBackend::Slot& s : out.Slots)
        if (s.InUse)
            keys.insert(static_cast<std::uint64_t>(s.Position.x)); // the buses stand at x = their distance
    return keys;
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // engine can read the whole file right after.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(AudioEngineTest, InterfaceSoundsPlayAtTheListenerAndUnknownEventsAreReportedOnce)
{
    EngineRig rig;
    // Position, velocity and seed are set to odd values on purpose: an interface sound must ignore
    // them and come out at the origin with pitch 1.
    ASSERT_TRUE(rig.Engine->PlayOneShot("ui.click", {50.0f, 3.0f, -7.0f}, {1.0f, 0.0f, 0.0f}, 99));
    const RecordingAudioBackend::Slot& click = rig.Out->At(0);
    EXPECT_TRUE(click.Relative);
    EXPECT_EQ(click.Position, glm::vec3(0.0f));
    EXPECT_FLOAT_EQ(click.Gain, 0.5f);
    EXPECT_FLOAT_EQ(click.Pitch, 1.0f);
    EXPECT_FLOAT_EQ(click.MinDistance, 1.0f);
    EXPECT_FLOAT_EQ(click.MaxDistance, 1000000.0f);
    EXPECT_FALSE(click.Loop);
    const auto& pcm = rig.Out->Buffers.at(click.Buffer);
    EXPECT_EQ(pcm.Samples, OneShotSynth::UiClick());
    EXPECT_EQ(pcm.Rate, 22050);

    // The three calls share one record of reported names, so two one-shots and an ambient request
    // for the same unknown event leave a single line.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(rig.Engine->PlayOneShot("no.such.event", {}, {}, 1));
    EXPECT_FALSE(rig.Engine->PlayOneShot("no.such.event", {}, {}, 2));
    rig.Engine->SetAmbient("no.such.event", 1.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[audio] unknown event 'no.such.event' - ignored\n");
    // A silent-only event without its sample plays nothing.
    EXPECT_FALSE(rig.Engine->PlayOneShot("station.chime", {}, {}, 3));
    EXPECT_EQ(rig.Engine->OneShotVoiceCount(), 1);

    // A finished one-shot gives its slot back on the next update.
    rig.Engine->Update(1.0f / 60.0f);
    EXPECT_EQ(rig.Engine->OneShotVoiceCount(), 1);
    // Finishing only marks the slot as played out in the back end. The engine notices on its next
    // Update, so the count drops after that call and not before.
    rig.Out->Finish(0);
    rig.Engine->Update(1.0f / 60.0f);
    EXPECT_EQ(rig.Engine->OneShotVoiceCount(), 0);
    EXPECT_EQ(rig.Out->SlotsInUse(), 0);
}

TEST(AudioEngineTest, WorldOneShotsKeepTheirPlaceAndJitterTheirPitch)
{
    EngineRig rig;
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        ASSERT_TRUE(rig.Engine->PlayOneShot("footstep", {3.0f, 0.0f, 4.0f}, {0.0f, 0.0f, 1.0f}, seed));
        // Nothing is finished or updated in this loop, so slots fill in order and the seed doubles
        // as the slot number.
        const RecordingAudioBackend::Slot& s = rig.Out->At(static_cast<int>(seed));
        EXPECT_FALSE(s.Relative);
        EXPECT_EQ(s.Position, glm::vec3(3.0f, 0.0f, 4.0f));
        // The random draw lies between 0 and 1 and is stretched to plus or minus 0.12; a draw of
        // 0.75, for example, gives pitch 1.06.
        const float expected = 1.0f + (Dsp::Rand01(Dsp::Mix(seed ^ 0x55E), 7) - 0.5f) * 2.0f * 0.12f;
        EXPECT_FLOAT_EQ(s.Pitch, expected);
        EXPECT_GE(s.Pitch, 0.88f);
        EXPECT_LE(s.Pitch, 1.12f);
        EXPECT_FLOAT_EQ(s.Gain, 0.45f);
        EXPECT_FLOAT_EQ(s.MinDistance, 2.0f);
        EXPECT_FLOAT_EQ(s.MaxDistance, 40.0f);
    }
    // 48 slots: the 49th one-shot finds none.
    for (int i = 40; i < 48; ++i)
        ASSERT_TRUE(rig.Engine->PlayOneShot("ui.click", {}, {}, 0));
    EXPECT_FALSE(rig.Engine->PlayOneShot("ui.click", {}, {}, 0));
}

TEST(AudioEngineTest, EventsWithoutSamplesHaveAtMostEightSynthesizedVariantsChosenBySeed)
{
    EngineRig rig;
    std::map<std::uint64_t, std::uint32_t> bufferOfSlot;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        ASSERT_TRUE(rig.Engine->PlayOneShot("footstep", {}, {}, seed));
        const std::uint32_t buffer = rig.Out->At(0).Buffer;
        // The low three bits of the mixed seed pick one of eight variants, so 200 seeds still lead
        // to at most eight buffers.
        const std::uint64_t slot = Dsp::Mix(seed) & 7;
        const auto [it, fresh] = bufferOfSlot.emplace(slot, buffer);
        EXPECT_EQ(it->second, buffer) << "seed " << seed; // the same low bits, the same variant
        if (fresh) {
            // The variant's synth seed depends on its number alone, not on the caller's seed.
            // Variant 2, for example, is made from 2 * 40503 + 1 = 81007, whichever seed asked for
            // it first.
            EXPECT_EQ(rig.Out->Buffers.at(buffer).Samples, OneShotSynth::Footstep(slot * 40503 + 1));
        }
        // Freeing the voice on every pass keeps the sound in slot 0, where the next pass looks for
        // it, and keeps 200 plays from running out of slots.
        rig.Out->Finish(0);
        rig.Engine->Update(0.0f);
    }
    EXPECT_EQ(bufferOfSlot.size(), 8u);
    std::set<std::uint32_t> distinct;
    for (const auto& [slot, buffer] : bufferOfSlot)
        distinct.insert(buffer);
    EXPECT_EQ(distinct.size(), 8u);
    EXPECT_EQ(rig.Out->Buffers.size(), 8u); // made once per slot
}

TEST(AudioEngineTest, SampleTakesLoadOnceAndTheSeedPicksOneStably)
{
    const TempDirectory dir;
    const std::vector<std::int16_t> a{100, 200}, b{-300}, c{400, 500, 600};
    WriteFile(dir.Path() / "steps/one.wav", WavBytes::Mono16(a, 44100));
    WriteFile(dir.Path() / "steps/two.wav", WavBytes::Mono16(b, 44100));
    WriteFile(dir.Path() / "steps/three.wav", WavBytes::Mono16(c, 16000));
    // Fifty bytes of the same value have no RIFF header, so this file exists but cannot be
    // decoded.
    WriteFile(dir.Path() / "steps/bad.wav", std::vector<std::uint8_t>(50, 7));
    WriteFile(dir.Path() / "chime.wav", WavBytes::Mono16(a, 8000));

    std::vector<SoundEvent> rows = SoundManifest::BuiltInEvents();
    for (SoundEvent& e : rows) {
        if (e.Id == "footstep") {
            e.File = "steps/one.wav";
            // Of the six names, one, two and three give takes in that order. The blank and the
            // missing name are skipped without a message, the bad file is skipped with one, and
            // the absolute path works although a base directory is set.
            e.Variants = std::vector<std::string>{"steps/two.wav", "  ", "steps/missing.wav", "steps/bad.wav",
                                                  (dir.Path() / "steps/three.wav").string()};
        }
        if (e.Id == "station.chime")
            e.File = "chime.wav";
    }
    EngineRig rig(SoundManifest::FromEvents(rows, dir.Path().string()));

    // The capture starts after the engine is built and still sees the load messages, which shows
    // that takes are loaded on first play and not at construction.
    testing::internal::CaptureStdout();
    std::map<std::uint64_t, std::uint32_t> picked;
    std::set<std::uint32_t> used;
    // The second round repeats the same seeds, so a seed that changed its take or a take that was
    // loaded again would show.
    for (int round = 0; round < 2; ++round) {
        for (std::uint64_t seed = 0; seed < 30; ++seed) {
            ASSERT_TRUE(rig.Engine->PlayOneShot("footstep", {}, {}, seed));
            const std::uint32_t buffer = rig.Out->At(0).Buffer;
            // This relies on takes getting consecutive buffer ids in load order: a remainder of 0
            // is one.wav, 1 is two.wav and 2 is three.wav.
            EXPECT_EQ(buffer, rig.Out->Buffers.begin()->first + Dsp::Mix(seed ^ 0x7A4E) % 3);
            const auto [it, fresh] = picked.emplace(seed, buffer);
            EXPECT_EQ(it->second, buffer);
            used.insert(buffer);
            rig.Out->Finish(0);
            rig.Engine->Update(0.0f);
        }
    }
    ASSERT_TRUE(rig.Engine->PlayOneShot("station.chime", {}, {}, 1));
    const std::uint32_t chime = rig.Out->At(0).Buffer;
    rig.Out->Finish(0);
    rig.Engine->Update(0.0f);
    ASSERT_TRUE(rig.Engine->PlayOneShot("station.chime", {}, {}, 2));
    const std::string log = testing::internal::GetCapturedStdout();

    EXPECT_EQ(used.size(), 3u);
    EXPECT_EQ(rig.Out->At(0).Buffer, chime); // one take: the seed does not matter
    EXPECT_EQ(rig.Out->Buffers.at(chime).Rate, 8000);
    // Three footstep takes and one chime. The chime has the samples of one.wav but its own rate of
    // 8000, and gets its own buffer; rates are kept as the files state them.
    ASSERT_EQ(rig.Out->Buffers.size(), 4u); // loaded once
    auto take = rig.Out->Buffers.begin();
    EXPECT_EQ(take->second.Samples, a);
    EXPECT_EQ(take->second.Rate, 44100);
    EXPECT_EQ((++take)->second.Samples, b);
    EXPECT_EQ((++take)->second.Rate, 16000);
    EXPECT_EQ(log, "[audio] bad WAV for 'footstep' at " + (dir.Path() / "steps/bad.wav").string() +
                       ": not a RIFF/WAVE file\n[audio] 'footstep': 3 baked take(s) loaded\n"
                       "[audio] 'station.chime': 1 baked take(s) loaded\n");
}

TEST(AudioEngineTest, MotorVoicesGoToTheNearestTwentyFourAndARiddenVehicleAlways)
{
    EngineRig rig;
    // 30 buses from 10 to 155 voxels (motor.bus reaches 160), plus a ridden one far away.
    std::vector<Request> requests;
    for (std::uint64_t i = 0; i < 30; ++i)
        requests.push_back(Bus(10 + i * 5, static_cast<float>(10 + i * 5)));
    // The ridden bus is far outside the range of 160 and last in the list, so neither distance nor
    // order can be what earns it a voice.
    requests.push_back(Bus(5000, 5000.0f, true));
    rig.Engine->UpdateMotorVoices(requests);
    std::set<std::uint64_t> expected;
    // The ridden bus uses one of the 24 voices, which leaves 23 for the nearest others, at 10, 15
    // and so on up to 120.
    for (std::uint64_t i = 0; i < 23; ++i)
        expected.insert(10 + i * 5);
    expected.insert(0); // the ridden bus sits at the listener
    EXPECT_EQ(VoicedKeys(*rig.Out, *rig.Engine, 24), expected);
    // The ridden vehicle is reported first even though it was requested last.
    const AudioEngine::MotorTelemetry t = rig.Engine->FirstMotorTelemetry();
    EXPECT_TRUE(t.Found);
    EXPECT_EQ(t.Key, 5000u);
    EXPECT_TRUE(t.Ridden);
    EXPECT_EQ(t.Label, "bus");
    EXPECT_FLOAT_EQ(t.MixGain, MotorProfile::Bus().SynthGain * 0.85f * 1.6f);

    // Ridden: at the listener, boosted; the others placed in the world at the event's range.
    for (const RecordingAudioBackend::Slot& s : rig.Out->Slots) {
        if (!s.InUse)
            continue;
        const bool ridden = s.Relative;
        EXPECT_FLOAT_EQ(s.Gain, MotorProfile::Bus().SynthGain * 0.85f * (ridden ? 1.6f : 1.0f));
        EXPECT_FLOAT_EQ(s.MinDistance, 6.0f);
        EXPECT_FLOAT_EQ(s.MaxDistance, 160.0f);
        EXPECT_FLOAT_EQ(s.Pitch, 1.0f);
        if (!ridden) {
            EXPECT_EQ(s.Velocity, glm::vec3(-10.0f, 0.0f, 0.0f));
        }
    }

    // The farthest approach: the nearest ones drive on out of range, the rest keep their voices.
    requests.erase(requests.begin(), requests.begin() + 10);
    rig.Engine->UpdateMotorVoices(requests);
    EXPECT_EQ(VoicedKeys(*rig.Out, *rig.Engine, 21).size(), 21u);

    // Exactly at the range: no voice; just inside: a voice.
    EngineRig edge;
    const std::array<Request, 2> rim{Bus(1, 160.0f), Bus(2, 159.84f)};
    edge.Engine->UpdateMotorVoices(rim);
    EXPECT_EQ(VoicedKeys(*edge.Out, *edge.Engine, 1), std::set<std::uint64_t>{159});
    // Nothing requested: every voice is released.
    edge.Engine->UpdateMotorVoices({});
    EXPECT_EQ(edge.Engine->MotorVoiceCount(), 0);
    EXPECT_EQ(edge.Out->SlotsInUse(), 0);
    EXPECT_FALSE(edge.Engine->FirstMotorTelemetry().Found);
}

TEST(AudioEngineTest, VoicePlanOrdersByRelativeDistanceThenKey)
{
    const float nan = std::nanf("");
    // A candidate is key, distance and range. Key 9 has ratio 0 and comes first; 1, 3, 7 and the
    // largest key tie at 0.5 and go by key. Key 4 is exactly at its range, 5 has no usable
    // distance, and 6 and 8 have a range of zero, so these four drop out. The largest key must
    // come last, which fails if keys are compared as signed numbers.
    const std::vector<VoicePlan::Candidate> candidates{
        {7, 50.0f, 100.0f}, {3, 10.0f, 20.0f}, {9, 0.0f, 100.0f},
        {1, 5.0f, 10.0f},   {4, 20.0f, 20.0f}, {5, nan, 100.0f},
        {6, 1.0f, 0.0f},    {8, 0.0f, 0.0f},   {0xFFFFFFFFFFFFFFFF, 25.0f, 50.0f}};
    EXPECT_EQ(VoicePlan::SelectContinuous(candidates, 10),
              (std::vector<std::uint64_t>{9, 1, 3, 7, 0xFFFFFFFFFFFFFFFF}));
    // The limit cuts the list after sorting, so the first two of the full order remain.
    EXPECT_EQ(VoicePlan::SelectContinuous(candidates, 2), (std::vector<std::uint64_t>{9, 1}));
    EXPECT_TRUE(VoicePlan::SelectContinuous(candidates, 0).empty());
}

TEST(AudioEngineTest, MotorsStreamFourBlocksDeepOrPlayTheirSample)
{
    const TempDirectory dir;
    // The path is the one the built-in motor.train row names, taken relative to the base
    // directory. No file is written for the bus and the car, so they stay with the synth.
    WriteFile(dir.Path() / "assets/audio/motor-train.wav", WavBytes::Mono16(std::vector<std::int16_t>(64, 900), 22050));
    EngineRig rig(SoundManifest::FromEvents(SoundManifest::BuiltInEvents(), dir.Path().string()));
    Request train = Bus(0xABCDEF123, 30.0f);
    train.Profile = MotorProfile::Train();
    train.EventId = "motor.train";
    Request car = Bus(77, 20.0f);
    car.Profile = MotorProfile::Car();
    car.EventId = "motor.car";
    Request unknown = Bus(78, 100.0f);
    // Only the event id changes; the profile is still the bus one, which is why the gain expected
    // below uses the bus SynthGain.
    unknown.EventId = "motor.hover";
    const std::vector<Request> requests{Bus(5, 12.0f), train, car, unknown};

    testing::internal::CaptureStdout();
    rig.Engine->UpdateMotorVoices(requests);
    // The key is printed as twelve hex digits, padded with zeros. Motors that have no sample file
    // log nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[audio] 'motor.train': 1 baked take(s) loaded\n"
              "[audio] motor 'motor.train' 0x000ABCDEF123: baked sample loaded - the synth is superseded for this "
              "event\n[audio] unknown event 'motor.hover' - ignored\n");
    // Slots are taken in the order bus, train, car, unknown, so 0, 1 and 3 are the ones looked at
    // here.
    const RecordingAudioBackend::Slot& bus = rig.Out->At(0);
    const RecordingAudioBackend::Slot& sample = rig.Out->At(1);
    const RecordingAudioBackend::Slot& hover = rig.Out->At(3);
    EXPECT_TRUE(sample.Loop);
    EXPECT_FLOAT_EQ(sample.Gain, 1.0f); // a sample plays at the event gain, whatever the muted synth says
    EXPECT_FLOAT_EQ(sample.MaxDistance, 320.0f);
    // Not in the manifest: the default motor event.
    EXPECT_FLOAT_EQ(hover.Gain, MotorProfile::Bus().SynthGain * 0.7f);
    EXPECT_FLOAT_EQ(hover.MinDistance, 8.0f);
    EXPECT_FLOAT_EQ(hover.MaxDistance, 250.0f);

    // An empty queue is filled by three blocks, then topped up to four; played blocks are replaced.
    // (Drained seconds before the frame, blocks queued in all, blocks waiting.) A block lasts 46 ms.
    const std::array<std::tuple<double, int, int>, 5> frames{
        {{0.0, 3, 3}, {0.0, 4, 4}, {0.0, 4, 4}, {0.1, 6, 4}, {1.0, 9, 3}}};
    for (const auto& [drain, total, waiting] : frames) {
        rig.Out->Drain(drain);
        rig.Engine->Update(1.0f / 60.0f);
        EXPECT_EQ(bus.BlocksQueued, total);
        EXPECT_EQ(rig.Out->QueuedBlocks(0), waiting);
        // A sample plays as one looping buffer, so the refill must leave its slot alone.
        EXPECT_EQ(sample.BlocksQueued, 0);
    }
    // Block counts alone would also pass with silence, so the peak shows that the synth wrote
    // sound.
    EXPECT_GT(rig.Out->LastBlockPeak, 0);
    EXPECT_EQ(rig.Engine->FirstMotorTelemetry().Label, "bus");
    EXPECT_GT(rig.Engine->FirstMotorTelemetry().FundamentalHz, 0.0f);

    // On the silent back end a stream looks three deep: one block per frame.
    auto silent = std::make_unique<NullAudioBackend>();
    AudioEngine quiet(std::move(silent), SoundManifest::FromEvents(SoundManifest::BuiltInEvents(), {}));
    quiet.UpdateMotorVoices(requests);
    quiet.Update(1.0f / 60.0f);
    EXPECT_EQ(quiet.MotorVoiceCount(), 4);
}

TEST(AudioEngineTest, AmbientBedsGlideWithAHalfSecondHalfLifeAndGoBelowTheReleaseLevel)
{
    EngineRig rig;
    // A target this low starts no voice while the bed is not running. Further down the same value
    // is given to a running bed, where it works as a fade-out.
    rig.Engine->SetAmbient("ambient.city", 0.0005f);
    EXPECT_EQ(rig.Engine->AmbientVoiceCount(), 0);
    rig.Engine->SetAmbient("ambient.city", 1.0f);
    ASSERT_EQ(rig.Engine->AmbientVoiceCount(), 1);
    const RecordingAudioBackend::Slot& bed = rig.Out->At(0);
    EXPECT_TRUE(bed.Loop);
    EXPECT_TRUE(bed.Relative);
    // A new bed starts at level 0 and only Update raises it, so it fades in without a click.
    EXPECT_FLOAT_EQ(bed.Gain, 0.0f);
    EXPECT_EQ(rig.Out->Buffers.at(bed.Buffer).Samples, ProceduralSounds::CityBed());

    rig.Engine->SetVolumes(1.0f, 1.0f, 0.5f, 1.0f);
    rig.Engine->Update(0.5f);
    EXPECT_FLOAT_EQ(rig.Engine->Ambients().at("ambient.city").Current, 0.5f);
    // The three halves are the level just reached, the ambient volume set above and the gain of
    // the event itself.
    EXPECT_FLOAT_EQ(bed.Gain, 0.5f * 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(bed.MinDistance, 1.0f);
    EXPECT_FLOAT_EQ(bed.MaxDistance, 1000000.0f);
    // Any split of the same time gives the same level.
    for (int i = 0; i < 30; ++i)
        rig.Engine->Update(1.0f / 60.0f);
    EXPECT_NEAR(rig.Engine->Ambients().at("ambient.city").Current, 0.75f, 1e-5f);

    // Faded out: released on the first update below 0.004, and not before.
    rig.Engine->SetAmbient("ambient.city", 0.0005f);
    int frames = 0;
    float last = 1.0f;
    // The frame limit ends the loop if the bed is never released. The level has to be read before
    // Update, because the call that releases the bed also removes its entry.
    while (rig.Engine->AmbientVoiceCount() == 1 && frames < 10000) {
        last = rig.Engine->Ambients().at("ambient.city").Current;
        rig.Engine->Update(1.0f / 60.0f);
        ++frames;
    }
    EXPECT_EQ(rig.Engine->AmbientVoiceCount(), 0);
    // This is the level just before the releasing update, so it proves that the bed was not
    // dropped early.
    EXPECT_GE(last, 0.004f);
    // Gliding from 0.75 towards 0.0005, the level passes 0.004 after log2(0.7495 / 0.0035) half-lives:
    // 3.87 s, frame 233.
    EXPECT_NEAR(frames, 233, 1);
    EXPECT_FALSE(bed.InUse);
    // A bed that is still there takes a new target instead of starting twice.
    rig.Engine->SetAmbient("ambient.night", 1.0f);
    rig.Engine->SetAmbient("ambient.night", 0.3f);
    EXPECT_EQ(rig.Engine->AmbientVoiceCount(), 1);
    EXPECT_FLOAT_EQ(rig.Engine->Ambients().at("ambient.night").Target, 0.3f);
    EXPECT_EQ(rig.Out->SlotsInUse(), 1);
}

TEST(AudioEngineTest, VolumeChangesReMixOneShotsAsTheyStarted)
{
    EngineRig rig;
    const std::uint64_t seed = 1234;
    ASSERT_TRUE(rig.Engine->PlayOneShot("door.hiss.open", {50.0f, 0.0f, 0.0f}, {}, seed));
    ASSERT_TRUE(rig.Engine->PlayOneShot("ui.click", {50.0f, 0.0f, 0.0f}, {}, seed));
    const float pitch = rig.Out->At(0).Pitch;
    // A seed that happened to give pitch 1 would hide a pitch reset, so the test insists on a
    // jittered one.
    ASSERT_NE(pitch, 1.0f);

    // The order is master, effects, ambient, interface. Values outside 0 to 1 are clamped: 2.0
    // becomes 1 and -1.0 becomes 0.
    rig.Engine->SetVolumes(0.7f, 0.5f, 2.0f, -1.0f);
    EXPECT_FLOAT_EQ(rig.Out->ListenerGain, 0.7f);
    EXPECT_FLOAT_EQ(rig.Engine->Ambient(), 1.0f);
    EXPECT_FLOAT_EQ(rig.Engine->Ui(), 0.0f);
    const RecordingAudioBackend::Slot& hiss = rig.Out->At(0);
    EXPECT_FLOAT_EQ(hiss.Gain, 0.5f * 0.85f);
    // The hiss keeps its pitch and its 4..96 voxel range instead of jumping to pitch 1 and 1..10^6.
    EXPECT_FLOAT_EQ(hiss.Pitch, pitch);
    EXPECT_FLOAT_EQ(hiss.MinDistance, 4.0f);
    EXPECT_FLOAT_EQ(hiss.MaxDistance, 96.0f);
    const RecordingAudioBackend::Slot& click = rig.Out->At(1);
    EXPECT_FLOAT_EQ(click.Gain, 0.0f);
    EXPECT_FLOAT_EQ(click.Pitch, 1.0f);
    EXPECT_FLOAT_EQ(click.MinDistance, 1.0f);
    EXPECT_FLOAT_EQ(click.MaxDistance, 1000000.0f);
    // One mix at the start and one for the volume change.
    EXPECT_EQ(click.MixCalls, 2);

    // The master volume is not part of a category's gain, or this would be 0.35; it goes to the
    // listener. An unknown category, as in the last check, gets the effects gain.
    EXPECT_FLOAT_EQ(rig.Engine->CategoryGain(AudioCategory::Sfx), 0.5f);
    EXPECT_FLOAT_EQ(rig.Engine->CategoryGain(AudioCategory::Ambient), 1.0f);
    EXPECT_FLOAT_EQ(rig.Engine->CategoryGain(AudioCategory::Ui), 0.0f);
    EXPECT_FLOAT_EQ(rig.Engine->CategoryGain(static_cast<AudioCategory>(7)), 0.5f);

    // The second call must do nothing. The recorder is still read afterwards, so Dispose may shut
    // the back end down but not free it.
    rig.Engine->Dispose();
    rig.Engine->Dispose();
    EXPECT_EQ(rig.Out->Disposals, 1);
}

TEST(AudioEngineTest, VolumeStepsAndTheirText)
{
    // A value is first rounded to a whole tenth and then moved by one: 0.25 becomes 0.3 and steps
    // up to 0.4, and 0.34 also becomes 0.3 and ends at 0.4. Results stay within 0 and 1, so a step
    // past either end changes nothing.
    const std::array<std::tuple<double, int, double>, 7> steps{{
        {0.25, +1, 0.4},
        {0.95, +1, 1.0},
        {0.05, -1, 0.0},
        {1.0, +1, 1.0},
        {0.0, -1, 0.0},
        {0.8, -1, 0.7},
        {0.34, +1, 0.4},
    }};
    for (const auto& [value, direction, expected] : steps)
        EXPECT_DOUBLE_EQ(VolumeSteps::Step(value, direction), expected) << value << " " << direction;
    // Half percents go to the even neighbour: 12.5 is shown as 12 and 13.5 as 14.
    const std::array<std::pair<double, const char*>, 6> texts{{
        {0.3, "30%"},
        {1.0, "100%"},
        {0.0, "0%"},
        {0.125, "12%"},
        {0.135, "14%"},
        {0.7, "70%"},
    }};
    for (const auto& [value, text] : texts)
        EXPECT_EQ(VolumeSteps::Format(value), text) << value;
}

TEST(AudioEngineTest, FallbacksForEventsWithoutSamples)
{
    using Pcm = std::optional<std::vector<std::int16_t>>;
    // This equals 1 * 40503 + 1, the synth seed of variant 1 in the footstep test above.
    const std::uint64_t seed = 40504;
    // An empty optional means that there is no fallback and the event stays silent without its
    // sample; it is not the same as an empty buffer. Motors have none here because the engine
    // streams their synth in blocks. Both doors use one seed and differ in the flag alone.
    const std::array<std::tuple<const char*, AudioCategory, Pcm>, 12> cases{{
        {"door.hiss.open", AudioCategory::Sfx, OneShotSynth::DoorHiss(seed, true)},
        {"door.hiss.close", AudioCategory::Sfx, OneShotSynth::DoorHiss(seed, false)},
        {"brake.squeal", AudioCategory::Sfx, OneShotSynth::BrakeSqueal(seed)},
        {"footstep", AudioCategory::Sfx, OneShotSynth::Footstep(seed)},
        {"ui.click", AudioCategory::Ui, OneShotSynth::UiClick()},
        {"ride.board", AudioCategory::Ui, OneShotSynth::UiClick()},
        {"ride.alight", AudioCategory::Ui, OneShotSynth::UiClick()},
        {"station.chime", AudioCategory::Sfx, std::nullopt},
        {"ambient.water", AudioCategory::Ambient, std::nullopt},
        {"ambient.nature", AudioCategory::Ambient, ProceduralSounds::NatureBed()},
        {"ambient.harbour", AudioCategory::Ambient, ProceduralSounds::CityBed()},
        {"motor.bus", AudioCategory::Sfx, std::nullopt},
    }};
    // Comparing whole buffers works because the synth gives the same samples for the same seed.
    for (const auto& [id, category, expected] : cases)
        EXPECT_EQ(AudioEngine::FallbackPcm(id, category, seed), expected) << id;
}
