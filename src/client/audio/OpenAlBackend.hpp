#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <AL/al.h>
#include <AL/alc.h>

#include "client/audio/IAudioBackend.hpp"
#include "client/audio/VoiceSlots.hpp"

namespace Kestrelmoor::Client::Audio {

// The back end over OpenAL Soft on the default playback device: inverse-clamped distance
// attenuation, a mild Doppler effect and the speed of sound in voxels per second. Streamed
// blocks recycle their buffers once played.
class OpenAlBackend final : public IAudioBackend {
public:
    // Opens the default device; raises an error when it, its context or the voices cannot be made.
    OpenAlBackend();
    ~OpenAlBackend() override;
    OpenAlBackend(const OpenAlBackend&) = delete;
    OpenAlBackend& operator=(const OpenAlBackend&) = delete;

    // An OpenAL back end when a device opens, otherwise the silent one, after logging why.
    static std::unique_ptr<IAudioBackend> TryCreate();

    // Raises "OpenAL error <code> during <what>" when OpenAL has an error pending.
    static void ThrowOnError(std::string_view what);

    void SetListenerGain(float gain) override;
    void SetListener(const glm::vec3& position, const glm::vec3& velocity, const glm::vec3& forward,
                     const glm::vec3& up) override;
    std::uint32_t CreateBuffer(std::span<const std::int16_t> samples, int sampleRate) override;
    int AcquireSource() override;
    void ReleaseSource(int slot) override;
    void PlayBuffer(int slot, std::uint32_t buffer, bool loop) override;
    void SetSourcePlacement(int slot, const glm::vec3& position, const glm::vec3& velocity, bool relative) override;
    bool IsPlaying(int slot) override;
    void SetSourceMix(int slot, float gain, float pitch, float minDistance, float maxDistance) override;
    int QueuedBlocks(int slot) override;
    void QueueBlock(int slot, std::span<const std::int16_t> block, int sampleRate) override;
    void Dispose() override;

    // The OpenAL source behind a slot, for looking at its state.
    ALuint SourceName(int slot) const { return Source(slot); }
    // How many streaming buffers exist and how many of them wait for reuse.
    std::size_t StreamingBufferCount() const { return m_streamingBuffers.size(); }
    std::size_t ReusableBufferCount() const { return m_reusePool.size(); }

private:
    static constexpr std::size_t UnqueueBatch = 16;

    ALuint Source(int slot) const;
    // Moves the slot's played-through blocks to the reuse pool.
    void ReclaimProcessed(ALuint source);
    bool SourcePlaying(ALuint source) const;

    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    std::array<ALuint, VoiceCount> m_sources{};
    VoiceSlots::InUseTable m_inUse{};
    std::vector<ALuint> m_reusePool;        // last in, first out
    std::vector<ALuint> m_streamingBuffers; // every one ever generated, deleted on dispose
    std::array<ALuint, UnqueueBatch> m_scratch{};
    bool m_disposed = false;
};

} // namespace Kestrelmoor::Client::Audio
