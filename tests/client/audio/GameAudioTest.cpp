/*
 * Drives the game audio frame by frame against a recording back end and checks which sounds start,
 * where, and what the log says. The rig joins labelled sample files, a scene and the audio under
 * test: a test places actors or fills in a frame context, runs frames, then reads the recorded
 * plays and voice slots or the captured standard output. The small state machines behind it, for
 * doors, brakes, footsteps, ambience and greenery, are also tested alone on tables of inputs. Time
 * comes from the test, not from a clock, so the thresholds can be met exactly.
 */
#include "client/audio/GameAudio.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "client/audio/AmbientMix.hpp"
#include "client/audio/BrakeSquealTrigger.hpp"
#include "client/audio/DoorEdgeDetector.hpp"
#include "client/audio/FootstepCadence.hpp"
#include "client/audio/GreenerySampler.hpp"
#include "client/scene/ActorVisual.hpp"
#include "client/scene/GameScene.hpp"
#include "client/world/TransitPredictor.hpp"
#include "core/Voxels/Chunk32.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/FixedChunkSource.hpp"
#include "fixtures/RecordingAudioBackend.hpp"
#include "fixtures/TempDirectory.hpp"
#include "fixtures/TransitNetworks.hpp"
#include "fixtures/WavBytes.hpp"

namespace Kestrelmoor::Client::Audio {
namespace {

using Core::Voxels::Chunk32;
namespace MaterialIds = Core::Voxels::MaterialIds;
using Scene::ActorVisual;
using Scene::GameScene;
using TestFixtures::FixedChunkSource;
using TestFixtures::RecordingAudioBackend;
using TestFixtures::TempDirectory;
using World::TransitPredictor;

constexpr float Frame60 = 1.0f / 60.0f;

// Every event but the motors gets a sample file of one constant level, so the buffer a voice
// plays tells which event it is.
class LabelledSounds {
public:
    // Builds the manifest under test from the built-in events. Motor events keep their definitions
    // and take no label, so a label counts the other events only: the first gets level 100, the
    // second 200.
    LabelledSounds()
    {
        std::vector<SoundEvent> events = SoundManifest::BuiltInEvents();
        for (SoundEvent& event : events) {
            if (event.Id->starts_with("motor."))
                continue;
            const auto level = static_cast<std::int16_t>((m_ids.size() + 1) * 100);
            m_ids.push_back(*event.Id);
            const std::vector<std::int16_t> samples(64, level);
            const std::vector<std::uint8_t> bytes = TestFixtures::WavBytes::Mono16(samples, 22050);
            // The stream is a temporary that closes at the end of this statement, so the file is
            // complete before the manifest is built from the directory.
            std::ofstream(m_dir.Path() / (*event.Id + ".wav"), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            event.File = *event.Id + ".wav";
            // Without its variants an event has this one file to play, so one level stands for one
            // event.
            event.Variants.reset();
        }
        m_manifest = SoundManifest::FromEvents(events, m_dir.Path().string());
    }

    const SoundManifest& Manifest() const { return m_manifest; }
    // The event of a labelled buffer; empty for any other (a synthesized motor block).
    std::string EventOf(const RecordingAudioBackend& out, std::uint32_t buffer) const
    {
        const auto it = out.Buffers.find(buffer);
        if (it == out.Buffers.end() || it->second.Samples.empty())
            return {};
        // Undoes the label: a first sample of 300 gives 300 / 100 - 1 = 2, the third labelled
        // event. A level below 100 gives -1, which becomes a huge unsigned index and fails the
        // range check on the next line.
        const auto index = static_cast<std::size_t>(it->second.Samples.front() / 100 - 1);
        return index < m_ids.size() ? m_ids[index] : std::string();
    }

private:
    // Declared first and therefore destroyed last, so the directory outlives the manifest that
    // names its files.
    TempDirectory m_dir;
    std::vector<std::string> m_ids;
    SoundManifest m_manifest;
};

struct GameAudioRig {
    GameAudioRig()
    {
        auto backend = std::make_unique<RecordingAudioBackend>();
        // The raw pointer is taken before ownership moves into the engine. It stays usable as long
        // as Audio lives, which is why tests read the back end through the rig.
        Out = backend.get();
        Audio = std::make_unique<GameAudio>(std::make_unique<AudioEngine>(std::move(backend), Sounds.Manifest()));
    }

    // A frame at time t with the scene; one-shots that started play to their end at once, so the
    // voices never run out however long a test runs.
    GameAudio::FrameContext Context(double t, float dt = Frame60) const
    {
        // The context points at the rig's own scene, so it must not outlive the rig. Noon is the
        // default because the city bed is then the one ambient sound in a place without greenery.
        GameAudio::FrameContext c;
        c.Time = t;
        c.Dt = dt;
        c.DayFraction = 0.5f;
        c.Scene = &Scene;
        return c;
    }
    void Run(const GameAudio::FrameContext& c)
    {
        Audio->FrameUpdate(c);
        for (int slot = 0; slot < RecordingAudioBackend::VoiceCount; ++slot) {
            const RecordingAudioBackend::Slot& s = Out->At(slot);
            // Looping voices are the ambient beds and voices with queued blocks are the motors;
            // both must keep sounding. What is left is a one-shot, and finishing it frees its
            // voice for the next frame.
            if (s.InUse && s.Playing && !s.Loop && s.BlocksQueued == 0)
                Out->Finish(slot);
        }
    }
    std::vector<RecordingAudioBackend::Play> PlaysOf(std::string_view id) const
    {
        // Plays are matched through the content of their buffers and copied in the order they
        // started, so a caller may run more frames while holding the result.
        std::vector<RecordingAudioBackend::Play> plays;
        for (const RecordingAudioBackend::Play& p : Out->Plays)
            if (Sounds.EventOf(*Out, p.Buffer) == id)
                plays.push_back(p);
        return plays;
    }

    LabelledSounds Sounds;
    GameScene Scene;
    RecordingAudioBackend* Out = nullptr;
    std::unique_ptr<GameAudio> Audio;
};

// One snapshot of an actor at a position in voxels.
void Place(GameScene& scene, std::int64_t id, std::uint8_t kind, double now, glm::vec3 position, std::uint8_t anim = 0)
{
    // Snapshots carry positions in 1/256 voxel, so 30 voxels become 7680 units; the time goes in
    // as 240 ticks a second. Rounding rather than cutting keeps negative positions from shifting
    // towards zero.
    const auto units = [](float v) { return static_cast<std::int64_t>(std::llround(v * 256.0f)); };
    scene.GetOrAddActor(id, kind).PushSnapshot(now, static_cast<std::int64_t>(now * 240.0), units(position.x),
                                               units(position.y), units(position.z), 0, anim);
}

std::vector<std::string> AudioLines(const std::string& output, std::string_view prefix)
{
    // Keeps whole lines that begin with the prefix, so other output captured in the same stretch
    // does not disturb an exact comparison.
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(prefix))
            lines.push_back(line);
    return lines;
}

TEST(DoorEdgeDetectorTest, OpensOnceClosesBelowTheHysteresisAndADoorFoundOpenStaysSilent)
{
    struct Case {
        const char* Name;
        std::vector<std::int32_t> Openings;
        std::vector<int> Edges;
    };
    constexpr int N = DoorEdgeDetector::None;
    constexpr int O = DoorEdgeDetector::Opened;
    constexpr int C = DoorEdgeDetector::Closed;
    // A door opens at 300 or more and closes at 150 or less; between the two it keeps its state.
    // In the first row 0 is the first reading and gives no edge, 400 opens, 200 lies in between,
    // and 100 closes.
    const std::vector<Case> cases = {
        {"opens, holds at 200, closes at 100", {0, 400, 200, 100}, {N, O, N, C}},
        {"found fully open", {1000, 1000, 600}, {N, N, N}},
        {"found open, then closes and opens again", {1000, 100, 400}, {N, C, O}},
        {"hovers between the thresholds", {0, 200, 299, 151, 299}, {N, N, N, N, N}},
        {"the thresholds themselves", {0, 300, 151, 150, 300}, {N, O, N, C, O}},
        {"found half open counts as closed", {250, 300}, {N, O}},
    };
    for (const Case& c : cases) {
        // Each row needs a fresh detector, because the first reading sets the state silently. That
        // is how a door found at 1000 makes no sound, while one found at 250 counts as closed and
        // opens at 300.
        DoorEdgeDetector state;
        std::vector<int> edges;
        for (const std::int32_t opening : c.Openings)
            edges.push_back(DoorEdgeDetector::Next(state, opening));
        EXPECT_EQ(edges, c.Edges) << c.Name;
    }
}

// Speeds at 60 frames a second along straight ramps between the given points (seconds, vox/s).
std::vector<float> SpeedRamps(const std::vector<std::pair<double, float>>& points)
{
    std::vector<float> speeds;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const auto [t0, v0] = points[i - 1];
        const auto [t1, v1] = points[i];
        // Half a second gives 30 frames. From 70 down to 35 vox/s, each frame then loses about
        // 1.17 vox/s, a deceleration of 70 vox/s².
        const int frames = static_cast<int>(std::lround((t1 - t0) * 60.0));
        // Counting from 1 leaves out the ramp's first point, which the ramp before it has already
        // produced. The very first point is therefore missing, and the caller has to feed it.
        for (int f = 1; f <= frames; ++f)
            speeds.push_back(v0 + (v1 - v0) * static_cast<float>(f) / static_cast<float>(frames));
    }
    return speeds;
}

TEST(BrakeSquealTriggerTest, SquealsOncePerStopAfterRunningAboveSixty)
{
    struct Case {
        const char* Name;
        std::vector<std::pair<double, float>> Ramps;
        int Squeals;
    };
    // Speed above 60 arms the trigger and a squeal disarms it. In the fourth row the second stop
    // brakes just as hard, from 55 to 20 in half a second, but 55 has not armed it again; in the
    // fifth, 65 has.
    const std::vector<Case> cases = {
        {"70 to 35 in half a second", {{0, 70}, {1, 70}, {1.5, 35}, {3, 35}}, 1},
        {"never above 60", {{0, 58}, {0.5, 20}}, 0},
        {"braking gently (7 vox/s²)", {{0, 70}, {5, 35}}, 0},
        {"stops again without passing 60 in between", {{0, 70}, {0.5, 35}, {2, 55}, {2.5, 20}}, 1},
        {"passes 60 again in between", {{0, 70}, {0.5, 35}, {2, 65}, {2.5, 20}}, 2},
        {"found already slow and stopping", {{0, 39}, {0.5, 0}}, 0},
    };
    for (const Case& c : cases) {
        const std::vector<float> speeds = SpeedRamps(c.Ramps);
        BrakeSquealTrigger state;
        int squeals = 0;
        // The first speed goes in before the ramps, so that the first ramp frame has a previous
        // speed to be compared with. Its result is left out of the count.
        BrakeSquealTrigger::Next(state, c.Ramps.front().second, Frame60);
        for (const float speed : speeds)
            squeals += BrakeSquealTrigger::Next(state, speed, Frame60) ? 1 : 0;
        EXPECT_EQ(squeals, c.Squeals) << c.Name;
    }
    // Without a usable frame length there is no deceleration to speak of.
    BrakeSquealTrigger state;
    BrakeSquealTrigger::Next(state, 70.0f, Frame60);
    // A frame length of 0 would make the drop from 70 to 35 an endless deceleration. The trigger
    // must stay quiet and stay armed, so the next real frame can still squeal.
    EXPECT_FALSE(BrakeSquealTrigger::Next(state, 35.0f, 0.0f));
    EXPECT_TRUE(state.Armed);
}

TEST(FootstepCadenceTest, StepsFollowTheDistanceWalkedAndALongFrameDropsTheRest)
{
    struct Case {
        const char* Name;
        float Speed;
        float Dt;
        int Frames;
        int Steps;
        float DistanceLeft;
    };
    // The shuffle covers 4 voxels in its 10 s, more than one step's spacing, yet gives no step and
    // leaves no distance: so slow a speed counts as standing. The quarter-second row shows the
    // limit of two steps in one frame.
    const std::vector<Case> cases = {
        // A step every 3.12 voxels: 40 voxels give 12 steps and leave 2.56.
        {"walking at 4 vox/s for 10 s", 4.0f, Frame60, 600, 12, 40.0f - 12 * 3.12f},
        {"one second at 4 vox/s", 4.0f, Frame60, 60, 1, 4.0f - 3.12f},
        // 15 voxels at a step every 4.8: two steps, and the 5.4 voxels left are dropped.
        {"a quarter second at 60 vox/s", 60.0f, 0.25f, 1, 2, 0.0f},
        {"a slow shuffle", 0.4f, Frame60, 600, 0, 0.0f},
        {"a zero frame", 4.0f, 0.0f, 10, 0, 0.0f},
    };
    for (const Case& c : cases) {
        FootstepCadence state;
        int steps = 0;
        for (int f = 0; f < c.Frames; ++f)
            steps += FootstepCadence::Next(state, c.Speed, c.Dt);
        EXPECT_EQ(steps, c.Steps) << c.Name;
        EXPECT_NEAR(state.Distance, c.DistanceLeft, 1e-2f) << c.Name;
    }
    // These three spacings fit 2.4 + 0.18 × speed with a ceiling of 4.8: at 4 vox/s that is 2.4 +
    // 0.72 = 3.12.
    EXPECT_FLOAT_EQ(FootstepCadence::StepSpacing(4.0f), 3.12f);
    EXPECT_FLOAT_EQ(FootstepCadence::StepSpacing(0.0f), 2.4f);
    EXPECT_FLOAT_EQ(FootstepCadence::StepSpacing(100.0f), 4.8f);
    // Stopping forgets the distance walked.
    FootstepCadence state;
    // Half a second at 4 vox/s covers 2 voxels, short of a step. If that distance survived the
    // stop, the next walk would begin with an early step.
    FootstepCadence::Next(state, 4.0f, 0.5f);
    FootstepCadence::Next(state, 0.0f, Frame60);
    EXPECT_EQ(state.Distance, 0.0f);
}

TEST(AmbientMixTest, BedLevelsAcrossTheDayAndTheGreenery)
{
    struct Case {
        float Day;
        float Green;
        float DayWeight;
        float City;
        float Nature;
        float Night;
    };
    // With day weight w and greenery g, the rows fit city (0.35 + 0.65w)(0.75 + 0.25w)(1 - 0.6g),
    // nature g(0.15 + 0.85w) and night (1 - w)(0.6 + 0.4g). For the morning row w is 0.5 and g is
    // 0, so the city gets 0.675 × 0.875 = 0.590625 and the night 0.3.
    const std::vector<Case> cases = {
        {0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},       // noon in the streets
        {0.0f, 0.0f, 0.0f, 0.2625f, 0.0f, 0.6f},    // midnight in the streets
        {0.1f, 0.0f, 0.0f, 0.2625f, 0.0f, 0.6f},    // before dawn
        {0.9f, 0.0f, 0.0f, 0.2625f, 0.0f, 0.6f},    // late evening
        {0.25f, 0.0f, 0.5f, 0.590625f, 0.0f, 0.3f}, // the middle of the morning rise
        {0.5f, 1.0f, 1.0f, 0.4f, 1.0f, 0.0f},       // noon in a wood
        {0.0f, 1.0f, 0.0f, 0.105f, 0.15f, 1.0f},    // midnight in a wood
        {1.5f, 0.5f, 1.0f, 0.7f, 0.5f, 0.0f},       // the day's fraction is taken modulo 1
        {-0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},      // also below 0
        {0.5f, 3.0f, 1.0f, 0.4f, 1.0f, 0.0f},       // greenery is clamped
        {0.5f, -1.0f, 1.0f, 1.0f, 0.0f, 0.0f},
        {0.8f, 0.0f, 0.5f, 0.590625f, 0.0f, 0.3f}, // the middle of the evening fall
    };
    for (const Case& c : cases) {
        const std::string at = fmt::format("day {} greenery {}", c.Day, c.Green);
        EXPECT_NEAR(AmbientMix::DayWeight(c.Day), c.DayWeight, 1e-5f) << at;
        EXPECT_NEAR(AmbientMix::CityGain(c.Day, c.Green), c.City, 1e-5f) << at;
        EXPECT_NEAR(AmbientMix::NatureGain(c.Day, c.Green), c.Nature, 1e-5f) << at;
        EXPECT_NEAR(AmbientMix::NightGain(c.Day, c.Green), c.Night, 1e-5f) << at;
    }
    EXPECT_FLOAT_EQ(AmbientMix::Smooth(0.2f, 0.3f, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(AmbientMix::Smooth(0.2f, 0.3f, 0.1f), 0.0f);
    EXPECT_FLOAT_EQ(AmbientMix::Smooth(0.2f, 0.3f, 0.4f), 1.0f);
    // Smooth is the cubic 3t² - 2t³ between its edges: at t 0.25 that is 0.1875 - 0.03125 =
    // 0.15625. A straight ramp would pass the check at the middle but not this one.
    EXPECT_NEAR(AmbientMix::Smooth(0.0f, 1.0f, 0.25f), 0.15625f, 1e-6f);
}

TEST(GameAudioTest, ProfileForPicksTheMotorOfEachVehicleKind)
{
    struct Case {
        std::uint8_t Kind;
        std::uint8_t Anim;
        const MotorProfile& Profile;
        std::string_view Event;
    };
    // The animation value matters for kind 2 alone, where 1 and 2 select the express motor and 0
    // and 3 the ordinary train. Kind 6 stays a train with the value 1, and kinds 5 and 8 share the
    // motors of 3 and 7.
    const std::vector<Case> cases = {
        {2, 0, MotorProfile::Train(), "motor.train"},     {2, 1, MotorProfile::Express(), "motor.express"},
        {2, 2, MotorProfile::Express(), "motor.express"}, {2, 3, MotorProfile::Train(), "motor.train"},
        {6, 1, MotorProfile::Train(), "motor.train"},     {3, 0, MotorProfile::Bus(), "motor.bus"},
        {5, 2, MotorProfile::Bus(), "motor.bus"},         {4, 0, MotorProfile::Subway(), "motor.subway"},
        {7, 0, MotorProfile::Car(), "motor.car"},         {8, 1, MotorProfile::Car(), "motor.car"},
    };
    for (const Case& c : cases) {
        GameScene scene;
        Place(scene, 9, c.Kind, 0.0, {}, c.Anim);
        const auto [profile, event] = GameAudio::ProfileFor(*scene.Find(9));
        EXPECT_EQ(profile, c.Profile) << int{c.Kind} << "/" << int{c.Anim};
        EXPECT_EQ(event, c.Event) << int{c.Kind} << "/" << int{c.Anim};
    }
}

// A chunk source whose chunks are all resident, or none of them; it counts how often it was asked
// to produce a chunk.
class ReadinessChunkSource final : public FixedChunkSource {
public:
    explicit ReadinessChunkSource(bool ready) : FixedChunkSource(false), m_ready(ready) {}

    Core::Voxels::Chunk32Ptr TryGetChunk(const Core::Worlds::ChunkCoord& coord) override
    {
        // The counter exposes a caller that asks for a chunk to be produced instead of taking what
        // is resident. The tests expect it to stay 0, as sampling greenery must not set off chunk
        // generation.
        ++Generated;
        return FixedChunkSource::TryGetChunk(coord);
    }
    Core::Voxels::Chunk32Ptr TryGetChunkIfReady(const Core::Worlds::ChunkCoord& coord) override
    {
        // The call names the base class, so it goes past the counting override above; a ready
        // chunk costs no count.
        return m_ready ? FixedChunkSource::TryGetChunk(coord) : nullptr;
    }

    int Generated = 0;

private:
    bool m_ready;
};

std::shared_ptr<Chunk32> FilledChunk(std::uint16_t material)
{
    auto chunk = std::make_shared<Chunk32>();
    chunk->Voxels.fill(material);
    // Filling the voxel array directly does not go through Set, so the empty flag is cleared by
    // hand.
    chunk->IsEmpty = false;
    return chunk;
}

TEST(GreenerySamplerTest, CountsTheFourLeafMaterialsAtTheRingOfSamples)
{
    // The listener at (0.5, 10.5, 0.5): the samples due north of it (+Z) stand at x 0, z 11 and 22,
    // due south at z -11 and -22, at heights 8, 14 and 20.
    ReadinessChunkSource chunks(true);
    // Writes one voxel by world position, creating its chunk the first time. The lookup uses the
    // base class's method, so the setup leaves the Generated counter at 0 for the check at the
    // end.
    const auto put = [&](std::int64_t x, std::int64_t y, std::int64_t z, std::uint16_t material) {
        const Core::Worlds::VoxelCoord voxel(x, y, z);
        const Core::Worlds::ChunkCoord coord = voxel.ToChunk();
        auto chunk = chunks.FixedChunkSource::TryGetChunk(coord);
        if (chunk == nullptr) {
            chunk = std::make_shared<Chunk32>(coord);
            chunks.Put(chunk);
        }
        const auto local = voxel.LocalInChunk();
        chunk->Set(local.X, local.Y, local.Z, material);
    };
    put(0, 8, 11, MaterialIds::TreeLeaves);
    put(0, 14, 11, MaterialIds::LeavesDark);
    put(0, 20, 22, MaterialIds::LeavesAutumn);
    put(0, 8, -11, MaterialIds::LeavesBlossom); // in the chunk below z = 0
    // Neither a sample point nor a leaf: not counted.
    put(0, 9, 11, MaterialIds::TreeLeaves);
    put(0, 8, 22, MaterialIds::Stone);
    put(-1, 8, -1, MaterialIds::TreeLeaves);

    // This voxel is a leaf and yet adds nothing to the fraction below, because no sample point
    // falls on it. It also checks that negative coordinates find the right chunk.
    EXPECT_TRUE(GreenerySampler::IsLeafAt(chunks, -1, 8, -1));
    EXPECT_TRUE(GreenerySampler::IsLeafAt(chunks, 0, 8, -11));
    EXPECT_FALSE(GreenerySampler::IsLeafAt(chunks, 0, 8, 22));
    EXPECT_FALSE(GreenerySampler::IsLeafAt(chunks, 500, 8, 500)); // no chunk there

    GreenerySampler sampler;
    sampler.Update(chunks, {0.5f, 10.5f, 0.5f}, 0.0);
    // Four hits over 10.8 give 0.370, and one sample moves the fraction 0.3 of the way from 0
    // towards that, to 0.111.
    EXPECT_NEAR(sampler.Fraction, 0.3f * 4.0f / 10.8f, 1e-5f);
    EXPECT_EQ(chunks.Generated, 0);
}

TEST(GreenerySamplerTest, ALeafyWorldReachesOneUnreadyChunksCountNothingAndSamplesAreSpaced)
{
    struct Case {
        const char* Name;
        bool Ready;
        std::uint16_t Material;
        float After1;
        float After20;
    };
    const std::vector<Case> cases = {
        {"leaves everywhere", true, MaterialIds::LeavesDark, 0.3f, 1.0f - std::pow(0.7f, 20.0f)},
        {"leaves not yet resident", false, MaterialIds::TreeLeaves, 0.0f, 0.0f},
        {"stone everywhere", true, MaterialIds::Stone, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        ReadinessChunkSource chunks(c.Ready);
        chunks.Fill = FilledChunk(c.Material);
        GreenerySampler sampler;
        sampler.Update(chunks, {100.0f, 30.0f, -40.0f}, 10.0);
        EXPECT_NEAR(sampler.Fraction, c.After1, 1e-5f) << c.Name;
        // Steps of 0.75 s exceed the sampling interval of 0.7 s, so all 19 of these updates take a
        // sample; with the first one that makes 20.
        for (int i = 1; i < 20; ++i)
            sampler.Update(chunks, {100.0f, 30.0f, -40.0f}, 10.0 + 0.75 * i);
        EXPECT_NEAR(sampler.Fraction, c.After20, 1e-4f) << c.Name;
        EXPECT_EQ(chunks.Generated, 0) << c.Name;
    }
    // At most every 0.7 s: a reading between two samples keeps the fraction.
    ReadinessChunkSource chunks(true);
    chunks.Fill = FilledChunk(MaterialIds::TreeLeaves);
    GreenerySampler sampler;
    sampler.Update(chunks, {}, 0.0);
    sampler.Update(chunks, {}, 0.69);
    EXPECT_FLOAT_EQ(sampler.Fraction, 0.3f);
    EXPECT_DOUBLE_EQ(sampler.NextSampleTime, 0.7);
    sampler.Update(chunks, {}, 0.7);
    // The second sample is due at exactly 0.7 s and closes 0.3 of the remaining 0.7: 0.3 + 0.21 =
    // 0.51.
    EXPECT_NEAR(sampler.Fraction, 0.51f, 1e-6f);
}

TEST(GameAudioTest, EveryChangeOfTheRiddenVehiclePlaysItsCue)
{
    GameAudioRig rig;
    // Covers each kind of change. Going from 0x51 straight to 0x52 is a boarding without an
    // alighting, and repeated values play nothing, so seven transitions give three boardings and
    // one alighting.
    const std::vector<std::int64_t> ridden = {0, 0, 0x51, 0x51, 0x52, 0, 0, 0x53};
    testing::internal::CaptureStdout();
    for (std::size_t i = 0; i < ridden.size(); ++i) {
        GameAudio::FrameContext c = rig.Context(1.0 + 0.1 * static_cast<double>(i));
        c.RiddenVehicleId = ridden[i];
        rig.Run(c);
    }
    const std::vector<std::string> lines = AudioLines(testing::internal::GetCapturedStdout(), "[audio] ride");
    EXPECT_EQ(lines, (std::vector<std::string>{"[audio] ride-board confirm (vehicle 0x000000000051)",
                                               "[audio] ride-board confirm (vehicle 0x000000000052)",
                                               "[audio] ride-alight confirm",
                                               "[audio] ride-board confirm (vehicle 0x000000000053)"}));
    EXPECT_EQ(rig.PlaysOf("ride.board").size(), 3u);
    ASSERT_EQ(rig.PlaysOf("ride.alight").size(), 1u);
    // Relative means placed in relation to the listener, so the cue does not stay behind with the
    // departing vehicle.
    EXPECT_TRUE(rig.PlaysOf("ride.alight")[0].Relative);
    EXPECT_EQ(rig.Audio->LastRiddenId(), 0x53);
}

TEST(GameAudioTest, VehiclesAndWalkersAreForgottenTenSecondsAfterTheyWereLastSeen)
{
    GameAudioRig rig;
    Place(rig.Scene, 40, 3, 0.0, {30.0f, 0.0f, 0.0f});
    ActorVisual& walker = rig.Scene.GetOrAddActor(41, 0);
    walker.PushSnapshot(0.0, 0, 5 * 256, 0, 0, 0, 0);
    walker.UpdateLocomotion({5.0f, 0.0f, 0.0f}, 0.0, false);
    // Moving 0.4 voxels in 0.1 s is 4 vox/s, enough to count as walking. One update alone has no
    // earlier position to measure from.
    walker.UpdateLocomotion({5.4f, 0.0f, 0.0f}, 0.1, false);
    ASSERT_TRUE(walker.IsWalking());

    // Seen in every frame up to 0.5 s, then gone from the scene.
    double t = 0.0;
    // The loop leaves t at 0.75 with the actors last seen at 0.5. Quarter seconds are exact in
    // binary, so the comparison at exactly 10 s further down does not depend on rounding.
    for (; t <= 0.5; t += 0.25)
        rig.Run(rig.Context(t, 0.25f));
    EXPECT_TRUE(rig.Audio->Vehicles().contains(40));
    EXPECT_TRUE(rig.Audio->Walkers().contains(41));
    rig.Scene.BeginDespawn(40, t, 0);
    rig.Scene.BeginDespawn(41, t, 0);
    // Pruning with a time one second ahead removes the actors at once, instead of running frames
    // through their fade-out.
    rig.Scene.PruneFaded(t + 1.0);
    ASSERT_TRUE(rig.Scene.Actors().empty());

    // The reap runs when more than 5 s have passed since the last (at 5.25, 10.5, 15.75 s): at
    // 10.5 s they were last seen exactly 10 s before and stay; at 15.75 s they go.
    double forgotten = -1.0;
    for (; t <= 20.0; t += 0.25) {
        rig.Run(rig.Context(t, 0.25f));
        // The first frame without vehicles is noted once, and the walkers must go in that same
        // frame. Until then the walker's record has to remain.
        if (forgotten < 0.0 && rig.Audio->Vehicles().empty()) {
            forgotten = t;
            EXPECT_TRUE(rig.Audio->Walkers().empty());
        }
        if (forgotten < 0.0) {
            EXPECT_TRUE(rig.Audio->Walkers().contains(41)) << t;
        }
    }
    EXPECT_DOUBLE_EQ(forgotten, 15.75);
}

TEST(GameAudioTest, TheVoicesLineComesOnTheFirstFrameAndEveryFiveSeconds)
{
    GameAudioRig rig;
    testing::internal::CaptureStdout();
    double t = 100.0;
    rig.Run(rig.Context(t));
    // At noon without greenery the nature and night beds have no level, so the city bed is the one
    // ambient voice.
    EXPECT_EQ(AudioLines(testing::internal::GetCapturedStdout(), "[audio] voices"),
              std::vector<std::string>{
                  "[audio] voices: 0 motor + 0 oneshot + 1 ambient | footsteps 0 | greenery 0.00 | day 0.50"});

    // The player walks, and a bus comes near.
    testing::internal::CaptureStdout();
    Place(rig.Scene, 0x77, 3, t, {20.0f, 0.0f, 0.0f});
    int frames = 0;
    // The next summary is due at 105 s. Stopping just after it catches that one line and not a
    // second.
    while (t < 105.05) {
        t += Frame60;
        GameAudio::FrameContext c = rig.Context(t);
        c.PlayerWalking = true;
        c.PlayerSpeed = 4.0f;
        // At midnight the city bed stays on quietly and the night bed joins it, which makes the
        // two ambient voices expected below.
        c.DayFraction = 0.0f;
        rig.Run(c);
        ++frames;
    }
    const std::vector<std::string> lines = AudioLines(testing::internal::GetCapturedStdout(), "[audio] voices");
    ASSERT_EQ(lines.size(), 1u);
    // The summary counts the steps since the last one: about 20 voxels walked, a step every 3.12.
    const std::size_t steps = rig.PlaysOf("footstep").size();
    // Six steps take 18.72 voxels and a seventh needs 21.84, or 5.46 s of walking. The few frames
    // run after the summary therefore add no step, and the total equals the number in the line.
    EXPECT_EQ(steps, 6u);
    const std::string expected =
        fmt::format("[audio] voices: 1 motor + 0 oneshot + 2 ambient | footsteps {} | greenery 0.00 | day 0.00 | motor "
                    "0x000000000077 bus f=",
                    steps);
    // The comparison stops at "f=", since the frequency, gain and source values that follow depend
    // on the synthesis; the fields are merely looked up by name.
    EXPECT_TRUE(lines[0].starts_with(expected)) << lines[0];
    EXPECT_NE(lines[0].find("Hz g="), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" src="), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("CABIN"), std::string::npos) << lines[0];
    EXPECT_GT(frames, 300);

    // Riding the bus marks the voice as the cabin's.
    testing::internal::CaptureStdout();
    // 5.1 s is long enough to reach the next summary and too short for two. The player no longer
    // walks, so its step count must have gone back to 0.
    const double until = t + 5.1;
    while (t < until) {
        t += Frame60;
        GameAudio::FrameContext c = rig.Context(t);
        c.RiddenVehicleId = 0x77;
        rig.Run(c);
    }
    const std::vector<std::string> riding = AudioLines(testing::internal::GetCapturedStdout(), "[audio] voices");
    ASSERT_EQ(riding.size(), 1u);
    EXPECT_TRUE(riding[0].find("| footsteps 0 |") != std::string::npos) << riding[0];
    EXPECT_TRUE(riding[0].ends_with(" CABIN")) << riding[0];
}

TEST(GameAudioTest, TheListenerMovesWithTheEyeAndATeleportLeavesItStill)
{
    struct Case {
        const char* Name;
        glm::vec3 From;
        glm::vec3 To;
        float Dt;
        glm::vec3 Velocity;
    };
    // Velocity is the eye's movement over the frame length: 0.1 voxels in 0.02 s is 5 vox/s. The
    // teleport would come to 150,000 vox/s and is taken as no movement, and 10 voxels in the 2 s
    // frame are divided by 0.25 s, giving 40.
    const std::vector<Case> cases = {
        {"walking", {0, 10, 0}, {0.1f, 10, 0}, 0.02f, {5, 0, 0}},
        {"a fast flight", {0, 10, 0}, {0, 10, 60}, 0.02f, {0, 0, 3000}},
        {"a teleport", {0, 10, 0}, {3000, 10, 0}, 0.02f, {0, 0, 0}},
        {"a long frame counts as a quarter second", {0, 10, 0}, {0, 20, 0}, 2.0f, {0, 40, 0}},
    };
    for (const Case& c : cases) {
        GameAudioRig rig;
        GameAudio::FrameContext first = rig.Context(1.0);
        first.ListenerPosition = c.From;
        // This frame sets the previous eye position, without which the second frame would have
        // nothing to measure against.
        rig.Run(first);
        EXPECT_EQ(rig.Out->ListenerVelocity, glm::vec3(0.0f)) << c.Name << ": the first frame has no previous eye";
        GameAudio::FrameContext next = rig.Context(1.0 + c.Dt, c.Dt);
        next.ListenerPosition = c.To;
        rig.Run(next);
        EXPECT_EQ(rig.Out->ListenerPosition, c.To) << c.Name;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(rig.Out->ListenerVelocity[axis], c.Velocity[axis], 0.05f) << c.Name;
    }
}

TEST(GameAudioTest, VehiclesWithinTheirEventRangeGetAMotorVoiceThatMovesWithThem)
{
    GameAudioRig rig;
    // Two buses driving along +Z at 20 vox/s, 100 and 200 voxels from the listener (the bus event
    // reaches 160 voxels).
    for (int i = 0; i <= 40; ++i) {
        // Snapshots come 20 a second from 0 to 2 s and are all in place before the first frame, so
        // the frames below read a finished track.
        const double at = 0.05 * i;
        const float z = 20.0f * static_cast<float>(at);
        Place(rig.Scene, 100, 3, at, {100.0f, 0.0f, z});
        Place(rig.Scene, 200, 3, at, {200.0f, 0.0f, z});
    }
    for (double t = 0.5; t < 2.0; t += Frame60)
        rig.Run(rig.Context(t));
    const AudioEngine& engine = rig.Audio->Engine();
    ASSERT_EQ(engine.MotorVoiceCount(), 1);
    EXPECT_EQ(engine.FirstMotorTelemetry().Key, 100u);
    int motorSlot = -1;
    // Queued blocks tell the streamed motor voice from the looping ambient bed, so the slot can be
    // found without relying on the order of allocation.
    for (int slot = 0; slot < RecordingAudioBackend::VoiceCount; ++slot)
        if (rig.Out->At(slot).InUse && rig.Out->At(slot).BlocksQueued > 0)
            motorSlot = slot;
    ASSERT_GE(motorSlot, 0);
    const RecordingAudioBackend::Slot& motor = rig.Out->At(motorSlot);
    EXPECT_NEAR(motor.Position.x, 100.0f, 1e-3f);
    EXPECT_NEAR(motor.Velocity.z, 20.0f, 0.5f);
    EXPECT_NEAR(motor.Velocity.x, 0.0f, 1e-3f);
    EXPECT_FALSE(motor.Relative);
    // The smoothed speed has settled on the bus's speed.
    EXPECT_NEAR(rig.Audio->Vehicles().at(100).Speed, 20.0f, 0.5f);
    // The farther bus has no voice but its speed is smoothed all the same, so it is already
    // settled should the bus come into range.
    EXPECT_NEAR(rig.Audio->Vehicles().at(200).Speed, 20.0f, 0.5f);

    // The buses stop (their last snapshot was at 2 s): the speed eases down to exactly zero.
    for (double t = 2.0; t < 40.0; t += Frame60)
        rig.Run(rig.Context(t));
    // Plain exponential smoothing would creep towards 0 without arriving. The exact comparison
    // requires the small remainder to be cut to 0, so that a parked bus has no leftover speed.
    EXPECT_EQ(rig.Audio->Vehicles().at(100).Speed, 0.0f);
    EXPECT_EQ(motor.Velocity, glm::vec3(0.0f));
}

TEST(GameAudioTest, ThePlayerAndTheEightNearestWalkersStep)
{
    // Both rounds have the same walkers. With the menu backdrop the player's own steps must stop
    // while those of the people in the scene go on.
    for (const bool menu : {false, true}) {
        GameAudioRig rig;
        // Twelve people walking at 4 vox/s, 2 .. 13 voxels away, and one at 45.
        std::set<std::int64_t> nearest;
        std::vector<float> distances;
        for (int i = 0; i < 13; ++i) {
            const float d = i < 12 ? 2.0f + static_cast<float>(i) : 45.0f;
            const std::int64_t id = 500 + i;
            // Kinds 0 and 1 alternate, so both have to be treated as walkers.
            ActorVisual& person = rig.Scene.GetOrAddActor(id, static_cast<std::uint8_t>(i % 2));
            person.PushSnapshot(0.0, 0, 0, 0, static_cast<std::int64_t>(d * 256.0f), 0, 0);
            person.UpdateLocomotion({0.0f, 0.0f, d}, 0.0, false);
            person.UpdateLocomotion({0.4f, 0.0f, d}, 0.1, false);
            if (i < 8)
                nearest.insert(id);
        }
        // A standing person close by makes no steps.
        Place(rig.Scene, 600, 0, 0.0, {1.0f, 0.0f, 0.0f});
        // Sixty frames are one second, in which 4 vox/s covers 4 voxels: past the first step at
        // 3.12 and short of the second at 6.24.
        for (int f = 0; f < 60; ++f) {
            GameAudio::FrameContext c = rig.Context(1.0 + f * Frame60);
            c.PlayerFeet = {3.0f, -6.0f, 3.0f};
            c.PlayerWalking = true;
            c.PlayerSpeed = 4.0f;
            c.MenuBackdropActive = menu;
            rig.Run(c);
        }
        std::set<std::int64_t> stepped;
        int playerSteps = 0;
        for (const RecordingAudioBackend::Play& p : rig.PlaysOf("footstep")) {
            // The player's steps sound at the feet position given above, which no walker shares,
            // so an exact match separates the two.
            if (p.Position == glm::vec3(3.0f, -6.0f, 3.0f)) {
                ++playerSteps;
                continue;
            }
            // Walker i stands at z = 2 + i, so the position gives back its number: a step at z 9
            // belongs to number 7, actor 507.
            const auto index = static_cast<std::int64_t>(std::lround(p.Position.z - 2.0f));
            stepped.insert(500 + index);
            EXPECT_FALSE(p.Relative);
            EXPECT_EQ(p.Velocity, glm::vec3(0.0f));
        }
        EXPECT_EQ(stepped, nearest) << (menu ? "menu" : "game");
        EXPECT_EQ(playerSteps, menu ? 0 : 1);
        EXPECT_EQ(rig.Audio->Walkers().size(), 8u);
        EXPECT_EQ(rig.Audio->PlayerStepCounter(), menu ? 0 : 1);
    }
}

// A trunk route with a terminus at its start: a train registered on it stands there with its
// doors opening.
struct TrainWorld {
    static constexpr std::int32_t StationA = 0x10008;
    static constexpr std::int32_t StationB = 0x20010;
    static constexpr std::int32_t Route = 0x11111;
    static constexpr std::int64_t TrainId = 0x2A;

    TrainWorld()
    {
        auto rail = std::make_shared<TestFixtures::FixtureRailNetwork>();
        rail->Add(
            TestFixtures::MakeRailRoute(Route, StationA, StationB, {{0, 40, 0}, {1500, 40, 0}, {3000, 40, 0}}, {1}));
        Predictor = std::make_unique<TransitPredictor>(rail, nullptr, nullptr);
        Protocol::Messages::TransitScheduleEntry e;
        e.VehicleId = TrainId;
        e.Kind = 2;
        e.LineId = Route;
        e.StationA = StationA;
        // At 240 ticks a second this is a stop of 15 s, longer than the 10 s that the door test
        // runs.
        e.DwellTicks = 3600;
        Protocol::Messages::TransitScheduleMsg schedule;
        schedule.Entries = {e};
        Predictor->Apply(schedule, 0.0);
    }

    std::unique_ptr<TransitPredictor> Predictor;
};

TEST(GameAudioTest, APredictedTrainOpeningItsDoorsHissesAndChimesAtTheDoor)
{
    const TrainWorld world;
    const std::int64_t car = TransitPredictor::CarActorId(TrainWorld::TrainId, 0);
    struct Case {
        const char* Name;
        bool Synced;
        float ListenerOffset;
        bool Hisses;
    };
    // Each row changes one condition against the first: the clock, or the distance. The offset is
    // put on the listener's height, so it is the distance to the car whichever way the train
    // faces.
    const std::vector<Case> cases = {
        {"near a synced clock", true, 20.0f, true},
        {"the clock not synced", false, 20.0f, false},
        {"beyond the door range", true, 140.0f, false},
    };
    for (const Case& c : cases) {
        GameAudioRig rig;
        Place(rig.Scene, car, 2, 0.0, {0.0f, 40.0f, 0.0f});
        testing::internal::CaptureStdout();
        bool heard = false;
        std::int32_t previousOpening = -1;
        // Up to 600 frames, 10 s, are run, ending at the first door sound. The two silent rows use
        // them all, which gives the doors time to open unheard.
        for (int f = 0; f < 600 && !heard; ++f) {
            const double t = f * static_cast<double>(Frame60);
            const double ticks = t * 240.0;
            std::array<float, 3> p{};
            float yaw = 0.0f;
            float pitch = 0.0f;
            ASSERT_TRUE(world.Predictor->TryGetPose(car, ticks, p, yaw, pitch));
            GameAudio::FrameContext context = rig.Context(t);
            context.ListenerPosition = {p[0], p[1] + c.ListenerOffset, p[2]};
            context.TransitTicks = ticks;
            context.TransitSynced = c.Synced;
            context.Predictor = world.Predictor.get();
            // Plays from this index on belong to the frame about to run, which ties a sound to the
            // door opening of that same frame.
            const std::size_t before = rig.Out->Plays.size();
            rig.Run(context);

            std::int32_t opening = 0;
            bool docked = false;
            std::int32_t side = 0;
            ASSERT_TRUE(world.Predictor->TryGetDoorState(car, ticks, false, opening, docked, side));
            std::vector<std::string> started;
            for (std::size_t i = before; i < rig.Out->Plays.size(); ++i)
                if (const std::string id = rig.Sounds.EventOf(*rig.Out, rig.Out->Plays[i].Buffer);
                    !id.empty() && id != "ambient.city")
                    started.push_back(id);
            if (started.empty()) {
                // Keeps the opening of the last silent frame, so that the checks below can show it
                // was still under 300 one frame before the hiss. The starting value -1 reveals a
                // sound on the very first frame.
                previousOpening = opening;
                continue;
            }
            heard = true;
            // The hiss comes on the frame the opening first reaches 300, with the chime.
            EXPECT_EQ(started, (std::vector<std::string>{"door.hiss.open", "station.chime"})) << c.Name;
            EXPECT_GE(opening, 300) << c.Name;
            EXPECT_GE(previousOpening, 0) << c.Name << ": the door was not open when first seen";
            EXPECT_LT(previousOpening, 300) << c.Name;
            ASSERT_NE(side, 0) << c.Name;
            // The door lies 2.5 voxels to the side of the car's centre, turned with its yaw: at
            // yaw 0 and side 1 that is 2.5 voxels along +X. A side of 0 would put the sound in the
            // middle of the car, hence the check before it.
            const glm::vec3 door = glm::vec3(p[0], p[1], p[2]) +
                                   2.5f * static_cast<float>(side) * glm::vec3(std::cos(yaw), 0.0f, -std::sin(yaw));
            for (std::size_t i = before; i < rig.Out->Plays.size(); ++i) {
                const RecordingAudioBackend::Play& play = rig.Out->Plays[i];
                if (rig.Sounds.EventOf(*rig.Out, play.Buffer) == "ambient.city")
                    continue;
                EXPECT_NEAR(play.Position.x, door.x, 1e-3f) << c.Name;
                EXPECT_NEAR(play.Position.z, door.z, 1e-3f) << c.Name;
                EXPECT_FALSE(play.Relative) << c.Name;
            }
            const std::string log = testing::internal::GetCapturedStdout();
            const std::string line = fmt::format("[audio] door hiss-open 0x{:012X} kind 2 @ ({:.0f},{:.0f}) flank {}",
                                                 static_cast<std::uint64_t>(car), p[0], p[2], side);
            EXPECT_EQ(AudioLines(log, "[audio] door"), std::vector<std::string>{line}) << c.Name;
            // Reading the captured text ended the capture. A new one has to be open because the
            // code after the loop reads it in every case; it also shows that no second door line
            // followed.
            testing::internal::CaptureStdout();
        }
        const std::string rest = testing::internal::GetCapturedStdout();
        EXPECT_EQ(heard, c.Hisses) << c.Name;
        EXPECT_TRUE(AudioLines(rest, "[audio] door").empty()) << c.Name;
        // The motor is asked for in every case: only the door sounds need the prediction.
        EXPECT_TRUE(rig.Audio->Vehicles().contains(car)) << c.Name;
    }
}

} // namespace
} // namespace Kestrelmoor::Client::Audio
