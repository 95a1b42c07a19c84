/*
 * Maps slot numbers onto a fixed set of OpenAL sources that play either one static buffer or a
 * queue of streamed blocks. Construction opens the device, then the context, then the sources, and
 * Dispose takes them down in the opposite order; TryCreate turns a failed construction into the
 * silent back end. Streaming buffers circulate: QueueBlock fills one from the reuse pool or
 * generates it, and QueuedBlocks and ReleaseSource return the played ones to the pool.
 */
#include "client/audio/OpenAlBackend.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <typeinfo>

#include "client/audio/NullAudioBackend.hpp"
#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "platform/Demangle.hpp"

namespace Kestrelmoor::Client::Audio {

namespace {

constexpr float DopplerFactor = 0.25f;
// 343.3 m/s at four voxels per metre.
constexpr float SpeedOfSound = 1373.2f;
constexpr float MaxSourceGain = 2.5f;
constexpr float MinPitch = 0.5f;
constexpr float MaxPitch = 2.0f;
constexpr float MinReferenceDistance = 0.1f;

// Negative gains (negative zero too) are errors to OpenAL; they mean silence here.
float NonNegative(float gain)
{
    // The sign bit is tested because -0.0 < 0.0 is false; NaN becomes silence as well.
    return std::signbit(gain) || std::isnan(gain) ? 0.0f : gain;
}

// The error's own class name, without its namespaces ("InvalidOperationError").
std::string KindName(const std::exception& error)
{
    // typeid on a reference to a polymorphic type gives the thrown object's own class, not
    // std::exception.
    const std::string full = Platform::TypeName(typeid(error));
    const auto colon = full.rfind("::");
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

ALsizei ByteSize(std::span<const std::int16_t> samples)
{
    // OpenAL wants bytes, not samples: a block of 1024 samples is 2048 bytes.
    return static_cast<ALsizei>(samples.size() * sizeof(std::int16_t));
}

} // namespace

OpenAlBackend::OpenAlBackend()
{
    m_device = alcOpenDevice(nullptr);
    if (m_device == nullptr)
        throw Core::InvalidOperationError("alcOpenDevice returned null");
    m_context = alcCreateContext(m_device, nullptr);
    // A destructor does not run when its constructor throws, so the device has to be closed here
    // by hand.
    if (m_context == nullptr) {
        alcCloseDevice(m_device);
        m_device = nullptr;
        throw Core::InvalidOperationError("alcCreateContext returned null");
    }
    alcMakeContextCurrent(m_context);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(DopplerFactor);
    alSpeedOfSound(SpeedOfSound);
    alGenSources(VoiceCount, m_sources.data());
    try {
        // An error left by the three settings above is also reported here, under the name
        // GenSources. Dispose is called before rethrowing because the destructor will not run.
        ThrowOnError("GenSources");
    } catch (...) {
        Dispose();
        throw;
    }
}

OpenAlBackend::~OpenAlBackend()
{
    Dispose();
}

std::unique_ptr<IAudioBackend> OpenAlBackend::TryCreate()
{
    try {
        auto backend = std::make_unique<OpenAlBackend>();
        Core::LogLine("audio", "OpenAL up: " + std::to_string(VoiceCount) +
                                   "-voice pool "
                                   "(OpenAL Soft native, inverse-clamped attenuation, doppler 0.25)");
        return backend;
    } catch (const std::exception& e) {
        Core::LogLine("audio", "no audio device (" + KindName(e) + ": " + e.what() +
                                   ") "
                                   "- running SILENT (NullAudioBackend); all hooks still fire and log");
        // The caller gets a working object here too, so it needs no null check or separate path
        // for a machine without sound.
        return std::make_unique<NullAudioBackend>();
    }
}

void OpenAlBackend::ThrowOnError(std::string_view what)
{
    // alGetError also clears the error it returns, so each one is reported once.
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        throw Core::InvalidOperationError("OpenAL error " + std::to_string(error) + " during " + std::string(what));
}

ALuint OpenAlBackend::Source(int slot) const
{
    // The check comes before the array access. Methods that go through Source raise on a bad slot,
    // whereas ReleaseSource ignores it.
    if (!VoiceSlots::InRange(slot))
        throw Core::IndexError("audio source index " + std::to_string(slot) + " is outside 0.." +
                               std::to_string(VoiceCount - 1));
    return m_sources[static_cast<std::size_t>(slot)];
}

void OpenAlBackend::SetListenerGain(float gain)
{
    alListenerf(AL_GAIN, NonNegative(gain));
}

void OpenAlBackend::SetListener(const glm::vec3& position, const glm::vec3& velocity, const glm::vec3& forward,
                                const glm::vec3& up)
{
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    alListener3f(AL_VELOCITY, velocity.x, velocity.y, velocity.z);
    // OpenAL reads six floats in this order: the forward vector, then up.
    const std::array<ALfloat, 6> orientation{forward.x, forward.y, forward.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, orientation.data());
}

std::uint32_t OpenAlBackend::CreateBuffer(std::span<const std::int16_t> samples, int sampleRate)
{
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), ByteSize(samples), sampleRate);
    return buffer;
}

int OpenAlBackend::AcquireSource()
{
    return VoiceSlots::Acquire(m_inUse);
}

void OpenAlBackend::ReleaseSource(int slot)
{
    if (!VoiceSlots::InRange(slot))
        return;
    const ALuint source = m_sources[static_cast<std::size_t>(slot)];
    // The order matters. Stopping marks every queued block as processed, so the reclaim can take
    // them all back into the pool; detaching first would empty the queue before their names were
    // collected.
    alSourceStop(source);
    ReclaimProcessed(source);
    alSourcei(source, AL_BUFFER, 0);
    m_inUse[static_cast<std::size_t>(slot)] = false;
}

void OpenAlBackend::PlayBuffer(int slot, std::uint32_t buffer, bool loop)
{
    const ALuint source = Source(slot);
    // OpenAL refuses to change the buffer of a playing source, so it is stopped first.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcePlay(source);
}

void OpenAlBackend::SetSourcePlacement(int slot, const glm::vec3& position, const glm::vec3& velocity, bool relative)
{
    const ALuint source = Source(slot);
    // When relative is set, OpenAL takes the position as an offset from the listener, so the sound
    // moves along with it.
    alSourcei(source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
    alSource3f(source, AL_POSITION, position.x, position.y, position.z);
    alSource3f(source, AL_VELOCITY, velocity.x, velocity.y, velocity.z);
}

bool OpenAlBackend::SourcePlaying(ALuint source) const
{
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

bool OpenAlBackend::IsPlaying(int slot)
{
    return SourcePlaying(Source(slot));
}

void OpenAlBackend::SetSourceMix(int slot, float gain, float pitch, float minDistance, float maxDistance)
{
    const ALuint source = Source(slot);
    alSourcef(source, AL_GAIN, NonNegative(gain));
    // OpenAL's default maximum gain is 1, which would cut off any boost above it.
    alSourcef(source, AL_MAX_GAIN, MaxSourceGain);
    alSourcef(source, AL_PITCH, std::clamp(pitch, MinPitch, MaxPitch));
    // With a rolloff of 1 the attenuation is reference distance over distance: a minDistance of 4
    // heard from 16 voxels gives a quarter. The floor keeps the reference above zero, where
    // nothing would attenuate.
    alSourcef(source, AL_REFERENCE_DISTANCE, std::max(minDistance, MinReferenceDistance));
    // Beyond this distance the sound gets no quieter. A maxDistance below minDistance is raised to
    // it: 8 and 5 give 8.
    alSourcef(source, AL_MAX_DISTANCE, std::max(minDistance, maxDistance));
    alSourcef(source, AL_ROLLOFF_FACTOR, 1.0f);
}

void OpenAlBackend::ReclaimProcessed(ALuint source)
{
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    // m_scratch holds UnqueueBatch names, so 20 processed blocks are taken as 16 and then 4; only
    // the names just written are copied to the pool.
    while (processed > 0) {
        const ALint batch = std::min<ALint>(processed, static_cast<ALint>(UnqueueBatch));
        alSourceUnqueueBuffers(source, batch, m_scratch.data());
        m_reusePool.insert(m_reusePool.end(), m_scratch.begin(), m_scratch.begin() + batch);
        processed -= batch;
    }
}

int OpenAlBackend::QueuedBlocks(int slot)
{
    const ALuint source = Source(slot);
    // Played blocks still count as queued until they are unqueued, so they are reclaimed first and
    // the result covers only blocks playing or waiting.
    ReclaimProcessed(source);
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    return queued;
}

void OpenAlBackend::QueueBlock(int slot, std::span<const std::int16_t> block, int sampleRate)
{
    const ALuint source = Source(slot);
    ALuint buffer = 0;
    // A buffer is generated only when none waits for reuse, so the number grows to the peak in use
    // and then stays. Each new name is also recorded in m_streamingBuffers, from which Dispose
    // deletes it.
    if (m_reusePool.empty()) {
        alGenBuffers(1, &buffer);
        m_streamingBuffers.push_back(buffer);
    } else {
        buffer = m_reusePool.back();
        m_reusePool.pop_back();
    }
    alBufferData(buffer, AL_FORMAT_MONO16, block.data(), ByteSize(block), sampleRate);
    alSourceQueueBuffers(source, 1, &buffer);
    // The first block, or a stream whose queue ran dry, has to be started (again).
    if (!SourcePlaying(source)) {
        // PlayBuffer may have left looping on, and a looping source never reports blocks as
        // processed. Playing a stopped source starts at the head of its queue, so call
        // QueuedBlocks beforehand to remove blocks already heard.
        alSourcei(source, AL_LOOPING, AL_FALSE);
        alSourcePlay(source);
    }
}

void OpenAlBackend::Dispose()
{
    if (m_disposed)
        return;
    // Set before any work, so a second call, such as the destructor's after an explicit Dispose,
    // does nothing.
    m_disposed = true;
    // Each step is tried on its own: a failure is logged and the rest of the shutdown goes on.
    const auto step = [](auto&& action) {
        try {
            action();
        } catch (const std::exception& e) {
            Core::LogLine("audio", std::string("teardown hiccup (ignored): ") + e.what());
        }
    };
    // Turns a failed ALC result into an exception, which the surrounding step catches and logs.
    const auto alcStep = [](bool done, const char* what) {
        if (!done)
            throw Core::InvalidOperationError(std::string(what) + " failed");
    };
    if (m_context != nullptr) {
        // An error left pending by earlier calls belongs to none of the steps below.
        alGetError();
        // Sources go before buffers, because OpenAL will not delete a buffer that is still
        // attached to a source.
        step([&] {
            alDeleteSources(VoiceCount, m_sources.data());
            ThrowOnError("DeleteSources");
        });
        for (const ALuint buffer : m_streamingBuffers)
            step([&] {
                alDeleteBuffers(1, &buffer);
                ThrowOnError("DeleteBuffers");
            });
        m_streamingBuffers.clear();
        m_reusePool.clear();
        // Static buffers end with the device.
        step([&] { alcStep(alcMakeContextCurrent(nullptr) == ALC_TRUE, "alcMakeContextCurrent"); });
        // A current context must not be destroyed, hence the step above. alcDestroyContext returns
        // nothing, so its outcome is read from the device's error.
        step([&] {
            alcDestroyContext(m_context);
            alcStep(alcGetError(m_device) == ALC_NO_ERROR, "alcDestroyContext");
        });
        m_context = nullptr;
    }
    if (m_device != nullptr) {
        // The device goes last, since the context was created on it.
        step([&] { alcStep(alcCloseDevice(m_device) == ALC_TRUE, "alcCloseDevice"); });
        m_device = nullptr;
    }
}

} // namespace Kestrelmoor::Client::Audio
