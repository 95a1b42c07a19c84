#pragma once

#include <cstdint>
#include <span>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client::Audio {

// The one way sound leaves the client: a listener, a master gain, static mono 16-bit buffers and
// a fixed pool of voices ("sources", slots 0 .. VoiceCount - 1) that each play one buffer or a
// queue of streamed blocks. Positions are in voxels, velocities in voxels per second. Called on
// the main thread only. The owner disposes it explicitly; disposing twice does nothing.
class IAudioBackend {
public:
    // The hard voice limit of the whole client.
    static constexpr int VoiceCount = 48;

    virtual ~IAudioBackend() = default;

    // Negative gains count as 0.
    virtual void SetListenerGain(float gain) = 0;
    virtual void SetListener(const glm::vec3& position, const glm::vec3& velocity, const glm::vec3& forward,
                             const glm::vec3& up) = 0;
    // A static buffer of the samples at the given rate; its id is never 0.
    virtual std::uint32_t CreateBuffer(std::span<const std::int16_t> samples, int sampleRate) = 0;
    // The lowest free slot, now in use; -1 when every slot is taken.
    virtual int AcquireSource() = 0;
    // Stops the slot and frees it; a slot outside the pool is ignored.
    virtual void ReleaseSource(int slot) = 0;
    virtual void PlayBuffer(int slot, std::uint32_t buffer, bool loop) = 0;
    virtual void SetSourcePlacement(int slot, const glm::vec3& position, const glm::vec3& velocity, bool relative) = 0;
    virtual bool IsPlaying(int slot) = 0;
    virtual void SetSourceMix(int slot, float gain, float pitch, float minDistance, float maxDistance) = 0;
    // Blocks queued on the slot and not yet played through (the one playing included).
    virtual int QueuedBlocks(int slot) = 0;
    // Appends a block to the slot's stream and (re)starts a stream that is not playing.
    virtual void QueueBlock(int slot, std::span<const std::int16_t> block, int sampleRate) = 0;
    virtual void Dispose() = 0;
};

} // namespace Kestrelmoor::Client::Audio
