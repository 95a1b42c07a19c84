// The OpenAL back end on a real OpenAL Soft device. Registered three times: on the null driver
// (OpenAlBackendTest.*), on the wave writer recording into KESTRELMOOR_WAV (OpenAlWaveOutputTest.*)
// and with no usable driver at all (NoAudioDeviceTest.*).
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/audio/MotorProfile.hpp"
#include "client/audio/MotorSynth.hpp"
#include "client/audio/NullAudioBackend.hpp"
#include "client/audio/OpenAlBackend.hpp"
#include "core/Errors.hpp"
#include "fixtures/RecordedWav.hpp"
#include "fixtures/WaitUntil.hpp"

using namespace Kestrelmoor::Client::Audio;
using Kestrelmoor::Core::IndexError;
using Kestrelmoor::Core::InvalidOperationError;

namespace {

namespace TestFixtures = Kestrelmoor::TestFixtures;

// Waits for a condition the audio thread brings about, polling; the guard only stops a hang.
testing::AssertionResult WaitFor(const std::function<bool()>& condition)
{
    return TestFixtures::WaitUntil(condition, "the audio thread");
}

// Builds a mono sine at 22050 samples a second, starting at zero. The default amplitude peaks near
// 16383, half of full scale, and 441 samples last 20 ms.
std::vector<std::int16_t> Tone(float hz, int samples, float amplitude = 0.5f)
{
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        pcm[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            amplitude * 32767.0f * std::sin(6.2831855f * hz * static_cast<float>(i) / 22050.0f));
    return pcm;
}

// The value starts at -1, which no gain, pitch or distance expected here equals, so a query that
// fails and writes nothing cannot pass for a good reading.
float SourceFloat(ALuint source, ALenum param)
{
    ALfloat value = -1.0f;
    alGetSourcef(source, param, &value);
    return value;
}

// As with the float reader, -1 marks a failed query: it is neither AL_TRUE nor AL_FALSE, and no
// valid count or buffer name.
ALint SourceInt(ALuint source, ALenum param)
{
    ALint value = -1;
    alGetSourcei(source, param, &value);
    return value;
}

// Opens a new back end for each test and disposes it afterwards. The tests also call OpenAL
// directly, which works only while the back end's context is current.
class OpenAlBackendTest : public ::testing::Test {
protected:
    void SetUp() override { m_backend = std::make_unique<OpenAlBackend>(); }
    void TearDown() override { m_backend->Dispose(); }

    std::unique_ptr<OpenAlBackend> m_backend;
};

} // namespace

TEST_F(OpenAlBackendTest, TryCreateOpensTheDeviceAndSaysSo)
{
    // The fixture's own back end is closed first, so that the direct OpenAL queries below read the
    // context that TryCreate opens.
    m_backend->Dispose();
    testing::internal::CaptureStdout();
    auto backend = OpenAlBackend::TryCreate();
    const std::string out = testing::internal::GetCapturedStdout();
    // TryCreate falls back to the silent back end instead of throwing, so a non-null result proves
    // nothing; the cast tells which kind came back.
    EXPECT_NE(dynamic_cast<OpenAlBackend*>(backend.get()), nullptr);
    EXPECT_EQ(out,
              "[audio] OpenAL up: 48-voice pool (OpenAL Soft native, inverse-clamped attenuation, doppler 0.25)\n");
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
    EXPECT_FLOAT_EQ(alGetFloat(AL_DOPPLER_FACTOR), 0.25f);
    EXPECT_FLOAT_EQ(alGetFloat(AL_SPEED_OF_SOUND), 1373.2f);
    backend->Dispose();
    backend->Dispose();
    // Puts the fixture back as SetUp left it, with an open back end for TearDown to dispose.
    m_backend = std::make_unique<OpenAlBackend>();
}

TEST_F(OpenAlBackendTest, SlotsAreHandedOutLowestFirst)
{
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(m_backend->AcquireSource(), i);
    EXPECT_EQ(m_backend->AcquireSource(), -1);
    // Only slot 5 was really in the pool, so one acquire succeeds and the next gets -1. Had -1 or
    // 48 been taken into the free slots, that second acquire would succeed.
    m_backend->ReleaseSource(5);
    m_backend->ReleaseSource(-1);
    m_backend->ReleaseSource(48);
    EXPECT_EQ(m_backend->AcquireSource(), 5);
    EXPECT_EQ(m_backend->AcquireSource(), -1);
    // Compares every pair of slots: if two shared one OpenAL source, a change to one voice would
    // alter the other.
    for (int a = 0; a < 48; ++a)
        for (int b = a + 1; b < 48; ++b)
            ASSERT_NE(m_backend->SourceName(a), m_backend->SourceName(b));
}

TEST_F(OpenAlBackendTest, SourceMixIsClamped)
{
    struct Case {
        float Gain, Pitch, MinDistance, MaxDistance;
        float WantGain, WantPitch, WantReference, WantMax;
    };
    const Case cases[] = {
        {0.8f, 1.0f, 5.0f, 100.0f, 0.8f, 1.0f, 5.0f, 100.0f},
        {1.0f, 3.0f, 1.0f, 10.0f, 1.0f, 2.0f, 1.0f, 10.0f},
        {1.0f, 0.1f, 1.0f, 10.0f, 1.0f, 0.5f, 1.0f, 10.0f},
        {1.0f, 1.0f, 0.0f, 10.0f, 1.0f, 1.0f, 0.1f, 10.0f},
        {1.0f, 1.0f, 20.0f, 10.0f, 1.0f, 1.0f, 20.0f, 20.0f},
        {1.0f, 1.0f, 0.05f, 0.01f, 1.0f, 1.0f, 0.1f, 0.05f}, // the maximum takes the minimum as given
        {-0.5f, 1.0f, 1.0f, 10.0f, 0.0f, 1.0f, 1.0f, 10.0f},
        {-0.0f, 1.0f, 1.0f, 10.0f, 0.0f, 1.0f, 1.0f, 10.0f},
        {2.2f, 1.0f, 1.0f, 10.0f, 2.2f, 1.0f, 1.0f, 10.0f},
    };
    const int slot = m_backend->AcquireSource();
    const ALuint source = m_backend->SourceName(slot);
    for (const Case& c : cases) {
        m_backend->SetSourceMix(slot, c.Gain, c.Pitch, c.MinDistance, c.MaxDistance);
        // OpenAL keeps the old property when it refuses a value and only records an error, so the
        // error is checked before the readings.
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        EXPECT_FLOAT_EQ(SourceFloat(source, AL_GAIN), c.WantGain);
        // The float comparison treats -0.0 and 0.0 as equal, so the sign needs a check of its own;
        // this matters for the -0.0 case.
        EXPECT_FALSE(std::signbit(SourceFloat(source, AL_GAIN)));
        EXPECT_FLOAT_EQ(SourceFloat(source, AL_PITCH), c.WantPitch);
        EXPECT_FLOAT_EQ(SourceFloat(source, AL_REFERENCE_DISTANCE), c.WantReference);
        EXPECT_FLOAT_EQ(SourceFloat(source, AL_MAX_DISTANCE), c.WantMax);
        // OpenAL's default maximum gain is 1, which would hold down the 2.2 case when mixed. The
        // ceiling must therefore stay at 2.5 whatever mix is set.
        EXPECT_FLOAT_EQ(SourceFloat(source, AL_MAX_GAIN), 2.5f);
        EXPECT_FLOAT_EQ(SourceFloat(source, AL_ROLLOFF_FACTOR), 1.0f);
    }
}

// Unlike the silent back end, this one throws IndexError for a slot outside the pool. Releasing is
// the exception, so a caller refused a voice can hand its -1 back without a check.
TEST_F(OpenAlBackendTest, PerSlotOperationsRejectSlotsOutsideThePool)
{
    const std::vector<std::int16_t> block(64, 0);
    for (const int slot : {-1, 48, 1000}) {
        EXPECT_THROW(m_backend->SetSourceMix(slot, 1, 1, 1, 10), IndexError);
        EXPECT_THROW(m_backend->PlayBuffer(slot, 1, false), IndexError);
        EXPECT_THROW(m_backend->SetSourcePlacement(slot, {}, {}, false), IndexError);
        EXPECT_THROW((void)m_backend->IsPlaying(slot), IndexError);
        EXPECT_THROW((void)m_backend->QueuedBlocks(slot), IndexError);
        EXPECT_THROW(m_backend->QueueBlock(slot, block, 22050), IndexError);
        EXPECT_NO_THROW(m_backend->ReleaseSource(slot));
    }
}

TEST_F(OpenAlBackendTest, ListenerAndPlacement)
{
    m_backend->SetListener({1, 2, 3}, {4, 5, 6}, {0, 0, -1}, {0, 1, 0});
    std::array<ALfloat, 3> v{};
    alGetListener3f(AL_POSITION, &v[0], &v[1], &v[2]);
    EXPECT_EQ(v, (std::array<ALfloat, 3>{1, 2, 3}));
    alGetListener3f(AL_VELOCITY, &v[0], &v[1], &v[2]);
    EXPECT_EQ(v, (std::array<ALfloat, 3>{4, 5, 6}));
    // OpenAL returns the orientation as six floats, the forward vector first and then up, matching
    // the order of the last two SetListener arguments.
    std::array<ALfloat, 6> orientation{};
    alGetListenerfv(AL_ORIENTATION, orientation.data());
    EXPECT_EQ(orientation, (std::array<ALfloat, 6>{0, 0, -1, 0, 1, 0}));

    // OpenAL refuses a negative listener gain, so -1 has to be raised to 0 before the call;
    // otherwise the error check fails and the gain stays at 0.7.
    for (const float gain : {0.7f, -1.0f, -0.0f}) {
        m_backend->SetListenerGain(gain);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        ALfloat g = -1;
        alGetListenerf(AL_GAIN, &g);
        EXPECT_FLOAT_EQ(g, std::max(gain, 0.0f));
    }

    const int slot = m_backend->AcquireSource();
    const ALuint source = m_backend->SourceName(slot);
    m_backend->SetSourcePlacement(slot, {7, 8, 9}, {-1, 0, 1}, true);
    alGetSource3f(source, AL_POSITION, &v[0], &v[1], &v[2]);
    EXPECT_EQ(v, (std::array<ALfloat, 3>{7, 8, 9}));
    alGetSource3f(source, AL_VELOCITY, &v[0], &v[1], &v[2]);
    EXPECT_EQ(v, (std::array<ALfloat, 3>{-1, 0, 1}));
    EXPECT_EQ(SourceInt(source, AL_SOURCE_RELATIVE), AL_TRUE);
    // The relative flag must be cleared as well as set, or a voice once tied to the listener would
    // go on treating world positions as offsets.
    m_backend->SetSourcePlacement(slot, {}, {}, false);
    EXPECT_EQ(SourceInt(source, AL_SOURCE_RELATIVE), AL_FALSE);
}

TEST_F(OpenAlBackendTest, StaticBuffersPlayOnceOrLoopUntilReleased)
{
    const auto shortTone = Tone(440, 441); // 20 ms
    const std::uint32_t buffer = m_backend->CreateBuffer(shortTone, 22050);
    EXPECT_NE(buffer, 0u);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    ALint size = 0;
    alGetBufferi(buffer, AL_SIZE, &size);
    // Two bytes for each of the 441 samples, 882 in all, shows that the buffer is stored as 16-bit
    // mono.
    EXPECT_EQ(size, 441 * 2);
    ALint frequency = 0;
    alGetBufferi(buffer, AL_FREQUENCY, &frequency);
    EXPECT_EQ(frequency, 22050);

    const int slot = m_backend->AcquireSource();
    const ALuint source = m_backend->SourceName(slot);
    m_backend->PlayBuffer(slot, buffer, false);
    EXPECT_EQ(SourceInt(source, AL_LOOPING), AL_FALSE);
    EXPECT_TRUE(WaitFor([&] { return !m_backend->IsPlaying(slot); }));

    // The same slot and buffer are used again straight after the single play, so the looping flag
    // has to be written on each PlayBuffer call, not just the first.
    m_backend->PlayBuffer(slot, buffer, true);
    EXPECT_EQ(SourceInt(source, AL_LOOPING), AL_TRUE);
    EXPECT_TRUE(m_backend->IsPlaying(slot));
    m_backend->ReleaseSource(slot);
    EXPECT_FALSE(m_backend->IsPlaying(slot));
    // Release must also detach the buffer. OpenAL does not let blocks be queued on a source that
    // still holds a static buffer, so the slot's next user could not stream.
    EXPECT_EQ(SourceInt(source, AL_BUFFER), 0);
    EXPECT_EQ(m_backend->AcquireSource(), slot);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(OpenAlBackendTest, StreamsRestartWhenDryAndReuseTheirBuffers)
{
    const int slot = m_backend->AcquireSource();
    const ALuint source = m_backend->SourceName(slot);
    EXPECT_EQ(m_backend->QueuedBlocks(slot), 0);

    // At 256 samples a block lasts about 11.6 ms, so the stream runs dry soon after a single one.
    const auto block = Tone(300, 256);
    m_backend->QueueBlock(slot, block, 22050);
    EXPECT_TRUE(m_backend->IsPlaying(slot));
    EXPECT_EQ(m_backend->StreamingBufferCount(), 1u);
    // The single block plays out; the stream runs dry and stops.
    EXPECT_TRUE(WaitFor([&] { return m_backend->QueuedBlocks(slot) == 0; }));
    EXPECT_FALSE(m_backend->IsPlaying(slot));
    // The played block's buffer has been taken off the source and kept for reuse, not deleted.
    // StreamingBufferCount still includes it, which is why that count stays at 1 after the next
    // block.
    EXPECT_EQ(m_backend->ReusableBufferCount(), 1u);

    // Looping left over from a static buffer must not make a stream loop.
    alSourcei(source, AL_LOOPING, AL_TRUE);
    m_backend->QueueBlock(slot, block, 22050);
    EXPECT_TRUE(m_backend->IsPlaying(slot));
    EXPECT_EQ(SourceInt(source, AL_LOOPING), AL_FALSE);
    EXPECT_EQ(m_backend->StreamingBufferCount(), 1u); // the played block's buffer was refilled
    EXPECT_EQ(m_backend->ReusableBufferCount(), 0u);

    // Releasing a stream with blocks still queued gives all of them back.
    m_backend->QueueBlock(slot, block, 22050);
    m_backend->QueueBlock(slot, block, 22050);
    // A buffer can be refilled only after it has played out, so three blocks waiting together need
    // three buffers: the reused one and two new ones.
    EXPECT_EQ(m_backend->StreamingBufferCount(), 3u);
    m_backend->ReleaseSource(slot);
    EXPECT_EQ(m_backend->ReusableBufferCount(), 3u);
    EXPECT_EQ(SourceInt(source, AL_BUFFERS_QUEUED), 0);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(OpenAlBackendTest, ThrowOnErrorNamesTheCodeAndTheStep)
{
    EXPECT_NO_THROW(OpenAlBackend::ThrowOnError("nothing"));
    // OpenAL does not report this failure at the call. It stores the code until alGetError reads
    // it, which lets ThrowOnError pick it up afterwards and add the step's name.
    alSourcef(0xFFFFFF, AL_GAIN, 1.0f); // no such source: AL_INVALID_NAME
    try {
        OpenAlBackend::ThrowOnError("Probe");
        FAIL() << "no error raised";
    } catch (const InvalidOperationError& e) {
        // The message gives the code in decimal: AL_INVALID_NAME is 0xA001, which is 40961.
        EXPECT_STREQ(e.what(), "OpenAL error 40961 during Probe");
    }
}

// Plays a short sequence on the wave writer and reads back what it recorded.
namespace {

// An error counts as size 0, so polling a recording that does not exist yet reads as an empty file
// instead of throwing.
std::uintmax_t FileSize(const std::filesystem::path& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

} // namespace

TEST(OpenAlWaveOutputTest, ASequenceLandsInTheRecordingAndSilenceFollowsTheStop)
{
    const char* wavEnv = std::getenv("KESTRELMOOR_WAV");
    ASSERT_NE(wavEnv, nullptr) << "run through scripts/with-display.sh with KESTRELMOOR_WAV set";
    const std::filesystem::path wav = std::filesystem::absolute(wavEnv);
    // Any earlier recording goes before the device opens, since both the waits and the final
    // checks depend on this file's size and contents.
    std::filesystem::remove(wav);

    auto created = OpenAlBackend::TryCreate();
    auto* backend = dynamic_cast<OpenAlBackend*>(created.get());
    ASSERT_NE(backend, nullptr) << "the wave writer did not open";
    // 48 kHz stereo float: the bytes of a second of recording, for waiting on the file's growth.
    const std::uintmax_t bytesPerSecond = 48000u * 2u * 4u;
    backend->SetListener({0, 0, 0}, {0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    backend->SetListenerGain(1.0f);
    const int slot = backend->AcquireSource();
    // Position zero relative to the listener puts the voice at the listener itself, so distance
    // does not weaken the levels measured later.
    backend->SetSourcePlacement(slot, {0, 0, 0}, {0, 0, 0}, true);
    backend->SetSourceMix(slot, 1.0f, 1.0f, 1.0f, 100.0f);

    // 1. A static tone of 0.3 s, once.
    const std::uint32_t tone = backend->CreateBuffer(Tone(440, 6615), 22050);
    backend->PlayBuffer(slot, tone, false);
    ASSERT_TRUE(WaitFor([&] { return !backend->IsPlaying(slot); }));

    // 2. Ten streamed blocks of a bus drone, kept four deep as the engine does, on a fresh voice.
    backend->ReleaseSource(slot);
    ASSERT_EQ(backend->AcquireSource(), slot);
    MotorSynth synth(MotorProfile::Bus(), 0xB05);
    synth.Speed = 60;
    std::vector<std::int16_t> block(MotorSynth::BlockSamples);
    int streamed = 0;
    ASSERT_TRUE(WaitFor([&] {
        // Tops the queue up to four blocks, adding at most three per poll: an empty queue gets
        // three, one holding three gets one, and a full one none. The count in streamed lives
        // outside the lambda, so it carries over between polls and stops at ten.
        for (int n = std::clamp(4 - backend->QueuedBlocks(slot), 0, 3); n > 0 && streamed < 10; --n, ++streamed) {
            synth.Render(block);
            backend->QueueBlock(slot, block, 22050);
        }
        // Sending the tenth block is not enough; the queue must also drain, or the release that
        // follows would cut off the end of the drone.
        return streamed == 10 && backend->QueuedBlocks(slot) == 0;
    }));

    // 3. The tone looping until the voice is released, then three quarters of a second of nothing.
    backend->ReleaseSource(slot);
    ASSERT_EQ(backend->AcquireSource(), slot);
    backend->PlayBuffer(slot, tone, true);
    const std::uintmax_t loopStart = FileSize(wav);
    // Progress is measured by the file's growth rather than by a clock, so the loop is known to be
    // in the recording. Half a second is 192000 bytes.
    ASSERT_TRUE(WaitFor([&] { return FileSize(wav) >= loopStart + bytesPerSecond / 2; }));
    backend->ReleaseSource(slot);
    const std::uintmax_t stoppedAt = FileSize(wav);
    ASSERT_TRUE(WaitFor([&] { return FileSize(wav) >= stoppedAt + bytesPerSecond * 3 / 4; }));
    // Closes the device before the file is read, so that nothing is still being written to it.
    created->Dispose();

    const Kestrelmoor::TestFixtures::RecordedWav r = Kestrelmoor::TestFixtures::RecordedWav::Read(wav);
    ASSERT_EQ(r.Rate, 48000);
    ASSERT_GT(r.Channels, 0);
    ASSERT_FALSE(r.Peak.empty());
    // In 10 ms windows: what sounded, and whether anything sounded after the stop (allowing a
    // quarter of a second for what was mixed but not yet written when it was released).
    const std::size_t window = 480;
    // Turns the file size noted at the release into a frame index by taking off the header and
    // dividing by the bytes per frame.
    const std::size_t stopFrame = (static_cast<std::size_t>(stoppedAt) - r.DataOffset) / r.FrameBytes;
    std::size_t loud = 0;
    for (std::size_t w = 0; w + window <= r.Peak.size(); w += window) {
        const float peak = *std::max_element(r.Peak.begin() + static_cast<std::ptrdiff_t>(w),
                                             r.Peak.begin() + static_cast<std::ptrdiff_t>(w + window));
        // At 48000 frames a second, 12000 frames are the quarter second of allowance; windows
        // starting before that point are not held to silence.
        if (w >= stopFrame + 12000) {
            EXPECT_LT(peak, 1e-4f) << "sound after the stop at frame " << w;
        }
        loud += peak > 0.05f ? 1 : 0;
    }
    // 0.3 s of tone, 0.46 s of drone and at least 0.5 s of the loop: 126 windows at the least.
    EXPECT_GE(loud, 110u);
    // Without at least half a second recorded after the stop, the silence check above could pass
    // with few or no windows to look at.
    EXPECT_GT(r.Peak.size(), stopFrame + 24000);
}

// With no device the constructor throws, while TryCreate turns the same failure into a silent back
// end and prints the exception's type and message as the reason.
TEST(NoAudioDeviceTest, TheSilentBackEndIsChosenWithItsReason)
{
    EXPECT_THROW(
        {
            try {
                OpenAlBackend backend;
            } catch (const InvalidOperationError& e) {
                EXPECT_STREQ(e.what(), "alcOpenDevice returned null");
                // Rethrown so that the outer EXPECT_THROW still sees the exception; the inner
                // catch is there only to compare the message.
                throw;
            }
        },
        InvalidOperationError);

    testing::internal::CaptureStdout();
    auto backend = OpenAlBackend::TryCreate();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(dynamic_cast<NullAudioBackend*>(backend.get()), nullptr);
    EXPECT_EQ(out, "[audio] no audio device (InvalidOperationError: alcOpenDevice returned null) - running SILENT "
                   "(NullAudioBackend); all hooks still fire and log\n");
    // The fallback must be usable at once: it hands out slot 0 and gives the silent back end's
    // fixed answer of three queued blocks, though nothing was queued.
    EXPECT_EQ(backend->AcquireSource(), 0);
    EXPECT_EQ(backend->QueuedBlocks(0), 3);
}
