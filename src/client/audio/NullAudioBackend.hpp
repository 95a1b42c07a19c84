#pragma once

#include <array>
#include <cstdint>

#include "client/audio/IAudioBackend.hpp"

namespace Kestrelmoor::Client::Audio {

// The silent back end, used when no audio device opens: it keeps the slot bookkeeping and hands
// out buffer ids so that every caller runs unchanged, and plays nothing.
class NullAudioBackend final : public IAudioBackend {
public:
    // What QueuedBlocks always reports: a stream that looks nearly full, so a streaming caller
    // renders one block per frame and no more.
    static constexpr int ReportedQueuedBlocks = 3;

    void SetListenerGain(float) override {}
    void SetListener(const glm::vec3&, const glm::vec3&, const glm::vec3&, const glm::vec3&) override {}
    std::uint32_t CreateBuffer(std::span<const std::int16_t> samples, int sampleRate) override;
    int AcquireSource() override;
    void ReleaseSource(int slot) override;
    void PlayBuffer(int, std::uint32_t, bool) override {}
    void SetSourcePlacement(int, const glm::vec3&, const glm::vec3&, bool) override {}
    bool IsPlaying(int) override { return false; }
    void SetSourceMix(int, float, float, float, float) override {}
    int QueuedBlocks(int) override { return ReportedQueuedBlocks; }
    void QueueBlock(int, std::span<const std::int16_t>, int) override {}
    void Dispose() override {}

private:
    std::array<bool, VoiceCount> m_inUse{};
    std::uint32_t m_nextBuffer = 1;
};

} // namespace Kestrelmoor::Client::Audio
